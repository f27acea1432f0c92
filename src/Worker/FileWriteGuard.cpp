/*
 * A Step holds the guard's timed mutex for its whole life, so steps from all threads and end() run
 * one at a time. Steps record the names of new files and drop them again once they are placed or
 * removed. end() waits a bounded time for the mutex and marks the guard ended in every case. Only
 * when it got the lock does it unlink the recorded files.
 */
#include "Worker/FileWriteGuard.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

FileWriteGuard& FileWriteGuard::process() {
    // A function-local static, so it is made on the first call.
    static FileWriteGuard guard;
    return guard;
}

FileWriteGuard::Step::Step(FileWriteGuard& guard)
    : _guard(guard)
    , _lock(guard._mutex) {}

bool FileWriteGuard::Step::allowed() const {
    // Read atomically, so a step can still check it after an end() that timed out without the
    // lock.
    return !_guard._ended.load();
}

void FileWriteGuard::Step::made(const QByteArray& name) {
    // errno is kept so that the caller can still report the system call it just made after this
    // bookkeeping.
    const int error = errno;
    _guard._newFiles.push_back(name);
    errno = error;
}

void FileWriteGuard::Step::placed(const QByteArray& name) {
    const int error = errno;
    std::vector<QByteArray>& files = _guard._newFiles;
    // Every record of the name is dropped.
    files.erase(std::remove(files.begin(), files.end(), name), files.end());
    errno = error;
}

void FileWriteGuard::Step::remove(const QByteArray& name) {
    const int error = errno;
    std::vector<QByteArray>& files = _guard._newFiles;
    const auto found = std::find(files.begin(), files.end(), name);
    // Once end() has cleared the list, the name is not found and nothing is unlinked.
    if (found != files.end()) {
        ::unlink(name.constData());
        files.erase(found);
    }
    errno = error;
}

bool FileWriteGuard::end(std::chrono::milliseconds wait) {
    std::unique_lock<std::timed_mutex> lock(_mutex, std::defer_lock);
    const bool locked = lock.try_lock_for(wait);
    // Set even on a timeout, so the running step and every later one see allowed() as false.
    _ended.store(true);
    // A step still holds the lock and may be using the files, so none are removed.
    if (!locked)
        return false;
    for (const QByteArray& name : _newFiles)
        ::unlink(name.constData());
    _newFiles.clear();
    return true;
}
