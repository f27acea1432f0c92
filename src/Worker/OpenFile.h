#pragma once

#include <QByteArray>

#include <sys/types.h>

// One descriptor of a file the worker opened, closed when it goes out of scope.
class OpenFile {
public:
    // Opens without ever waiting (not for a pipe's other end, nor for a line's carrier), with no
    // terminal becoming the process's own; -1, with errno set, when the open failed.
    static int openNoWait(const QByteArray& name, int flags, mode_t mode = 0);

    // Takes a descriptor already open (or -1).
    explicit OpenFile(int fd)
        : m_fd(fd) {}
    // openNoWait; fd() is -1, with errno set, when the open failed.
    OpenFile(const QByteArray& name, int flags, mode_t mode = 0)
        : m_fd(openNoWait(name, flags, mode)) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return m_fd; }
    // A close can report a write the disk did not take.
    bool close();

private:
    int m_fd;
};
