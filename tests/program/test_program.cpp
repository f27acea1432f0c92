#include "App/DisplayCheck.h"
#include "App/PlatformStartGuard.h"
#include "DeviceEmulator.h"
#include "ProgramProcess.h"
#include "StalledOutput.h"
#include "support/FillOutput.h"
#include "support/OtherAccount.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <linux/kcmp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;

class TestProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsAndKeepsRunning();
    void loadFailureEndsWithStatusOne_data();
    void loadFailureEndsWithStatusOne();
    void quitEndsWithTheEventLoopStatus_data();
    void quitEndsWithTheEventLoopStatus();
    void consoleThatTakesNothingHoldsNothing_data();
    void consoleThatTakesNothingHoldsNothing();
    void ownLinesToAStalledStandardError_data();
    void ownLinesToAStalledStandardError();
    void libraryLinesReachStandardErrorWhole_data();
    void libraryLinesReachStandardErrorWhole();
    void ownLinesReachStandardErrorWhole_data();
    void ownLinesReachStandardErrorWhole();
    void lastOwnLineFinishedAtTheEnd_data();
    void lastOwnLineFinishedAtTheEnd();
    void endReportReachesASlowStandardError_data();
    void endReportReachesASlowStandardError();
    void closedStandardOutputAndError();
    void pipeWhoseReaderHasGone();
    void childProgramsStartWithDefaultSignals_data();
    void childProgramsStartWithDefaultSignals();
    void qtMessagesReachTheDayFile();
    void importNamesTheKeysItLeavesOut();
    void linesNotWrittenAreCounted_data();
    void linesNotWrittenAreCounted();
    void fusionReplacesAStyleGivenOnTheCommandLine();
    void failureWhileBuildingEndsWithStatusOne_data();
    void failureWhileBuildingEndsWithStatusOne();
    void connectFailureNamesItsCause_data();
    void connectFailureNamesItsCause();
    void answerIntoAnOutputThatTakesNothing_data();
    void answerIntoAnOutputThatTakesNothing();
    void displayCheck_data();
    void displayCheck();
    void startWithoutDisplay_data();
    void startWithoutDisplay();
    void startWithAnUnreachableDisplay_data();
    void startWithAnUnreachableDisplay();
};

namespace {

// The emulator has received a line that begins so (a request the program sent).
bool received(const DeviceEmulator& emulator, const char* prefix) {
    for (const std::string& line : emulator.receivedLines())
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// Reads a descriptor on a thread of its own and keeps all it gets: a standard error that reads.
// Paused, it reads nothing, as a reader that has stopped for a while. Paced, it takes at most
// `pace` bytes every 10 ms, as a slow terminal or a slow pipe reader.
class StreamReader {
public:
    explicit StreamReader(int fd, bool paused = false, qsizetype pace = 0)
        : m_fd(fd)
        , m_paused(paused)
        , m_pace(pace) {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        m_thread = std::thread([this] { run(); });
    }
    ~StreamReader() { stop(); }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // No read begins after this returns.
    void pause() {
        const std::lock_guard lock(m_mutex);
        m_paused = true;
    }
    void resume() {
        const std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    // Reads what is left and gives all it got.
    QByteArray stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        const std::lock_guard lock(m_mutex);
        m_pace = 0;
        readAvailable();
        return m_got;
    }
    QByteArray got() {
        const std::lock_guard lock(m_mutex);
        return m_got;
    }

private:
    void run() {
        while (!m_stop) {
            bool paused = false;
            {
                const std::lock_guard lock(m_mutex);
                paused = m_paused;
                if (!paused)
                    readAvailable();
            }
            if (paused || m_pace > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(paused ? 1 : 10));
                continue;
            }
            pollfd in{m_fd, POLLIN, 0};
            ::poll(&in, 1, 20);
        }
    }
    void readAvailable() {
        char buffer[65536];
        if (m_pace > 0) {
            const ssize_t n = ::read(m_fd, buffer, size_t(std::min<qsizetype>(m_pace, 65536)));
            if (n > 0)
                m_got.append(buffer, n);
            return;
        }
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            m_got.append(buffer, n);
    }

    int m_fd;
    std::mutex m_mutex;
    bool m_paused;
    qsizetype m_pace;
    QByteArray m_got;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// What stands for standard error: a pipe, a pseudo-terminal or a socket. The child gets
// `writer`, blocking as the shell's is, as descriptor 2; the test reads `reader`.
class ErrorStream {
public:
    explicit ErrorStream(const QString& kind) {
        int ends[2] = {-1, -1};
        if (kind == QStringLiteral("terminal")) {
            reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (reader >= 0 && ::grantpt(reader) == 0 && ::unlockpt(reader) == 0)
                writer = ::open(::ptsname(reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
        } else if (kind == QStringLiteral("socket")) {
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
                reader = ends[0];
                writer = ends[1];
            }
        } else if (::pipe2(ends, O_CLOEXEC) == 0) {
            reader = ends[0];
            writer = ends[1];
        }
    }
    ~ErrorStream() {
        if (reader >= 0)
            ::close(reader);
        if (writer >= 0)
            ::close(writer);
    }
    ErrorStream(const ErrorStream&) = delete;
    ErrorStream& operator=(const ErrorStream&) = delete;

    int reader = -1;
    int writer = -1;
};

// A line of what the driven program's rawLines writes.
QByteArray libraryLine(int number, int size) {
    QByteArray line = "ZT-LIB line " + QByteArray::number(number).rightJustified(6, '0') + ' ';
    return line.leftJustified(size - 1, 'x');
}

// The status flags of a descriptor of another process, as /proc shows them.
int descriptorFlags(qint64 pid, int fd) {
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("flags:"))
            return line.mid(6).trimmed().toInt(nullptr, 8);
    return -1;
}

// Whether descriptor `childFd` of process `pid` is the very open file description of our `fd`:
// as the kernel compares them where it offers that, else the same object with the same flags.
bool sameDescription(int fd, qint64 pid, int childFd) {
    const long compared = ::syscall(SYS_kcmp, ::getpid(), pid_t(pid), KCMP_FILE, fd, childFd);
    if (compared >= 0)
        return compared == 0;
    struct stat ours {};
    struct stat theirs {};
    const QByteArray path = QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(childFd).toLocal8Bit();
    return ::fstat(fd, &ours) == 0 && ::stat(path.constData(), &theirs) == 0 &&
           ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino &&
           descriptorFlags(pid, childFd) == (::fcntl(fd, F_GETFL) & ~O_CLOEXEC);
}

// How many descriptors of process `pid` lead to what its descriptor `fd` leads to: more than one
// where the program opened it anew for itself.
int descriptorsOn(qint64 pid, int fd) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QString target = QFile::symLinkTarget(fds.filePath(QString::number(fd)));
    if (target.isEmpty())
        return 0;
    int found = 0;
    for (const QString& name :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        found += QFile::symLinkTarget(fds.filePath(name)) == target;
    return found;
}

// In the child before the program runs: standard output, and with `alsoError` standard error,
// go into a pipe whose reader has gone. Async-signal-safe only.
void pipeWithoutReaderOn(bool alsoError) {
    int ends[2];
    if (::pipe(ends) != 0)
        ::_exit(120);
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    if (alsoError)
        ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
}

// Runs the program as `account`: its working and user folders become that account's, and
// the child takes its identity before the program starts.
void runAs(ProgramProcess& run, std::pair<uid_t, gid_t> account) {
    const auto [uid, gid] = account;
    const QString users = run.dir.filePath(QStringLiteral("users"));
    QDir().mkpath(users);
    for (const QString& path : {run.dir.path(), users})
        (void)!::chown(QFile::encodeName(path).constData(), uid, gid);
    QProcessEnvironment environment = run.process.processEnvironment();
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELK_PRIVATE_USER_FOLDERS"), users);
    run.process.setProcessEnvironment(environment);
}

// The child's identity becomes `account` (async-signal-safe calls only).
void becomeAccount(std::pair<uid_t, gid_t> account) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(account.second) != 0 ||
        ::setuid(account.first) != 0)
        ::_exit(121);
}

// The two ends the program's last lines must survive, as rows of a case's "cutEnd".
void addEndRows() {
    QTest::addColumn<bool>("cutEnd"); // the end comes while the worker is in a transfer
    // The program itself, ended by SIGTERM as by a close.
    QTest::newRow("normal end") << false;
    // The driven program, which leaves without its objects' ends.
    QTest::newRow("cut end") << true;
}

// Starts the program for such an end: the program itself, up once it takes the termination
// signals; or the driven program, connected to the emulator (which stops answering) and its
// worker inside a transfer. The Qt options go to either.
bool startForTheEnd(ProgramProcess& run, DeviceEmulator& emulator, bool cutEnd,
                    const QStringList& qtOptions = {}) {
    emulator.setStopAnsweringAfter(0);
    [&] {
        if (cutEnd) {
            QVERIFY(run.start(
                QStringLiteral(DRIVEN_PROGRAM),
                QStringList{QString::fromStdString(emulator.portPath()), QStringLiteral("10")} +
                    qtOptions));
            // By the day file: standard output may be a pipe nobody reads.
            QTRY_PROGRAM(run, run.logRecords().contains(s("INFO ") + startLine), 20000);
            run.send("connect");
            QTRY_PROGRAM(run, received(emulator, "t61F"), 20000);
        } else {
            QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM), qtOptions));
            QTRY_PROGRAM(run, run.catches(SIGTERM), 20000);
        }
    }();
    return !QTest::currentTestFailed();
}

// Ends it: the driven program's window closed, the program itself sent SIGTERM.
void endProgram(ProgramProcess& run, bool cutEnd) {
    if (cutEnd)
        run.send("close");
    else
        ::kill(pid_t(run.process.processId()), SIGTERM);
}

} // namespace

// The tool as it is started: the start line on the console and in the day file, and it keeps
// running past its first port scan.
void TestProgram::startsAndKeepsRunning() {
    ProgramProcess run;
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM)));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    QVERIFY(run.runsFor(1500));

    QCOMPARE(run.ownLogRecords(), (QStringList{QStringLiteral(" "), s("INFO ") + startLine}));
    QCOMPARE(run.out().count(startLine), 1);
    QVERIFY(!run.out().contains(endLine));
    QCOMPARE(fatalLines(run.err()), QStringList());
}

void TestProgram::loadFailureEndsWithStatusOne_data() {
    QTest::addColumn<QString>("blocker"); // made before the start
    QTest::addColumn<QString>("kind");    // "file", "folder" or "fifo"
    QTest::addColumn<QString>("description");

    const QString dayFile = QStringLiteral("logs/logfile_%1.log")
                                .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QTest::newRow("log folder is a file")
        << QStringLiteral("logs") << QStringLiteral("file")
        << QStringLiteral("std::runtime_error: cannot create the folder \"logs\"");
    QTest::newRow("day file is a folder")
        << dayFile << QStringLiteral("folder")
        << QStringLiteral("std::runtime_error: cannot open the log file ") + dayFile;
    // Nobody reads it: a blocking open would wait for good.
    QTest::newRow("day file is a FIFO")
        << dayFile << QStringLiteral("fifo")
        << QStringLiteral("std::runtime_error: cannot open the log file ") + dayFile;
}

void TestProgram::loadFailureEndsWithStatusOne() {
    QFETCH(QString, blocker);
    QFETCH(QString, kind);
    QFETCH(QString, description);

    ProgramProcess run;
    const QString path = run.dir.filePath(blocker);
    if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QStringLiteral("fifo")) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM)));
    // The log is made before anything else: a failure there ends the start at once.
    QVERIFY(run.finished(10000));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 1);
    QVERIFY2(run.err().contains(description), qPrintable(run.err()));
    QVERIFY(!run.out().contains(startLine));
    QVERIFY(!run.out().contains(endLine));
    QCOMPARE(fatalLines(run.err()), QStringList());
}

// Closing the window ends the run with status 0 and the end line as the last line, also when
// the worker is stuck in a transfer with a device that does not answer: then the run ends after
// the bounded wait, long before the transfer would. The shut-down sends the device nothing but
// the adapter's close when the model goes after the worker has stopped. How soon it ends is
// measured by the program benchmark; here the bounds only tell the bounded wait from the
// transfer's own time, on a loaded machine too.
void TestProgram::quitEndsWithTheEventLoopStatus_data() {
    QTest::addColumn<bool>("connect");
    QTest::addColumn<bool>("answering");
    // Connected, a save whose write the device never answers.
    QTest::addColumn<bool>("silentSave");
    QTest::addColumn<QString>("sdoTimeout");
    QTest::addColumn<QStringList>("adapterLinesAfterClose"); // SDO requests left out

    QTest::newRow("idle") << false << true << false << QStringLiteral("1") << QStringList();
    QTest::newRow("connected") << true << true << false << QStringLiteral("1")
                               << QStringList{QStringLiteral("C")};
    // Identification alone would keep the worker for about 5 x 10 s.
    QTest::newRow("worker blocked in a transfer")
        << true << false << false << QStringLiteral("10") << QStringList();
    // So would the one write of the save.
    QTest::newRow("save blocked on a silent device")
        << true << true << true << QStringLiteral("10") << QStringList();
}

void TestProgram::quitEndsWithTheEventLoopStatus() {
    QFETCH(bool, connect);
    QFETCH(bool, answering);
    QFETCH(bool, silentSave);
    QFETCH(QString, sdoTimeout);
    QFETCH(QStringList, adapterLinesAfterClose);

    ProgramProcess run;
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    if (!answering)
        emulator.setStopAnsweringAfter(0);
    const QString port = QString::fromStdString(emulator.portPath());

    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM), {port, sdoTimeout}));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    if (connect) {
        run.send("connect");
        if (answering) {
            QTRY_PROGRAM(run, run.out().contains(s("Подключено")), 20000);
        } else {
            QTRY_PROGRAM(run, received(emulator, "t61F"), 20000);
        }
    }
    if (silentSave) {
        // The save writes the error current only, and the device takes that request in silence.
        emulator.setSilentEntry(0x3224, 1);
        run.send("save");
        QTRY_PROGRAM(run, received(emulator, "t61F82B243201"), 20000);
    }

    const std::size_t linesBefore = emulator.receivedLines().size();
    QElapsedTimer sinceClose;
    sinceClose.start();
    run.send("close");
    // The end line follows the bounded wait for the worker, about a second at most; the
    // blocked transfer would hold it for more than 10 s.
    QTRY_PROGRAM(run, run.out().contains(endLine), 20000);
    const qint64 endLineMs = sinceClose.elapsed();
    QVERIFY(run.finished(20000));
    const qint64 quitMs = sinceClose.elapsed();

    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(fatalLines(run.err()), QStringList());
    QCOMPARE(run.logRecords().last(), s("INFO ") + endLine);
    QCOMPARE(run.out().count(endLine), 1);
    QVERIFY2(endLineMs < 5000, qPrintable(QString::number(endLineMs)));
    QVERIFY2(quitMs < 8000, qPrintable(QString::number(quitMs)));

    QStringList after;
    const std::vector<std::string> lines = emulator.receivedLines();
    for (std::size_t i = linesBefore; i < lines.size(); ++i)
        if (lines[i].rfind("t61F", 0) != 0)
            after << QString::fromStdString(lines[i]);
    QCOMPARE(after, adapterLinesAfterClose);
}

void TestProgram::consoleThatTakesNothingHoldsNothing_data() {
    QTest::addColumn<bool>("withError"); // standard error into the same FIFO
    QTest::newRow("standard output") << false;
    // With a Qt warning on standard error while the application object is built.
    QTest::newRow("standard output and error") << true;
}

// Standard output (and error) is a FIFO that is full and whose reader never reads (a stuck log
// collector, a terminal stopped with Ctrl+S): the program comes up, a connected session logs
// all its lines to the day file, and closing the window ends it with status 0 soon after.
void TestProgram::consoleThatTakesNothingHoldsNothing() {
    QFETCH(bool, withError);
    ProgramProcess run;
    run.setChildSetup({});
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    const QString port = QString::fromStdString(emulator.portPath());

    const QByteArray fifo = QFile::encodeName(run.dir.filePath(QStringLiteral("console")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    const int filler = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(filler >= 0);
    const QByteArray page(4096, 'f');
    qint64 filled = 0;
    while (::write(filler, page.constData(), size_t(page.size())) > 0)
        filled += page.size();
    while (::write(filler, "f", 1) == 1)
        ++filled;
    ::close(filler);
    QVERIFY(filled >= 4096);
    run.process.setStandardOutputFile(QFile::decodeName(fifo));
    QStringList arguments{port, QStringLiteral("1")};
    if (withError) {
        run.process.setStandardErrorFile(QFile::decodeName(fifo));
        arguments << QStringLiteral("-style") << QStringLiteral("NoSuchStyle");
    }

    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM), arguments));
    QTRY_PROGRAM(run, run.logRecords().contains(s("INFO ") + startLine), 20000);
    run.send("connect");
    QTRY_PROGRAM(run, run.logRecords().contains(s("OK Подключено")), 20000);

    QElapsedTimer sinceClose;
    sinceClose.start();
    run.send("close");
    QVERIFY(run.finished(20000));
    const qint64 quitMs = sinceClose.elapsed();
    // The console gets about a second at the end; the rest is the usual shut-down. A loaded
    // machine may take longer: the bound only catches a console that holds the end.
    QVERIFY2(quitMs < 8000, qPrintable(QString::number(quitMs)));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(fatalLines(run.err()), QStringList());

    const QStringList records = run.logRecords();
    QCOMPARE(records.first(), QStringLiteral(" "));
    QCOMPARE(records.count(s("INFO ") + startLine), 1);
    QCOMPARE(records.count(s("OK Подключено")), 1);
    QCOMPARE(records.last(), s("INFO ") + endLine);
    QVERIFY(records.indexOf(s("OK Подключено")) > records.indexOf(s("INFO ") + startLine));

    // Not a byte went in: the pipe still holds the filler alone.
    qint64 left = 0;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
        QVERIFY(std::all_of(buffer, buffer + n, [](char c) { return c == 'f'; }));
        left += n;
    }
    ::close(reader);
    QCOMPARE(left, filled);
}

void TestProgram::ownLinesToAStalledStandardError_data() {
    QTest::addColumn<bool>("terminal"); // a stopped terminal, else a full pipe
    QTest::addColumn<bool>("reopen");   // the program may open its standard error anew
    QTest::newRow("full pipe") << false << true;
    QTest::newRow("full pipe it cannot open anew") << false << false;
    QTest::newRow("stopped terminal") << true << true;
    QTest::newRow("stopped terminal it cannot open anew") << true << false;
}

// Standard error takes nothing, and the program's own lines go there: Qt's warning while the
// application object is built, a flood of Qt warnings and one longer than a pipe holds. Each
// returns at once, the window comes up and goes on, and closing it ends the program with
// status 0. The shell's own description of standard error keeps its blocking mode.
void TestProgram::ownLinesToAStalledStandardError() {
    QFETCH(bool, terminal);
    QFETCH(bool, reopen);
    StalledOutput stalled(terminal);
    QVERIFY(stalled.writer() >= 0);
    QVERIFY(stalled.filled() > 0);
    ProgramProcess run;
    const int target = stalled.writer();
    run.setChildSetup([target] { ::dup2(target, STDERR_FILENO); });
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    QStringList arguments{QString::fromStdString(emulator.portPath()), QStringLiteral("1"),
                          QStringLiteral("-style"), QStringLiteral("NoSuchStyle")};
    if (!reopen)
        arguments.prepend(QStringLiteral("--no-reopen"));

    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM), arguments));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    // The path the row names: the console (standard output) has a description of its own only
    // where it may open it anew; standard error is written as it is, in either case.
    QCOMPARE(descriptorsOn(run.process.processId(), STDOUT_FILENO), reopen ? 2 : 1);
    QCOMPARE(descriptorsOn(run.process.processId(), STDERR_FILENO), 1);
    // A write that blocked would hold the GUI thread for good; the bound only catches that.
    run.send("qtWarnings 1000 200");
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("qtWarnings: done")), 20000);
    run.send("connect");
    QTRY_PROGRAM(run, run.logRecords().contains(s("OK Подключено")), 20000);
    run.send("qtWarnings 1 100000");
    QTRY_PROGRAM(run, run.out().count(QStringLiteral("qtWarnings: done")) == 2, 20000);
    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(run.logRecords().last(), s("INFO ") + endLine);
    QCOMPARE(::fcntl(stalled.writer(), F_GETFL) & O_NONBLOCK, 0);
}

void TestProgram::libraryLinesReachStandardErrorWhole_data() {
    QTest::addColumn<QString>("kind");      // "pipe", "terminal" or "socket"
    QTest::addColumn<bool>("reopen");       // the program may open its standard error anew
    QTest::addColumn<bool>("otherAccount"); // the program runs as another account (root only)
    QTest::newRow("pipe") << QStringLiteral("pipe") << true << false;
    QTest::newRow("terminal") << QStringLiteral("terminal") << true << false;
    // What a desktop session's journal gives a program started from a menu.
    QTest::newRow("socket") << QStringLiteral("socket") << true << false;
    QTest::newRow("pipe it cannot open anew") << QStringLiteral("pipe") << false << false;
    QTest::newRow("another account's pipe") << QStringLiteral("pipe") << true << true;
}

// Descriptor 2 stays the very description the program was started with, blocking: libraries
// write to it as in any program. A burst of 4000 lines and 20 lines of 20 KB written straight to
// it arrive whole and in order, and so does a line written just before an abort.
void TestProgram::libraryLinesReachStandardErrorWhole() {
    QFETCH(QString, kind);
    QFETCH(bool, reopen);
    QFETCH(bool, otherAccount);
    const auto account = otherAccount ? ::otherAccount() : std::nullopt;
    if (otherAccount && !account)
        QSKIP("another account takes root");
    ErrorStream stream(kind);
    QVERIFY(stream.reader >= 0 && stream.writer >= 0);
    StreamReader reader(stream.reader);
    ProgramProcess run;
    if (account)
        runAs(run, *account);
    const int target = stream.writer;
    run.setChildSetup([target, account] {
        ::dup2(target, STDERR_FILENO);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (account)
            becomeAccount(*account);
    });
    QStringList arguments{run.dir.filePath(QStringLiteral("ttyZELK")), QStringLiteral("1")};
    if (!reopen)
        arguments.prepend(QStringLiteral("--no-reopen"));

    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM), arguments));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    const qint64 pid = run.process.processId();
    // The path the row names: the console has a description of its own only where it may open
    // it anew (another account may not); standard error is written as it is.
    QCOMPARE(descriptorsOn(pid, STDOUT_FILENO), reopen && !account ? 2 : 1);
    QCOMPARE(descriptorsOn(pid, STDERR_FILENO), 1);
    QVERIFY(sameDescription(stream.writer, pid, STDERR_FILENO));
    const int flags = descriptorFlags(pid, STDERR_FILENO);
    QVERIFY(flags >= 0);
    QCOMPARE(flags & O_NONBLOCK, 0);

    run.send("rawLines 4000 61");
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("rawLines: done")), 60000);
    run.send("rawLines 20 20480");
    QTRY_PROGRAM(run, run.out().count(QStringLiteral("rawLines: done")) == 2, 60000);
    QVERIFY(sameDescription(stream.writer, pid, STDERR_FILENO));
    run.send("rawLineThenAbort");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(run.process.exitCode(), int(SIGABRT));

    QByteArray got = reader.stop();
    if (kind == QStringLiteral("terminal"))
        got.replace("\r\n", "\n"); // the terminal's own line ends
    QList<QByteArray> library;
    for (const QByteArray& line : got.split('\n'))
        if (line.startsWith("ZT-LIB"))
            library << line;
    QCOMPARE(library.size(), 4000 + 20 + 1);
    for (int i = 0; i < 4020; ++i) {
        const QByteArray expected = i < 4000 ? libraryLine(i, 61) : libraryLine(i - 4000, 20480);
        QVERIFY2(library[i] == expected,
                 qPrintable(QStringLiteral("line %1: %2")
                                .arg(i)
                                .arg(QString::fromLatin1(library[i].left(100)))));
    }
    QCOMPARE(library.last(), QByteArray("ZT-LIB last words"));
    QCOMPARE(run.out().count(QStringLiteral("rawLines: done, 0 writes failed")), 2);
    QCOMPARE(fatalLines(QString::fromUtf8(got)), QStringList());
}

void TestProgram::ownLinesReachStandardErrorWhole_data() {
    QTest::addColumn<QString>("kind"); // "pipe" or "terminal"
    QTest::addColumn<int>("pace");     // bytes the reader takes every 10 ms; 0: all it can
    QTest::addColumn<bool>("stalled"); // standard error takes nothing until the lines are given
    QTest::addColumn<int>("count");
    QTest::newRow("terminal read at 80 KB/s") << QStringLiteral("terminal") << 800 << false << 2000;
    QTest::newRow("pipe read slowly") << QStringLiteral("pipe") << 400 << false << 2000;
    QTest::newRow("pipe that took nothing for a while")
        << QStringLiteral("pipe") << 0 << true << 6000;
    QTest::newRow("terminal that took nothing for a while")
        << QStringLiteral("terminal") << 0 << true << 6000;
}

// The program's own lines (Qt's warnings, from the GUI thread) and a library's lines (one write
// each, from a thread of the library's own) go to standard error at once. Each line arrives
// whole: none holds a piece of another. Every library line arrives; the program's own lines
// that standard error did not take are counted, and the notice with the count comes once it
// takes lines again.
void TestProgram::ownLinesReachStandardErrorWhole() {
    QFETCH(QString, kind);
    QFETCH(int, pace);
    QFETCH(bool, stalled);
    QFETCH(int, count);
    constexpr int size = 80;
    ErrorStream stream(kind);
    QVERIFY(stream.reader >= 0 && stream.writer >= 0);
    if (stalled)
        QVERIFY(fillOutput(stream.writer) > 0);
    StreamReader reader(stream.reader, stalled, pace);
    ProgramProcess run;
    const int target = stream.writer;
    run.setChildSetup([target] { ::dup2(target, STDERR_FILENO); });
    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM),
                      {run.dir.filePath(QStringLiteral("ttyZELK")), QStringLiteral("1")}));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    run.send(QByteArray("mixedLines " + QByteArray::number(count) + ' ' + QByteArray::number(size))
                 .constData());
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("mixedLines: own lines logged")), 60000);
    reader.resume();
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("mixedLines: done")), 120000);
    run.send("errorFinish");
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("errorFinish: ")), 120000);
    QVERIFY(run.out().contains(QStringLiteral("errorFinish: done")));
    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitCode(), 0);

    QByteArray got = reader.stop();
    if (kind == QStringLiteral("terminal"))
        got.replace("\r\n", "\n");
    if (stalled) {
        // The filler.
        qsizetype filler = 0;
        while (filler < got.size() && got[filler] == 'f')
            ++filler;
        got.remove(0, filler);
    }
    static const QRegularExpression notice(
        s("^Строк не выведено в стандартный поток ошибок: (\\d+) \\(полный журнал в файле "
          "logs/logfile_\\d{8}\\.log\\)$"));
    int library = 0;
    int own = 0;
    int lastOwn = -1;
    qint64 missed = 0;
    for (const QByteArray& line : got.split('\n')) {
        const QRegularExpressionMatch counted = notice.match(QString::fromUtf8(line));
        if (counted.hasMatch()) {
            missed += counted.captured(1).toLongLong();
            continue;
        }
        if (!line.contains("ZT-"))
            continue;
        if (line.startsWith("ZT-LIB")) {
            QVERIFY2(line == libraryLine(library, size), line.left(200).constData());
            ++library;
            continue;
        }
        QByteArray expected;
        bool ok = false;
        const int number = line.mid(12, 6).toInt(&ok);
        if (ok) {
            expected = "ZT-OWN line " + QByteArray::number(number).rightJustified(6, '0') + ' ';
            expected = expected.leftJustified(size - 1, 'w');
        }
        QVERIFY2(ok && line == expected && number > lastOwn, line.left(200).constData());
        lastOwn = number;
        ++own;
    }
    QCOMPARE(library, count);
    // Every own line arrived or was counted; other messages of Qt's may have been passed over
    // beside them.
    QVERIFY2(own + missed >= count && own + missed <= count + 10,
             qPrintable(QStringLiteral("%1 arrived, %2 counted").arg(own).arg(missed)));
    if (stalled)
        QVERIFY(missed > 0);
}

void TestProgram::lastOwnLineFinishedAtTheEnd_data() {
    addEndRows();
}

// Standard error stops reading with room for a page, and the program's own line (Qt's warning
// about a style, longer than a page) is taken only in part; standard error reads again as the
// program is told to end. At the end, normal or cut, the rest of that line gets its moment:
// the line arrives whole.
void TestProgram::lastOwnLineFinishedAtTheEnd() {
    QFETCH(bool, cutEnd);
    ErrorStream stream(QStringLiteral("pipe"));
    QVERIFY(stream.reader >= 0 && stream.writer >= 0);
    // Filled through a description of the test's own, so the program's stays as it is; then
    // a page is taken, which leaves room for one.
    const QByteArray ownPath = "/proc/self/fd/" + QByteArray::number(stream.writer);
    const int filler = ::open(ownPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(filler >= 0);
    const QByteArray page(4096, 'f');
    while (::write(filler, page.constData(), size_t(page.size())) > 0) {
    }
    while (::write(filler, "f", 1) == 1) {
    }
    ::close(filler);
    char room[4096];
    QCOMPARE(::read(stream.reader, room, sizeof room), ssize_t(sizeof room));
    int unread = 0;
    QCOMPARE(::ioctl(stream.reader, FIONREAD, &unread), 0);
    // The program's line has begun in the page of room.
    const auto begun = [&] {
        int count = 0;
        return ::ioctl(stream.reader, FIONREAD, &count) == 0 && count > unread;
    };

    ProgramProcess run;
    const int target = stream.writer;
    run.setChildSetup([target] { ::dup2(target, STDERR_FILENO); });
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    const QString style(20000, u'w');
    QVERIFY(startForTheEnd(run, emulator, cutEnd, {QStringLiteral("-style"), style}));
    QTRY_PROGRAM(run, begun(), 20000);

    StreamReader reader(stream.reader, true);
    endProgram(run, cutEnd);
    reader.resume();
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    const QByteArray got = reader.stop();
    QVERIFY2(got.contains("QApplication: invalid style override '" + style.toLatin1() +
                          "' passed, ignoring it."),
             got.right(200).constData());
}

void TestProgram::endReportReachesASlowStandardError_data() {
    addEndRows();
}

// Standard output's reader has gone, so the log's end reports how many lines it did not take
// there. Standard error stops reading and is full as the end comes, and reads again a moment
// after the end line: the end waits for it, after the log's report, which arrives.
void TestProgram::endReportReachesASlowStandardError() {
    QFETCH(bool, cutEnd);
    ErrorStream stream(QStringLiteral("pipe"));
    QVERIFY(stream.reader >= 0 && stream.writer >= 0);
    StreamReader reader(stream.reader);
    ProgramProcess run;
    const int target = stream.writer;
    run.setChildSetup([target] {
        pipeWithoutReaderOn(false);
        ::dup2(target, STDERR_FILENO);
    });
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    QVERIFY(startForTheEnd(run, emulator, cutEnd));
    const QByteArray failing = "Log: could not write to standard output\n";
    QTRY_PROGRAM(run, reader.got().contains(failing), 20000);
    // Full, through a description of the test's own, so the program's stays as it is.
    reader.pause();
    QVERIFY(fillOutput(QByteArray("/proc/self/fd/" + QByteArray::number(stream.writer))) > 0);

    endProgram(run, cutEnd);
    QTRY_PROGRAM(run, run.logRecords().contains(s("INFO ") + endLine), 20000);
    // Well inside the end's wait of a second for standard error, and after the report.
    QTest::qWait(300);
    reader.resume();
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    const QByteArray got = reader.stop();
    QCOMPARE(got.count(failing), 1);
    static const QRegularExpression count(
        QStringLiteral("Log: lines not written to standard output: [1-9]\\d*\n"));
    QVERIFY2(QString::fromUtf8(got).contains(count), got.right(300).constData());
}

// Started with standard output and error closed: no file the program opens takes their
// place, so the day file gets every line once, without the console's colour codes.
void TestProgram::closedStandardOutputAndError() {
    ProgramProcess run;
    run.setChildSetup([] {
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
    });
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM)));
    QTRY_PROGRAM(run, run.logRecords().contains(s("INFO ") + startLine), 20000);
    QVERIFY(run.runsFor(1500));
    QCOMPARE(run.ownLogRecords(), (QStringList{QStringLiteral(" "), s("INFO ") + startLine}));
    QVERIFY(!run.logRecords().join(u'\n').contains(QChar(0x1b)));
}

// Standard output and error go into a pipe whose reader has gone, and Qt warns about the
// style option: every write there fails (EPIPE) and the program runs on.
void TestProgram::pipeWhoseReaderHasGone() {
    ProgramProcess run;
    run.setChildSetup([] { pipeWithoutReaderOn(true); });
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM),
                      {QStringLiteral("-style"), QStringLiteral("NoSuchStyle")}));
    QTRY_PROGRAM(run, run.logRecords().contains(s("INFO ") + startLine), 20000);
    QVERIFY(run.runsFor(1500));
    QCOMPARE(run.ownLogRecords(), (QStringList{QStringLiteral(" "), s("INFO ") + startLine}));
    // Qt's warning about the style, lost on standard error, is in the day file.
    QVERIFY2(!run.logRecords().filter(QRegularExpression(s("^Qt .*NoSuchStyle"))).isEmpty(),
             qPrintable(run.logRecords().join(u'\n')));
}

void TestProgram::childProgramsStartWithDefaultSignals_data() {
    QTest::addColumn<QList<int>>("ignoredAtStart"); // ignored when the program starts
    QTest::newRow("default at the start") << QList<int>{};
    QTest::newRow("SIGXFSZ ignored at the start") << QList<int>{SIGXFSZ};
    // As under `trap '' PIPE XFSZ`.
    QTest::newRow("SIGPIPE and SIGXFSZ ignored at the start") << QList<int>{SIGPIPE, SIGXFSZ};
}

// The manual's link opened through an opener that is a small script: the child sees SIGPIPE and
// SIGXFSZ at their default, neither ignored nor blocked, and so writes past a size limit end it
// as in any program; a signal the program was started with ignored is passed on ignored.
void TestProgram::childProgramsStartWithDefaultSignals() {
    QFETCH(QList<int>, ignoredAtStart);
    ProgramProcess run;
    run.setChildSetup([ignoredAtStart] {
        for (const int signal : ignoredAtStart)
            ::signal(signal, SIG_IGN);
    });
    const QString opener = run.dir.filePath(QStringLiteral("opener.sh"));
    const QString status = opener + QStringLiteral(".status");
    {
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "while read -r key value; do\n"
                     "  case \"$key\" in SigIgn:|SigBlk:) echo \"$key $value\" ;; esac\n"
                     "done < /proc/$$/status > \"$0.tmp\"\n"
                     "echo \"link $1\" >> \"$0.tmp\"\n"
                     "mv \"$0.tmp\" \"$0.status\"\n");
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
    }
    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM),
                      {QStringLiteral("--opener"), opener,
                       run.dir.filePath(QStringLiteral("ttyZELK")), QStringLiteral("1")}));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    run.send("openManual");
    QTRY_PROGRAM(run, QFile::exists(status), 20000);
    QFile file(status);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QMap<QString, quint64> masks;
    QString link;
    for (const QString& line : QString::fromLatin1(file.readAll()).split(u'\n')) {
        const QStringList words = line.split(u' ');
        if (words.size() == 2 && words[0] == QStringLiteral("link"))
            link = words[1];
        else if (words.size() == 2)
            masks[words[0]] = words[1].toULongLong(nullptr, 16);
    }
    QCOMPARE(link, QStringLiteral("https://example.com/zelk/manual.pdf"));
    QVERIFY(masks.contains(QStringLiteral("SigIgn:")) && masks.contains(QStringLiteral("SigBlk:")));
    const auto bit = [](int signal) { return quint64(1) << (signal - 1); };
    for (const int signal : {SIGPIPE, SIGXFSZ})
        QCOMPARE(masks[QStringLiteral("SigIgn:")] & bit(signal),
                 ignoredAtStart.contains(signal) ? bit(signal) : quint64(0));
    QCOMPARE(masks[QStringLiteral("SigBlk:")] & (bit(SIGPIPE) | bit(SIGXFSZ)), quint64(0));
    QVERIFY(!run.logRecords().join(u'\n').contains(s("Не удалось открыть ссылку")));

    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(fatalLines(run.err()), QStringList());
}

// Qt's own messages (warnings the GUI thread gives) reach standard error and the day file, where
// they are tagged apart from the program's lines, and never the log pane.
void TestProgram::qtMessagesReachTheDayFile() {
    ProgramProcess run;
    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM),
                      {run.dir.filePath(QStringLiteral("ttyZELK")), QStringLiteral("1")}));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    run.send("mixedLines 3 60");
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("mixedLines: done")), 20000);
    QStringList own;
    for (int i = 0; i < 3; ++i)
        own << (QStringLiteral("ZT-OWN line %1 ").arg(i, 6, 10, QChar(u'0')))
                   .leftJustified(59, u'w');
    QTRY_PROGRAM(run,
                 std::all_of(own.cbegin(), own.cend(),
                             [&run](const QString& line) { return run.err().contains(line); }),
                 20000);
    const QStringList records = run.logRecords();
    for (const QString& line : own)
        QVERIFY2(records.count(s("Qt ") + line) == 1, qPrintable(records.join(u'\n')));
    // The pane shows the program's own lines only.
    run.send("pane");
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("pane end")), 20000);
    const QString pane = run.out().mid(run.out().indexOf(QStringLiteral("pane: ")));
    QVERIFY2(!pane.contains(QStringLiteral("ZT-OWN")), qPrintable(pane));
    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitCode(), 0);
}

// A settings file with a name the device has no setting of and a NaN: the window's import names
// both in one warning in the log pane, and leaves the device's value where the file has NaN.
void TestProgram::importNamesTheKeysItLeavesOut() {
    ProgramProcess run;
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    // Manual input 1, a real the file holds as NaN.
    const DeviceValue held = emulator.value(0x3223, 3);
    {
        QFile file(run.dir.filePath(QStringLiteral("keys.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"deviceName": "x", "manualInput1": NaN, "errorSensorVal": 5})");
    }
    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM),
                      {QString::fromStdString(emulator.portPath()), QStringLiteral("1")}));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    run.send("connect");
    QTRY_PROGRAM(run, run.out().contains(s("Подключено")), 60000);
    run.send("importFile keys.json");
    const QString warning = s("Не импортируется из файла настроек: manualInput1 (NaN), "
                              "errorSensorVal (нет такой настройки)");
    QTRY_PROGRAM(run, run.out().contains(warning), 60000);
    run.send("pane");
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("pane end")), 20000);
    const QString pane = run.out().mid(run.out().indexOf(QStringLiteral("pane: ")));
    QCOMPARE(pane.count(warning), 1);
    QCOMPARE(emulator.value(0x3223, 3), held);
}

void TestProgram::linesNotWrittenAreCounted_data() {
    QTest::addColumn<QString>("output");     // the output whose writes fail
    QTest::addColumn<bool>("blockedWorker"); // the end comes while the worker is in a transfer
    for (const char* output : {"the log file", "standard output"})
        for (const bool blocked : {false, true})
            QTest::newRow(qPrintable(QString::fromLatin1(output) +
                                     (blocked ? QStringLiteral(", worker blocked in a transfer")
                                              : QStringLiteral(", idle"))))
                << QString::fromLatin1(output) << blocked;
}

// An output whose writes fail: the day file under a file-size limit it has already reached
// (EFBIG), or standard output into a pipe whose reader has gone (EPIPE). That is said once on
// standard error, and the program runs on with its other output. At its end, also one that
// leaves without its objects' ends, the output still failing, the count of lines it did not
// take is said once.
void TestProgram::linesNotWrittenAreCounted() {
    QFETCH(QString, output);
    QFETCH(bool, blockedWorker);
    const bool file = output == QStringLiteral("the log file");
    constexpr rlim_t limit = 8192;
    ProgramProcess run;
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    emulator.setStopAnsweringAfter(0);
    const QString dayFile = QStringLiteral("logs/logfile_%1.log")
                                .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    if (file) {
        QVERIFY(QDir(run.dir.path()).mkpath(QStringLiteral("logs")));
        QFile day(run.dir.filePath(dayFile));
        QVERIFY(day.open(QIODevice::WriteOnly));
        QCOMPARE(day.write(QByteArray(qsizetype(limit) - 1, ' ') + '\n'), qint64(limit));
        run.setChildSetup([] {
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
        });
    } else {
        run.setChildSetup([] { pipeWithoutReaderOn(false); });
    }
    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM),
                      {QString::fromStdString(emulator.portPath()), QStringLiteral("3")}));
    QTRY_PROGRAM(run,
                 file ? run.out().contains(startLine)
                      : run.logRecords().contains(s("INFO ") + startLine),
                 20000);
    if (blockedWorker) {
        run.send("connect");
        QTRY_PROGRAM(run, received(emulator, "t61F"), 20000);
    } else {
        QVERIFY(run.runsFor(1500));
    }
    QCOMPARE(run.process.state(), QProcess::Running);
    const QString failing = QStringLiteral("Log: could not write to ") + output + u'\n';
    QCOMPARE(run.err().count(failing), 1);
    QVERIFY(!run.err().contains(QStringLiteral("lines not written")));

    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    const QRegularExpression count(QStringLiteral("^Log: lines not written to ") + output +
                                       QStringLiteral(": [1-9]\\d*$"),
                                   QRegularExpression::MultilineOption);
    QVERIFY2(run.err().count(count) == 1, qPrintable(run.err()));
    QVERIFY(run.err().indexOf(count) > run.err().indexOf(failing));
    QCOMPARE(run.err().count(failing), 1);
    if (file) {
        QVERIFY(run.out().contains(endLine));
        QCOMPARE(QFileInfo(run.dir.filePath(dayFile)).size(), qint64(limit));
    } else {
        QCOMPARE(run.logRecords().last(), s("INFO ") + endLine);
    }
    QCOMPARE(fatalLines(run.err()), QStringList());
}

// Qt takes "-style Windows" from the arguments and builds the window in that style; the
// application object then sets Fusion for the whole program.
void TestProgram::fusionReplacesAStyleGivenOnTheCommandLine() {
    // Else the option would name no style and prove nothing.
    QVERIFY(QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive));
    ProgramProcess run;
    const QString port = run.dir.filePath(QStringLiteral("ttyZELK"));
    QVERIFY(run.start(
        QStringLiteral(DRIVEN_PROGRAM),
        {port, QStringLiteral("1"), QStringLiteral("-style"), QStringLiteral("Windows")}));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    run.send("style");
    static const QRegularExpression styles(QStringLiteral("style: (\\S+) (\\S+)\n"));
    QTRY_PROGRAM(run, styles.match(run.out()).hasMatch(), 20000);
    const QRegularExpressionMatch shown = styles.match(run.out());
    QCOMPARE(shown.captured(1).toLower(), QStringLiteral("fusion"));
    QCOMPARE(shown.captured(2).toLower(), QStringLiteral("fusion"));

    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(fatalLines(run.err()), QStringList());
}

void TestProgram::failureWhileBuildingEndsWithStatusOne_data() {
    QTest::addColumn<bool>("stalledError"); // standard error on a full pipe nobody reads
    QTest::newRow("standard error read") << false;
    QTest::newRow("standard error on a full pipe") << true;
}

// The application object fails once its view model is built, its worker runs and its window
// is shown: the run ends at once with status 1 and the failure on standard error, after the
// start line and without the end line. A standard error that takes nothing does not change
// the end: the message is passed over.
void TestProgram::failureWhileBuildingEndsWithStatusOne() {
    QFETCH(bool, stalledError);
    StalledOutput stalled(false);
    ProgramProcess run;
    if (stalledError) {
        const int target = stalled.writer();
        run.setChildSetup([target] { ::dup2(target, STDERR_FILENO); });
    }
    const QString port = run.dir.filePath(QStringLiteral("ttyZELK"));
    QVERIFY(
        run.start(QStringLiteral(DRIVEN_PROGRAM), {QStringLiteral("--fail-while-building"), port}));
    QVERIFY(run.finished(20000));

    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 1);
    if (!stalledError)
        QVERIFY2(run.err().contains(QStringLiteral(
                     "std::runtime_error: the application object failed while being built\n")),
                 qPrintable(run.err()));
    QCOMPARE(run.out().count(startLine), 1);
    QVERIFY(!run.out().contains(endLine));
    QCOMPARE(run.ownLogRecords(), (QStringList{QStringLiteral(" "), s("INFO ") + startLine}));
    QCOMPARE(fatalLines(run.err()), QStringList());
}

void TestProgram::connectFailureNamesItsCause_data() {
    // "denied": a node of the group dialout (crw-rw----), "root's": of the group root
    // (crw-rw----), "another's": another account's own (crw------- daemon dialout).
    QTest::addColumn<QString>("port");          // one of those, "held" or "removed"
    QTest::addColumn<QStringList>("explained"); // what the pane's line after the failure holds
    QTest::addColumn<QString>("absent");        // and what it must not
    const QString pid = QString::number(::getpid());
    const QStringList askAdministrator{s("Нет доступа к порту"),
                                       s("не дают учётной записи nobody открыть его"),
                                       s("Попросите администратора открыть доступ к порту")};
    QTest::newRow("a node of a group it is not in")
        << QStringLiteral("denied")
        << QStringList{s("Нет доступа к порту"), s("только члены группы dialout"),
                       s("учётная запись nobody в неё не входит"),
                       s("«sudo usermod -aG dialout nobody»"), s("войдите в систему заново")}
        << s("администратора");
    // Joining the group root would give the account far more than the port.
    QTest::newRow("a node of the group root")
        << QStringLiteral("root's") << (askAdministrator + QStringList{s("группа root")})
        << QStringLiteral("usermod");
    // The group dialout may not open it: joining it would not help.
    QTest::newRow("a node of another account")
        << QStringLiteral("another's") << (askAdministrator + QStringList{s("группа dialout")})
        << QStringLiteral("usermod");
    QTest::newRow("held by another program")
        << QStringLiteral("held")
        << QStringList{s("занят другой программой: test_program (PID ") + pid + u')',
                       s("Закройте её и подключитесь снова")}
        << QString();
    QTest::newRow("removed before the click")
        << QStringLiteral("removed")
        << QStringList{s("не найден: адаптер отключён? Подключите адаптер")} << QString();
}

// As a user outside the port's group: a connect that cannot open the port says why in the log
// pane, right after the line of the failure, and what to do; the console keeps its lines.
void TestProgram::connectFailureNamesItsCause() {
    QFETCH(QString, port);
    QFETCH(QStringList, explained);
    QFETCH(QString, absent);
    const auto account = ::otherAccount();
    if (!account)
        QSKIP("another account takes root");
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("no group dialout here");

    // A pseudo-terminal stands for the adapter's port.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QByteArray slave = ::ptsname(master);
    const QString slavePath = QFile::decodeName(slave);
    ProgramProcess run;
    runAs(run, *account);
    QString path = slavePath;
    int holder = -1;
    if (port == QStringLiteral("denied") || port == QStringLiteral("root's")) {
        QCOMPARE(
            ::chown(slave.constData(), 0, port == QStringLiteral("denied") ? dialout->gr_gid : 0),
            0);
        QCOMPARE(::chmod(slave.constData(), 0660), 0);
    } else if (port == QStringLiteral("another's")) {
        const passwd* owner = ::getpwnam("daemon");
        QCOMPARE(::chown(slave.constData(), owner ? owner->pw_uid : 0, dialout->gr_gid), 0);
        QCOMPARE(::chmod(slave.constData(), 0600), 0);
    } else if (port == QStringLiteral("held")) {
        QCOMPARE(::chmod(slave.constData(), 0666), 0);
        holder = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    } else {
        path = run.dir.filePath(QStringLiteral("ttyUSB0"));
        QVERIFY(QFile::link(slavePath, path));
    }
    run.setChildSetup([account] { becomeAccount(*account); });
    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM), {path}));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    QVERIFY(run.runsFor(1000));
    if (port == QStringLiteral("removed"))
        QVERIFY(QFile::remove(path));

    run.send("connect");
    const QString failed = s("Не удалось подключиться к порту ") + path;
    QTRY_PROGRAM(run, run.out().contains(failed), 20000);
    // The pane's lines come through the window's queue: ask until the explanation is there.
    QStringList pane;
    for (int asked = 1; asked <= 50; ++asked) {
        run.send("pane");
        QTRY_PROGRAM(run, run.out().count(QStringLiteral("pane end")) == asked, 20000);
        const QString out = run.out();
        const qsizetype from = out.lastIndexOf(QStringLiteral("pane end"));
        const qsizetype begin = out.lastIndexOf(QStringLiteral("pane end"), from - 1);
        pane.clear();
        for (const QString& line : out.mid(begin < 0 ? 0 : begin, from - begin).split(u'\n'))
            if (line.startsWith(QStringLiteral("pane: ")))
                pane << line.mid(6);
        const auto at = std::find_if(pane.cbegin(), pane.cend(), [&](const QString& line) {
            return line.endsWith(QStringLiteral("[ERROR] ") + failed);
        });
        if (at != pane.cend() && at + 1 != pane.cend())
            break;
        QTest::qWait(100);
    }
    const auto at = std::find_if(pane.cbegin(), pane.cend(), [&](const QString& line) {
        return line.endsWith(QStringLiteral("[ERROR] ") + failed);
    });
    QVERIFY2(at != pane.cend() && at + 1 != pane.cend(), qPrintable(pane.join(u'\n')));
    const QString next = *(at + 1);
    QVERIFY2(next.contains(QStringLiteral("[ERROR] ")), qPrintable(next));
    for (const QString& part : explained)
        QVERIFY2(next.contains(part), qPrintable(next + QStringLiteral("\nlacks: ") + part));
    QVERIFY2(absent.isEmpty() || !next.contains(absent), qPrintable(next));

    // The console and the day file keep their lines: the link's record of the cause, then the
    // failure, and no explanation.
    const QStringList records = run.logRecords();
    const auto line = std::find(records.cbegin(), records.cend(), s("ERROR ") + failed);
    QVERIFY2(line != records.cend(), qPrintable(records.join(u'\n')));
    QVERIFY(std::none_of(records.cbegin(), records.cend(), [&](const QString& record) {
        return record.contains(explained.first());
    }));

    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitCode(), 0);
    if (holder >= 0)
        ::close(holder);
    ::close(master);
}

void TestProgram::answerIntoAnOutputThatTakesNothing_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("output"); // 0: /dev/full, 1: a pipe whose reader has gone, 2: closed
    QTest::addColumn<QString>("cause");
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
        QTest::addRow("%s into /dev/full", qPrintable(option))
            << option << 0 << QStringLiteral("No space left on device");
        QTest::addRow("%s into a pipe without reader", qPrintable(option))
            << option << 1 << QStringLiteral("Broken pipe");
        QTest::addRow("%s with standard output closed", qPrintable(option))
            << option << 2 << QStringLiteral("Bad file descriptor");
    }
}

// --help and --version whose answer cannot be written end as command-line programs do: status
// 1 and a line on standard error, not by a signal, and nothing else is made.
void TestProgram::answerIntoAnOutputThatTakesNothing() {
    QFETCH(QString, option);
    QFETCH(int, output);
    QFETCH(QString, cause);
    ProgramProcess run;
    run.setChildSetup([output] {
        if (output == 0) {
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0)
                ::_exit(120);
            ::close(full);
        } else if (output == 1) {
            pipeWithoutReaderOn(false);
        } else {
            ::close(STDOUT_FILENO);
        }
    });
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM), {option}));
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 1);
    QCOMPARE(run.err(), QStringLiteral("zelk-tunebench: write error: ") + cause + u'\n');
    QVERIFY(!QFileInfo::exists(run.dir.filePath(QStringLiteral("logs"))));
}

void TestProgram::displayCheck_data() {
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QStringList>("arguments");   // Qt's, after the program's name
    QTest::addColumn<bool>("missing");
    const QStringList none;
    QTest::newRow("nothing set: Qt's own choice") << none << none << true;
    QTest::newRow("DISPLAY") << QStringList{QStringLiteral("DISPLAY=:0")} << none << false;
    QTest::newRow("WAYLAND_DISPLAY")
        << QStringList{QStringLiteral("WAYLAND_DISPLAY=wayland-0")} << none << false;
    QTest::newRow("empty DISPLAY") << QStringList{QStringLiteral("DISPLAY=")} << none << true;
    QTest::newRow("xcb") << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")} << none << true;
    QTest::newRow("xcb with options")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb:nograb")} << none << true;
    QTest::newRow("wayland list") << QStringList{QStringLiteral(
                                         "QT_QPA_PLATFORM=wayland-egl;wayland;xcb")}
                                  << none << true;
    QTest::newRow("offscreen") << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")} << none
                               << false;
    QTest::newRow("a list that falls back on offscreen")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb;offscreen")} << none << false;
    QTest::newRow("vnc") << QStringList{QStringLiteral("QT_QPA_PLATFORM=vnc")} << none << false;
    QTest::newRow("-platform offscreen over xcb")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << false;
    QTest::newRow("--platform offscreen over xcb")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}
        << QStringList{QStringLiteral("--platform"), QStringLiteral("offscreen")} << false;
    QTest::newRow("-platform xcb over offscreen")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}
        << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"),
                       QStringLiteral("-platform"), QStringLiteral("xcb")}
        << true;
    QTest::newRow("-platform without its value")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}
        << QStringList{QStringLiteral("-platform")} << false;
    QTest::newRow("-display") << none
                              << QStringList{QStringLiteral("-display"), QStringLiteral(":1")}
                              << false;
    QTest::newRow("--display") << none
                               << QStringList{QStringLiteral("--display"), QStringLiteral(":1")}
                               << false;
    // An argument that is not Qt's option names no platform.
    QTest::newRow("a word, not an option")
        << QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen")}
        << QStringList{QStringLiteral("platform"), QStringLiteral("xcb")} << false;
}

void TestProgram::displayCheck() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(bool, missing);
    QByteArrayList storage{"zelk-tunebench"};
    for (const QString& argument : arguments)
        storage << argument.toUtf8();
    std::vector<const char*> argv;
    for (const QByteArray& argument : storage)
        argv.push_back(argument.constData());
    argv.push_back(nullptr);
    const auto variable = [&](const char* name) {
        for (const QString& entry : environment)
            if (entry.section(u'=', 0, 0) == QLatin1String(name))
                return entry.section(u'=', 1).toUtf8();
        return QByteArray();
    };
    QCOMPARE(DisplayCheck::displayMissing(int(argv.size() - 1), argv.data(), variable), missing);
}

void TestProgram::startWithoutDisplay_data() {
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; "-": not set
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("refused");
    QTest::newRow("Qt's own choice") << QStringLiteral("-") << QStringList() << true;
    QTest::newRow("xcb named") << QStringLiteral("xcb") << QStringList() << true;
    QTest::newRow("-platform xcb over offscreen")
        << QStringLiteral("offscreen")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb")} << true;
    QTest::newRow("-platform offscreen over xcb")
        << QStringLiteral("xcb")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << false;
}

// As in an ssh session without X forwarding: a platform that needs a display finds none named,
// and the start ends with status 1 and one line saying so, before any log file is made. A
// platform that needs none starts as always.
void TestProgram::startWithoutDisplay() {
    QFETCH(QString, platform);
    QFETCH(QStringList, arguments);
    QFETCH(bool, refused);
    ProgramProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
    if (platform == QStringLiteral("-"))
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    run.process.setProcessEnvironment(environment);
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM), arguments));
    if (!refused) {
        QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
        QTRY_PROGRAM(run, run.catches(SIGTERM), 20000);
        ::kill(pid_t(run.process.processId()), SIGTERM);
        QVERIFY(run.finished(20000));
        QCOMPARE(run.process.exitCode(), 0);
        return;
    }
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 1);
    QCOMPARE(run.err(), QString::fromUtf8(DisplayCheck::missingText() + '\n'));
    QCOMPARE(run.out(), QString());
    QVERIFY(!QFileInfo::exists(run.dir.filePath(QStringLiteral("logs"))));
}

void TestProgram::startWithAnUnreachableDisplay_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("variable");
    QTest::newRow("xcb, DISPLAY of no server")
        << QStringLiteral("xcb") << QStringLiteral("DISPLAY");
    QTest::newRow("wayland, WAYLAND_DISPLAY of no compositor")
        << QStringLiteral("wayland") << QStringLiteral("WAYLAND_DISPLAY");
}

// A display named but not there (a stale DISPLAY after an ssh session ended): Qt finds it out
// itself, and the start still ends with status 1 and the line saying so, not by abort.
void TestProgram::startWithAnUnreachableDisplay() {
    QFETCH(QString, platform);
    QFETCH(QString, variable);
    ProgramProcess run;
    // A display number no server of this machine listens on.
    int number = 977;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run.dir.path());
    environment.insert(variable, variable == QLatin1String("DISPLAY")
                                     ? QStringLiteral(":%1").arg(number)
                                     : QStringLiteral("no-such-compositor"));
    run.process.setProcessEnvironment(environment);
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM)));
    QVERIFY(run.finished(20000));
    QVERIFY2(run.process.exitStatus() == QProcess::NormalExit, qPrintable(run.err()));
    QCOMPARE(run.process.exitCode(), 1);
    QVERIFY2(run.err().endsWith(QString::fromUtf8(PlatformStartGuard::failedText() + '\n')),
             qPrintable(run.err()));
    QVERIFY2(run.err().contains(QStringLiteral("display could not be opened")) &&
                 !run.err().contains(QStringLiteral("Reinstalling")),
             qPrintable(run.err()));
    QCOMPARE(fatalLines(run.err()), QStringList());
}

QTEST_MAIN(TestProgram)
#include "test_program.moc"
