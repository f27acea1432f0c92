#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

#include <functional>

#include <sys/types.h>

// Standard output as the log writes it: whole lines, and never a wait of more than a few
// milliseconds on a console that takes nothing (a full pipe nobody reads, a terminal stopped
// with Ctrl+S). A line the console does not take in that time is passed over and counted;
// once the console takes lines again, a notice line says how many it missed there. A line the
// console took only in part is finished before anything else goes, so no line is torn.
//
// The shared descriptor 1 is never put into non-blocking mode (its open file description
// belongs to the shell too): a pipe, FIFO or terminal is opened anew through /proc with
// O_NONBLOCK, a socket is written with MSG_DONTWAIT, a regular file or another device plainly.
// Standard output is looked at before each line, so a descriptor put in its place is followed.
// Not thread-safe: the log calls it under its lock.
class ConsoleWriter {
public:
    // The longest wait for a console that has been taking lines; none once lines are passed
    // over, so a console that takes nothing costs each line one attempt.
    static constexpr int LINE_WAIT_MS = 5;
    // The longest the program's end gives the console for an unfinished line and the notice.
    static constexpr int END_WAIT_MS = 1000;

    enum class Outcome {
        Written, // taken, or begun and finished later
        Passed,  // not taken in time; counted
        Failed,  // the write failed (closed pipe, full device): for the caller to report
    };

    // `notice` gives the notice line, without its line feed, for a count of missed lines.
    explicit ConsoleWriter(std::function<QByteArray(qint64 missed)> notice);
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    // One line, without its line feed.
    Outcome writeLine(const QByteArray& line);
    // Gives the console until the deadline to take an unfinished line and the notice of missed
    // lines. Gives Failed when a write failed, Passed when something is still left.
    Outcome finish(QDeadlineTimer deadline);

    // Lines missed since the last notice.
    qint64 missed() const { return m_missed; }

private:
    enum class Kind {
        Reopened, // our own non-blocking open file description of the pipe or terminal
        Socket,   // descriptor 1, each send without waiting
        Polled,   // descriptor 1 where it could not be opened anew: poll, then small writes
        Plain,    // descriptor 1 as it is: a regular file or a device that does not hold
    };
    enum class Push { Done, Stuck, Failed };

    void follow();
    ssize_t put(const char* data, size_t size);
    bool waitWritable(QDeadlineTimer deadline);
    Push push(QByteArray& rest, QDeadlineTimer deadline);
    // The rest of a begun line, if any; dropped when the write fails.
    Push pushRest(QDeadlineTimer deadline);
    Outcome begin(const QByteArray& bytes, QDeadlineTimer deadline);

    std::function<QByteArray(qint64)> m_notice;
    Kind m_kind = Kind::Plain;
    int m_fd = -1; // the reopened description, when Kind::Reopened
    bool m_known = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QByteArray m_rest; // what the console has not yet taken of a begun line
    qint64 m_missed = 0;
};
