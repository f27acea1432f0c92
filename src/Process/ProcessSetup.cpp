#include "Process/ProcessSetup.h"

#include "Log/ErrorOutput.h"
#include "Log/Log.h"
#include "Process/StartSignals.h"

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Set once, before any other thread runs: which of 0-2 the process got closed.
bool closedAtStart[3] = {false, false, false};

void keepStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        closedAtStart[fd] = true;
        // The lowest free descriptor is this one, as those below it are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

extern "C" void onFailedWriteSignal(int) {}

// The write that raised the signal fails instead (EPIPE, EFBIG) and the program goes on. A
// handler, not SIG_IGN: what the program starts gets the default action back at exec, as an
// ignored disposition would be inherited. One ignored when the program started stays so.
void takeWithoutEnd(int signal) {
    struct sigaction former {};
    if (::sigaction(signal, nullptr, &former) != 0 || former.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = &onFailedWriteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString text = qFormatLogMessage(type, context, message);
    // The day file keeps it beside the program's own lines, told apart by its tag.
    const bool kept = Log::addForeign(QStringLiteral("[Qt]"), text);
    // One write for the whole message, so that other threads' lines never land inside it.
    ErrorOutput::writeLine(text.toLocal8Bit(), kept);
    // Qt ends the process after a fatal message: its last words get their moment.
    if (type == QtFatalMsg)
        ErrorOutput::finish();
}

} // namespace

bool startedClosed(int fd) {
    return fd >= STDIN_FILENO && fd <= STDERR_FILENO && closedAtStart[fd];
}

void setUpProcess(ConsoleWriter::Open open) {
    // Before any handler of the program's own: what its children get back.
    StartSignals::record();
    keepStandardDescriptors();
    takeWithoutEnd(SIGPIPE);
    takeWithoutEnd(SIGXFSZ);
    if (open)
        ConsoleWriter::setDefaultOpen(std::move(open));
    qInstallMessageHandler(writeQtMessage);
}
