#pragma once

#include <sys/resource.h>

#include <csignal>

// A full disk for a program a test starts, set in the child before the program runs
// (async-signal-safe): the largest file it may write. The program keeps SIGXFSZ from ending it.
inline void limitChildFileSize(rlim_t bytes) {
    const rlimit small{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &small);
}

// Lowers the largest file this process may write, so that a write fails partway.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};
