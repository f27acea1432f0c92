#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

// The program may end while a writer in another thread is in the middle of a file (the worker
// outlasted the wait for it, and the process leaves at once). What is left must still be whole:
// no hidden new file beside the target, no target overwritten in part. So a writer makes each
// change to the file system (a new file made, renamed or removed, a file overwritten in place)
// as one step of this guard; the end waits for a running step, removes the new files that are
// not yet in their place, and refuses every step after it.
class FileWriteGuard {
public:
    // A step is one open, rename or unlink, or one overwrite of a small file with its restore;
    // one that takes longer is held by a stalled file system, which a removal would wait on too.
    static constexpr int END_WAIT_MS = 1000;

    // The guard of the process, which the program's end goes through.
    static FileWriteGuard& process();

    FileWriteGuard() = default;
    FileWriteGuard(const FileWriteGuard&) = delete;
    FileWriteGuard& operator=(const FileWriteGuard&) = delete;

    // One step, from its construction to its destruction; the end waits for it.
    class Step {
    public:
        explicit Step(FileWriteGuard& guard);
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

        // False once the end has begun: the step must change nothing.
        bool allowed() const;
        // A new file this step made, removed by the end unless it is put in place first.
        void made(const QByteArray& name);
        // The new file renamed into its place.
        void placed(const QByteArray& name);
        // Removes the new file, unless the end has removed it already (the name may be
        // another's file by then).
        void remove(const QByteArray& name);

    private:
        FileWriteGuard& _guard;
        std::unique_lock<std::timed_mutex> _lock;
    };

    // The program's end: waits at most `wait` for a running step, removes every new file not
    // yet in its place and refuses every later step. False when a step outlasted the wait;
    // nothing is removed then.
    bool end(std::chrono::milliseconds wait = std::chrono::milliseconds(END_WAIT_MS));

private:
    std::timed_mutex _mutex;
    // Set under the mutex, but also without it should a step outlast the end's wait.
    std::atomic<bool> _ended{false};
    std::vector<QByteArray> _newFiles; // under the mutex
};
