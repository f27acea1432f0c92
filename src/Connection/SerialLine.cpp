#include "Connection/SerialLine.h"

#include "Connection/PortHold.h"

#include "Log/ClippedText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string systemText(int error) {
    return std::strerror(error);
}

// A port name is outside text: the error that names it reaches the console and the log file
// the way a log line quotes a value.
std::string quoted(const std::string& path) {
    return clippedText(QFile::decodeName(QByteArray::fromStdString(path))).toStdString();
}

PortOpenFailure examined(const std::string& path, PortOpenFailure::Cause cause, int error) {
    return PortOpenFailure::examine(QFile::decodeName(QByteArray::fromStdString(path)), cause,
                                    error);
}

// ppoll keeps sub-millisecond deadlines exact; a past deadline polls once without waiting.
int pollUntil(int fd, short events, SerialLine::Clock::time_point deadline, short& revents) {
    for (;;) {
        const auto left =
            std::max(deadline - SerialLine::Clock::now(), SerialLine::Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd p{fd, events, 0};
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r < 0 && errno == EINTR)
            continue;
        revents = p.revents;
        return r;
    }
}

} // namespace

SerialLine::~SerialLine() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<unsigned> SerialLine::speedCode(int baudrate) {
    switch (baudrate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 921600:
        return B921600;
    case 1000000:
        return B1000000;
    case 2000000:
        return B2000000;
    case 3000000:
        return B3000000;
    default:
        return std::nullopt;
    }
}

void SerialLine::open(const std::string& path, int baudrate) {
    if (m_fd >= 0)
        throw SerialLineError("serial line " + quoted(path) + " is already open");
    if (path.empty())
        throw SerialLineError("no serial port given");
    const auto speed = speedCode(baudrate);
    if (!speed)
        throw SerialLineError("unsupported serial speed " + std::to_string(baudrate));

    // The descriptor a hold kept over a restart is already ours, lock and all.
    const int kept = PortHold::takeBack(path);
    const int fd =
        kept >= 0 ? kept : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw SerialLineError("cannot open " + quoted(path) + ": " + systemText(error),
                              examined(path, PortOpenFailure::causeOfOpenError(error), error));
    }
    // The line is ours alone: a second program on it would read our answers and flush our input.
    // The lock comes before anything touches the port, so a refused open leaves the holder's
    // settings and unread input as they are; it goes with the descriptor.
    if (kept < 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            throw SerialLineError(quoted(path) + " is in use by another program",
                                  examined(path, PortOpenFailure::Cause::InUse, error));
        throw SerialLineError("cannot lock " + quoted(path) + ": " + systemText(error),
                              examined(path, PortOpenFailure::Cause::Other, error));
    }

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        throw SerialLineError(quoted(path) + " is not a serial device: " + systemText(error),
                              examined(path,
                                       error == EIO ? PortOpenFailure::Cause::Gone
                                                    : PortOpenFailure::Cause::NotSerial,
                                       error));
    }
    tio.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    // tcsetattr succeeds when any one change took, so read the settings back. What the port
    // held before this open (a late answer to the last session, noise) is dropped: the terminal
    // can keep input across a close and hand it to the next open.
    termios check{};
    if (::tcsetattr(fd, TCSANOW, &tio) != 0 || ::tcgetattr(fd, &check) != 0 ||
        ::cfgetospeed(&check) != *speed || (check.c_cflag & (CSIZE | PARENB | CSTOPB)) != CS8 ||
        ::tcflush(fd, TCIFLUSH) != 0) {
        const int error = errno;
        ::close(fd);
        throw SerialLineError("cannot set up " + quoted(path) + ": " + systemText(error),
                              examined(path, PortOpenFailure::causeOfOpenError(error), error));
    }
    m_fd = fd;
    m_baudrate = baudrate;
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    m_timerSlack = std::chrono::nanoseconds(slack > 0 ? slack : 0);
}

bool SerialLine::write(const char* data, std::size_t size, Clock::time_point deadline) {
    if (m_fd < 0)
        return false;
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (Clock::now() >= deadline)
            return false;
        short revents = 0;
        const int r = pollUntil(m_fd, POLLOUT, deadline, revents);
        if (r < 0 || (revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

std::optional<std::size_t> SerialLine::read(char* buffer, std::size_t capacity,
                                            Clock::time_point deadline) {
    if (m_fd < 0 || capacity == 0)
        return std::nullopt;
    for (;;) {
        short revents = 0;
        const int r = pollUntil(m_fd, POLLIN, deadline, revents);
        if (r < 0 || (revents & (POLLERR | POLLNVAL)))
            return std::nullopt;
        if (r == 0)
            return std::size_t{0};
        // POLLHUP with bytes still queued: read them first; the next read reports the hang-up.
        const ssize_t n = ::read(m_fd, buffer, capacity);
        if (n > 0)
            return static_cast<std::size_t>(n);
        if (n == 0)
            return std::nullopt; // end of file: the device has gone
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return std::nullopt;
        if (Clock::now() >= deadline)
            return std::size_t{0};
    }
}

std::optional<std::size_t> SerialLine::readAvailable(char* buffer, std::size_t capacity) {
    if (m_fd < 0 || capacity == 0)
        return std::nullopt;
    for (;;) {
        // With VMIN and VTIME 0 a terminal reads 0 when nothing is there; a hang-up shows
        // as an error, or on the next poll.
        const ssize_t n = ::read(m_fd, buffer, capacity);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return std::size_t{0};
        return std::nullopt;
    }
}

void SerialLine::discardInput() {
    // A line that fails here fails its next read as well, which reports it.
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

std::size_t SerialLine::bytesWaiting() const {
    int waiting = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &waiting) != 0 || waiting < 0)
        return 0;
    return static_cast<std::size_t>(waiting);
}

SerialLine::Clock::duration SerialLine::characterTime() const {
    if (m_baudrate <= 0)
        return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(10'000'000'000LL / m_baudrate));
}

void SerialLine::waitForCharacters(std::size_t count, Clock::time_point from,
                                   Clock::time_point deadline) const {
    if (count == 0)
        return;
    // A sleep ends up to the thread's timer slack late: aim that much early, so that the wake
    // lands when the characters are in.
    const auto until =
        std::min(deadline, from + characterTime() * static_cast<Clock::rep>(count)) - m_timerSlack;
    if (until <= Clock::now())
        return;
    // The steady clock is CLOCK_MONOTONIC; an absolute wake-up time keeps the bound when a
    // signal cuts the sleep short.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void SerialLine::drain(Clock::time_point deadline) {
    if (m_fd < 0)
        return;
    for (;;) {
        int queued = 0;
        if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return;
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        // Sleep for about the time the queued characters need, in short steps.
        const auto perChar = std::chrono::microseconds(10'000'000 / std::max(m_baudrate, 1));
        const auto step = std::min<Clock::duration>(
            {perChar * queued, std::chrono::milliseconds(20), deadline - now});
        std::this_thread::sleep_for(
            std::max<Clock::duration>(step, std::chrono::microseconds(100)));
    }
    ::tcflush(m_fd, TCOFLUSH);
}

bool SerialLine::close() {
    if (m_fd < 0)
        return true;
    const int fd = m_fd;
    m_fd = -1;
    if (PortHold::keep(fd))
        return true;
    // The descriptor is gone after close even when it reports an error: never retry it.
    return ::close(fd) == 0 || errno == EINTR;
}
