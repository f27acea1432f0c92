#include "DeviceEmulator.h"
#include "ProgramProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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
    void directWritesToAStalledStandardError_data();
    void directWritesToAStalledStandardError();
    void closedStandardOutputAndError();
    void pipeWhoseReaderHasGone();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void fusionReplacesAStyleGivenOnTheCommandLine();
    void failureWhileBuildingEndsWithStatusOne_data();
    void failureWhileBuildingEndsWithStatusOne();
};

namespace {

// The emulator has received a line that begins so (a request the program sent).
bool received(const DeviceEmulator& emulator, const char* prefix) {
    for (const std::string& line : emulator.receivedLines())
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// A standard error that takes nothing: a pipe filled to capacity whose reader never reads, or a
// terminal whose output nobody reads (stopped with Ctrl+S), filled the same way. Its writing
// descriptor blocks, as the shell's does; the child gets it as descriptor 2.
class StalledOutput {
public:
    explicit StalledOutput(bool terminal) {
        if (terminal) {
            m_reader = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (m_reader < 0 || ::grantpt(m_reader) != 0 || ::unlockpt(m_reader) != 0)
                return;
            m_writer = ::open(::ptsname(m_reader), O_RDWR | O_NOCTTY | O_CLOEXEC);
        } else {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return;
            m_reader = ends[0];
            m_writer = ends[1];
        }
        if (m_writer < 0)
            return;
        ::fcntl(m_writer, F_SETFL, O_NONBLOCK);
        const QByteArray page(4096, 'f');
        while (::write(m_writer, page.constData(), size_t(page.size())) > 0)
            m_filled += page.size();
        while (::write(m_writer, "f", 1) == 1)
            ++m_filled;
        ::fcntl(m_writer, F_SETFL, 0);
    }
    ~StalledOutput() {
        if (m_reader >= 0)
            ::close(m_reader);
        if (m_writer >= 0)
            ::close(m_writer);
    }
    StalledOutput(const StalledOutput&) = delete;
    StalledOutput& operator=(const StalledOutput&) = delete;

    int writer() const { return m_writer; }
    qint64 filled() const { return m_filled; }

private:
    int m_reader = -1;
    int m_writer = -1;
    qint64 m_filled = 0;
};

} // namespace

// The tool as it is started: the start line on the console and in the day file, and it keeps
// running past its first port scan.
void TestProgram::startsAndKeepsRunning() {
    ProgramProcess run;
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM)));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    QVERIFY(run.runsFor(1500));

    QCOMPARE(run.logRecords(), (QStringList{QStringLiteral(" "), s("INFO ") + startLine}));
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

void TestProgram::directWritesToAStalledStandardError_data() {
    QTest::addColumn<QString>("output"); // "full pipe", "stopped terminal" or "read pipe"
    QTest::addColumn<bool>("reopen");    // the program may open its standard error anew
    for (const bool reopen : {true, false})
        for (const char* output : {"full pipe", "stopped terminal", "read pipe"})
            QTest::newRow(qPrintable(QString::fromLatin1(output) +
                                     (reopen ? QString() : QStringLiteral(" it cannot open anew"))))
                << QString::fromLatin1(output) << reopen;
}

// Standard error takes nothing, and code outside the log writes straight to descriptor 2:
// fontconfig's warning while the window is built, and a line longer than a pipe holds, as a
// library may write one: each write returns at once, the window comes up and goes on, and
// closing it ends the program with status 0.
// The shell's own description of standard error keeps its blocking mode.
void TestProgram::directWritesToAStalledStandardError() {
    QFETCH(QString, output);
    QFETCH(bool, reopen);
    const bool stalls = output != QStringLiteral("read pipe");
    StalledOutput stalled(output == QStringLiteral("stopped terminal"));
    QVERIFY(stalled.writer() >= 0);
    QVERIFY(stalled.filled() > 0);
    ProgramProcess run;
    const int target = stalled.writer();
    if (stalls)
        run.setChildSetup([target] { ::dup2(target, STDERR_FILENO); });
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    QStringList arguments{QString::fromStdString(emulator.portPath()), QStringLiteral("1")};
    if (!reopen)
        arguments.prepend(QStringLiteral("--no-reopen"));
    // A locale name fontconfig does not know, as an ssh client from another system sends: its
    // warning goes straight to descriptor 2 while the window is built.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("UTF-8"));
    run.process.setProcessEnvironment(environment);

    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM), arguments));
    QTRY_PROGRAM(run, run.logRecords().contains(s("INFO ") + startLine), 20000);
    // Longer than a pipe holds where nothing is read; a line as a library writes one elsewhere.
    const char* const rawError = stalls ? "rawError 100000" : "rawError 1000";
    run.send(rawError);
    // A write that blocks never answers; the bound only catches that.
    QTRY_PROGRAM(run, run.out().contains(QStringLiteral("rawError: ")), 20000);
    run.send("connect");
    QTRY_PROGRAM(run, run.logRecords().contains(s("OK Подключено")), 20000);
    run.send(rawError);
    QTRY_PROGRAM(run, run.out().count(QStringLiteral("rawError: ")) == 2, 20000);
    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(run.logRecords().last(), s("INFO ") + endLine);
    QCOMPARE(::fcntl(stalled.writer(), F_GETFL) & O_NONBLOCK, 0);
    if (!stalls) {
        // A standard error that reads gets it all, also through the program's own pipe.
        QVERIFY2(run.err().contains(QStringLiteral("Fontconfig warning")), qPrintable(run.err()));
        QCOMPARE(run.err().count(QString(999, u'e') + u'\n'), 2);
    }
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
    QCOMPARE(run.logRecords(), (QStringList{QStringLiteral(" "), s("INFO ") + startLine}));
    QVERIFY(!run.logRecords().join(u'\n').contains(QChar(0x1b)));
}

// Standard output and error go into a pipe whose reader has gone, and Qt warns about the
// style option: every write there fails (EPIPE) and the program runs on.
void TestProgram::pipeWhoseReaderHasGone() {
    ProgramProcess run;
    run.setChildSetup([] {
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(120);
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
    });
    QVERIFY(run.start(QStringLiteral(ZELK_PROGRAM),
                      {QStringLiteral("-style"), QStringLiteral("NoSuchStyle")}));
    QTRY_PROGRAM(run, run.logRecords().contains(s("INFO ") + startLine), 20000);
    QVERIFY(run.runsFor(1500));
    QCOMPARE(run.logRecords(), (QStringList{QStringLiteral(" "), s("INFO ") + startLine}));
}

void TestProgram::fileSizeLimit_data() {
    QTest::addColumn<bool>("blockedWorker"); // the end comes while the worker is in a transfer
    QTest::newRow("idle") << false;
    // The program leaves without its objects' ends, yet with the count.
    QTest::newRow("worker blocked in a transfer") << true;
}

// A file-size limit that the day file has already reached: its writes fail (EFBIG), which is
// said once on standard error, and the program runs on with its console. At its end, the file
// still failing, the count of lines it did not take is said once.
void TestProgram::fileSizeLimit() {
    QFETCH(bool, blockedWorker);
    constexpr rlim_t limit = 8192;
    ProgramProcess run;
    DeviceEmulator emulator(
        DeviceEmulator::Options{run.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
    emulator.setStopAnsweringAfter(0);
    const QString dayFile = QStringLiteral("logs/logfile_%1.log")
                                .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QVERIFY(QDir(run.dir.path()).mkpath(QStringLiteral("logs")));
    {
        QFile file(run.dir.filePath(dayFile));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(qsizetype(limit) - 1, ' ') + '\n'), qint64(limit));
    }
    run.setChildSetup([] {
        const rlimit size{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    QVERIFY(run.start(QStringLiteral(DRIVEN_PROGRAM),
                      {QString::fromStdString(emulator.portPath()), QStringLiteral("3")}));
    QTRY_PROGRAM(run, run.out().contains(startLine), 20000);
    if (blockedWorker) {
        run.send("connect");
        QTRY_PROGRAM(run, received(emulator, "t61F"), 20000);
    } else {
        QVERIFY(run.runsFor(1500));
    }
    QCOMPARE(run.process.state(), QProcess::Running);
    QCOMPARE(run.err().count(QStringLiteral("Log: could not write to the log file\n")), 1);
    QVERIFY(!run.err().contains(QStringLiteral("lines not written")));

    run.send("close");
    QVERIFY(run.finished(20000));
    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QVERIFY(run.out().contains(endLine));
    static const QRegularExpression count(
        QStringLiteral("^Log: lines not written to the log file: [1-9]\\d*$"),
        QRegularExpression::MultilineOption);
    QVERIFY2(run.err().count(count) == 1, qPrintable(run.err()));
    QVERIFY(run.err().indexOf(count) > run.err().indexOf(QStringLiteral("Log: could not write")));
    QCOMPARE(run.err().count(QStringLiteral("Log: could not write to the log file\n")), 1);
    QCOMPARE(QFileInfo(run.dir.filePath(dayFile)).size(), qint64(limit));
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
    QCOMPARE(run.logRecords(), (QStringList{QStringLiteral(" "), s("INFO ") + startLine}));
    QCOMPARE(fatalLines(run.err()), QStringList());
}

QTEST_MAIN(TestProgram)
#include "test_program.moc"
