#pragma once

// A standard stream that takes nothing, for a program run as a subprocess.

#include "support/FillOutput.h"

#include <QtGlobal>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

// A pipe filled to capacity whose reader never reads, or a terminal whose output nobody reads
// (stopped with Ctrl+S), filled the same way. Its writing descriptor blocks, as the shell's
// does; the child gets it as a standard descriptor. drain() is the reader coming back.
class StalledOutput {
public:
    explicit StalledOutput(bool terminal) {
        if (terminal) {
            m_reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (m_reader < 0 || ::grantpt(m_reader) != 0 || ::unlockpt(m_reader) != 0)
                return;
            m_writer = ::open(::ptsname(m_reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
        } else {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return;
            m_reader = ends[0];
            m_writer = ends[1];
        }
        if (m_writer >= 0)
            m_filled = fillOutput(m_writer);
    }
    ~StalledOutput() {
        if (m_reader >= 0)
            ::close(m_reader);
        if (m_writer >= 0)
            ::close(m_writer);
    }
    StalledOutput(const StalledOutput&) = delete;
    StalledOutput& operator=(const StalledOutput&) = delete;

    int writer() const { return m_writer; }
    qint64 filled() const { return m_filled; }

    // Takes what is there without waiting; gives how many bytes it took.
    qint64 drain() {
        const int flags = ::fcntl(m_reader, F_GETFL);
        ::fcntl(m_reader, F_SETFL, flags | O_NONBLOCK);
        qint64 taken = 0;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_reader, buffer, sizeof buffer)) > 0;)
            taken += n;
        ::fcntl(m_reader, F_SETFL, flags);
        return taken;
    }

private:
    int m_reader = -1;
    int m_writer = -1;
    qint64 m_filled = 0;
};
