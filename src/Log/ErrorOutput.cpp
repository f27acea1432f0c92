#include "Log/ErrorOutput.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

struct Writer {
    std::mutex mutex;
    std::condition_variable queued; // a line joined the queue
    std::condition_variable done;   // the queue went empty, with the line under way
    std::deque<QByteArray> lines;
    qsizetype bytes = 0;
    bool writing = false;
    qint64 missed = 0;
    qint64 missedInLogFile = 0; // of those missed, the lines the day file holds
    QByteArray logFile;
    pid_t owner = ::getpid();
    bool started = false;
};

// Whole, as one write where the descriptor takes it so; a description another program left
// non-blocking is waited on. False when the write failed (a reader gone, a full disk).
bool writeWhole(const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n > 0) {
            data += n;
            left -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDERR_FILENO, POLLOUT, 0};
            ::poll(&out, 1, -1);
            continue;
        }
        return false;
    }
    return true;
}

QByteArray number(qint64 n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n);
    return QByteArray(digits, end.ptr - digits);
}

// Sends the reader to the day file only for the lines it holds.
QByteArray noticeLine(Writer& out) {
    QByteArray line = QString::fromUtf8("Строк не выведено в стандартный поток ошибок: ").toUtf8() +
                      number(out.missed);
    if (!out.logFile.isEmpty() && out.missedInLogFile == out.missed)
        line += QString::fromUtf8(" (полный журнал в файле ").toUtf8() + out.logFile + ')';
    else if (!out.logFile.isEmpty() && out.missedInLogFile > 0)
        line += QString::fromUtf8(" (из них есть в файле ").toUtf8() + out.logFile + ": " +
                number(out.missedInLogFile) + ')';
    out.missed = 0;
    out.missedInLogFile = 0;
    return line + '\n';
}

void run(Writer* out) {
    // Termination signals are for the threads that take them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(out->mutex);
    for (;;) {
        out->queued.wait(lock, [out] { return !out->lines.empty(); });
        QByteArray line = std::move(out->lines.front());
        out->lines.pop_front();
        out->bytes -= line.size();
        // What was missed is said before the next line that goes.
        if (out->missed > 0)
            line.prepend(noticeLine(*out));
        out->writing = true;
        lock.unlock();
        (void)writeWhole(line);
        lock.lock();
        out->writing = false;
        if (out->lines.empty())
            out->done.notify_all();
    }
}

Writer& writer() {
    // Never destroyed: threads and Qt may still report while the statics go at exit. A child of
    // fork() has no writing thread: it makes a writer of its own.
    static std::atomic<Writer*> one{new Writer};
    static std::mutex replacing;
    Writer* current = one.load();
    if (current->owner != ::getpid()) {
        const std::lock_guard lock(replacing);
        current = one.load();
        if (current->owner != ::getpid()) {
            static Writer* former = nullptr;
            former = current;
            Writer* fresh = new Writer;
            fresh->logFile = former->logFile;
            one.store(fresh);
            current = fresh;
        }
    }
    return *current;
}

// Under the writer's lock.
void start(Writer& out) {
    if (out.started)
        return;
    out.started = true;
    std::thread(run, &out).detach();
}

} // namespace

void ErrorOutput::writeLine(const QByteArray& line, bool inLogFile) {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    start(out);
    if (out.lines.size() >= size_t(QUEUE_LINES) || out.bytes + line.size() + 1 > QUEUE_BYTES) {
        ++out.missed;
        if (inLogFile)
            ++out.missedInLogFile;
        return;
    }
    out.lines.push_back(line + '\n');
    out.bytes += out.lines.back().size();
    out.queued.notify_one();
}

void ErrorOutput::setLogFile(const QString& path) {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    out.logFile = path.toUtf8();
}

bool ErrorOutput::finish(int waitMs) {
    Writer& out = writer();
    std::unique_lock lock(out.mutex);
    if (out.missed > 0 && out.lines.empty()) {
        // The notice goes on its own.
        start(out);
        out.lines.push_back(noticeLine(out));
        out.bytes += out.lines.back().size();
        out.queued.notify_one();
    }
    return out.done.wait_for(lock, std::chrono::milliseconds(waitMs),
                             [&out] { return out.lines.empty() && !out.writing; });
}

qint64 ErrorOutput::missed() {
    Writer& out = writer();
    const std::lock_guard lock(out.mutex);
    return out.missed;
}
