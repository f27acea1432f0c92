#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

// Watches a call that must never block. Should it still run timeoutMs after the guard began,
// the guard fires: it calls `unblock` (say, opening the other end of a pipe, which lets a
// blocked open return) and notes it; should the call still run some seconds later, it ends the
// process. A hang so fails the test instead of stalling the suite.
//
//     HangGuard guard(10000, [&] { openWriter(fifo); });
//     model.importSettings(fifo);
//     guard.done();
//     QVERIFY(!guard.fired());
class HangGuard {
public:
    HangGuard(int timeoutMs, std::function<void()> unblock)
        : m_unblock(std::move(unblock))
        , m_watcher([this, timeoutMs] { watch(timeoutMs); }) {}
    ~HangGuard() { done(); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

    // The call has returned.
    void done() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        if (m_watcher.joinable())
            m_watcher.join();
    }

    // True when the call had to be unblocked.
    bool fired() const {
        const std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    void watch(int timeoutMs) {
        std::unique_lock lock(m_mutex);
        if (m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return m_done; }))
            return;
        m_fired = true;
        lock.unlock();
        std::fprintf(stderr, "HangGuard: the call still runs after %d ms; unblocking it\n",
                     timeoutMs);
        if (m_unblock)
            m_unblock();
        lock.lock();
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_done; })) {
            std::fprintf(stderr, "HangGuard: the call is stuck; ending the process\n");
            std::_Exit(4);
        }
    }

    std::function<void()> m_unblock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_watcher; // last: starts once the rest stands
};
