/*
 * Takes the program's own options out of argv, keeps every other argument in order for Qt, and
 * notes whether standard output was open at the start. take() has to run first; answer() then
 * writes the help or version text, or reports a bad option, and returns the exit status.
 * stateLogFolder() builds the desktop log path from XDG_STATE_HOME or the home folder.
 */
#include "Process/CommandLine.h"

#include "Log/ErrorOutput.h"
#include "Process/BuildVersion.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

namespace {

constexpr char programName[] = "zelk-tunebench";

QString homeFolder() {
    const char* home = std::getenv("HOME");
    // HOME is used only when it is absolute; a relative or empty value falls through to the
    // account's entry in the password database.
    if (home && home[0] == '/')
        return QFile::decodeName(home);
    // No usable HOME (a menu never leaves it so, a service may): the account's own.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir)
        return QFile::decodeName(account->pw_dir);
    // Last resort when neither HOME nor the password database gives a folder.
    return QDir::rootPath();
}

// As a command-line program writes: waits for a reader that is slow (also on a descriptor
// someone made non-blocking), fails on one that has gone.
bool writeAll(int fd, const QByteArray& text) {
    const char* data = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        // A short write moves the pointer on: with 100 bytes to write, a return of 60 leaves 40
        // for the next pass.
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n > 0) {
            data += n;
            left -= n;
        } else if (n < 0 && errno == EAGAIN) {
            // A descriptor in non-blocking mode reports EAGAIN, so the loop blocks in poll until
            // the descriptor can take more. A poll that was interrupted simply tries again.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                return false;
        } else if (n < 0 && errno != EINTR) {
            // Any other error ends the loop, and errno is left set for answer()'s message. A
            // return of 0, or EINTR, goes round the loop again.
            return false;
        }
    }
    return true;
}

} // namespace

int CommandLine::answer() const {
    if (_action == Action::Invalid) {
        ErrorOutput::writeLine(QByteArray(programName) + ": " + _invalid);
        ErrorOutput::finish();
        return 2;
    }
    const QByteArray text = _action == Action::Version ? versionText() : helpText();
    // Set beforehand so that, when output was closed at the start and writeAll is never called,
    // the message reads as a bad descriptor. A failed writeAll sets errno itself.
    errno = EBADF;
    if (!_outputClosed && writeAll(STDOUT_FILENO, text))
        return 0;
    ErrorOutput::writeLine(QByteArray(programName) + ": write error: " + std::strerror(errno));
    ErrorOutput::finish();
    return 1;
}

CommandLine CommandLine::take(int& argc, char** argv) {
    CommandLine line;
    // Only EBADF counts as closed; any other failure of fcntl leaves the output treated as open.
    line._outputClosed = ::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF;
    // argv[0] always stays in place; with argc 0 nothing is kept and argv is left untouched.
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // Only the first of --help and --version counts, because later ones change only Run.
            // For example, "--version --help" gives Version, and an --open without a file after
            // either of them is not reported.
            if (line._action == Action::Run)
                line._action = Action::Help;
        } else if (std::strcmp(arg, "--version") == 0) {
            if (line._action == Action::Run)
                line._action = Action::Version;
        } else if (std::strcmp(arg, "--desktop") == 0) {
            line._desktop = true;
        } else if (std::strcmp(arg, "--open") == 0 || std::strncmp(arg, "--open=", 7) == 0) {
            // arg[6] tells "--open=FILE" apart from a bare "--open", whose next argument is taken
            // as the file whatever it holds: in "--open --desktop", "--desktop" becomes the file.
            // "--open=" with nothing after it, or "--open" as the last argument, makes the line
            // invalid.
            const char* file = arg[6] == '=' ? arg + 7 : (i + 1 < argc ? argv[++i] : nullptr);
            if (file && file[0] != '\0') {
                line._openRecording = QFile::decodeName(file);
            } else if (line._action == Action::Run) {
                line._action = Action::Invalid;
                line._invalid = "--open needs the file of a recording";
            }
        } else {
            // Arguments that are not the program's own move down over the ones removed, keeping
            // their order.
            argv[kept++] = argv[i];
        }
    }
    if (argc > 0) {
        argv[kept] = nullptr; // argv[argc] stays the end mark
        argc = kept;
    }
    return line;
}

QByteArray CommandLine::helpText() {
    return QByteArray("Usage: ") + programName +
           " [--desktop] [--open FILE] [QT-OPTION...]\n"
           "Configures and monitors a ZELK temperature transmitter over a serial-line CAN\n"
           "adapter (slcan, CANopen node 31). The window lists the serial ports; pick one and\n"
           "connect.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and exit\n"
           "  --desktop      keep the log files in the user's state folder\n"
           "                 ($XDG_STATE_HOME/zelk-tunebench/logs, by default\n"
           "                 ~/.local/state/zelk-tunebench/logs), as the menu entry starts it;\n"
           "                 without it they go to logs/ in the working directory\n"
           "  --open FILE    open a recording of the trend (a CSV file the tool wrote)\n"
           "                 in the trend tab\n"
           "\n"
           "Qt's own options (-style, -platform, ...) are passed on to Qt.\n"
           "See zelk-tunebench(1).\n";
}

QByteArray CommandLine::versionText() {
    // For example, "zelk-tunebench 1.2\n" when the version is 1.2.
    return QByteArray(programName) + ' ' + build_version + '\n';
}

QString CommandLine::stateLogFolder() {
    QString state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        state = QFile::decodeName(xdg);
    else
        state = homeFolder() + QStringLiteral("/.local/state");
    // For example, XDG_STATE_HOME=/var/s gives /var/s/zelk-tunebench/logs.
    return state + u'/' + QLatin1String(programName) + QStringLiteral("/logs");
}
