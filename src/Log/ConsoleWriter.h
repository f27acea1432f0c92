#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

// A standard stream (standard output for the log, standard error for the program's own
// messages) as the program writes it: whole lines, and never a wait of more than a few
// milliseconds on a console that takes nothing (a full pipe nobody reads, a terminal stopped
// with Ctrl+S). A line the console does not take in that time is passed over and counted;
// once the console takes lines again, a notice line says how many it missed there. A line the
// console took only in part is finished before anything else goes, so no line is torn.
//
// The shared descriptor is never put into non-blocking mode (its open file description
// belongs to the shell too): a pipe, FIFO or terminal is opened anew through /proc with
// O_NONBLOCK, a socket is written with MSG_DONTWAIT, a regular file or another device plainly.
// Where /proc refuses (the program runs under another account than the console's), a terminal
// is opened anew as the controlling terminal when it is that one, a pipe gets at most PIPE_BUF
// bytes once it polls writable (a free page, which takes them without waiting), and any other
// terminal gets nothing: its lines are passed over, as nothing tells how much it takes.
// The descriptor is looked at before each line, so a descriptor put in its place is followed.
// Not thread-safe: callers hold their own lock.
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

    // Opens a path for the console anew, as ::open does (a test seam).
    using Open = std::function<int(const char* path, int flags)>;

    // How writers made without an `open` of their own open a console anew from now on: the
    // process's set-up gives a test's stand-in for a program under another account.
    static void setDefaultOpen(Open open);

    // Writes to descriptor `target`. `notice` gives the notice line, without its line feed,
    // for a count of missed lines; without one, missed lines go unmentioned.
    explicit ConsoleWriter(int target, std::function<QByteArray(qint64 missed)> notice = {},
                           Open open = {});
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    // One line, without its line feed.
    Outcome writeLine(const QByteArray& line);
    // Gives the console until the deadline to take an unfinished line and the notice of missed
    // lines. Gives Failed when a write failed, Passed when something is still left.
    Outcome finish(QDeadlineTimer deadline);

    // Lines missed since the console last took a line (or, with a notice, since the last
    // notice).
    qint64 missed() const { return m_missed; }

    // A description of the program's own, without O_NONBLOCK shared with anyone, of the pipe,
    // FIFO or terminal on descriptor `fd`: opened anew through /proc, or a terminal as the
    // controlling terminal when it is that very one. -1 when neither can be had, or `fd` is
    // none of these.
    static int openAnew(int fd, const Open& open = {});

private:
    enum class Kind {
        Reopened,   // our own non-blocking open file description of the pipe or terminal
        Socket,     // the target, each send without waiting
        Polled,     // a pipe that could not be opened anew: poll, then at most PIPE_BUF bytes
        Unwritable, // a terminal that could not be opened anew: every line is passed over
        Plain,      // the target as it is: a regular file or a device that does not hold
    };
    enum class Push { Done, Stuck, Failed };

    void follow();
    ssize_t put(const char* data, size_t size);
    bool waitWritable(QDeadlineTimer deadline);
    Push push(QByteArray& rest, QDeadlineTimer deadline);
    // The rest of a begun line, if any; dropped when the write fails.
    Push pushRest(QDeadlineTimer deadline);
    Outcome begin(const QByteArray& bytes, QDeadlineTimer deadline);

    int m_target;
    std::function<QByteArray(qint64)> m_notice;
    Open m_open;
    Kind m_kind = Kind::Plain;
    int m_fd = -1; // the reopened description, when Kind::Reopened
    bool m_known = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QByteArray m_rest; // what the console has not yet taken of a begun line
    qint64 m_missed = 0;
};
