#pragma once

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// How much the process's peak resident memory grew while this object lived. Should the growth
// pass the ceiling (a runaway read, say of /dev/zero), a watcher thread ends the process at
// once, so the failing test cannot take the machine's memory with it.
class MemoryCeiling {
public:
    explicit MemoryCeiling(long ceilingMiB)
        : m_startKiB(peakKiB())
        , m_ceilingKiB(ceilingMiB * 1024)
        , m_watcher([this] { watch(); }) {}
    ~MemoryCeiling() {
        m_done = true;
        m_watcher.join();
    }
    MemoryCeiling(const MemoryCeiling&) = delete;
    MemoryCeiling& operator=(const MemoryCeiling&) = delete;

    long grownMiB() const { return (peakKiB() - m_startKiB) / 1024; }

private:
    static long peakKiB() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }
    void watch() {
        while (!m_done) {
            if (peakKiB() - m_startKiB > m_ceilingKiB) {
                std::fprintf(stderr, "MemoryCeiling: grew by more than %ld MiB\n",
                             m_ceilingKiB / 1024);
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const long m_startKiB;
    const long m_ceilingKiB;
    std::atomic<bool> m_done{false};
    std::thread m_watcher;
};
