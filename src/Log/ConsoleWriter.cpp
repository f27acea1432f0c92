#include "Log/ConsoleWriter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

int systemOpen(const char* path, int flags) {
    return ::open(path, flags);
}

// Set once, before the writers are made.
ConsoleWriter::Open& defaultOpen() {
    static ConsoleWriter::Open open = systemOpen;
    return open;
}

// Whether the terminal behind `tty` is the one with the device number `device`. A descriptor
// opened through /dev/tty shows /dev/tty's own number, so the terminal itself is asked for its
// number, which the kernel gives in its own encoding: 12 bits of major, 20 of minor, the minor's
// low byte lowest.
bool isTerminal(int tty, dev_t device) {
    unsigned int number = 0;
    if (::ioctl(tty, TIOCGDEV, &number) != 0)
        return false;
    const unsigned int major = (number & 0xfff00u) >> 8;
    const unsigned int minor = (number & 0xffu) | ((number >> 12) & 0xfff00u);
    return major == ::major(device) && minor == ::minor(device);
}

} // namespace

ConsoleWriter::ConsoleWriter(int target, std::function<QByteArray(qint64 missed)> notice, Open open)
    : m_target(target)
    , m_notice(std::move(notice))
    , m_open(open ? std::move(open) : defaultOpen()) {}

void ConsoleWriter::setDefaultOpen(Open open) {
    defaultOpen() = open ? std::move(open) : Open(systemOpen);
}

ConsoleWriter::~ConsoleWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void ConsoleWriter::follow() {
    struct stat status {};
    if (::fstat(m_target, &status) != 0) {
        // Nothing there: the writes fail and are reported as such.
        m_known = false;
        m_kind = Kind::Plain;
        return;
    }
    if (m_known && status.st_dev == m_device && status.st_ino == m_inode)
        return;
    // Another console: what was begun or missed belongs to the one before.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_rest.clear();
    m_missed = 0;
    m_known = true;
    m_device = status.st_dev;
    m_inode = status.st_ino;
    const bool terminal = S_ISCHR(status.st_mode) && ::isatty(m_target);
    if (S_ISFIFO(status.st_mode) || terminal) {
        m_fd = openAnew(m_target, m_open);
        m_kind = m_fd >= 0 ? Kind::Reopened : terminal ? Kind::Unwritable : Kind::Polled;
    } else if (S_ISSOCK(status.st_mode)) {
        m_kind = Kind::Socket;
    } else {
        m_kind = Kind::Plain;
    }
}

int ConsoleWriter::openAnew(int fd, const Open& open) {
    const Open& opener = open ? open : defaultOpen();
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return -1;
    const bool terminal = S_ISCHR(status.st_mode) && ::isatty(fd);
    if (!S_ISFIFO(status.st_mode) && !terminal)
        return -1;
    constexpr int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    char path[32] = "/proc/self/fd/";
    const auto end = std::to_chars(path + 14, path + sizeof path - 1, fd);
    *end.ptr = '\0';
    const int opened = opener(path, flags);
    if (opened >= 0 || !terminal)
        return opened;
    // The controlling terminal opens through /dev/tty for anyone; it serves only when it is this
    // very terminal.
    const int tty = opener("/dev/tty", flags);
    if (tty >= 0 && isTerminal(tty, status.st_rdev))
        return tty;
    if (tty >= 0)
        ::close(tty);
    return -1;
}

ssize_t ConsoleWriter::put(const char* data, size_t size) {
    switch (m_kind) {
    case Kind::Reopened:
        return ::write(m_fd, data, size);
    case Kind::Socket:
        return ::send(m_target, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    case Kind::Polled: {
        // A pipe that polls writable has a free page, which takes PIPE_BUF bytes at once.
        pollfd out{m_target, POLLOUT, 0};
        if (::poll(&out, 1, 0) == 0) {
            errno = EAGAIN;
            return -1;
        }
        return ::write(m_target, data, std::min<size_t>(size, PIPE_BUF));
    }
    case Kind::Unwritable:
        errno = EAGAIN;
        return -1;
    case Kind::Plain:
        break;
    }
    return ::write(m_target, data, size);
}

bool ConsoleWriter::waitWritable(QDeadlineTimer deadline) {
    // Polling writable tells nothing about how much such a terminal takes.
    if (m_kind == Kind::Unwritable)
        return false;
    pollfd out{m_kind == Kind::Reopened ? m_fd : m_target, POLLOUT, 0};
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        const int ready = ::poll(&out, 1, int(std::min<qint64>(left, INT_MAX)));
        if (ready > 0)
            return true; // writable, or an error the next write reports
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

ConsoleWriter::Push ConsoleWriter::push(QByteArray& rest, QDeadlineTimer deadline) {
    while (!rest.isEmpty()) {
        const ssize_t n = put(rest.constData(), size_t(rest.size()));
        if (n > 0) {
            rest.remove(0, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitWritable(deadline))
                return Push::Stuck;
            continue;
        }
        return Push::Failed;
    }
    return Push::Done;
}

ConsoleWriter::Push ConsoleWriter::pushRest(QDeadlineTimer deadline) {
    const Push pushed = push(m_rest, deadline);
    // A console whose write failed is past finishing the line.
    if (pushed == Push::Failed)
        m_rest.clear();
    return pushed;
}

ConsoleWriter::Outcome ConsoleWriter::begin(const QByteArray& bytes, QDeadlineTimer deadline) {
    QByteArray rest = bytes;
    switch (push(rest, deadline)) {
    case Push::Done:
        return Outcome::Written;
    case Push::Failed:
        return Outcome::Failed;
    case Push::Stuck:
        break;
    }
    if (rest.size() == bytes.size())
        return Outcome::Passed;
    m_rest = rest;
    return Outcome::Written;
}

ConsoleWriter::Outcome ConsoleWriter::writeLine(const QByteArray& line) {
    follow();
    // An unfinished line first: nothing may be glued into it.
    switch (pushRest(QDeadlineTimer(0))) {
    case Push::Done:
        break;
    case Push::Failed:
        return Outcome::Failed;
    case Push::Stuck:
        ++m_missed;
        return Outcome::Passed;
    }
    if (m_missed > 0 && m_notice) {
        // The console has been missing lines: one attempt each, no wait.
        switch (begin(m_notice(m_missed) + '\n', QDeadlineTimer(0))) {
        case Outcome::Written:
            m_missed = 0;
            break;
        case Outcome::Passed:
            ++m_missed;
            return Outcome::Passed;
        case Outcome::Failed:
            return Outcome::Failed;
        }
        if (!m_rest.isEmpty()) {
            ++m_missed;
            return Outcome::Passed;
        }
    }
    // A console that has just missed a line is not waited for again until it takes one.
    const Outcome outcome = begin(line + '\n', QDeadlineTimer(m_missed > 0 ? 0 : LINE_WAIT_MS));
    if (outcome == Outcome::Passed)
        ++m_missed;
    else if (outcome == Outcome::Written && !m_notice)
        m_missed = 0;
    return outcome;
}

ConsoleWriter::Outcome ConsoleWriter::finish(QDeadlineTimer deadline) {
    follow();
    for (;;) {
        switch (pushRest(deadline)) {
        case Push::Done:
            break;
        case Push::Failed:
            return Outcome::Failed;
        case Push::Stuck:
            return Outcome::Passed;
        }
        if (m_missed == 0 || !m_notice)
            return Outcome::Written;
        switch (begin(m_notice(m_missed) + '\n', deadline)) {
        case Outcome::Written:
            m_missed = 0;
            break; // and the notice's own rest, if any
        case Outcome::Passed:
            return Outcome::Passed;
        case Outcome::Failed:
            return Outcome::Failed;
        }
    }
}
