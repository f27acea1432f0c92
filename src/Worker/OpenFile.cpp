/*
 * Opens a descriptor with flags that keep the open from waiting or handing it to a started
 * program, and closes it at most once, by close() or the destructor.
 */
#include "Worker/OpenFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int OpenFile::openNoWait(const QByteArray& name, int flags, mode_t mode) {
    int fd;
    // An open interrupted by a signal is tried again; any other failure returns -1 with errno as
    // the open left it.
    do {
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

OpenFile::~OpenFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OpenFile::close() {
    const int fd = m_fd;
    // Cleared before the close, so the destructor never closes it again, even when this close
    // fails.
    m_fd = -1;
    return ::close(fd) == 0;
}
