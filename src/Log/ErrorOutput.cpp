#include "Log/ErrorOutput.h"

#include <QDeadlineTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What others write to descriptor 2 is passed on in lines of at most this many bytes; a writer
// that never ends its line is passed on in pieces rather than stored without end.
constexpr qsizetype kLongestLine = 4096;
// How long a begun line waits for its end once the pipe holds nothing more.
constexpr int kLineEndWaitMs = 10;

struct Writer {
    std::mutex mutex;
    std::unique_ptr<ConsoleWriter> console = std::make_unique<ConsoleWriter>(STDERR_FILENO);
    bool takenOver = false;
    // The reading end of the program's own pipe on descriptor 2, when it has one.
    int drain = -1;
    // The passing-on thread holds bytes it has read and not yet written.
    std::atomic<bool> holding{false};
};

Writer& writer() {
    // Never destroyed: threads and Qt may still report while the statics go at exit.
    static Writer* const one = new Writer;
    return *one;
}

void passOnLine(Writer& out, const QByteArray& line) {
    const std::lock_guard lock(out.mutex);
    out.console->writeLine(line);
}

bool pipeHoldsMore(int fd, int waitMs) {
    pollfd in{fd, POLLIN, 0};
    return ::poll(&in, 1, waitMs) > 0;
}

// The thread behind the program's own pipe: every line that reaches descriptor 2 goes on to
// the real standard error by the console's rule, so a reader that takes nothing holds only this
// thread, and that for at most a few milliseconds a line.
void passOn(Writer& out, int drain) {
    QByteArray pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(drain, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the writing end is gone: nothing more can come
        out.holding = true;
        pending.append(buffer, qsizetype(n));
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
            passOnLine(out, pending.mid(start, end - start));
        pending.remove(0, start);
        while (pending.size() >= kLongestLine) {
            passOnLine(out, pending.first(kLongestLine));
            pending.remove(0, kLongestLine);
        }
        // A line written in pieces gets a moment for its end; one that never gets it still goes.
        if (!pending.isEmpty() && !pipeHoldsMore(drain, kLineEndWaitMs)) {
            passOnLine(out, pending);
            pending.clear();
        }
        out.holding = !pending.isEmpty();
    }
}

// Starts the passing-on thread with every signal blocked, so no handler of the program ever
// runs in it.
bool startPassingOn(Writer& out, int drain) {
    sigset_t all, former;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &former);
    bool started = true;
    try {
        std::thread([&out, drain] { passOn(out, drain); }).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &former, nullptr);
    return started;
}

} // namespace

void ErrorOutput::takeOverDescriptor(ConsoleWriter::Open open) {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    if (out.takenOver)
        return;
    out.takenOver = true;
    out.console = std::make_unique<ConsoleWriter>(STDERR_FILENO, nullptr, open);

    struct stat status {};
    if (::fstat(STDERR_FILENO, &status) != 0)
        return;
    const bool terminal = S_ISCHR(status.st_mode) && ::isatty(STDERR_FILENO);
    if (!S_ISFIFO(status.st_mode) && !terminal && !S_ISSOCK(status.st_mode))
        return; // a regular file or a device that does not hold: written as it is

    // A non-blocking description of our own in the shared one's place.
    const int own = ConsoleWriter::openAnew(STDERR_FILENO, open);
    if (own >= 0) {
        ::dup2(own, STDERR_FILENO);
        ::close(own);
        return;
    }

    // A pipe of our own in its place, passed on by a thread of its own.
    const int real = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    int ends[2];
    if (real < 0)
        return;
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(real);
        return;
    }
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    if (!startPassingOn(out, ends[0])) {
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(real);
        return;
    }
    out.drain = ends[0];
    out.console = std::make_unique<ConsoleWriter>(real, nullptr, open);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
}

void ErrorOutput::writeLine(const QByteArray& line) {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    out.console->writeLine(line);
}

void ErrorOutput::finish() {
    Writer& out = writer();
    const QDeadlineTimer deadline(ConsoleWriter::LINE_WAIT_MS);
    if (out.drain >= 0) {
        // What others wrote last, and the passing-on thread still holds, gets its moment too.
        for (;;) {
            int unread = 0;
            if ((::ioctl(out.drain, FIONREAD, &unread) != 0 || unread == 0) && !out.holding)
                break;
            if (deadline.hasExpired())
                break;
            ::usleep(500);
        }
    }
    const std::lock_guard lock(out.mutex);
    out.console->finish(deadline);
}
