// zelk-tune as a user runs it: the built program for what needs no device, and its run over a
// device folder of the case's own (tests/tune/driven_tune) against the emulator for the rest.
// Each case checks the output, the exit status and what the emulator holds afterwards.

#include "DeviceEmulator.h"
#include "Trend/CsvRecorder.h"
#include "TuneBench.h"
#include "ValueModels/DeviceIdentity.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/SaveWriteList.h"
#include "Worker/SettingsFile.h"
#include "program/ProgramProcess.h"
#include "support/EmulatedModel.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/OtherAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Result tuneIn(const QString& deviceRoot, const QStringList& arguments) {
    ProgramProcess run;
    run.setChildSetup({});
    if (!run.start(QStringLiteral(DRIVEN_TUNE), QStringList{deviceRoot} + arguments))
        return {};
    return finish(run);
}

// A setting's entry: its index and sub-index.
std::pair<std::uint16_t, std::uint8_t> entryOf(const ValueModel* model) {
    return {model->descriptor().index, model->descriptor().subindex};
}

// What the emulated device does wrong during an import.
enum class ImportFault { None, RebootDropped, SecondWriteRefused, NarrowingRefused };

// How the emulated device shows its restart.
enum class RestartShown {
    CountAbortsAlways,
    CountAbortsOnceBefore,
    CountAbortsOnceAfter,
    CountStillTimeFromStart,
    CountStillBootUp,
    Nothing,
    NothingButHeartbeats
};

} // namespace

Q_DECLARE_METATYPE(ImportFault)
Q_DECLARE_METATYPE(RestartShown)

class TestTune : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void usageAndFileErrors_data();
    void usageAndFileErrors();
    void linksNoGuiLibrary();
    void portsAndTheChoiceOfPort();
    void info_data();
    void info();
    void colourOnlyOnATerminal_data();
    void colourOnlyOnATerminal();
    void exportMatchesTheWindow();
    void importThenVerify();
    void recordPolls();
    void recordIntoAReaderThatLeaves();
    void signalDuringRecord_data();
    void signalDuringRecord();
    void signalDuringImport();
    void portOpenFailures_data();
    void portOpenFailures();
    void rebootAndRestore();
    void importAccounts_data();
    void importAccounts();
    void importWhosePortIsPulled();
    void importAfterAFailedRead();
    void failingRestore();
    void rebootJudgedByTheDevice_data();
    void rebootJudgedByTheDevice();
    void fullDisk();
    void outputThatTakesNothing_data();
    void outputThatTakesNothing();
    void noWritableLogFolder_data();
    void noWritableLogFolder();
    void errorLinesOnce();
    void keysTheImportLeavesOut();
    void recordRowsReachAPipeAsTheyCome();
    void recordKeepsTheLastPollsRow();
    void recordOfOneChannel();
    void readBackCut();
};

void TestTune::usageAndFileErrors_data() {
    QTest::addColumn<QStringList>("arguments"); // "FIFO" and "FOLDER" stand for such a path
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const auto row = [](const char* name, QStringList args, int status, const char* out,
                        const char* err) {
        QTest::newRow(name) << args << status << s(out) << s(err);
    };
    row("help", {"--help"}, 0, "Usage: zelk-tune COMMAND", "");
    row("help after a command", {"info", "-h"}, 0, "Usage: zelk-tune info [--json]", "");
    row("a command's own help", {"set", "--help"}, 0, "Usage: zelk-tune set NAME=VALUE...", "");
    row("version", {"--version"}, 0, "zelk-tune 201.05.02.09\n", "");
    row("the statuses in the help", {"--help"}, 0,
        "  5  the device refused a request (an SDO abort); the rest as the account says\n"
        "  6  the device did not restart, or its restart could not be proved, after a\n",
        "");
    row("a dry run of restore", {"restore", "--yes", "--dry-run"}, 2, "",
        "--dry-run belongs to set and import");
    row("a usage error with --json", {"frobnicate", "--json"}, 2,
        "{\"status\":2,\"reason\":\"unknown command frobnicate\"}\n", "unknown command");
    row("no command", {}, 2, "", "zelk-tune: no command given\nTry 'zelk-tune --help'.");
    row("unknown command", {"frobnicate"}, 2, "", "unknown command frobnicate");
    row("unknown option", {"info", "--bogus"}, 2, "", "unknown option --bogus");
    row("port without its path", {"info", "--port"}, 2, "", "option --port needs a value");
    row("polls not a number", {"record", "--polls", "5x"}, 2, "", "--polls needs a whole number");
    row("duration negative", {"record", "--duration", "-1"}, 2, "", "--duration needs a number");
    row("duration zero", {"record", "--duration", "0"}, 2, "", "--duration needs a number");
    row("polls zero", {"record", "--polls", "0"}, 2, "", "--polls needs a whole number");
    row("-q beside -v", {"info", "-q", "-v"}, 2, "", "--quiet and --verbose exclude each other");
    row("polls on another command", {"info", "--polls", "3"}, 2, "", "belong to record");
    row("export without a file", {"export"}, 2, "", "export needs a file");
    row("two files", {"verify", "a.json", "b.json"}, 2, "", "unexpected argument b.json");
    row("restore without --yes", {"restore"}, 2, "", "give --yes to do so");
    row("import of a missing file", {"import", "missing.json"}, 2, "", "missing.json");
    row("import of a FIFO", {"import", "FIFO"}, 2, "", "Файл настроек не является обычным файлом");
    row("verify of a device", {"verify", "/dev/zero"}, 2, "",
        "Файл настроек не является обычным файлом: /dev/zero");
    row("import of a folder", {"import", "FOLDER"}, 2, "",
        "Файл настроек не является обычным файлом");
    row("import of a file that is no settings file", {"import", "NOTJSON"}, 2, "",
        "notjson: not JSON");
}

// The built program: usage errors and files it cannot use end with 2 before any port is looked
// for; a FIFO or a device is never opened, so nothing waits.
void TestTune::usageAndFileErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    ProgramProcess run;
    run.setChildSetup({});
    const QString fifo = run.dir.filePath(QStringLiteral("settings.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QDir(run.dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(writeFile(run.dir.filePath(QStringLiteral("notjson")), "{ not json"));
    for (QString& arg : arguments) {
        if (arg == QLatin1String("FIFO"))
            arg = fifo;
        else if (arg == QLatin1String("FOLDER"))
            arg = run.dir.filePath(QStringLiteral("folder"));
        else if (arg == QLatin1String("NOTJSON"))
            arg = run.dir.filePath(QStringLiteral("notjson"));
    }
    QVERIFY(run.start(QStringLiteral(ZELK_TUNE), arguments));
    const Result r = finish(run);
    QVERIFY2(r.status == status, qPrintable(report(r)));
    QVERIFY2(r.out.contains(out), qPrintable(report(r)));
    QVERIFY2(r.err.contains(err), qPrintable(report(r)));
    if (status == 2 && !arguments.contains(QStringLiteral("--json")))
        QVERIFY2(r.out.isEmpty(), qPrintable(report(r)));
    QCOMPARE(fatalLines(r.err), QStringList());
}

// Runs over ssh and without a display server: no widget or GUI library is linked, and
// --help and --version into an output that takes nothing end with a failure.
void TestTune::linksNoGuiLibrary() {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(ZELK_TUNE)});
    QVERIFY(readelf.waitForFinished(30000));
    QCOMPARE(readelf.exitCode(), 0);
    const QString needed = QString::fromUtf8(readelf.readAllStandardOutput());
    QVERIFY2(needed.contains(QStringLiteral("libQt6Core.so")), qPrintable(needed));
    for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libqcustomplot", "libQt6PrintSupport",
                            "libX11", "libxcb", "libGL", "libOpenGL", "libEGL"})
        QVERIFY2(!needed.contains(QLatin1String(gui)), qPrintable(needed));

    for (const char* option : {"--help", "--version"}) {
        QProcess full;
        full.setStandardOutputFile(QStringLiteral("/dev/full"));
        full.start(QStringLiteral(ZELK_TUNE), {QString::fromLatin1(option)});
        QVERIFY(full.waitForFinished(30000));
        QCOMPARE(full.exitStatus(), QProcess::NormalExit);
        QVERIFY2(full.exitCode() != 0, option);
    }
}

// `ports` lists the emulator's link; without --port the one port listed is taken, none and two
// are errors naming what is listed.
void TestTune::portsAndTheChoiceOfPort() {
    Bench bench;
    Result r = tune(bench, {QStringLiteral("ports")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QCOMPARE(r.out, bench.port() + QStringLiteral("\t\n"));

    r = tune(bench, {QStringLiteral("info")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY2(r.out.startsWith(QStringLiteral("name: ZELK-02QX-EMULATOR\n")), qPrintable(report(r)));

    QTemporaryDir none;
    QVERIFY(QDir(none.path()).mkpath(QStringLiteral("dev")));
    r = tuneIn(none.path(), {QStringLiteral("ports")});
    QVERIFY2(r.status == 0 && r.out.isEmpty(), qPrintable(report(r)));
    r = tuneIn(none.path(), {QStringLiteral("info")});
    QVERIFY2(r.status == 4, qPrintable(report(r)));
    QVERIFY2(r.err.contains(QStringLiteral("no serial port is listed")), qPrintable(report(r)));
    QVERIFY2(r.out.isEmpty(), qPrintable(report(r)));

    const QString second = bench.root.filePath(QStringLiteral("dev/ttyUSB1"));
    QVERIFY(QFile::link(QString::fromStdString(bench.emulator.slavePath()), second));
    bench.emulator.clearReceivedLines();
    r = tune(bench, {QStringLiteral("info")});
    QVERIFY2(r.status == 2, qPrintable(report(r)));
    // Listed in the folder's order.
    for (const QString& part : {QStringLiteral("2 serial ports are listed ("), bench.port(), second,
                                QStringLiteral("): name one with --port")})
        QVERIFY2(r.err.contains(part), qPrintable(report(r)));
    QVERIFY(bench.emulator.receivedLines().empty());
    r = tune(bench, {QStringLiteral("ports")});
    QStringList listed = r.out.split(u'\n', Qt::SkipEmptyParts);
    listed.sort();
    QCOMPARE(listed, (QStringList{bench.port() + u'\t', second + u'\t'}));
    r = tune(bench, {QStringLiteral("info"), QStringLiteral("--port=") + second});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
}

void TestTune::info_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("channels");
    QTest::newRow("two channels") << QStringLiteral("ZELK-02QX-EMULATOR") << QStringLiteral("2");
    QTest::newRow("one channel") << QStringLiteral("ZELK-01QX") << QStringLiteral("1");
}

// The name, the firmware version and the channel count, from the three requests they take.
void TestTune::info() {
    QFETCH(QString, name);
    QFETCH(QString, channels);
    Bench bench(0, name.toStdString());
    const Result r = tune(bench, {QStringLiteral("info"), QStringLiteral("-p"), bench.port()});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    const QString firmware =
        DeviceIdentity::firmwareVersionText(bench.value(ReadWriteModels::firmwareVersion()));
    QVERIFY(!firmware.isEmpty());
    QCOMPARE(r.out, QStringLiteral("name: ") + name + QStringLiteral("\nfirmware: ") + firmware +
                        QStringLiteral("\nchannels: ") + channels + u'\n');
    // The log's lines are on standard error, in the window's words.
    QVERIFY2(r.err.contains(s("Подключено")), qPrintable(report(r)));
    QCOMPARE(bench.requests(),
             (QStringList{QStringLiteral("2000:1 read"), QStringLiteral("1008:0 read"),
                          QStringLiteral("2000:2 read")}));

    // The built program keeps its day file in the user's state folder; --quiet leaves only
    // errors on standard error, --verbose adds the debug lines.
    ProgramProcess quiet;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString state = quiet.dir.filePath(QStringLiteral("state"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state);
    quiet.process.setProcessEnvironment(environment);
    quiet.setChildSetup({});
    QVERIFY(
        quiet.start(QStringLiteral(ZELK_TUNE), {QStringLiteral("info"), QStringLiteral("--quiet"),
                                                QStringLiteral("-p"), bench.port()}));
    const Result q = finish(quiet);
    QVERIFY2(q.status == 0 && q.out == r.out && q.err.isEmpty(), qPrintable(report(q)));
    const QDir logs(state + QStringLiteral("/zelk-tunebench/logs"));
    const QStringList days = logs.entryList({QStringLiteral("logfile_*.log")}, QDir::Files);
    QCOMPARE(days.size(), 1);
    QVERIFY(QString::fromUtf8(readAll(logs.filePath(days.first()))).contains(s("Подключено")));
    const Result verbose = tune(bench, {QStringLiteral("info"), QStringLiteral("--verbose")});
    QVERIFY2(verbose.status == 0 && verbose.err.contains(QStringLiteral("[DEBUG] ")),
             qPrintable(report(verbose)));
    QVERIFY2(!r.err.contains(QStringLiteral("[DEBUG] ")), qPrintable(report(r)));
}

void TestTune::colourOnlyOnATerminal_data() {
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("noColour");
    QTest::addColumn<bool>("coloured");
    QTest::newRow("a pipe") << false << QString() << false;
    QTest::newRow("a terminal") << true << QString() << true;
    QTest::newRow("a terminal, NO_COLOR") << true << QStringLiteral("1") << false;
    QTest::newRow("a terminal, NO_COLOR empty") << true << QStringLiteral("") << true;
}

// The log's lines on standard error carry colour codes only for a person at a terminal.
void TestTune::colourOnlyOnATerminal() {
    QFETCH(bool, terminal);
    QFETCH(QString, noColour);
    QFETCH(bool, coloured);
    Bench bench(0, "ZELK-02QX-EMULATOR");
    ProgramProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("NO_COLOR"));
    if (!noColour.isNull())
        environment.insert(QStringLiteral("NO_COLOR"), noColour);
    run.process.setProcessEnvironment(environment);
    int master = -1;
    QByteArray slave;
    if (terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        slave = ::ptsname(master);
        run.setChildSetup([path = slave] {
            const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
                ::_exit(97);
            ::close(fd);
        });
    } else {
        run.setChildSetup({});
    }
    QVERIFY(run.start(QStringLiteral(DRIVEN_TUNE), {bench.root.path(), QStringLiteral("info"),
                                                    QStringLiteral("-p"), bench.port()}));
    const Result r = finish(run);
    QByteArray err = r.err.toUtf8();
    if (terminal) {
        // What reached the terminal; the master is read until nothing more is there.
        const int flags = ::fcntl(master, F_GETFL);
        ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
        char buffer[4096];
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            err.append(buffer, n);
        ::close(master);
    }
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY2(QString::fromUtf8(err).contains(s("Подключено")), err.constData());
    QCOMPARE(err.contains("\x1b["), coloured);
}

// The same bytes as the window's export of the same device, to standard output and to a file;
// a FIFO or a device as the file ends with 2 and nothing waits on it.
void TestTune::exportMatchesTheWindow() {
    Bench bench;
    bench.set(ReadWriteModels::errorSensorValue(), DeviceValue(2175));
    bench.set(ReadWriteModels::input1Min(), DeviceValue(-12.5));
    ProgramProcess run;
    const Result toOut = tune(bench, {QStringLiteral("export"), QStringLiteral("-")}, &run);
    QVERIFY2(toOut.status == 0, qPrintable(report(toOut)));
    const QString file = run.dir.filePath(QStringLiteral("exported.json"));
    const Result toFile = tune(bench, {QStringLiteral("export"), file});
    QVERIFY2(toFile.status == 0 && toFile.out.isEmpty(), qPrintable(report(toFile)));

    // The window's export: its model, connected as the window connects it.
    MainModel::Timing timing;
    timing.sdo.pauseBeforeSend = 0.005;
    EmulatedModel window(0.05, timing);
    const QString windowFile = run.dir.filePath(QStringLiteral("window.json"));
    QByteArray windowBytes;
    {
        // The window's model reads the very device the command line read.
        MainModelUnderTest* m = window.model.get();
        const QString port = bench.port();
        window.worker.run(m, [m, port, windowFile] {
            m->on_connectionRequested(port);
            m->exportSettings(windowFile);
            m->on_disconnectionRequested();
        });
        windowBytes = readAll(windowFile);
    }
    QVERIFY(!windowBytes.isEmpty());
    QCOMPARE(readAll(file), windowBytes);
    QCOMPARE(toOut.out.toUtf8(), windowBytes);
    // An adapter that repeats every answer changes nothing of it.
    bench.emulator.setRepeatAnswers(true);
    const Result repeated = tune(bench, {QStringLiteral("export"), QStringLiteral("-")});
    QVERIFY2(repeated.status == 0, qPrintable(report(repeated)));
    QCOMPARE(repeated.out.toUtf8(), windowBytes);
    bench.emulator.setRepeatAnswers(false);

    for (const QString& target : {QStringLiteral("fifo"), QStringLiteral("/dev/null")}) {
        QString path = target;
        if (target == QLatin1String("fifo")) {
            path = run.dir.filePath(QStringLiteral("export.fifo"));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const Result r = tune(bench, {QStringLiteral("export"), path});
        QVERIFY2(r.status == 2, qPrintable(report(r)));
        QVERIFY2(r.err.contains(s("не является обычным файлом")), qPrintable(report(r)));
    }
}

// An import writes what it says; verify then finds the device holding the file (0), and an
// edited file's differences, one line each (3).
void TestTune::importThenVerify() {
    Bench bench;
    ProgramProcess run;
    const QString file = run.dir.filePath(QStringLiteral("settings.json"));
    Result r = tune(bench, {QStringLiteral("export"), file}, &run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    const QByteArray exported = readAll(file);

    r = tune(bench, {QStringLiteral("verify"), file});
    QVERIFY2(r.status == 0 && r.out.isEmpty(), qPrintable(report(r)));

    // Another device's settings: two values of its own.
    const QByteArray edited =
        withMember(withMember(exported, QStringLiteral("manualInput1"), "23.25"),
                   QStringLiteral("errorSensorValue"), "2250");
    QVERIFY(!edited.isEmpty() && edited != exported);
    const QString other = run.dir.filePath(QStringLiteral("other.json"));
    QVERIFY(writeFile(other, edited));

    r = tune(bench, {QStringLiteral("verify"), other});
    QVERIFY2(r.status == 3, qPrintable(report(r)));
    const QString manual = QString::fromUtf8(
        SettingsFile::valueText(bench.value(ReadWriteModels::manualInput1())).value());
    const QString sensor = QString::fromUtf8(
        SettingsFile::valueText(bench.value(ReadWriteModels::errorSensorValue())).value());
    QCOMPARE(r.out, QStringLiteral("errorSensorValue\t2250\t") + sensor +
                        QStringLiteral("\nmanualInput1\t23.25\t") + manual + u'\n');

    bench.emulator.clearReceivedLines();
    r = tune(bench, {QStringLiteral("import"), other});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QCOMPARE(r.out, QStringLiteral("errorSensorValue\t2250\nmanualInput1\t23.25\nstatus\t0\tthe "
                                   "device holds all that was asked\n"));
    QVERIFY2(r.err.contains(s("Сохранено")), qPrintable(report(r)));
    QCOMPARE(bench.value(ReadWriteModels::manualInput1()), DeviceValue(23.25));
    QCOMPARE(bench.value(ReadWriteModels::errorSensorValue()), DeviceValue(2250));
    QCOMPARE(bench.requests().filter(QStringLiteral(" write")).size(), 2);

    r = tune(bench, {QStringLiteral("verify"), other});
    QVERIFY2(r.status == 0 && r.out.isEmpty(), qPrintable(report(r)));
    // A real the device holds as real32 is what it rounds to.
    QVERIFY(writeFile(other, withMember(edited, QStringLiteral("manualInput1"), "23.2500001")));
    r = tune(bench, {QStringLiteral("verify"), other});
    QVERIFY2(r.status == 0 && r.out.isEmpty(), qPrintable(report(r)));
    r = tune(bench, {QStringLiteral("verify"), file});
    QVERIFY2(r.status == 3, qPrintable(report(r)));
    QCOMPARE(r.out.count(u'\n'), 2);
}

// Each row is the recording's row of the emulator's values, the header the recording's own.
void TestTune::recordPolls() {
    Bench bench;
    // A thermocouple on input 1: no resistance. The column is real as in any other file.
    bench.set(ReadOnlyModels::externalSensor1Resistance(), DeviceValue(0.0));
    LogCapture logs;
    const ReadOnlyModels polled;
    CsvRecorder layout(logs.log(), polled.values());
    QList<DeviceValue> readings;
    for (const ValueModel* model : polled.values())
        readings.append(bench.value(model));
    // Everything of a row but its time.
    const auto values = [](const QString& row) { return row.mid(row.indexOf(u',')); };
    const QString expected =
        values(QString::fromUtf8(layout.row(QDateTime::currentDateTime(), readings)));

    Result r =
        tune(bench, {QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("record"),
                     QStringLiteral("--polls"), QStringLiteral("5")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QStringList lines = r.out.split(u'\n');
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.takeFirst() + u'\n', QString::fromUtf8(CsvRecorder::header()));
    for (const QString& line : lines)
        QCOMPARE(values(line + u'\n'), expected);
    const QStringList fields = lines.first().split(u',');
    QCOMPARE(fields.value(4), QStringLiteral("0.0"));
    QCOMPARE(fields.value(10), QStringLiteral("0"));

    ProgramProcess run;
    const QString file = run.dir.filePath(QStringLiteral("rows.csv"));
    r = tune(bench,
             {QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("record"), file,
              QStringLiteral("--polls"), QStringLiteral("2")},
             &run);
    QVERIFY2(r.status == 0 && r.out.isEmpty(), qPrintable(report(r)));
    lines = QString::fromUtf8(readAll(file)).split(u'\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(r.err.contains(s("строк записано: 2")), qPrintable(report(r)));

    // A duration ends it as well; a FIFO is refused without being waited on.
    r = tune(bench, {QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("record"),
                     QStringLiteral("--duration"), QStringLiteral("0.5")});
    QVERIFY2(r.status == 0 && r.out.startsWith(QString::fromUtf8(CsvRecorder::header())),
             qPrintable(report(r)));
    const QString fifo = run.dir.filePath(QStringLiteral("rows.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    r = tune(bench, {QStringLiteral("record"), fifo});
    QVERIFY2(r.status == 2, qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Файл записи не является обычным файлом")), qPrintable(report(r)));
}

// `record -` into `head -n 3`: the reader leaves after the header and two rows, the program
// ends with 0 and no error line.
void TestTune::recordIntoAReaderThatLeaves() {
    Bench bench;
    ProgramProcess run;
    const QString script =
        QStringLiteral("\"$0\" \"$1\" --poll-ms 100 record - 2>err.txt | head -n 3 > out.txt; "
                       "exit \"${PIPESTATUS[0]}\"");
    run.setChildSetup({});
    QVERIFY(run.start(QStringLiteral("bash"), {QStringLiteral("-c"), script,
                                               QStringLiteral(DRIVEN_TUNE), bench.root.path()}));
    const Result r = finish(run);
    const QString err = QString::fromUtf8(readAll(run.dir.filePath(QStringLiteral("err.txt"))));
    QVERIFY2(r.status == 0, qPrintable(report(r) + err));
    QCOMPARE(QString::fromUtf8(readAll(run.dir.filePath(QStringLiteral("out.txt")))).count(u'\n'),
             3);
    QVERIFY2(!err.contains(QStringLiteral("ERROR")), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("could not write")), qPrintable(err));
}

void TestTune::signalDuringRecord_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("early"); // while the link is read, before the first row
    QTest::newRow("SIGINT") << SIGINT << false;
    QTest::newRow("SIGTERM") << SIGTERM << false;
    QTest::newRow("SIGHUP") << SIGHUP << false;
    QTest::newRow("SIGINT before the first row") << SIGINT << true;
}

// A termination signal ends the recording with 0 and every polled row whole.
void TestTune::signalDuringRecord() {
    QFETCH(int, signal);
    QFETCH(bool, early);
    // At 4800 baud the device name's read is under way long enough to be signalled in.
    Bench bench(early ? 4800 : 0);
    ProgramProcess run;
    run.setChildSetup({});
    QVERIFY(
        run.start(QStringLiteral(DRIVEN_TUNE), {bench.root.path(), QStringLiteral("--poll-ms"),
                                                QStringLiteral("100"), QStringLiteral("record")}));
    if (early)
        QTRY_PROGRAM(run, bench.requests().contains(QStringLiteral("1008:0 read")), runMs);
    else
        QTRY_PROGRAM(run, run.out().count(u'\n') >= 3, runMs);
    QCOMPARE(::kill(pid_t(run.process.processId()), signal), 0);
    const Result r = finish(run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Получен сигнал ")), qPrintable(report(r)));
    QCOMPARE(fatalLines(r.err), QStringList());
    if (early) {
        // No poll after the cut of the read under way.
        QVERIFY2(r.out.isEmpty(), qPrintable(report(r)));
        const Descriptor& polled = ReadOnlyModels::internalSensorTemperature()->descriptor();
        QVERIFY(!bench.requests().contains(
            QString::number(polled.index, 16).toUpper().rightJustified(4, u'0') + u':' +
            QString::number(polled.subindex) + QStringLiteral(" read")));
        return;
    }
    QVERIFY(r.out.endsWith(u'\n'));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 3);
    for (const QString& line : lines)
        QCOMPARE(line.count(u','), 13);
}

// SIGINT while an import writes: the cut's line, then its account; no request after the one in
// flight, no reboot, status 1.
void TestTune::signalDuringImport() {
    Bench bench(4800);
    ProgramProcess run;
    const QString file = run.dir.filePath(QStringLiteral("settings.json"));
    Result r = tune(bench, {QStringLiteral("export"), file}, &run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QByteArray edited = readAll(file);
    for (const char* name :
         {"errorSensorValue", "errorMinLimitValue", "errorMaxLimitValue", "errorInputValue"})
        edited = withMember(edited, QString::fromLatin1(name), "1500");
    for (const char* name : {"manualInput1", "manualInput2"})
        edited = withMember(edited, QString::fromLatin1(name), "3.5");
    QVERIFY(writeFile(file, edited));

    bench.emulator.clearReceivedLines();
    ProgramProcess import;
    import.setChildSetup({});
    QVERIFY(import.start(QStringLiteral(DRIVEN_TUNE),
                         {bench.root.path(), QStringLiteral("import"), file}));
    QTRY_PROGRAM(import, !bench.requests().filter(QStringLiteral(" write")).isEmpty(), runMs);
    QCOMPARE(::kill(pid_t(import.process.processId()), SIGINT), 0);
    r = finish(import);
    QVERIFY2(r.status == 1, qPrintable(report(r)));
    const qsizetype cut = r.err.indexOf(s("Прерван запрос: импорт настроек"));
    QVERIFY2(cut >= 0, qPrintable(report(r)));
    const qsizetype account = r.err.indexOf(s("Не записано в устройство: "), cut);
    QVERIFY2(account > cut, qPrintable(report(r)));
    QVERIFY2(!r.err.contains(s("Сохранено")), qPrintable(report(r)));
    // The writes the device got are those the account lists as written.
    const QStringList writes = bench.requests().filter(QStringLiteral(" write"));
    QVERIFY(writes.size() < 6);
    const qsizetype done = r.err.indexOf(s("Записано в устройство: "), cut);
    const int listed =
        done < 0 ? 0 : int(r.err.mid(done, r.err.indexOf(u'\n', done) - done).count(u',')) + 1;
    QCOMPARE(int(writes.size()), listed);
    QVERIFY(!writes.contains(QStringLiteral("2001:10 write")));
}

void TestTune::portOpenFailures_data() {
    QTest::addColumn<QString>("port"); // "held", "denied" or "missing"
    QTest::addColumn<QStringList>("explained");
    QTest::newRow("held by another program")
        << QStringLiteral("held")
        << QStringList{s("занят другой программой: test_tune (PID ") + QString::number(::getpid()) +
                           u')',
                       s("Закройте её и подключитесь снова")};
    QTest::newRow("a node the account may not open")
        << QStringLiteral("denied")
        << QStringList{s("Нет доступа к порту"), s("только члены группы dialout"),
                       s("«sudo usermod -aG dialout nobody»"), s("войдите в систему заново")};
    QTest::newRow("a port that is not there")
        << QStringLiteral("missing")
        << QStringList{s("не найден: адаптер отключён?"), s("Подключите адаптер")};
}

// A port that cannot be opened: 4, and on standard error the cause and the remedy the window
// gives.
void TestTune::portOpenFailures() {
    QFETCH(QString, port);
    QFETCH(QStringList, explained);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    ProgramProcess run;
    const QByteArray slave = port == QLatin1String("missing")
                                 ? QFile::encodeName(run.dir.filePath(QStringLiteral("ttyUSB7")))
                                 : QByteArray(::ptsname(master));
    int holder = -1;
    std::optional<std::pair<uid_t, gid_t>> account;
    if (port == QLatin1String("held")) {
        holder = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        run.setChildSetup({});
    } else if (port == QLatin1String("missing")) {
        run.setChildSetup({});
    } else {
        account = ::otherAccount();
        const group* dialout = ::getgrnam("dialout");
        if (!account || !dialout)
            QSKIP("needs root, the account nobody and the group dialout");
        QCOMPARE(::chown(slave.constData(), 0, dialout->gr_gid), 0);
        QCOMPARE(::chmod(slave.constData(), 0660), 0);
        // The account's own user folders, where its day file goes.
        const QString users = run.dir.filePath(QStringLiteral("users"));
        QVERIFY(QDir().mkpath(users));
        for (const QString& path : {run.dir.path(), users})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), account->first, account->second),
                     0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), users);
        run.process.setProcessEnvironment(environment);
        const auto [uid, gid] = *account;
        run.setChildSetup([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(98);
        });
    }
    QVERIFY(run.start(QStringLiteral(ZELK_TUNE), {QStringLiteral("info"), QStringLiteral("--port"),
                                                  QFile::decodeName(slave)}));
    const Result r = finish(run);
    if (holder >= 0)
        ::close(holder);
    ::close(master);
    QVERIFY2(r.status == 4, qPrintable(report(r)));
    QVERIFY2(r.out.isEmpty(), qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Не удалось подключиться к порту ") + QFile::decodeName(slave)),
             qPrintable(report(r)));
    for (const QString& part : explained)
        QVERIFY2(r.err.contains(part), qPrintable(report(r) + QStringLiteral("\nlacks: ") + part));
}

// reboot sends the reboot command and comes back; restore --yes writes the factory settings
// and reboots. A reboot the device's restart count does not show ends with 6.
void TestTune::rebootAndRestore() {
    Bench bench;
    Result r = tune(bench, {QStringLiteral("reboot")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Перезагрузка завершена")), qPrintable(report(r)));
    QVERIFY(bench.requests().contains(QStringLiteral("2001:10 write")));
    QCOMPARE(bench.emulator.rebootCount(), 1);

    // An adapter that takes the reboot frame and drops it, its BELL too late to be heard: the
    // restart count shows no restart, which fails the command.
    bench.emulator.setRefuseRebootFrames(1, std::chrono::milliseconds(2000));
    r = tune(bench, {QStringLiteral("reboot")});
    QVERIFY2(r.status == 6, qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Устройство не перезагрузилось: настройки, которым нужна "
                              "перезагрузка, не действуют")),
             qPrintable(report(r)));
    QVERIFY2(!r.err.contains(s("Перезагрузка завершена")), qPrintable(report(r)));
    QCOMPARE(bench.emulator.rebootCount(), 1);

    bench.set(ReadWriteModels::errorSensorValue(), DeviceValue(2175));
    r = tune(bench, {QStringLiteral("restore"), QStringLiteral("--yes")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QCOMPARE(bench.value(ReadWriteModels::errorSensorValue()),
             ReadWriteModels::errorSensorValue()->descriptor().defaultValue());
}

// A full disk (a file-size limit): an export leaves the old file and ends with 2, a recording
// keeps its whole rows and ends with 2, and standard output that takes nothing fails the data.
void TestTune::fullDisk() {
    Bench bench;
    ProgramProcess first;
    const QString file = first.dir.filePath(QStringLiteral("settings.json"));
    QVERIFY(writeFile(file, "old"));
    first.setChildSetup([] { limitChildFileSize(200); });
    QVERIFY(first.start(QStringLiteral(DRIVEN_TUNE),
                        {bench.root.path(), QStringLiteral("export"), file}));
    Result r = finish(first);
    QVERIFY2(r.status == 2, qPrintable(report(r)));
    QCOMPARE(readAll(file), QByteArray("old"));
    // One message, naming the file and the reason.
    QCOMPARE(r.err.count(QStringLiteral("zelk-tune: ")), 1);
    QVERIFY2(r.err.contains(QStringLiteral("zelk-tune: ") + file +
                            QStringLiteral(": cannot write the file: File too large\n")),
             qPrintable(report(r)));
    // So does a folder that is not there, and nothing is made.
    const QString missing = first.dir.filePath(QStringLiteral("no/settings.json"));
    r = tune(bench, {QStringLiteral("export"), missing});
    QVERIFY2(r.status == 2 && r.out.isEmpty(), qPrintable(report(r)));
    QCOMPARE(r.err.count(QStringLiteral("zelk-tune: ")), 1);
    QVERIFY2(r.err.contains(QStringLiteral("zelk-tune: ") + missing +
                            QStringLiteral(": cannot write the file: No such file or directory\n")),
             qPrintable(report(r)));
    QVERIFY(!QFileInfo::exists(first.dir.filePath(QStringLiteral("no"))));

    ProgramProcess recording;
    const QString rows = recording.dir.filePath(QStringLiteral("rows.csv"));
    const rlim_t rowLimit = 1000;
    recording.setChildSetup([] { limitChildFileSize(rowLimit); });
    QVERIFY(recording.start(QStringLiteral(DRIVEN_TUNE),
                            {bench.root.path(), QStringLiteral("--poll-ms"), QStringLiteral("50"),
                             QStringLiteral("record"), rows}));
    r = finish(recording);
    QVERIFY2(r.status == 2, qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Не удалось записать в файл")), qPrintable(report(r)));
    const QByteArray kept = readAll(rows);
    QVERIFY(kept.size() <= qsizetype(rowLimit) && kept.endsWith('\n'));
    for (const QByteArray& line : kept.split('\n'))
        QVERIFY(line.isEmpty() || line.count(',') == 13);

    for (const QStringList& arguments : {QStringList{QStringLiteral("export"), QStringLiteral("-")},
                                         QStringList{QStringLiteral("info")}}) {
        QProcess full;
        full.setStandardOutputFile(QStringLiteral("/dev/full"));
        full.start(QStringLiteral(DRIVEN_TUNE), QStringList{bench.root.path()} + arguments);
        QVERIFY(full.waitForFinished(runMs));
        QCOMPARE(full.exitStatus(), QProcess::NormalExit);
        QCOMPARE(full.exitCode(), 2);
    }
}

void TestTune::outputThatTakesNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("closed"); // else /dev/full
    const QList<QStringList> commands{
        {QStringLiteral("info")},
        {QStringLiteral("export"), QStringLiteral("-")},
        {QStringLiteral("ports")},
        {QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("record"),
         QStringLiteral("-"), QStringLiteral("--polls"), QStringLiteral("1")},
        {QStringLiteral("--help")},
        {QStringLiteral("--version")},
    };
    for (const QStringList& command : commands) {
        const QString name = command.join(u' ');
        QTest::addRow("%s, closed", qPrintable(name)) << command << true;
        QTest::addRow("%s, /dev/full", qPrintable(name)) << command << false;
    }
}

// Data that standard output does not take fail the command: 2, and one line on standard error
// that names the output and the reason. A descriptor the program was started without counts
// as such, although the process keeps /dev/null there.
void TestTune::outputThatTakesNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, closed);
    Bench bench;
    ProgramProcess run;
    run.setChildSetup([closed] {
        if (closed) {
            ::close(STDOUT_FILENO);
            return;
        }
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0 || ::dup2(full, STDOUT_FILENO) < 0)
            ::_exit(120);
        ::close(full);
    });
    QVERIFY(run.start(QStringLiteral(DRIVEN_TUNE), QStringList{bench.root.path()} + arguments));
    const Result r = finish(run);
    QVERIFY2(r.status == 2, qPrintable(report(r)));
    const QString line = QStringLiteral("zelk-tune: could not write to standard output: ") +
                         (closed ? QStringLiteral("Bad file descriptor")
                                 : QStringLiteral("No space left on device")) +
                         u'\n';
    QVERIFY2(r.err.contains(line), qPrintable(report(r)));
    QCOMPARE(r.err.count(QStringLiteral("zelk-tune: ")), 1);
    QCOMPARE(fatalLines(r.err), QStringList());
}

void TestTune::noWritableLogFolder_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("the state folder below a file") << QStringLiteral("file");
    QTest::newRow("the day file a folder") << QStringLiteral("folder");
    QTest::newRow("a read-only state folder of another account") << QStringLiteral("read-only");
}

// Without a log folder it can write, the command runs all the same: one warning on standard
// error, the log's lines there, the data and the status its own.
void TestTune::noWritableLogFolder() {
    QFETCH(QString, how);
    Bench bench;
    ProgramProcess run;
    QString state = run.dir.filePath(QStringLiteral("state"));
    run.setChildSetup({});
    if (how == QLatin1String("file")) {
        QVERIFY(writeFile(state, "x"));
        state += QStringLiteral("/below");
    } else if (how == QLatin1String("folder")) {
        const QString day = QStringLiteral("/zelk-tunebench/logs/logfile_") +
                            QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral(".log");
        QVERIFY(QDir().mkpath(state + day));
    } else {
        const auto account = ::otherAccount();
        if (!account)
            QSKIP("needs root and the account nobody");
        QVERIFY(QDir().mkpath(state));
        QCOMPARE(::chmod(QFile::encodeName(state).constData(), 0555), 0);
        // The account reaches the port and the folder, and writes in neither.
        for (const QString& path : {run.dir.path(), bench.root.path(), bench.root.filePath("dev")})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        const QByteArray slave = QByteArray::fromStdString(bench.emulator.slavePath());
        QCOMPARE(::chown(slave.constData(), account->first, account->second), 0);
        const auto [uid, gid] = *account;
        run.setChildSetup([uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(98);
        });
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state);
    run.process.setProcessEnvironment(environment);
    QVERIFY(run.start(QStringLiteral(ZELK_TUNE),
                      {QStringLiteral("info"), QStringLiteral("-p"), bench.port()}));
    const Result r = finish(run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY2(r.out.startsWith(QStringLiteral("name: ZELK-02QX-EMULATOR\n")), qPrintable(report(r)));
    QCOMPARE(r.err.count(QStringLiteral("zelk-tune: warning: ")), 1);
    QVERIFY2(r.err.contains(QStringLiteral("zelk-tunebench/logs")), qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Подключено")), qPrintable(report(r)));
    QCOMPARE(fatalLines(r.err), QStringList());
}

// A refused read: the device's abort and the refusal's line reach standard error once each, the
// refusal named as such; the day file keeps the abort's trace.
void TestTune::errorLinesOnce() {
    Bench bench;
    const Descriptor& name = ReadWriteModels::deviceName()->descriptor();
    bench.emulator.setAbort(name.index, name.subindex, 0x06090030);
    ProgramProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString state = run.dir.filePath(QStringLiteral("state"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), state);
    run.process.setProcessEnvironment(environment);
    run.setChildSetup({});
    QVERIFY(run.start(QStringLiteral(ZELK_TUNE),
                      {QStringLiteral("info"), QStringLiteral("-p"), bench.port()}));
    Result r = finish(run);
    // An abort is the device's answer: a refusal, said as one, not a link that failed.
    QVERIFY2(r.status == 5 && r.out.isEmpty(), qPrintable(report(r)));
    const QString request = s("Устройство отклонило запрос: 0x1008:0");
    QVERIFY2(r.err.count(request) == 1, qPrintable(report(r)));
    QVERIFY2(!r.err.contains(s("Устройство не ответило")), qPrintable(report(r)));
    QVERIFY2(r.err.count(s("Value range of parameter exceeded")) == 1, qPrintable(report(r)));
    QVERIFY2(r.err.count(QStringLiteral("refused the read of deviceName")) == 1,
             qPrintable(report(r)));
    QVERIFY2(!r.err.contains(QStringLiteral("Traceback")), qPrintable(report(r)));
    // The day file keeps the line, and the abort's record with its trace.
    const QDir logs(state + QStringLiteral("/zelk-tunebench/logs"));
    const QStringList days = logs.entryList({QStringLiteral("logfile_*.log")}, QDir::Files);
    QCOMPARE(days.size(), 1);
    const QString day = QString::fromUtf8(readAll(logs.filePath(days.first())));
    QCOMPARE(day.count(request), 1);
    QVERIFY(day.contains(QStringLiteral("Traceback")));

    r = tune(bench, {QStringLiteral("info"), QStringLiteral("--verbose")});
    QVERIFY2(r.status == 5, qPrintable(report(r)));
    QVERIFY2(r.err.count(QStringLiteral("[WARNING] ") + request) == 1, qPrintable(report(r)));
}

// Members an import does not write (a name no setting has, a NaN) are named in one warning and
// left as the device holds them; verify counts each as a difference.
void TestTune::keysTheImportLeavesOut() {
    Bench bench;
    ProgramProcess run;
    const QString file = run.dir.filePath(QStringLiteral("settings.json"));
    Result r = tune(bench, {QStringLiteral("export"), file}, &run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QByteArray edited = withMember(readAll(file), QStringLiteral("manualInput1"), "NaN");
    edited =
        withMember(edited, QStringLiteral("errorSensorValue"), "2250,\n    \"errorSensorVal\": 5");
    QVERIFY(writeFile(file, edited));
    const QString manual = QString::fromUtf8(
        SettingsFile::valueText(bench.value(ReadWriteModels::manualInput1())).value());

    // The writes first, then what is left out, in file order.
    const QString leftOut =
        QStringLiteral("errorSensorVal\t5\t\nmanualInput1\tNaN\t") + manual + u'\n';
    const QString differences = QStringLiteral("errorSensorValue\t2250\t1000\n") + leftOut;
    r = tune(bench, {QStringLiteral("verify"), file});
    QVERIFY2(r.status == 3, qPrintable(report(r)));
    QCOMPARE(r.out, differences);

    bench.emulator.clearReceivedLines();
    r = tune(bench, {QStringLiteral("import"), file});
    const QString warning = s("[WARNING] Не импортируется из файла настроек: errorSensorVal (нет "
                              "такой настройки), manualInput1 (NaN)\n");
    QVERIFY2(r.err.count(warning) == 1, qPrintable(report(r)));
    QCOMPARE(r.err.count(s("Не импортируется")), 1);
    QCOMPARE(
        r.out,
        QStringLiteral("errorSensorValue\t2250\nstatus\t0\tthe device holds all that was asked\n"));
    QCOMPARE(bench.requests().filter(QStringLiteral(" write")),
             QStringList{QStringLiteral("3224:1 write")});
    QCOMPARE(QString::fromUtf8(
                 SettingsFile::valueText(bench.value(ReadWriteModels::manualInput1())).value()),
             manual);

    r = tune(bench, {QStringLiteral("verify"), file});
    QVERIFY2(r.status == 3, qPrintable(report(r)));
    QCOMPARE(r.out, leftOut);

    // A value its entry cannot hold is tried by the import and refused: a difference as well.
    const QString mode = QString::fromUtf8(
        SettingsFile::valueText(bench.value(ReadWriteModels::input1Mode())).value());
    QVERIFY(writeFile(file, withMember(readAll(file), QStringLiteral("input1Mode"), "257")));
    r = tune(bench, {QStringLiteral("verify"), file});
    QVERIFY2(r.status == 3, qPrintable(report(r)));
    QCOMPARE(r.out, QStringLiteral("input1Mode\t257\t") + mode + u'\n' + leftOut);

    // So is a limit whose pair the save skips: the device keeps the pair as it is.
    const QString pair = run.dir.filePath(QStringLiteral("pair.json"));
    const Result exported = tune(bench, {QStringLiteral("export"), pair});
    QVERIFY2(exported.status == 0, qPrintable(report(exported)));
    const QString minimum = QString::fromUtf8(
        SettingsFile::valueText(bench.value(ReadWriteModels::input1Min())).value());
    QVERIFY(writeFile(pair, withMember(readAll(pair), QStringLiteral("input1Min"), "NaN")));
    r = tune(bench, {QStringLiteral("verify"), pair});
    QVERIFY2(r.status == 3, qPrintable(report(r)));
    QCOMPARE(r.out, QStringLiteral("input1Min\tNaN\t") + minimum + u'\n');
}

// `record -` into a pipe: each row is there as its poll ends, not when a buffer fills. The
// reader looks at each row as it comes: by then the emulator has had no more than the next
// poll's first request.
void TestTune::recordRowsReachAPipeAsTheyCome() {
    Bench bench;
    const Descriptor& first = ReadOnlyModels::internalSensorTemperature()->descriptor();
    const QString firstRead = QString::number(first.index, 16).toUpper().rightJustified(4, u'0') +
                              u':' + QString::number(first.subindex) + QStringLiteral(" read");
    ProgramProcess run;
    run.setChildSetup({});
    // A poll period long beside a poll, so that a row late by a poll is seen as late.
    QVERIFY(run.start(QStringLiteral(DRIVEN_TUNE),
                      {bench.root.path(), QStringLiteral("--poll-ms"), QStringLiteral("400"),
                       QStringLiteral("record"), QStringLiteral("-")}));
    for (int rows = 1; rows <= 4; ++rows) {
        QTRY_PROGRAM(run, run.out().count(u'\n') >= rows + 1, runMs);
        const qsizetype polls = bench.requests().count(firstRead);
        QVERIFY2(polls == rows || polls == rows + 1,
                 qPrintable(QStringLiteral("row %1 came after %2 polls").arg(rows).arg(polls)));
    }
    QCOMPARE(::kill(pid_t(run.process.processId()), SIGINT), 0);
    const Result r = finish(run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
}

// A recording that --duration or --polls ends keeps the row of the poll under way: as many
// rows as polls began, each whole.
void TestTune::recordKeepsTheLastPollsRow() {
    // At 4800 baud a poll takes far longer than the pause between polls: the end comes in one.
    Bench bench(4800);
    const Descriptor& first = ReadOnlyModels::internalSensorTemperature()->descriptor();
    const QString firstRead = QString::number(first.index, 16).toUpper().rightJustified(4, u'0') +
                              u':' + QString::number(first.subindex) + QStringLiteral(" read");
    for (const QStringList& end : {QStringList{QStringLiteral("--duration"), QStringLiteral("2.5")},
                                   QStringList{QStringLiteral("--polls"), QStringLiteral("2")}}) {
        bench.emulator.clearReceivedLines();
        const Result r = tune(bench, QStringList{QStringLiteral("--poll-ms"), QStringLiteral("50"),
                                                 QStringLiteral("record")} +
                                         end);
        QVERIFY2(r.status == 0, qPrintable(report(r)));
        QStringList rows = r.out.split(u'\n');
        QCOMPARE(rows.takeLast(), QString());
        QCOMPARE(rows.takeFirst() + u'\n', QString::fromUtf8(CsvRecorder::header()));
        QVERIFY2(!rows.isEmpty(), qPrintable(report(r)));
        QCOMPARE(rows.size(), bench.requests().count(firstRead));
        for (const QString& row : rows)
            QCOMPARE(row.count(u','), 13);
    }
}

// A one-channel device: its second channel's columns stay empty, the first channel's hold
// the values.
void TestTune::recordOfOneChannel() {
    Bench bench(0, "ZELK-01QX");
    bench.set(ReadOnlyModels::externalSensor2Temperature(), DeviceValue(55.5));
    bench.set(ReadOnlyModels::output2Current(), DeviceValue(12.0));
    bench.set(ReadOnlyModels::externalSensor1Temperature(), DeviceValue(21.5));
    const Result r =
        tune(bench, {QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("record"),
                     QStringLiteral("--polls"), QStringLiteral("2")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const QStringList header = lines.takeFirst().split(u',');
    for (const QString& line : lines) {
        const QStringList fields = line.split(u',');
        QCOMPARE(fields.size(), header.size());
        for (qsizetype i = 1; i < fields.size(); ++i) {
            const bool second = header[i].startsWith(QLatin1String("input2_")) ||
                                header[i].startsWith(QLatin1String("output2_"));
            QVERIFY2(fields[i].isEmpty() == second, qPrintable(header[i] + u'=' + fields[i]));
        }
        QCOMPARE(fields[header.indexOf(QStringLiteral("input1_temperature_c"))],
                 QStringLiteral("21.5"));
    }
}

// SIGINT while a save's values are read back (no reboot): the cut's line for that step, no
// request after the one in flight.
void TestTune::readBackCut() {
    Bench bench(4800);
    ProgramProcess run;
    const QString file = run.dir.filePath(QStringLiteral("settings.json"));
    Result r = tune(bench, {QStringLiteral("export"), file}, &run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY(writeFile(file, withMember(readAll(file), QStringLiteral("errorSensorValue"), "1500")));

    bench.emulator.clearReceivedLines();
    ProgramProcess import;
    import.setChildSetup({});
    QVERIFY(import.start(QStringLiteral(DRIVEN_TUNE),
                         {bench.root.path(), QStringLiteral("import"), file}));
    // The read back has begun: reads after the write.
    const auto readsAfterWrite = [&bench] {
        const QStringList requests = bench.requests();
        const qsizetype write = requests.indexOf(QStringLiteral("3224:1 write"));
        return write < 0 ? 0 : requests.size() - write - 1;
    };
    QTRY_PROGRAM(import, readsAfterWrite() >= 2, runMs);
    QCOMPARE(::kill(pid_t(import.process.processId()), SIGINT), 0);
    r = finish(import);
    QVERIFY2(r.status == 1, qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("[WARNING] Чтение прервано: не все показанные значения прочитаны "
                              "заново\n")),
             qPrintable(report(r)));
    QVERIFY2(!r.err.contains(QStringLiteral("[ERROR]")), qPrintable(report(r)));
    QCOMPARE(bench.value(ReadWriteModels::errorSensorValue()), DeviceValue(1500));
    // Fewer reads than the connect's, which the read back repeats.
    QVERIFY(readsAfterWrite() < bench.requests().indexOf(QStringLiteral("3224:1 write")));
}

// What an import prints and ends with is the account of what the device holds: each setting
// the device confirmed with its value, any other with what became of it, and the restart;
// status 0 only when the device holds the whole file and restarted where it had to.
void TestTune::importAccounts_data() {
    QTest::addColumn<QStringList>("members"); // name=value, the file's edits
    QTest::addColumn<ImportFault>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");       // a line standard error holds
    QTest::addColumn<QStringList>("holds"); // name=value, what the emulator holds afterwards

    QTest::newRow("a pair opened first and brought back")
        << QStringList{s("input1Min=250.0"), s("input1Max=300.0")} << ImportFault::None << 0
        << s("input1Min\t250.0\ninput1Max\t300.0\nreboot\trestarted\nstatus\t0\tthe device holds "
             "all that was asked\n")
        << s("Сохранено") << QStringList{s("input1Min=250.0"), s("input1Max=300.0")};
    QTest::newRow("the adapter drops the reboot frame")
        << QStringList{s("input1ThermocoupleType=3")} << ImportFault::RebootDropped << 6
        << s("input1ThermocoupleType\t3\nreboot\tnot restarted\nstatus\t6\tthe device did not "
             "restart: settings that need it are not in force\n")
        << s("Устройство не перезагрузилось: настройки, которым нужна перезагрузка, не действуют")
        << QStringList{s("input1ThermocoupleType=3")};
    QTest::newRow("a pair skipped")
        << QStringList{s("input1Min=250"), s("errorSensorValue=2250")} << ImportFault::None << 2
        << s("errorSensorValue\t2250\ninput1Min\t-50.0\tskipped\ninput1Max\t200.0\tskipped\n"
             "reboot\trestarted\nstatus\t2\ta limit pair was left as it was\n")
        << s("Пределы input1Min и input1Max не сохранены: минимум 250 не меньше максимума 200.0")
        << QStringList{s("errorSensorValue=2250"), s("input1Min=-50.0"), s("input1Max=200.0")};
    QTest::newRow("a write refused in the middle")
        << QStringList{s("errorMaxLimitValue=3100"), s("errorMinLimitValue=2100"),
                       s("errorSensorValue=1100")}
        << ImportFault::SecondWriteRefused << 5
        << s("errorMaxLimitValue\t3100\n"
             "errorMinLimitValue\t2000\trefused\t0x06090030: значение вне допустимого диапазона\n"
             "errorSensorValue\t1000\tnot attempted\nstatus\t5\trefused by the device: the device "
             "holds only what is confirmed\n")
        << s("Устройство не ответило на запрос: 0x3224:2=2100 (uint16) — 0x06090030: значение "
             "вне допустимого диапазона")
        << QStringList{s("errorMaxLimitValue=3100"), s("errorMinLimitValue=2000"),
                       s("errorSensorValue=1000")};
    QTest::newRow("a pair left open")
        << QStringList{s("input1Min=250.0"), s("input1Max=300.0")} << ImportFault::NarrowingRefused
        << 5
        << s("input1Min\t-Infinity\twidened\ninput1Max\tInfinity\twidened\nreboot\tnot "
             "sent\nstatus\t5\trefused by the device: the device holds only what is confirmed\n")
        << s("0x06090036: максимум меньше минимума")
        << QStringList{s("input1Min=-inf"), s("input1Max=inf")};
}

void TestTune::importAccounts() {
    QFETCH(QStringList, members);
    QFETCH(ImportFault, fault);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, holds);

    Bench bench;
    ProgramProcess run;
    const QString file = run.dir.filePath(QStringLiteral("settings.json"));
    Result r = tune(bench, {QStringLiteral("export"), file}, &run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QByteArray edited = readAll(file);
    for (const QString& member : members) {
        const QStringList pair = member.split(u'=');
        edited = withMember(edited, pair[0], pair[1].toUtf8());
    }
    QVERIFY(writeFile(file, edited));

    const ReadWriteModels container;
    const auto model = [&container](const QString& name) {
        return container.values().at(container.names().indexOf(name));
    };
    switch (fault) {
    case ImportFault::None:
        break;
    case ImportFault::RebootDropped:
        // Taken and dropped, its BELL too late to be heard.
        bench.emulator.setRefuseRebootFrames(1, std::chrono::milliseconds(2000));
        break;
    case ImportFault::SecondWriteRefused: {
        // The connect's read passes; the write is refused.
        const auto [index, sub] = entryOf(model(s("errorMinLimitValue")));
        bench.emulator.setAbortTimes(index, sub, 0x06090030, 1, 1);
        break;
    }
    case ImportFault::NarrowingRefused: {
        // The read and the opening write pass; the minimum meant is refused.
        const auto [index, sub] = entryOf(model(s("input1Min")));
        bench.emulator.setAbortTimes(index, sub, 0x06090036, 1, 2);
        break;
    }
    }
    const int restarts = bench.emulator.rebootCount();
    r = tune(bench, {QStringLiteral("import"), file});
    QVERIFY2(r.status == status, qPrintable(report(r)));
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.contains(err), qPrintable(report(r)));
    for (const QString& held : holds) {
        const QStringList pair = held.split(u'=');
        QCOMPARE(bench.value(model(pair[0])).toText(), pair[1]);
    }
    QCOMPARE(bench.emulator.rebootCount(),
             restarts + (out.contains(s("reboot\trestarted")) ? 1 : 0));
}

// The adapter pulled while an import writes: the account names what the device took, each
// with the file's value, and what it did not get.
void TestTune::importWhosePortIsPulled() {
    Bench bench(4800);
    ProgramProcess run;
    const QString file = run.dir.filePath(QStringLiteral("settings.json"));
    Result r = tune(bench, {QStringLiteral("export"), file}, &run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QByteArray edited = readAll(file);
    for (const char* name :
         {"errorSensorValue", "errorMinLimitValue", "errorMaxLimitValue", "errorInputValue"})
        edited = withMember(edited, QString::fromLatin1(name), "1500");
    QVERIFY(writeFile(file, edited));

    bench.emulator.clearReceivedLines();
    ProgramProcess import;
    import.setChildSetup({});
    QVERIFY(import.start(QStringLiteral(DRIVEN_TUNE),
                         {bench.root.path(), QStringLiteral("import"), file}));
    // The second write goes only once the first was confirmed.
    QTRY_PROGRAM(import, bench.requests().filter(QStringLiteral(" write")).size() >= 2, runMs);
    bench.emulator.unplug();
    r = finish(import);
    QVERIFY2(r.status == 1, qPrintable(report(r)));
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.takeLast(), s("status\t1\tthe link was lost: the device holds only what is "
                                 "confirmed"));
    const ReadWriteModels container;
    int confirmed = 0;
    for (const QString& line : lines) {
        const QStringList fields = line.split(u'\t');
        const ValueModel* m = container.values().at(container.names().indexOf(fields[0]));
        if (fields.size() == 2) {
            // Confirmed: the device holds the file's value.
            ++confirmed;
            QCOMPARE(fields[1], s("1500"));
            QCOMPARE(bench.value(m), DeviceValue(1500));
        } else {
            QVERIFY2(fields[2] == s("failed") || fields[2] == s("not attempted"), qPrintable(line));
        }
    }
    QVERIFY2(confirmed >= 1 && confirmed < 4, qPrintable(report(r)));
    // A write in flight as the port went may have reached the device unconfirmed.
    const qsizetype writes = bench.requests().filter(QStringLiteral(" write")).size();
    QVERIFY2(writes == confirmed || writes == confirmed + 1, qPrintable(report(r)));
}

// A read of the device that it refuses before an import: nothing is written over it, and the
// refusal is named.
void TestTune::importAfterAFailedRead() {
    Bench bench;
    ProgramProcess run;
    const QString file = run.dir.filePath(QStringLiteral("settings.json"));
    Result r = tune(bench, {QStringLiteral("export"), file}, &run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY(writeFile(file, withMember(readAll(file), QStringLiteral("errorSensorValue"), "2250")));
    const auto [index, sub] = entryOf(ReadWriteModels::manualInput1());
    bench.emulator.setAbortTimes(index, sub, 0x08000000, 1);

    bench.emulator.clearReceivedLines();
    r = tune(bench, {QStringLiteral("import"), file});
    QVERIFY2(r.status == 5, qPrintable(report(r)));
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(QStringLiteral("the device refused the read of manualInput1")),
             qPrintable(report(r)));
    QCOMPARE(bench.requests().filter(QStringLiteral(" write")), QStringList());
    QCOMPARE(bench.value(ReadWriteModels::errorSensorValue()), DeviceValue(1000));
}

// A restore the device refuses halfway: status 5, the account names the refused entry with
// the abort's meaning, and no restart was sent.
void TestTune::failingRestore() {
    Bench bench;
    bench.emulator.setAbortTimes(0x3225, 1, 0x08000020, 1);
    const Result r = tune(bench, {QStringLiteral("restore"), QStringLiteral("--yes")});
    QVERIFY2(r.status == 5, qPrintable(report(r)));
    QVERIFY2(r.out.contains(s("\n0x3225:1\t?\trefused\t0x08000020: данные нельзя передать или "
                              "сохранить\n")),
             qPrintable(report(r)));
    QVERIFY2(r.out.startsWith(s("input1Mode\t0\n")), qPrintable(report(r)));
    QVERIFY2(r.out.contains(s("\n0x3225:2\t?\tnot attempted\n")), qPrintable(report(r)));
    QVERIFY2(r.out.endsWith(s("\nreboot\tnot sent\nstatus\t5\trefused by the device: the device "
                              "holds only what is confirmed\n")),
             qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Устройство не ответило на запрос: 0x3225:1=1 (uint8) — "
                              "0x08000020: данные нельзя передать или сохранить")),
             qPrintable(report(r)));
    QCOMPARE(bench.emulator.rebootCount(), 0);
}

// A restart is judged by what the device shows: its count rose, its time from start is shorter
// than the time since the command, or its boot-up message came. A count that cannot be read
// keeps neither the command nor the link from going on; when nothing shows either way the
// command says so and fails, and the device is read again all the same.
void TestTune::rebootJudgedByTheDevice_data() {
    QTest::addColumn<RestartShown>("shown");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::newRow("count aborts: time from start")
        << RestartShown::CountAbortsAlways << 0
        << s("reboot\trestarted\nstatus\t0\tthe device holds all that was asked\n");
    QTest::newRow("count aborts once before the command")
        << RestartShown::CountAbortsOnceBefore << 0
        << s("reboot\trestarted\nstatus\t0\tthe device holds all that was asked\n");
    QTest::newRow("count aborts once after the reopen")
        << RestartShown::CountAbortsOnceAfter << 0
        << s("reboot\trestarted\nstatus\t0\tthe device holds all that was asked\n");
    QTest::newRow("count still: time from start")
        << RestartShown::CountStillTimeFromStart << 0
        << s("reboot\trestarted\nstatus\t0\tthe device holds all that was asked\n");
    QTest::newRow("count still, no time from start: boot-up")
        << RestartShown::CountStillBootUp << 0
        << s("reboot\trestarted\nstatus\t0\tthe device holds all that was asked\n");
    QTest::newRow("nothing shows but heartbeats")
        << RestartShown::NothingButHeartbeats << 6
        << s("reboot\tunknown\nstatus\t6\tthe device's restart is not proved: settings that "
             "need it may not be in force\n");
    QTest::newRow("nothing shows")
        << RestartShown::Nothing << 6
        << s("reboot\tunknown\nstatus\t6\tthe device's restart is not proved: settings that "
             "need it may not be in force\n");
}

void TestTune::rebootJudgedByTheDevice() {
    QFETCH(RestartShown, shown);
    QFETCH(int, status);
    QFETCH(QString, out);
    constexpr std::uint16_t general = DeviceEmulator::kRebootIndex;
    constexpr std::uint8_t count = DeviceEmulator::kRestartCountSubindex;
    constexpr std::uint32_t noObject = 0x06020000;
    Bench bench;
    switch (shown) {
    case RestartShown::CountAbortsAlways:
        bench.emulator.setAbort(general, count, noObject);
        break;
    case RestartShown::CountAbortsOnceBefore:
        bench.emulator.setAbortTimes(general, count, noObject, 1);
        break;
    case RestartShown::CountAbortsOnceAfter:
        bench.emulator.setAbortTimes(general, count, noObject, 1, 1);
        break;
    case RestartShown::CountStillTimeFromStart:
        bench.emulator.setRestartCountStill(true);
        break;
    case RestartShown::CountStillBootUp:
        bench.emulator.setRestartCountStill(true);
        bench.emulator.setBootUpMessage(true);
        bench.emulator.setAbort(general, DeviceEmulator::kTimeFromStartSubindex, noObject);
        break;
    case RestartShown::Nothing:
        bench.emulator.setRestartCountStill(true);
        bench.emulator.setAbort(general, DeviceEmulator::kTimeFromStartSubindex, noObject);
        break;
    case RestartShown::NothingButHeartbeats:
        // A heartbeat on the boot-up's identifier (one byte, not 0) is no boot-up.
        bench.emulator.setRestartCountStill(true);
        bench.emulator.setAbort(general, DeviceEmulator::kTimeFromStartSubindex, noObject);
        bench.emulator.setHeartbeatBeforeAnswer(true);
        break;
    }
    const Result r = tune(bench, {QStringLiteral("reboot")});
    QVERIFY2(r.status == status, qPrintable(report(r)));
    QCOMPARE(r.out, out);
    QCOMPARE(bench.emulator.rebootCount(), 1);
    QCOMPARE(r.err.contains(s("Перезагрузка завершена")), status == 0);
    QCOMPARE(r.err.contains(s("Перезагрузка: не удалось проверить, перезагрузилось ли устройство")),
             status != 0);
    // The link went on: a count that could not be read is no error line and no lost link, and
    // the device is read again after the command.
    QVERIFY2(!r.err.contains(s("[ERROR] Устройство не ответило на запрос: 0x2001:2")),
             qPrintable(report(r)));
    const QStringList requests = bench.requests();
    const qsizetype command = requests.indexOf(QStringLiteral("2001:10 write"));
    QVERIFY(command >= 0);
    QVERIFY(requests.mid(command).contains(QStringLiteral("1008:0 read")));
}

QTEST_GUILESS_MAIN(TestTune)
#include "test_tune.moc"
