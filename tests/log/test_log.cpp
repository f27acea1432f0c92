#include "Log/ClippedText.h"
#include "Log/ConsoleFormatter.h"
#include "Log/ConsoleWriter.h"
#include "Log/ErrorOutput.h"
#include "Log/FileFormatter.h"
#include "Log/Log.h"
#include "Process/ProcessSetup.h"
#include "support/FillOutput.h"
#include "support/HangGuard.h"
#include "support/OtherAccount.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>

#include <QElapsedTimer>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

QString dayFileName() {
    return QStringLiteral("logfile_%1.log").arg(QDate::currentDate().toString(u"yyyyMMdd"));
}

// Runs each test in a fresh working directory, since the log writes to ./logs.
class WorkDir {
public:
    WorkDir()
        : m_old(QDir::currentPath()) {
        QDir::setCurrent(m_dir.path());
    }
    ~WorkDir() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

QStringList fileLines() {
    QFile f(QStringLiteral("logs/") + dayFileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString all = QString::fromUtf8(f.readAll());
    if (all.endsWith(u'\n'))
        all.chop(1);
    return all.split(u'\n');
}

// The file lines without their stamp; bare lines as they stand.
QStringList unstamped() {
    QStringList out;
    for (const QString& l : fileLines())
        out << (l.startsWith(u'[') && l.size() > 14 && l[13] == u']' ? l.mid(14) : l);
    return out;
}

void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Captures what the process writes to descriptor 1 or 2 while it lives.
class OutputCapture {
public:
    explicit OutputCapture(int fd)
        : m_fd(fd) {
        // The program's own lines to standard error go on a thread of their own: those queued
        // before belong to the stream before.
        if (m_fd == STDERR_FILENO)
            ErrorOutput::finish();
        std::fflush(nullptr);
        m_saved = ::dup(m_fd);
        m_file.open();
        ::dup2(m_file.handle(), m_fd);
    }
    ~OutputCapture() { restore(); }
    QByteArray take() {
        restore();
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        if (m_fd == STDERR_FILENO)
            ErrorOutput::finish();
        std::fflush(nullptr);
        std::clearerr(stderr);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_fd;
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Puts a descriptor in place of standard output (or another standard stream) while it lives.
class StdoutReplaced {
public:
    explicit StdoutReplaced(int fd, int stream = STDOUT_FILENO)
        : m_stream(stream) {
        if (m_stream == STDERR_FILENO)
            ErrorOutput::finish();
        std::fflush(nullptr);
        m_saved = ::dup(m_stream);
        ::dup2(fd, m_stream);
    }
    ~StdoutReplaced() {
        if (m_stream == STDERR_FILENO)
            ErrorOutput::finish();
        std::fflush(nullptr);
        std::clearerr(stdout);
        std::clearerr(stderr);
        ::dup2(m_saved, m_stream);
        ::close(m_saved);
    }
    StdoutReplaced(const StdoutReplaced&) = delete;
    StdoutReplaced& operator=(const StdoutReplaced&) = delete;

private:
    int m_stream;
    int m_saved = -1;
};

// A pipe whose reader never reads, filled to capacity: a console that takes nothing. Its
// writing end blocks, as a shell's pipe does.
class FullPipe {
public:
    FullPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_read = ends[0];
        m_write = ends[1];
        m_filler = fill();
    }
    // Fills it up again; gives what went in.
    qsizetype fill() { return qsizetype(fillOutput(m_write)); }
    ~FullPipe() {
        closeReader();
        if (m_write >= 0)
            ::close(m_write);
    }
    FullPipe(const FullPipe&) = delete;
    FullPipe& operator=(const FullPipe&) = delete;

    int writer() const { return m_write; }
    // What sits in the pipe unread.
    int unread() const {
        int count = 0;
        ::ioctl(m_read, FIONREAD, &count);
        return count;
    }
    // Takes `count` bytes, or all that is there when count is negative.
    QByteArray read(qsizetype count = -1) {
        QByteArray got;
        ::fcntl(m_read, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        while (count < 0 || got.size() < count) {
            const size_t want =
                count < 0 ? sizeof buffer : std::min(sizeof buffer, size_t(count - got.size()));
            const ssize_t n = ::read(m_read, buffer, want);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }
    // What a hang guard does: with the reader gone, a blocked write fails.
    void closeReader() {
        if (m_read >= 0 && !m_readerClosed.exchange(true))
            ::close(m_read);
    }
    qsizetype filler() const { return m_filler; }

private:
    int m_read = -1;
    int m_write = -1;
    std::atomic<bool> m_readerClosed{false};
    qsizetype m_filler = 0;
};

// Logs `count` numbered lines of one thread, each long enough to fill a pipe soon.
class NumberedLines : public QThread {
public:
    NumberedLines(Log& log, QChar name, int count)
        : m_log(log)
        , m_name(name)
        , m_count(count) {}
    void run() override {
        for (int i = 0; i < m_count; ++i)
            m_log.info(QStringLiteral("%1 %2 ").arg(m_name).arg(i, 5, 10, QChar(u'0')) +
                       QString(60, m_name));
    }

private:
    Log& m_log;
    QChar m_name;
    int m_count;
};

QString consoleNotice(int missed) {
    return QStringLiteral("[WARNING] Пропущено строк на консоли: %1 (все строки есть в файле "
                          "logs/%2)")
        .arg(missed)
        .arg(dayFileName());
}

// The console's lines without stamps and colours.
QStringList consoleLines(const QByteArray& bytes) {
    static const QRegularExpression stamp(
        QStringLiteral("^(\\x1b\\[[0-9;]+m)?\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]"));
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    for (QString& line : lines) {
        line.remove(stamp);
        if (line.endsWith(QStringLiteral("\x1b[0m")))
            line.chop(4);
    }
    return lines;
}

// Once new bytes come into the pipe, waits a moment and then takes all it gets until stopped:
// a reader that comes back while the writer is busy with a line.
class LateReader : public QThread {
public:
    LateReader(FullPipe& pipe, int pauseMs)
        : m_pipe(pipe)
        , m_pauseMs(pauseMs)
        , m_before(pipe.unread()) {}
    ~LateReader() override { stop(); }
    void run() override {
        QElapsedTimer clock;
        clock.start();
        while (m_pipe.unread() <= m_before && !m_stop && clock.elapsed() < 10000)
            QThread::usleep(50);
        QThread::msleep(m_pauseMs);
        while (!m_stop) {
            got += m_pipe.read();
            QThread::usleep(100);
        }
        got += m_pipe.read();
    }
    void stop() {
        m_stop = true;
        wait(20000);
    }
    QByteArray got;

private:
    FullPipe& m_pipe;
    int m_pauseMs;
    int m_before;
    std::atomic<bool> m_stop{false};
};

// A pseudo-terminal whose other side nobody reads; the terminal side is a blocking descriptor.
class Pty {
public:
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        path = QByteArray(::ptsname(master));
        terminal = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (terminal >= 0)
            ::close(terminal);
        closeMaster();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Fills the terminal until it takes nothing, then reads a little on the other side until
    // the terminal polls writable: it has room, though less than a line.
    bool fillToALittleRoom() {
        const int filler = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (filler < 0)
            return false;
        const QByteArray chunk(256, 'f');
        for (int round = 0; round < 5; ++round) {
            while (::write(filler, chunk.constData(), size_t(chunk.size())) > 0) {
            }
            QThread::msleep(20);
        }
        ::close(filler);
        for (int i = 0; i < 500; ++i) {
            pollfd out{terminal, POLLOUT, 0};
            if (::poll(&out, 1, 0) > 0)
                return true;
            char buffer[64];
            (void)!::read(master, buffer, sizeof buffer);
            QThread::msleep(2);
        }
        return false;
    }
    QByteArray read() {
        QByteArray got;
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            got.append(buffer, n);
        return got;
    }
    // What a hang guard does: the terminal hangs up, and a blocked write returns.
    void closeMaster() {
        if (master >= 0 && !m_closed.exchange(true))
            ::close(master);
    }

    int master = -1;
    int terminal = -1;
    QByteArray path;

private:
    std::atomic<bool> m_closed{false};
};

// Opens as ::open does, but /proc refuses, as it does a program under another account than the
// console's. /dev/tty stays the kernel's: the controlling terminal, if any, under /dev/tty's own
// device number.
ConsoleWriter::Open refusingProc() {
    return [](const char* path, int flags) {
        if (QByteArray(path).startsWith("/proc/")) {
            errno = EACCES;
            return -1;
        }
        return ::open(path, flags);
    };
}

// Runs `body` in a child process that leads a session of its own with `controlling` as its
// controlling terminal, as a program started in that terminal does, and under `account` when
// one is given. Gives what the body found wrong, empty when nothing; a child still running after
// `timeoutMs` (a write that waits) is killed, and that is what it gives.
QByteArray inSessionOf(const Pty& controlling, const std::function<QByteArray()>& body,
                       std::optional<std::pair<uid_t, gid_t>> account = {}, int timeoutMs = 20000) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return "no pipe for the child's report";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        ::close(report[0]);
        QByteArray wrong;
        // A session leader without a terminal takes the first it opens as its controlling one.
        if (::setsid() < 0 || ::open(controlling.path.constData(), O_RDWR) < 0 ||
            ::tcgetsid(controlling.terminal) != ::getsid(0))
            wrong = "the terminal did not become the controlling one";
        else if (account && (::setgroups(0, nullptr) != 0 || ::setgid(account->second) != 0 ||
                             ::setuid(account->first) != 0))
            wrong = "cannot become the other account";
        else
            wrong = body();
        (void)!::write(report[1], wrong.constData(), size_t(wrong.size()));
        ::_exit(0);
    }
    ::close(report[1]);
    QByteArray wrong;
    QElapsedTimer clock;
    clock.start();
    bool ended = false;
    while (!ended) {
        const qint64 left = timeoutMs - clock.elapsed();
        pollfd in{report[0], POLLIN, 0};
        if (left <= 0 || ::poll(&in, 1, int(left)) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(report[0], buffer, sizeof buffer);
        if (n > 0)
            wrong.append(buffer, n);
        ended = n == 0;
    }
    ::close(report[0]);
    if (!ended) {
        ::kill(child, SIGKILL);
        wrong = "the child still ran after " + QByteArray::number(timeoutMs) + " ms";
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        wrong += " (the child ended with status " + QByteArray::number(status) + ")";
    return wrong;
}

// Waits a moment for `text` on the other side of the terminal, which it keeps reading.
bool shows(Pty& pty, QByteArray& shown, const QByteArray& text, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!(shown += pty.read()).contains(text)) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

LogRecord record(Status s, const QString& text, QTime time = QTime(9, 5, 7, 4)) {
    return LogRecord{s, QDateTime(QDate(2026, 12, 15), time), text, false, {}};
}

class Worker : public QThread {
public:
    Worker(Log& log, int count)
        : m_log(log)
        , m_count(count) {}
    void run() override {
        for (int i = 0; i < m_count; ++i)
            m_log.info(QString::number(i));
    }

private:
    Log& m_log;
    int m_count;
};

} // namespace

class TestLog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitsLines_data();
    void splitsLines();
    void addWritesOneRecordAndSignalPerLine();
    void foreignMessagesReachOnlyTheDayFile();
    void missedLinesNoticeNamesTheFileForItsLinesOnly_data();
    void missedLinesNoticeNamesTheFileForItsLinesOnly();
    void missedQtLinesSendToTheDayFileOnlyWhileItIsOpen_data();
    void missedQtLinesSendToTheDayFileOnlyWhileItIsOpen();
    void listElementsAreNotSplit();
    void indentation();
    void separatorAndBlankLine();
    void trimsOldFiles_data();
    void trimsOldFiles();
    void trimmingCountsAFileAlreadyGone_data();
    void trimmingCountsAFileAlreadyGone();
    void dayFileThatIsNoFileIsRefused_data();
    void dayFileThatIsNoFileIsRefused();
    void constructionFailsWhenLogsIsAFile();
    void appendsToTheDayFile();
    void twoLogsShareTheDayFile();
    void dayFileOverTheSizeLimit_data();
    void dayFileOverTheSizeLimit();
    void exceptionGoesToFileAndConsoleOnly();
    void consoleErrorTextOnce_data();
    void consoleErrorTextOnce();
    void consoleAloneMakesNoFolder();
    void formatsStampAndTags_data();
    void formatsStampAndTags();
    void consoleColours_data();
    void consoleColours();
    void consoleOutputMatchesFile();
    void failedConsoleWriteReachesNobody_data();
    void failedConsoleWriteReachesNobody();
    void consoleThatTakesNothingHoldsNoLine();
    void consoleFinishesALineItTookInPart();
    void consoleOnASocketThatTakesNothing();
    void consoleNoticeCountsEachStretch();
    void consoleNoticeTakenInPart();
    void consoleWaitsAFewMillisecondsForALine();
    void consoleWithoutNoticeStopsWaitingOnceItMisses();
    void consoleFinishedAtTheLogsEnd();
    void consoleOnATerminalItCannotOpenAnew_data();
    void consoleOnATerminalItCannotOpenAnew();
    void controllingTerminalOfAnotherAccount();
    void consoleOnAPipeItCannotOpenAnew();
    void receiverMayLogFromTheSignal();
    void workerLinesArriveInOrder();
    void clipsQuotedValues_data();
    void clipsQuotedValues();
    void quotedControlsReachNoOutput();
};

void TestLog::splitsLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("plain") << QStringLiteral("ab") << QStringList{QStringLiteral("ab")};
    QTest::newRow("trailing LF") << QStringLiteral("a\n") << QStringList{a};
    QTest::newRow("CRLF twice") << QStringLiteral("a\r\n\r\nb") << QStringList{a, QString(), b};
    QTest::newRow("CR alone") << QStringLiteral("a\rb") << QStringList{a, b};
    QTest::newRow("LF CR is two breaks")
        << QStringLiteral("a\n\rb") << QStringList{a, QString(), b};
    QTest::newRow("only a break") << QStringLiteral("\n") << QStringList{QString()};
    const char16_t breaks[] = {0x0B, 0x0C, 0x1C, 0x1D, 0x1E, 0x85, 0x2028, 0x2029};
    for (char16_t c : breaks) {
        QString t = a + QChar(c) + b;
        QTest::newRow(qPrintable(QStringLiteral("break U+%1").arg(int(c), 4, 16, QChar(u'0'))))
            << t << QStringList{a, b};
    }
    QTest::newRow("tab is no break")
        << QStringLiteral("a\tb") << QStringList{QStringLiteral("a\tb")};
    QTest::newRow("U+001F is no break")
        << (a + QChar(0x1F) + b) << QStringList{a + QChar(0x1F) + b};
}

void TestLog::splitsLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(Log::splitLines(text), lines);
}

void TestLog::addWritesOneRecordAndSignalPerLine() {
    WorkDir wd;
    Log log;
    QSignalSpy spy(&log, &Log::receivedNewMessage);
    log.add(QString());
    QCOMPARE(spy.count(), 0);
    log.add(QStringLiteral("one\r\n\r\ntwo"), Status::WARNING);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy[1][0].toString(), QString());
    QCOMPARE(spy[2][1].value<Status>(), Status::WARNING);
    log.info(QString());
    QCOMPARE(spy.count(), 3);
    log.info(QStringLiteral("100% {0} %s"));
    QCOMPARE(unstamped(),
             (QStringList{QStringLiteral(" "), QStringLiteral("[WARNING] one"),
                          QStringLiteral("[WARNING] "), QStringLiteral("[WARNING] two"),
                          QStringLiteral("[INFO]  100% {0} %s")}));
}

// Lines from outside the log (Qt's messages) reach the open log's day file, stamped and tagged,
// each of their lines, and neither the console nor the window; with no log open nothing takes
// them.
void TestLog::foreignMessagesReachOnlyTheDayFile() {
    WorkDir wd;
    {
        OutputCapture console(STDOUT_FILENO);
        Log log;
        QSignalSpy spy(&log, &Log::receivedNewMessage);
        QVERIFY(Log::addForeign(QStringLiteral("[Qt]"), QStringLiteral("first\nsecond")));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(unstamped(), (QStringList{QStringLiteral(" "), QStringLiteral("[Qt] first"),
                                           QStringLiteral("[Qt] second")}));
        log.flush();
        QVERIFY(!console.take().contains("first"));
    }
    QVERIFY(!Log::addForeign(QStringLiteral("[Qt]"), QStringLiteral("after the log")));
    QVERIFY(!fileLines().join(u'\n').contains(QStringLiteral("after the log")));
}

void TestLog::missedLinesNoticeNamesTheFileForItsLinesOnly_data() {
    QTest::addColumn<bool>("fillKept"); // the line that found the queue full is in the day file
    QTest::addColumn<int>("kept");      // more missed lines the day file holds
    QTest::addColumn<int>("notKept");   // and those it does not
    QTest::addColumn<QString>("notice");
    const QString missed = QStringLiteral("Строк не выведено в стандартный поток ошибок: ");
    QTest::newRow("all in the day file")
        << true << 2 << 0 << missed + QStringLiteral("3 (полный журнал в файле logs/day.log)");
    QTest::newRow("some in the day file")
        << true << 2 << 1 << missed + QStringLiteral("4 (из них есть в файле logs/day.log: 3)");
    QTest::newRow("none in the day file") << false << 0 << 2 << missed + QStringLiteral("3");
}

// Standard error takes nothing while the program's own lines fill the queue: those passed over
// are counted, and the notice once it reads again sends the reader to the day file only for the
// lines the file holds.
void TestLog::missedLinesNoticeNamesTheFileForItsLinesOnly() {
    QFETCH(bool, fillKept);
    QFETCH(int, kept);
    QFETCH(int, notKept);
    QFETCH(QString, notice);
    ErrorOutput::setLogFile(QStringLiteral("logs/day.log"));
    FullPipe pipe;
    QByteArray got;
    {
        StdoutReplaced replaced(pipe.writer(), STDERR_FILENO);
        HangGuard guard(30000, [&] { pipe.closeReader(); });
        // The writing thread waits on the full pipe until the queue is full too.
        while (ErrorOutput::missed() == 0)
            ErrorOutput::writeLine("fill", fillKept);
        for (int i = 0; i < kept; ++i)
            ErrorOutput::writeLine("kept", true);
        for (int i = 0; i < notKept; ++i)
            ErrorOutput::writeLine("not kept", false);
        QCOMPARE(ErrorOutput::missed(), qint64(1 + kept + notKept));
        // Standard error reads again.
        for (;;) {
            got += pipe.read();
            if (ErrorOutput::finish(20)) {
                got += pipe.read();
                break;
            }
        }
        guard.done();
    }
    // The filler comes first and ends in no line feed: it is no line of the writer's.
    QVERIFY(got.startsWith(QByteArray(pipe.filler(), 'f')));
    got.remove(0, pipe.filler());
    QStringList notices;
    for (const QByteArray& line : got.split('\n'))
        if (line.contains("Строк не выведено"))
            notices << QString::fromUtf8(line);
    QCOMPARE(notices, QStringList{notice});
}

void TestLog::missedQtLinesSendToTheDayFileOnlyWhileItIsOpen_data() {
    QTest::addColumn<bool>("logOpen");
    QTest::newRow("before the day file is open") << false;
    QTest::newRow("the day file open") << true;
}

// Qt's messages through the program's handler while standard error takes nothing: the notice of
// the lines passed over sends the reader to the day file only when a log had it open, and so
// held them; before it opens, a day file named already (as by an earlier log) holds none.
void TestLog::missedQtLinesSendToTheDayFileOnlyWhileItIsOpen() {
    QFETCH(bool, logOpen);
    WorkDir wd;
    std::unique_ptr<Log> log;
    if (logOpen)
        log = std::make_unique<Log>();
    else
        ErrorOutput::setLogFile(QStringLiteral("logs/day.log"));
    // The program's handler, as main installs it, for this case only: Qt Test keeps its own.
    const QtMessageHandler testsOwn = qInstallMessageHandler(nullptr);
    setUpProcess();
    const QtMessageHandler programs = qInstallMessageHandler(testsOwn);
    FullPipe pipe;
    QByteArray got;
    {
        StdoutReplaced replaced(pipe.writer(), STDERR_FILENO);
        HangGuard guard(30000, [&] { pipe.closeReader(); });
        qInstallMessageHandler(programs);
        while (ErrorOutput::missed() == 0)
            qWarning("ZT-QT passed over");
        qWarning("ZT-QT passed over");
        qInstallMessageHandler(testsOwn);
        for (;;) {
            got += pipe.read();
            if (ErrorOutput::finish(20)) {
                got += pipe.read();
                break;
            }
        }
        guard.done();
    }
    QStringList notices;
    for (const QByteArray& line : got.split('\n'))
        if (line.contains("Строк не выведено"))
            notices << QString::fromUtf8(line);
    QCOMPARE(notices.size(), 1);
    const QString counted = QStringLiteral("Строк не выведено в стандартный поток ошибок: 2");
    if (logOpen)
        QCOMPARE(notices[0],
                 counted + QStringLiteral(" (полный журнал в файле logs/") + dayFileName() + u')');
    else
        QCOMPARE(notices[0], counted);
}

void TestLog::listElementsAreNotSplit() {
    WorkDir wd;
    Log log;
    QSignalSpy spy(&log, &Log::receivedNewMessage);
    log.add(QStringList{QStringLiteral("x\ny")}, Status::OK);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toString(), QStringLiteral("x\ny"));
    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[1].endsWith(QStringLiteral("[OK]    x")));
    QCOMPARE(lines[2], QStringLiteral("y")); // the second physical line carries no stamp
}

void TestLog::indentation() {
    WorkDir wd;
    Log log;
    QSignalSpy spy(&log, &Log::receivedNewMessage);
    log.setLevel(2);
    log.info(QStringLiteral("a"));
    log.info(QStringLiteral("b"), 0);
    log.info(QStringLiteral("c"), -1);
    QCOMPARE(log.level(), 2);
    log.setLevel(-5);
    QCOMPARE(log.level(), 0);
    log.info(QStringLiteral("d"));
    log.setLevel(1);
    log.set_tab_size(4);
    log.info(QStringLiteral("e"));    // indentation stays as computed when level was written
    log.info(QStringLiteral("f"), 1); // an explicit level uses the tab size in force
    QCOMPARE(log.level(), 1);
    log.setLevel(1);
    log.info(QStringLiteral("g"));
    log.set_tab_size(0);
    log.info(QStringLiteral("h"), 3);
    QStringList texts;
    for (const auto& args : spy)
        texts << args[0].toString();
    QCOMPARE(texts,
             (QStringList{QStringLiteral("    a"), QStringLiteral("b"), QStringLiteral("c"),
                          QStringLiteral("d"), QStringLiteral("  e"), QStringLiteral("    f"),
                          QStringLiteral("    g"), QStringLiteral("h")}));
    QCOMPARE(unstamped().mid(1, 2),
             (QStringList{QStringLiteral("[INFO]      a"), QStringLiteral("[INFO]  b")}));
}

void TestLog::separatorAndBlankLine() {
    WorkDir wd;
    Log log;
    QSignalSpy spy(&log, &Log::receivedNewMessage);
    log.setLevel(3);
    log.print_separator();
    log.print_blank_line();
    log.separator();
    log.set_separator_size(0);
    log.print_separator();
    log.set_separator_size(3);
    log.set_separator_symbol(QStringLiteral("-+"));
    log.print_separator(Status::INFO, 1);
    const QString sixty(60, u'=');
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy[0][0].toString(), sixty);
    QCOMPARE(spy[0][1].value<Status>(), Status::SEPARATOR);
    QCOMPARE(spy[1][0].toString(), QString(7, u' '));
    QCOMPARE(spy[3][0].toString(), QStringLiteral("  -+-+-+"));
    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[1], sixty);
    QCOMPARE(lines[2], QString(7, u' '));
    QCOMPARE(lines[3], sixty);
    QVERIFY(lines[4].endsWith(QStringLiteral("[INFO]    -+-+-+")));
}

void TestLog::trimsOldFiles_data() {
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("remaining");
    const QString today = dayFileName();
    QStringList seven;
    for (int d = 1; d <= 7; ++d)
        seven << QStringLiteral("logfile_2020010%1.log").arg(d);
    QTest::newRow("seven old: two smallest go, day file is the sixth")
        << seven << (seven.mid(2) << today);
    QStringList withToday = seven.mid(0, 6) << today;
    QTest::newRow("day file among seven: five remain") << withToday << withToday.mid(2);
    QStringList others = seven.mid(0, 6)
                         << QStringLiteral("notes.txt") << QStringLiteral(".hidden.log")
                         << QStringLiteral("x.LOG") << QStringLiteral("zzz.log");
    QTest::newRow("foreign names neither counted nor deleted; late names survive")
        << others
        << (QStringList{seven[2], seven[3], seven[4], seven[5], QStringLiteral("zzz.log"),
                        QStringLiteral("notes.txt"), QStringLiteral(".hidden.log"),
                        QStringLiteral("x.LOG"), today});
    QTest::newRow("five: nothing deleted") << seven.mid(0, 5) << (seven.mid(0, 5) << today);
}

void TestLog::trimsOldFiles() {
    QFETCH(QStringList, present);
    QFETCH(QStringList, remaining);
    WorkDir wd;
    QDir().mkdir(QStringLiteral("logs"));
    for (const QString& name : present)
        touch(QStringLiteral("logs/") + name);
    Log log;
    QDir logs(QStringLiteral("logs"));
    QStringList found =
        logs.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    std::sort(remaining.begin(), remaining.end());
    std::sort(found.begin(), found.end());
    QCOMPARE(found, remaining);
}

void TestLog::trimmingCountsAFileAlreadyGone_data() {
    QTest::addColumn<QString>("oldest"); // the first to be deleted: what stands there
    QTest::addColumn<bool>("fails");
    // Another start in the same folder deleted it between the listing and the delete.
    QTest::newRow("already gone") << QStringLiteral("gone") << false;
    QTest::newRow("an empty folder") << QStringLiteral("empty folder") << false;
    // Any other failure to delete stays an error.
    QTest::newRow("a folder that is not empty") << QStringLiteral("full folder") << true;
}

void TestLog::trimmingCountsAFileAlreadyGone() {
    QFETCH(QString, oldest);
    QFETCH(bool, fails);
    WorkDir wd;
    QDir().mkdir(QStringLiteral("logs"));
    QStringList seven;
    for (int d = 1; d <= 7; ++d)
        seven << QStringLiteral("logfile_2020010%1.log").arg(d);
    for (const QString& name : seven.mid(1))
        touch(QStringLiteral("logs/") + name);
    if (oldest == QStringLiteral("gone")) {
        touch(QStringLiteral("logs/") + seven[0]);
    } else {
        QVERIFY(QDir().mkpath(QStringLiteral("logs/") + seven[0]));
        if (oldest == QStringLiteral("full folder"))
            touch(QStringLiteral("logs/%1/inside").arg(seven[0]));
    }
    QDir logs(QStringLiteral("logs"));
    QStringList listed;
    const auto run = [&] {
        Log::trimOldFiles(logs, [&](const QStringList& names) {
            listed = names;
            if (oldest == QStringLiteral("gone"))
                QFile::remove(logs.filePath(seven[0]));
        });
    };
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, run());
        return;
    }
    run();
    QCOMPARE(listed, seven);
    QCOMPARE(logs.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), seven.mid(2));
}

void TestLog::dayFileThatIsNoFileIsRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO nobody reads") << QStringLiteral("fifo");
    QTest::newRow("a FIFO with a reader") << QStringLiteral("fifo with reader");
    QTest::newRow("a link to a device") << QStringLiteral("device");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

// Opened without waiting and only as a regular file; what stands there instead ends the
// construction with an error naming the file, and is not written to.
void TestLog::dayFileThatIsNoFileIsRefused() {
    QFETCH(QString, kind);
    WorkDir wd;
    QDir().mkdir(QStringLiteral("logs"));
    const QString path = QStringLiteral("logs/") + dayFileName();
    const QByteArray name = QFile::encodeName(path);
    int reader = -1;
    if (kind.startsWith(QStringLiteral("fifo"))) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        if (kind == QStringLiteral("fifo with reader"))
            reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } else if (kind == QStringLiteral("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    } else {
        QVERIFY(QDir().mkdir(path));
    }
    QString message;
    {
        // A blocked open returns once a reader comes.
        HangGuard guard(5000, [&] {
            const int late = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            QThread::msleep(500);
            if (late >= 0)
                ::close(late);
        });
        try {
            Log log;
        } catch (const std::runtime_error& error) {
            message = QString::fromUtf8(error.what());
        }
        guard.done();
        QVERIFY(!guard.fired());
    }
    if (reader >= 0) {
        // A writer that came and went leaves a hang-up behind: nothing opened the FIFO.
        pollfd in{reader, POLLIN, 0};
        QCOMPARE(::poll(&in, 1, 0), 0);
        char byte;
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // nothing written, no writer left
        ::close(reader);
    }
    QVERIFY2(message.startsWith(QStringLiteral("cannot open the log file ") + path + u':'),
             qPrintable(message));
}

void TestLog::constructionFailsWhenLogsIsAFile() {
    WorkDir wd;
    touch(QStringLiteral("logs"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Log());
}

void TestLog::appendsToTheDayFile() {
    WorkDir wd;
    {
        Log first;
        first.info(QStringLiteral("first run"));
    }
    Log second;
    second.info(QStringLiteral("second run"));
    QCOMPARE(unstamped(), (QStringList{QStringLiteral(" "), QStringLiteral("[INFO]  first run"),
                                       QStringLiteral(" "), QStringLiteral("[INFO]  second run")}));
}

// Two programs started in one folder on one day write to one day file at once: every line of
// both stays, each whole.
void TestLog::twoLogsShareTheDayFile() {
    WorkDir wd;
    Log first;
    Log second;
    for (int i = 0; i < 3; ++i) {
        first.info(QStringLiteral("first %1").arg(i));
        second.info(QStringLiteral("second %1").arg(i));
    }
    QCOMPARE(unstamped(),
             (QStringList{QStringLiteral(" "), QStringLiteral(" "),
                          QStringLiteral("[INFO]  first 0"), QStringLiteral("[INFO]  second 0"),
                          QStringLiteral("[INFO]  first 1"), QStringLiteral("[INFO]  second 1"),
                          QStringLiteral("[INFO]  first 2"), QStringLiteral("[INFO]  second 2")}));
}

void TestLog::dayFileOverTheSizeLimit_data() {
    QTest::addColumn<bool>("fileBack"); // the limit lifted before the log's last line
    QTest::newRow("the file takes lines again") << true;
    QTest::newRow("the log ends at the limit") << false;
}

// A file-size limit reached while the day file is written: said once on standard error, and
// with a count once the file takes lines again or the log ends; the line torn at the limit
// stays a line of its own. The program ignores SIGXFSZ from its start; so does this test,
// standing in for it.
void TestLog::dayFileOverTheSizeLimit() {
    QFETCH(bool, fileBack);
    WorkDir wd;
    const auto savedAction = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    int errors[2];
    QCOMPARE(::pipe2(errors, O_CLOEXEC | O_NONBLOCK), 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    QVERIFY(null >= 0);
    QStringList records;
    {
        StdoutReplaced err(errors[1], STDERR_FILENO);
        StdoutReplaced out(null);
        Log log;
        log.info(QStringLiteral("first"));
        const QByteArray path = QFile::encodeName(QStringLiteral("logs/") + dayFileName());
        struct stat status {};
        QCOMPARE(::stat(path.constData(), &status), 0);
        rlimit limit = saved;
        limit.rlim_cur = rlim_t(status.st_size + 10);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        log.info(QStringLiteral("second, torn at the limit"));
        log.info(QStringLiteral("third"));
        if (fileBack)
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        log.info(QStringLiteral("fourth"));
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedAction);
    ::close(null);
    ::close(errors[1]);
    QByteArray report(4096, '\0');
    const ssize_t n = ::read(errors[0], report.data(), size_t(report.size()));
    ::close(errors[0]);
    report.truncate(n > 0 ? n : 0);

    QCOMPARE(report, QByteArray("Log: could not write to the log file\n"
                                "Log: lines not written to the log file: ") +
                         (fileBack ? "2" : "3") + '\n');
    const QStringList lines = fileLines();
    QCOMPARE(lines.size(), fileBack ? 4 : 3);
    QCOMPARE(lines[2].size(), 10);
    QCOMPARE(unstamped()[1], QStringLiteral("[INFO]  first"));
    if (fileBack)
        QCOMPARE(unstamped()[3], QStringLiteral("[INFO]  fourth"));
}

void TestLog::exceptionGoesToFileAndConsoleOnly() {
    WorkDir wd;
    Log log;
    log.setLevel(2);
    QSignalSpy spy(&log, &Log::receivedNewMessage);
    OutputCapture out(STDOUT_FILENO);
    log.exception(std::runtime_error("broken\nlink"));
    const QByteArray console = out.take();
    QCOMPARE(spy.count(), 0);
    const QStringList lines = fileLines();
    // Neither split nor indented; the description names the error's type and text.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[1].mid(14), QStringLiteral("[ERROR] broken"));
    QCOMPARE(lines[2], QStringLiteral("link"));
    QCOMPARE(lines[3], QStringLiteral("Traceback: std::runtime_error: broken"));
    QCOMPARE(lines[4], QStringLiteral("link"));
    // The console: red first line only, description uncoloured.
    const QList<QByteArray> cl = console.split('\n');
    QVERIFY(cl[0].startsWith("\x1b[31;20m["));
    QVERIFY(cl[1].endsWith("link\x1b[0m"));
    QCOMPARE(cl[2], QByteArray("Traceback: std::runtime_error: broken"));
}

void TestLog::consoleErrorTextOnce_data() {
    QTest::addColumn<bool>("once");
    QTest::addColumn<bool>("descriptions");
    QTest::addColumn<QStringList>("errors"); // each: its error line's text, then a record's
    QTest::addColumn<QStringList>("console");
    const QString traceback = QStringLiteral("Traceback: std::runtime_error: lost");
    const QStringList pair{QStringLiteral("lost"), QStringLiteral("lost")};
    QTest::newRow("as the window has it")
        << false << true << pair
        << QStringList{QStringLiteral("[ERROR] lost"), QStringLiteral("[ERROR] lost"), traceback};
    QTest::newRow("the pair once, its trace")
        << true << true << pair << QStringList{QStringLiteral("[ERROR] lost"), traceback};
    QTest::newRow("the pair once, no trace")
        << true << false << pair << QStringList{QStringLiteral("[ERROR] lost")};
    QTest::newRow("a record of another text keeps its line")
        << true << false << QStringList{QStringLiteral("late"), QStringLiteral("lost")}
        << QStringList{QStringLiteral("[ERROR] late"), QStringLiteral("[ERROR] lost")};
    QTest::newRow("a record alone keeps its line")
        << true << false << QStringList{QString(), QStringLiteral("lost")}
        << QStringList{QStringLiteral("[ERROR] lost")};
}

// The command line's console: an exception record right after the error line of its own text
// adds only its trace there, and the trace only where asked; the day file keeps both whole.
void TestLog::consoleErrorTextOnce() {
    QFETCH(bool, once);
    QFETCH(bool, descriptions);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, console);
    WorkDir wd;
    Log::ConsoleSetup setup;
    setup.coloured = false;
    setup.errorTextOnce = once;
    setup.descriptions = descriptions;
    OutputCapture out(STDOUT_FILENO);
    {
        Log log(QStringLiteral("logs"), setup);
        if (!errors[0].isEmpty())
            log.error(errors[0]);
        log.exception(std::runtime_error(errors[1].toStdString()));
    }
    // Every line counts, an empty one too: the log's opening blank line first, the last line
    // ended by its line feed.
    QList<QByteArray> lines = out.take().split('\n');
    QCOMPARE(lines.takeFirst(), QByteArray(" "));
    QCOMPARE(lines.takeLast(), QByteArray());
    QStringList shown;
    for (const QByteArray& line : lines)
        shown << QString::fromUtf8(line.startsWith('[') ? line.mid(14) : line);
    QCOMPARE(shown, console);
    const QStringList file = unstamped();
    QCOMPARE(file.count(QStringLiteral("[ERROR] lost")), errors[0] == u"lost" ? 2 : 1);
    QCOMPARE(file.count(QStringLiteral("Traceback: std::runtime_error: lost")), 1);
}

// A log without a day file: the console has its lines, and no folder is made.
void TestLog::consoleAloneMakesNoFolder() {
    WorkDir wd;
    Log::ConsoleSetup setup;
    setup.coloured = false;
    OutputCapture out(STDOUT_FILENO);
    {
        Log log(setup);
        log.info(QStringLiteral("alone"));
        QVERIFY(!Log::addForeign(QStringLiteral("[Qt]"), QStringLiteral("foreign")));
    }
    QVERIFY(out.take().contains("[INFO]  alone\n"));
    QCOMPARE(QDir(wd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestLog::formatsStampAndTags_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("debug") << int(Status::DEBUG) << QTime(9, 5, 7, 4) << QStringLiteral("x")
                           << QStringLiteral("[09:05:07.004][DEBUG] x");
    QTest::newRow("info empty") << int(Status::INFO) << QTime(23, 59, 59, 999) << QString()
                                << QStringLiteral("[23:59:59.999][INFO]  ");
    QTest::newRow("ok") << int(Status::OK) << QTime(0, 0, 0, 0) << QStringLiteral("y")
                        << QStringLiteral("[00:00:00.000][OK]    y");
    QTest::newRow("warning") << int(Status::WARNING) << QTime(12, 0, 1, 50) << QStringLiteral("w")
                             << QStringLiteral("[12:00:01.050][WARNING] w");
    QTest::newRow("error") << int(Status::ERROR) << QTime(1, 2, 3, 456) << QStringLiteral("e")
                           << QStringLiteral("[01:02:03.456][ERROR] e");
    QTest::newRow("critical") << int(Status::CRITICAL) << QTime(1, 2, 3, 456) << QStringLiteral("c")
                              << QStringLiteral("[01:02:03.456][CRITICAL] c");
    QTest::newRow("separator bare") << int(Status::SEPARATOR) << QTime(1, 2, 3, 456)
                                    << QStringLiteral(" ") << QStringLiteral(" ");
    QTest::newRow("placeholders kept")
        << int(Status::INFO) << QTime(1, 2, 3, 456) << QStringLiteral("%s {0} %1")
        << QStringLiteral("[01:02:03.456][INFO]  %s {0} %1");
}

void TestLog::formatsStampAndTags() {
    QFETCH(int, status);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FileFormatter().format(record(Status(status), text, time)), expected);
}

void TestLog::consoleColours_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    const QString body = QStringLiteral("[09:05:07.004]");
    QTest::newRow("debug plain") << int(Status::DEBUG) << body + QStringLiteral("[DEBUG] t");
    QTest::newRow("info plain") << int(Status::INFO) << body + QStringLiteral("[INFO]  t");
    QTest::newRow("ok green") << int(Status::OK)
                              << QStringLiteral("\x1b[1;32m") + body +
                                     QStringLiteral("[OK]    t\x1b[0m");
    QTest::newRow("warning yellow")
        << int(Status::WARNING)
        << QStringLiteral("\x1b[33;20m") + body + QStringLiteral("[WARNING] t\x1b[0m");
    QTest::newRow("error red") << int(Status::ERROR)
                               << QStringLiteral("\x1b[31;20m") + body +
                                      QStringLiteral("[ERROR] t\x1b[0m");
    QTest::newRow("critical bold red")
        << int(Status::CRITICAL)
        << QStringLiteral("\x1b[31;1m") + body + QStringLiteral("[CRITICAL] t\x1b[0m");
    QTest::newRow("separator bare") << int(Status::SEPARATOR) << QStringLiteral("t");
}

void TestLog::consoleColours() {
    QFETCH(int, status);
    QFETCH(QString, expected);
    QCOMPARE(ConsoleFormatter().format(record(Status(status), QStringLiteral("t"))), expected);
}

void TestLog::consoleOutputMatchesFile() {
    WorkDir wd;
    OutputCapture out(STDOUT_FILENO);
    {
        Log log;
        log.ok(QStringLiteral("done"));
        log.info(QStringLiteral("ü"));
    }
    const QList<QByteArray> console = out.take().split('\n');
    const QStringList file = fileLines();
    QCOMPARE(console.size(), 4); // three lines and the final line feed
    QCOMPARE(console[0], QByteArray(" "));
    QCOMPARE(console[1], "\x1b[1;32m" + file[1].toUtf8() + "\x1b[0m");
    QCOMPARE(console[2], file[2].toUtf8());
}

void TestLog::failedConsoleWriteReachesNobody_data() {
    QTest::addColumn<bool>("closedPipe");
    QTest::addColumn<bool>("consoleBack"); // the console takes a line before the log ends
    QTest::newRow("full device") << false << true;
    // A pipe whose reader has gone: the write raises SIGPIPE, which must not end the program.
    QTest::newRow("pipe without reader") << true << true;
    QTest::newRow("full device, the log ends meanwhile") << false << false;
    QTest::newRow("pipe without reader, the log ends meanwhile") << true << false;
}

void TestLog::failedConsoleWriteReachesNobody() {
    QFETCH(bool, closedPipe);
    QFETCH(bool, consoleBack);
    WorkDir wd;
    auto log = std::make_unique<Log>();
    QSignalSpy spy(log.get(), &Log::receivedNewMessage);

    int console = -1;
    if (closedPipe) {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);
        console = ends[1];
    } else {
        console = ::open("/dev/full", O_WRONLY);
    }
    QVERIFY(console >= 0);
    // The default action, whatever the process running the tests had set.
    const auto savedAction = std::signal(SIGPIPE, SIG_DFL);
    QByteArray report;
    QByteArray console2;
    {
        OutputCapture errors(STDERR_FILENO);
        OutputCapture working(STDOUT_FILENO);
        {
            StdoutReplaced out(console);
            log->info(QStringLiteral("disk is full"));
            log->exception(std::runtime_error("gone"));
            log->info(QStringLiteral("still here"));
            if (!consoleBack)
                log.reset();
        }
        if (consoleBack)
            log->info(QStringLiteral("console back"));
        console2 = working.take();
        report = errors.take();
    }
    std::signal(SIGPIPE, savedAction);
    ::close(console);

    // Said once as the failure begins, and with its count once the console takes lines again
    // or the log ends; the file and the signal go on.
    QCOMPARE(report, QByteArray("Log: could not write to standard output\n"
                                "Log: lines not written to standard output: 3\n"));
    const QStringList consoleAfter =
        consoleBack ? QStringList{QStringLiteral("[INFO]  console back"), QString()}
                    : QStringList{QString()};
    QCOMPARE(consoleLines(console2), consoleAfter);
    QCOMPARE(spy.count(), consoleBack ? 3 : 2);
    QStringList expected{QStringLiteral("[INFO]  disk is full"), QStringLiteral("[ERROR] gone"),
                         QStringLiteral("Traceback: std::runtime_error: gone"),
                         QStringLiteral("[INFO]  still here")};
    if (consoleBack)
        expected << QStringLiteral("[INFO]  console back");
    const QStringList lines = unstamped();
    QCOMPARE(lines.mid(lines.size() - expected.size()), expected);
    // No SIGPIPE is left waiting for this thread, and none is kept blocked.
    sigset_t pending, blocked;
    sigpending(&pending);
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    QVERIFY(!sigismember(&pending, SIGPIPE));
    QVERIFY(!sigismember(&blocked, SIGPIPE));
}

// Standard output is a pipe that is full and never read: two threads log on at full speed, the
// day file and the signal get every line whole and in order, and once the pipe is drained one
// line on the console says how many it missed.
void TestLog::consoleThatTakesNothingHoldsNoLine() {
    WorkDir wd;
    FullPipe pipe;
    QVERIFY(pipe.filler() >= 4096);
    Log log;
    std::atomic<int> signalled{0};
    connect(
        &log, &Log::receivedNewMessage, &log, [&](const QString&, Status) { ++signalled; },
        Qt::DirectConnection);
    constexpr int perThread = 2000;
    QByteArray console;
    {
        StdoutReplaced out(pipe.writer());
        {
            HangGuard guard(10000, [&] { pipe.closeReader(); });
            NumberedLines a(log, u'A', perThread);
            NumberedLines b(log, u'B', perThread);
            a.start();
            b.start();
            QVERIFY(a.wait(30000) && b.wait(30000));
            guard.done();
            QVERIFY(!guard.fired());
        }
        QCOMPARE(pipe.read(), QByteArray(pipe.filler(), 'f')); // nothing got in
        // The shared descriptor keeps its blocking mode: it belongs to the shell too.
        QCOMPARE(::fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK, 0);
        log.info(QStringLiteral("drained"));
        console = pipe.read();
    }
    QCOMPARE(signalled.load(), 2 * perThread + 1);

    const QStringList lines = unstamped();
    QCOMPARE(lines.size(), 2 * perThread + 2);
    int next[2] = {0, 0};
    for (const QString& line : lines.mid(1, 2 * perThread)) {
        const int t = line.startsWith(QStringLiteral("[INFO]  A ")) ? 0 : 1;
        const QChar name = t == 0 ? u'A' : u'B';
        QCOMPARE(line, QStringLiteral("[INFO]  %1 %2 ").arg(name).arg(next[t], 5, 10, QChar(u'0')) +
                           QString(60, name));
        ++next[t];
    }
    QCOMPARE(next[0], perThread);
    QCOMPARE(next[1], perThread);
    QCOMPARE(lines.last(), QStringLiteral("[INFO]  drained"));

    QCOMPARE(consoleLines(console), (QStringList{consoleNotice(2 * perThread),
                                                 QStringLiteral("[INFO]  drained"), QString()}));
    QVERIFY(console.startsWith("\x1b[33;20m["));
}

// A line longer than the pipe takes at once is finished before anything else goes to it: the
// console never shows a torn line, and a line that came while it waited is counted.
void TestLog::consoleFinishesALineItTookInPart() {
    WorkDir wd;
    FullPipe pipe;
    Log log;
    const QString longText = QString(10000, u'x');
    QByteArray console;
    {
        StdoutReplaced out(pipe.writer());
        QCOMPARE(pipe.read(4096), QByteArray(4096, 'f')); // room for one page
        HangGuard guard(10000, [&] { pipe.closeReader(); });
        log.info(longText);
        log.info(QStringLiteral("while it waits"));
        QCOMPARE(pipe.read(pipe.filler() - 4096), QByteArray(pipe.filler() - 4096, 'f'));
        log.info(QStringLiteral("drained"));
        guard.done();
        QVERIFY(!guard.fired());
        console = pipe.read();
    }
    QCOMPARE(consoleLines(console),
             (QStringList{QStringLiteral("[INFO]  ") + longText, consoleNotice(1),
                          QStringLiteral("[INFO]  drained"), QString()}));
    QCOMPARE(unstamped().mid(1), (QStringList{QStringLiteral("[INFO]  ") + longText,
                                              QStringLiteral("[INFO]  while it waits"),
                                              QStringLiteral("[INFO]  drained")}));
}

// Standard output is a socket whose peer never reads: each line is sent without waiting and
// passed over, and the socket itself keeps its blocking mode.
void TestLog::consoleOnASocketThatTakesNothing() {
    WorkDir wd;
    int ends[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const QByteArray page(4096, 'f');
    qint64 filler = 0;
    for (ssize_t n; (n = ::send(ends[0], page.constData(), size_t(page.size()), MSG_DONTWAIT)) > 0;)
        filler += n;
    Log log;
    QByteArray console;
    {
        StdoutReplaced out(ends[0]);
        {
            HangGuard guard(10000, [&] { ::shutdown(ends[1], SHUT_RDWR); });
            log.info(QStringLiteral("one"));
            log.info(QStringLiteral("two"));
            guard.done();
            QVERIFY(!guard.fired());
        }
        QCOMPARE(::fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK, 0);
        char buffer[4096];
        qint64 drained = 0;
        for (ssize_t n; (n = ::recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            drained += n;
        QCOMPARE(drained, filler);
        log.info(QStringLiteral("drained"));
        for (ssize_t n; (n = ::recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            console.append(buffer, n);
    }
    ::close(ends[0]);
    ::close(ends[1]);
    QCOMPARE(consoleLines(console),
             (QStringList{consoleNotice(2), QStringLiteral("[INFO]  drained"), QString()}));
}

// Each stretch of missed lines gets a notice of its own count.
void TestLog::consoleNoticeCountsEachStretch() {
    WorkDir wd;
    Log log;
    FullPipe pipe;
    QByteArray console;
    {
        StdoutReplaced out(pipe.writer());
        for (int i = 0; i < 3; ++i)
            log.info(QStringLiteral("missed"));
        pipe.read();
        log.info(QStringLiteral("after three"));
        console = pipe.read();
        QVERIFY(pipe.fill() > 0);
        for (int i = 0; i < 2; ++i)
            log.info(QStringLiteral("missed"));
        QVERIFY(!pipe.read().contains("missed"));
        log.info(QStringLiteral("after two"));
        console += pipe.read();
    }
    QCOMPARE(consoleLines(console),
             (QStringList{consoleNotice(3), QStringLiteral("[INFO]  after three"), consoleNotice(2),
                          QStringLiteral("[INFO]  after two"), QString()}));
}

// A notice longer than the room the console has is begun, and the line that asked for it is
// passed over: nothing is glued into the notice, which is finished before the next line.
void TestLog::consoleNoticeTakenInPart() {
    FullPipe pipe;
    const QByteArray notice(6000, 'N');
    ConsoleWriter writer(pipe.writer(),
                         [&](qint64 missed) { return notice + ' ' + QByteArray::number(missed); });
    QCOMPARE(writer.writeLine("first"), ConsoleWriter::Outcome::Passed);
    QCOMPARE(pipe.read(4096), QByteArray(4096, 'f'));
    HangGuard guard(10000, [&] { pipe.closeReader(); });
    // The reader comes back only after the line's wait: a reader that drains the pipe at once
    // would let a busy machine's writer finish the notice in time and write the line.
    LateReader reader(pipe, 300);
    reader.start();
    QCOMPARE(writer.writeLine("second"), ConsoleWriter::Outcome::Passed);
    reader.stop();
    QCOMPARE(writer.writeLine("third"), ConsoleWriter::Outcome::Written);
    guard.done();
    QVERIFY(!guard.fired());

    QByteArray console = reader.got + pipe.read();
    QVERIFY(console.startsWith(QByteArray(pipe.filler() - 4096, 'f')));
    console.remove(0, pipe.filler() - 4096);
    QCOMPARE(console, notice + " 1\n" + notice + " 1\nthird\n");
}

// A console that has been taking lines gets a few milliseconds for the next: enough for a
// reader that comes back at once, while one that takes nothing costs the line no more.
void TestLog::consoleWaitsAFewMillisecondsForALine() {
    {
        FullPipe stuck;
        ConsoleWriter writer(stuck.writer());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(writer.writeLine("nobody reads"), ConsoleWriter::Outcome::Passed);
        // Only tells the wait from a write that blocks until a reader comes, which is never.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }
    // A line longer than the room: its first part goes at once, the rest once the reader is
    // back a millisecond later. A busy machine may not run the reader within the wait: tries
    // until one is, the clock only a hang's bound.
    const QByteArray line(6000, 'x');
    bool whole = false;
    QElapsedTimer tries;
    tries.start();
    while (!whole && tries.elapsed() < 120000) {
        FullPipe pipe;
        ConsoleWriter writer(pipe.writer());
        pipe.read(4096);
        LateReader reader(pipe, 1);
        reader.start();
        const ConsoleWriter::Outcome outcome = writer.writeLine(line);
        // Nothing more is written: what the writer kept back would never come.
        reader.stop();
        whole = outcome == ConsoleWriter::Outcome::Written && reader.got.endsWith(line + '\n');
    }
    QVERIFY(whole);
}

// Standard error's writer has no notice: once its console misses a line, later lines are not
// waited for either, until it takes one again; its finish has no notice to give.
void TestLog::consoleWithoutNoticeStopsWaitingOnceItMisses() {
    FullPipe pipe;
    ConsoleWriter writer(pipe.writer());
    {
        HangGuard guard(10000, [&] { pipe.closeReader(); });
        QCOMPARE(writer.writeLine("first"), ConsoleWriter::Outcome::Passed);
        // Each waiting its few milliseconds, these would take five seconds.
        constexpr int lines = 1000;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < lines; ++i)
            QCOMPARE(writer.writeLine("more"), ConsoleWriter::Outcome::Passed);
        const qint64 took = clock.elapsed();
        QVERIFY2(took < lines * ConsoleWriter::LINE_WAIT_MS / 2, qPrintable(QString::number(took)));
        QCOMPARE(writer.missed(), lines + 1);
        // Nothing begun, nothing to say: done at once.
        QCOMPARE(writer.finish(QDeadlineTimer(0)), ConsoleWriter::Outcome::Written);
        guard.done();
        QVERIFY(!guard.fired());
    }
    QCOMPARE(pipe.read(), QByteArray(pipe.filler(), 'f'));
    QCOMPARE(writer.writeLine("back"), ConsoleWriter::Outcome::Written);
    QCOMPARE(writer.missed(), 0);
    QCOMPARE(pipe.read(), QByteArray("back\n"));
}

// The log's end gives the console its unfinished line and the notice of what it missed.
void TestLog::consoleFinishedAtTheLogsEnd() {
    WorkDir wd;
    FullPipe pipe;
    auto log = std::make_unique<Log>();
    const QString longText(10000, u'x');
    QByteArray console;
    {
        StdoutReplaced out(pipe.writer());
        QCOMPARE(pipe.read(4096), QByteArray(4096, 'f'));
        log->info(longText);
        log->info(QStringLiteral("missed"));
        console = pipe.read();
        HangGuard guard(10000, [&] { pipe.closeReader(); });
        log.reset();
        guard.done();
        QVERIFY(!guard.fired());
        console += pipe.read();
    }
    console.remove(0, pipe.filler() - 4096);
    QCOMPARE(consoleLines(console),
             (QStringList{QStringLiteral("[INFO]  ") + longText, consoleNotice(1), QString()}));
}

void TestLog::consoleOnATerminalItCannotOpenAnew_data() {
    QTest::addColumn<bool>("controlling"); // the terminal is the controlling one
    QTest::newRow("the controlling terminal") << true;
    // Nothing tells how much it takes: passed over, never written with a wait.
    QTest::newRow("another terminal than the controlling one") << false;
}

// The program runs under another account than its terminal's, so /proc refuses to open it
// anew. The controlling terminal, reached through /dev/tty as the kernel gives it, opens anew
// as such; any other terminal gets nothing, even when it polls writable with less room than
// the line.
void TestLog::consoleOnATerminalItCannotOpenAnew() {
    QFETCH(bool, controlling);
    Pty terminal;
    Pty other;
    QVERIFY(terminal.terminal >= 0 && other.terminal >= 0);
    QVERIFY(terminal.fillToALittleRoom());
    terminal.read();
    QVERIFY(terminal.fillToALittleRoom());
    const QByteArray wrong = inSessionOf(controlling ? terminal : other, [&]() -> QByteArray {
        ConsoleWriter writer(terminal.terminal, {}, refusingProc());
        const QByteArray line(1000, 'y');
        // The controlling terminal, opened anew without waiting, takes what it has room for.
        for (int i = 0; i < 3; ++i) {
            const ConsoleWriter::Outcome outcome = writer.writeLine(line);
            if (outcome == ConsoleWriter::Outcome::Failed)
                return "a write failed";
            if (!controlling && outcome != ConsoleWriter::Outcome::Passed)
                return "a terminal that is not the controlling one took a line";
        }
        if (::fcntl(terminal.terminal, F_GETFL) & O_NONBLOCK)
            return "the terminal's shared description became non-blocking";
        if (!other.read().isEmpty())
            return "the controlling terminal got the lines of another";
        // Drained, the controlling terminal takes lines again.
        for (int i = 0; i < 100 && !terminal.read().isEmpty(); ++i)
            QThread::msleep(10);
        const ConsoleWriter::Outcome outcome = writer.writeLine("back");
        if (outcome == ConsoleWriter::Outcome::Failed)
            return "the line after the drain failed";
        if (controlling && outcome != ConsoleWriter::Outcome::Written)
            return "the controlling terminal, drained, was passed over";
        if (!controlling && outcome != ConsoleWriter::Outcome::Passed)
            return "a terminal that is not the controlling one took a line";
        QByteArray shown;
        if (shows(terminal, shown, "back", controlling ? 5000 : 50) != controlling)
            return controlling ? "the controlling terminal did not show the line"
                               : "another terminal showed the line";
        if (!other.read().isEmpty())
            return "the controlling terminal got the lines of another";
        return {};
    });
    QVERIFY2(wrong.isEmpty(), wrong.constData());
}

// Under another account in a terminal (su to another account there): /proc refuses to open the
// terminal anew, and the controlling terminal, opened as such, gets the console's lines and the
// program's own lines on standard error.
void TestLog::controllingTerminalOfAnotherAccount() {
    const auto account = otherAccount();
    if (!account)
        QSKIP("another account takes root");
    Pty terminal;
    QVERIFY(terminal.terminal >= 0);
    const QByteArray wrong = inSessionOf(
        terminal,
        [&]() -> QByteArray {
            const QByteArray path = "/proc/self/fd/" + QByteArray::number(terminal.terminal);
            const int reopened = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (reopened >= 0) {
                ::close(reopened);
                return "/proc opened the terminal anew: the account proves nothing";
            }
            ConsoleWriter console(terminal.terminal);
            if (console.writeLine("to the console") != ConsoleWriter::Outcome::Written)
                return "the console's line was not written";
            ::dup2(terminal.terminal, STDERR_FILENO);
            ErrorOutput::writeLine("to standard error");
            ErrorOutput::finish();
            return {};
        },
        account);
    QVERIFY2(wrong.isEmpty(), wrong.constData());
    QByteArray shown;
    QVERIFY2(shows(terminal, shown, "to standard error\r\n", 5000), shown.constData());
    QVERIFY2(shown.contains("to the console\r\n"), shown.constData());
}

// A pipe /proc refuses to open anew: a line goes only once the pipe polls writable, and never
// more than it takes at once.
void TestLog::consoleOnAPipeItCannotOpenAnew() {
    FullPipe pipe;
    ConsoleWriter writer(pipe.writer(), {}, refusingProc());
    {
        HangGuard guard(10000, [&] { pipe.closeReader(); });
        QCOMPARE(writer.writeLine("missed"), ConsoleWriter::Outcome::Passed);
        QCOMPARE(pipe.read(4096), QByteArray(4096, 'f'));
        QCOMPARE(writer.writeLine(QByteArray(3000, 'y')), ConsoleWriter::Outcome::Written);
        guard.done();
        QVERIFY(!guard.fired());
    }
    QCOMPARE(pipe.read(), QByteArray(pipe.filler() - 4096, 'f') + QByteArray(3000, 'y') + '\n');

    // A line longer than the room left: the pipe gets at most PIPE_BUF of it at a time, which
    // it takes without waiting; the rest waits for room, and the call returns.
    const qsizetype before = pipe.fill() - 4096;
    QCOMPARE(pipe.read(4096), QByteArray(4096, 'f'));
    const QByteArray line(20000, 'z');
    {
        HangGuard guard(10000, [&] { pipe.closeReader(); });
        QCOMPARE(writer.writeLine(line), ConsoleWriter::Outcome::Written);
        guard.done();
        QVERIFY(!guard.fired());
    }
    const QByteArray got = pipe.read();
    QVERIFY(got.startsWith(QByteArray(before, 'f')));
    const qsizetype begun = got.size() - before;
    QVERIFY2(begun > 0 && begun <= PIPE_BUF, qPrintable(QString::number(begun)));
    // Drained, the line is finished whole.
    QByteArray rest;
    for (int i = 0; i < 100 && rest.size() < line.size() + 1 - begun; ++i) {
        writer.finish(QDeadlineTimer(100));
        rest += pipe.read();
    }
    QCOMPARE(got.mid(before) + rest, line + '\n');
}

void TestLog::receiverMayLogFromTheSignal() {
    WorkDir wd;
    Log log;
    int calls = 0;
    connect(&log, &Log::receivedNewMessage, &log, [&](const QString&, Status s) {
        ++calls;
        if (s == Status::INFO)
            log.debug(QStringLiteral("echo")); // would deadlock if the lock were still held
    });
    log.info(QStringLiteral("hello"));
    QCOMPARE(calls, 2);
    QVERIFY(unstamped().last() == QStringLiteral("[DEBUG] echo"));
}

void TestLog::workerLinesArriveInOrder() {
    WorkDir wd;
    Log log;
    QObject receiver; // lives in this (GUI) thread: worker lines arrive queued
    QStringList got;
    connect(&log, &Log::receivedNewMessage, &receiver,
            [&](const QString& text, Status) { got << text; });
    Worker worker(log, 300);
    worker.start();
    QVERIFY(worker.wait(10000));
    QTRY_COMPARE(got.size(), 300);
    for (int i = 0; i < 300; ++i)
        QCOMPARE(got[i], QString::number(i));
    QCOMPARE(fileLines().size(), 301);
}

void TestLog::clipsQuotedValues_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quoted");
    const QString a = QStringLiteral("a");
    const QString smile = QString::fromUtf8("\U0001F600"); // one character, two UTF-16 units
    const auto mark = [](int length) { return QStringLiteral("… (%1 симв.)").arg(length); };
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("abc") << QStringLiteral("abc");
    QTest::newRow("exactly 200") << a.repeated(200) << a.repeated(200);
    QTest::newRow("201") << a.repeated(201) << a.repeated(200) + mark(201);
    QTest::newRow("a million") << QString(1000000, u'x') << QString(200, u'x') + mark(1000000);
    QTest::newRow("Cyrillic, 201")
        << QStringLiteral("я").repeated(201) << QStringLiteral("я").repeated(200) + mark(201);
    QTest::newRow("200 characters beyond the BMP stay whole")
        << smile.repeated(200) << smile.repeated(200);
    QTest::newRow("201 characters beyond the BMP")
        << smile.repeated(201) << smile.repeated(200) + mark(201);
    QTest::newRow("a pair across the cut is kept whole")
        << a.repeated(199) + smile.repeated(2) << a.repeated(199) + smile + mark(201);
    QTest::newRow("line breaks count as characters, then show escaped")
        << QStringLiteral("a\n").repeated(150)
        << QStringLiteral("a\\x0a").repeated(100) + mark(300);
    QTest::newRow("a cut of escape characters counts them as one each")
        << QString(201, QChar(0x1b)) << QStringLiteral("\\x1b").repeated(200) + mark(201);

    // What acts rather than shows is written as an escape; everything else stays.
    QTest::newRow("terminal title, clear and colours")
        << QStringLiteral("\u001b]0;OWNED\u0007\u001b[2J\u001b[31mFAKE OK\u001b[0m")
        << QStringLiteral("\\x1b]0;OWNED\\x07\\x1b[2J\\x1b[31mFAKE OK\\x1b[0m");
    QTest::newRow("every C0 control, DEL")
        << QStringLiteral("\u0000\u0001\t\n\u000b\u000c\r\u001c\u001f\u007f ~")
        << QStringLiteral("\\x00\\x01\\x09\\x0a\\x0b\\x0c\\x0d\\x1c\\x1f\\x7f ~");
    QTest::newRow("C1 controls, next line among them")
        << QStringLiteral("\u0080a\u0085b\u009b\u009f\u00a0")
        << QStringLiteral("\\x80a\\x85b\\x9b\\x9f\u00a0");
    QTest::newRow("bidirectional overrides, embeddings and isolates")
        << QStringLiteral("x\u202ay\u202bz\u202c\u202d\u202eevil\u2066\u2067\u2068\u2069")
        << QStringLiteral("x\\u202ay\\u202bz\\u202c\\u202d\\u202eevil\\u2066\\u2067\\u2068"
                          "\\u2069");
    QTest::newRow("line and paragraph separators")
        << QStringLiteral("a\u2028b\u2029c") << QStringLiteral("a\\u2028b\\u2029c");
    QTest::newRow("bidirectional marks")
        << QStringLiteral("a\u200eb\u200fc\u061cd") << QStringLiteral("a\\u200eb\\u200fc\\u061cd");
    QTest::newRow("noncharacters of the first plane")
        << QStringLiteral("a\ufdd0b\ufdd1c\ufdefd\ufffee\uffff")
        << QStringLiteral("a\\ufdd0b\\ufdd1c\\ufdefd\\ufffee\\uffff");
    QTest::newRow("neighbours of the escaped ranges stay")
        << QStringLiteral("\u2027\u202f\u2065\u206a\u200d\u2010\u061b\u061d\ufdcf\ufdf0"
                          "\ufffd Ünïcødé ") +
               smile
        << QStringLiteral("\u2027\u202f\u2065\u206a\u200d\u2010\u061b\u061d\ufdcf\ufdf0"
                          "\ufffd Ünïcødé ") +
               smile;
    // More UTF-16 units than the bound, yet no more characters: kept whole, still escaped.
    QTest::newRow("200 units and more, at most 200 characters, controls escaped")
        << smile.repeated(100) + QStringLiteral("\u001b[2J\u202e")
        << smile.repeated(100) + QStringLiteral("\\x1b[2J\\u202e");
}

void TestLog::clipsQuotedValues() {
    QFETCH(QString, value);
    QTEST(clippedText(value), "quoted");
}

void TestLog::quotedControlsReachNoOutput() {
    WorkDir wd;
    OutputCapture out(STDOUT_FILENO);
    Log log;
    QStringList pane;
    connect(&log, &Log::receivedNewMessage, &log,
            [&](const QString& text, Status) { pane << text; });
    const QString value = QStringLiteral("\u001b]0;OWNED\u0007\u001b[2J\u202eFAKE\u2028OK");
    log.error(QStringLiteral("Значение: ") + clippedText(value));
    const QByteArray console = out.take();

    const QString shown =
        QStringLiteral("Значение: \\x1b]0;OWNED\\x07\\x1b[2J\\u202eFAKE\\u2028OK");
    QCOMPARE(pane, QStringList{shown});
    QCOMPARE(unstamped().last(), QStringLiteral("[ERROR] ") + shown);
    // The console keeps its own red and reset sequences around the line, and nothing else.
    const QList<QByteArray> lines = console.split('\n');
    QCOMPARE(lines.size(), 3); // the blank line, the error line, the final line feed
    QVERIFY(lines[1].startsWith("\x1b[31;20m["));
    QVERIFY(lines[1].endsWith((QStringLiteral("[ERROR] ") + shown).toUtf8() + "\x1b[0m"));
    QCOMPARE(lines[1].count('\x1b'), 2);
}

// The tests put stalled pipes and files in the place of descriptors 1 and 2; the test's own
// report goes to a copy of standard output taken first, so that a check failing meanwhile is
// still reported and the test ends instead of waiting on the stalled pipe.
int main(int argc, char** argv) {
    const int report = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (FILE* stream = report >= 0 ? ::fdopen(report, "w") : nullptr) {
        std::setvbuf(stream, nullptr, _IOLBF, 0);
        stdout = stream;
    }
    QCoreApplication app(argc, argv);
    TestLog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_log.moc"
