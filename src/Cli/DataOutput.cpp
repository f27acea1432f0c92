/*
 * Writes whole byte strings to a descriptor: it loops over partial writes, waits in poll while a
 * non-blocking descriptor is full, and returns ReaderGone on EPIPE. writeOrSay adds the one line
 * on standard error built from errno, and usable tests a descriptor's access mode without writing
 * to it.
 */
#include "Cli/DataOutput.h"

#include "Log/ErrorOutput.h"
#include "Process/ProcessSetup.h"

#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

DataOutput::Outcome DataOutput::write(const QByteArray& bytes, int fd) {
    // A descriptor that startedClosed reports fails with EBADF before any write is tried; an empty
    // string to it still counts as written.
    if (startedClosed(fd) && !bytes.isEmpty()) {
        errno = EBADF;
        return Outcome::Failed;
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n > 0) {
            data += n;
            left -= n;
        } else if (n < 0 && errno == EAGAIN) {
            // Waits with no timeout until the descriptor takes data again, then the loop tries the
            // write again.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR)
                return Outcome::Failed;
        } else if (n < 0 && errno == EPIPE) {
            return Outcome::ReaderGone;
        } else if (n < 0 && errno != EINTR) {
            return Outcome::Failed;
        }
    }
    return Outcome::Written;
}

void DataOutput::sayFailed() {
    ErrorOutput::writeLine("zelk-tune: could not write to standard output: " +
                           QString::fromLocal8Bit(std::strerror(errno)).toUtf8());
}

bool DataOutput::writeOrSay(const QByteArray& bytes) {
    if (write(bytes) == Outcome::Written)
        return true;
    sayFailed();
    return false;
}

bool DataOutput::usable(int fd) {
    const int flags = startedClosed(fd) ? -1 : ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY)
        return true;
    // As a write there would fail.
    errno = EBADF;
    return false;
}
