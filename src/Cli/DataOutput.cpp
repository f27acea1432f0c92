#include "Cli/DataOutput.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

DataOutput::Outcome DataOutput::write(const QByteArray& bytes, int fd) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n > 0) {
            data += n;
            left -= n;
        } else if (n < 0 && errno == EAGAIN) {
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
