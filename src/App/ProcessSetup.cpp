#include "App/ProcessSetup.h"

#include "Log/ErrorOutput.h"

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

void keepStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is this one, as those below it are open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

void ignore(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // One write for the whole message, so that other threads' lines never land inside it.
    ErrorOutput::writeLine(qFormatLogMessage(type, context, message).toLocal8Bit());
    // Qt ends the process after a fatal message: its last words get their few milliseconds.
    if (type == QtFatalMsg)
        ErrorOutput::finish();
}

} // namespace

void setUpProcess(ConsoleWriter::Open open) {
    keepStandardDescriptors();
    ignore(SIGPIPE);
    ignore(SIGXFSZ);
    if (open)
        ErrorOutput::setOpen(std::move(open));
    qInstallMessageHandler(writeQtMessage);
}
