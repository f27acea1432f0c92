#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

// Writes to `fd` (a pipe, or a terminal whose output nobody reads) until it takes no more: pages
// first, then single bytes for what is left of the last page. The descriptor is left in its
// blocking mode. Gives how many bytes went in.
inline qint64 fillOutput(int fd) {
    qint64 filled = 0;
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const QByteArray page(4096, 'f');
    while (::write(fd, page.constData(), size_t(page.size())) > 0)
        filled += page.size();
    while (::write(fd, "f", 1) == 1)
        ++filled;
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return filled;
}

// The same through a description opened anew at `path` (/proc/self/fd/N), so that the one
// a program shares keeps its mode.
inline qint64 fillOutput(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const qint64 filled = fillOutput(fd);
    ::close(fd);
    return filled;
}
