// The running program takes SIGINT, SIGTERM and SIGHUP as a close of its window: a save the
// window holds, with its reboot and re-read, is finished first; a second signal ends at once,
// and an export it cuts leaves no file of its own behind. With the GUI thread held, a signal
// that finds the one before it untaken for more than a second ends the program by its default
// action.

#include "DeviceEmulator.h"
#include "ProgramProcess.h"
#include "StalledOutput.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The driven program in a working directory of its own, connected to an emulator there.
class SignalledRun {
public:
    SignalledRun()
        : emulator(DeviceEmulator::Options{
              program.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0}) {}
    // Standard error becomes `fd`, blocking as the shell's is.
    void errorTo(int fd) {
        program.setChildSetup([fd] { ::dup2(fd, STDERR_FILENO); });
    }

    bool start() {
        return program.start(QStringLiteral(DRIVEN_PROGRAM),
                             {QString::fromStdString(emulator.portPath()), QStringLiteral("1")});
    }
    void signal(int number) { ::kill(pid_t(program.process.processId()), number); }

    ProgramProcess program;
    DeviceEmulator emulator;
};

// The main thread of process `pid` is inside a write to its descriptor 2.
bool writesToStandardError(qint64 pid) {
    QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> words = call.readAll().split(' ');
    return words.size() > 1 && words[0].toLong() == SYS_write && words[1].toLong(nullptr, 16) == 2;
}

QString signalName(int number) {
    return number == SIGINT    ? QStringLiteral("SIGINT")
           : number == SIGTERM ? QStringLiteral("SIGTERM")
                               : QStringLiteral("SIGHUP");
}

} // namespace

class TestProgramSignals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signalDuringASaveWithItsReboot_data();
    void signalDuringASaveWithItsReboot();
    void secondSignalEndsAtOnce_data();
    void secondSignalEndsAtOnce();
    void secondSignalCutsAnExport_data();
    void secondSignalCutsAnExport();
    void signalsWhileTheGuiThreadIsHeld_data();
    void signalsWhileTheGuiThreadIsHeld();
    void ignoredAtTheStartStaysIgnored_data();
    void ignoredAtTheStartStaysIgnored();

private:
    // Started, connected, and the save with its reboot clicked and begun.
    bool saveUnderWay(SignalledRun& run);
};

bool TestProgramSignals::saveUnderWay(SignalledRun& run) {
    if (!run.start())
        return false;
    if (!run.program.waitFor([&] { return run.program.out().contains(startLine); }, 20000))
        return false;
    run.program.send("connect");
    if (!run.program.waitFor([&] { return run.program.out().contains(s("Подключено")); }, 20000))
        return false;
    run.program.send("saveWithReboot");
    return run.program.waitFor([&] { return run.program.out().contains(s("Сохранение...")); },
                               20000);
}

void TestProgramSignals::signalDuringASaveWithItsReboot_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The signal comes as the save begins: its writes, its pause, the reboot, the reopen and the
// re-read all run, then the usual end with status 0.
void TestProgramSignals::signalDuringASaveWithItsReboot() {
    QFETCH(int, number);
    SignalledRun run;
    const qint64 current = run.emulator.value(0x3224, 1).toInt();
    const double min = run.emulator.value(0x3219, 1).toReal();
    QVERIFY(saveUnderWay(run));
    run.signal(number);
    QVERIFY(run.program.finished(60000));

    QCOMPARE(run.program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program.process.exitCode(), 0);
    QCOMPARE(fatalLines(run.program.err()), QStringList());
    QCOMPARE(run.emulator.value(0x3224, 1).toInt(), current + 1);
    QCOMPARE(run.emulator.value(0x3219, 1).toReal(), min - 1.0);
    QCOMPARE(run.emulator.rebootCount(), 1);

    const QStringList records = run.program.logRecords();
    const qsizetype taken = records.indexOf(s("INFO Получен сигнал ") + signalName(number));
    QVERIFY2(taken >= 0, qPrintable(records.join(u'\n')));
    QCOMPARE(records.value(taken + 1), s("INFO Ожидание окончания запроса: сохранение"));
    QVERIFY(records.indexOf(s("OK Сохранено")) >= 0);
    QVERIFY(records.indexOf(s("OK Перезагрузка завершена")) > taken);
    QCOMPARE(records.last(), s("INFO ") + endLine);
    QVERIFY(!records.join(u'\n').contains(s("Прерван")));
}

void TestProgramSignals::secondSignalEndsAtOnce_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("SIGTERM twice") << int(SIGTERM) << int(SIGTERM);
    QTest::newRow("SIGINT, then SIGTERM") << int(SIGINT) << int(SIGTERM);
}

// A second signal while the save is waited for: the cut save is logged and the program ends
// at once, with its end line and status 0. The worker is still inside the save then and is not
// waited for beyond the bounded second: a line it writes meanwhile (the reboot's start, say) may
// follow the end line.
void TestProgramSignals::secondSignalEndsAtOnce() {
    QFETCH(int, first);
    QFETCH(int, second);
    SignalledRun run;
    QVERIFY(saveUnderWay(run));
    run.signal(first);
    QTRY_PROGRAM(run.program,
                 run.program.out().contains(s("Ожидание окончания запроса: сохранение")), 10000);
    run.signal(second);
    QVERIFY(run.program.finished(20000));

    QCOMPARE(run.program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program.process.exitCode(), 0);
    QCOMPARE(fatalLines(run.program.err()), QStringList());
    const QStringList records = run.program.logRecords();
    const QString all = records.join(u'\n');
    const qsizetype cut = records.indexOf(s("WARNING Прерван запрос: сохранение"));
    QVERIFY2(cut >= 0, qPrintable(all));
    QCOMPARE(records.count(records[cut]), 1);
    QVERIFY2(records.indexOf(s("INFO ") + endLine) > cut, qPrintable(all));
    QCOMPARE(records.count(s("INFO ") + endLine), 1);
    // After the end line only the worker's own save may have gone on.
    const QStringList workerLines = {s("INFO Перезагрузка..."), s("OK Сохранено")};
    for (const QString& late : records.mid(records.indexOf(s("INFO ") + endLine) + 1))
        QVERIFY2(workerLines.contains(late), qPrintable(all));
    // Cut: the save's pause and the reboot's pause alone outlast the end's wait for the worker.
    QVERIFY(!records.contains(s("OK Перезагрузка завершена")));
}

void TestProgramSignals::secondSignalCutsAnExport_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("a new name") << false;
    QTest::newRow("over a file") << true;
}

// A second signal cuts an export whose worker is held in the flush of its new file (a slow
// disk), past the end's wait for the worker: the program ends at once with status 0, the
// hidden new file is gone and the target is as it was.
void TestProgramSignals::secondSignalCutsAnExport() {
    QFETCH(bool, existing);
    SignalledRun run;
    const QDir dir(run.program.dir.path());
    const QString target = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray old = R"({"deviceName": "old"})";
    if (existing) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(old.size()));
    }
    const auto hidden = [&] {
        return dir.entryList({QStringLiteral(".settings.json*")},
                             QDir::AllEntries | QDir::Hidden | QDir::System);
    };
    QVERIFY(run.start());
    QTRY_PROGRAM(run.program, run.program.out().contains(startLine), 20000);
    run.program.send("connect");
    QTRY_PROGRAM(run.program, run.program.out().contains(s("Подключено")), 20000);
    run.program.send("exportHeld settings.json");
    QTRY_PROGRAM(run.program, run.program.out().contains(QStringLiteral("export: flush held")),
                 20000);
    QCOMPARE(hidden().size(), 1);

    run.signal(SIGTERM);
    QTRY_PROGRAM(run.program,
                 run.program.out().contains(s("Ожидание окончания запроса: экспорт настроек")),
                 10000);
    run.signal(SIGTERM);
    QVERIFY(run.program.finished(20000));

    QCOMPARE(run.program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program.process.exitCode(), 0);
    QCOMPARE(fatalLines(run.program.err()), QStringList());
    const QStringList records = run.program.logRecords();
    QCOMPARE(records.count(s("WARNING Прерван запрос: экспорт настроек")), 1);
    QCOMPARE(records.last(), s("INFO ") + endLine);
    QCOMPARE(hidden(), QStringList());
    QCOMPARE(QFile::exists(target), existing);
    if (existing) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
}

void TestProgramSignals::signalsWhileTheGuiThreadIsHeld_data() {
    QTest::addColumn<bool>("pastASecond"); // the second signal comes more than a second later
    QTest::newRow("the second more than a second later") << true;
    QTest::newRow("the second within the second") << false;
}

// A library's write to a standard error nobody reads holds the GUI thread, as one to a terminal
// its user stopped with Ctrl+S. A signal that finds the one before it untaken for more than a
// second ends the program at once by its default action. Within that second the second signal
// waits with the first: once the reader is back, the first waits for the held export and the
// second cuts it, as when nothing is held.
void TestProgramSignals::signalsWhileTheGuiThreadIsHeld() {
    QFETCH(bool, pastASecond);
    SignalledRun run;
    StalledOutput stalled(false);
    QVERIFY(stalled.writer() >= 0);
    run.errorTo(stalled.writer());
    QVERIFY(run.start());
    QTRY_PROGRAM(run.program, run.program.out().contains(startLine), 20000);
    run.program.send("connect");
    QTRY_PROGRAM(run.program, run.program.out().contains(s("Подключено")), 20000);
    if (!pastASecond) {
        run.program.send("exportHeld settings.json");
        QTRY_PROGRAM(run.program, run.program.out().contains(QStringLiteral("export: flush held")),
                     20000);
    }
    run.program.send("rawError 100000");
    // The write cannot end while nobody reads: the GUI thread stays in it.
    const qint64 pid = run.program.process.processId();
    QTRY_PROGRAM(run.program, writesToStandardError(pid), 20000);
    QVERIFY(!run.program.out().contains(QStringLiteral("rawError: ")));

    run.signal(SIGTERM);
    if (pastASecond) {
        // One signal alone waits for the GUI thread.
        QVERIFY(run.program.runsFor(1500));
        run.signal(SIGTERM);
        QVERIFY(run.program.finished(10000));
        QCOMPARE(run.program.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.program.process.exitCode(), int(SIGTERM));
        QVERIFY(!run.program.logRecords().contains(s("INFO Получен сигнал SIGTERM")));
        return;
    }
    run.signal(SIGINT);
    QVERIFY(run.program.runsFor(1500));
    // The reader comes back: the write ends and the GUI thread takes both signals.
    QTRY_PROGRAM(run.program,
                 (stalled.drain(), run.program.out().contains(QStringLiteral("rawError: "))),
                 20000);
    QVERIFY(run.program.finished(20000));
    QCOMPARE(run.program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program.process.exitCode(), 0);
    const QStringList records = run.program.logRecords();
    const QString all = records.join(u'\n');
    // Sent at once, either may be taken first.
    static const QRegularExpression received(s("^INFO Получен сигнал (SIGTERM|SIGINT)$"));
    const qsizetype taken = records.indexOf(received);
    QVERIFY2(taken >= 0, qPrintable(all));
    QCOMPARE(records.filter(received).size(), 1);
    QCOMPARE(records.value(taken + 1), s("INFO Ожидание окончания запроса: экспорт настроек"));
    QCOMPARE(records.value(taken + 2), s("WARNING Прерван запрос: экспорт настроек"));
    QCOMPARE(records.last(), s("INFO ") + endLine);
}

void TestProgramSignals::ignoredAtTheStartStaysIgnored_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("SIGHUP, as under nohup") << int(SIGHUP);
    QTest::newRow("SIGINT, as a script's background job") << int(SIGINT);
}

// A signal the program was started with ignored stays ignored; the others end it as ever.
void TestProgramSignals::ignoredAtTheStartStaysIgnored() {
    QFETCH(int, number);
    SignalledRun run;
    run.program.setChildSetup([number] { ::signal(number, SIG_IGN); });
    QVERIFY(run.start());
    QTRY_PROGRAM(run.program, run.program.out().contains(startLine), 20000);
    run.program.send("connect");
    QTRY_PROGRAM(run.program, run.program.out().contains(s("Подключено")), 20000);
    run.signal(number);
    QVERIFY(run.program.runsFor(1500));
    QVERIFY(!run.program.logRecords().contains(s("INFO Получен сигнал ") + signalName(number)));
    run.signal(SIGTERM);
    QVERIFY(run.program.finished(20000));
    QCOMPARE(run.program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program.process.exitCode(), 0);
    const QStringList records = run.program.logRecords();
    QVERIFY(records.contains(s("INFO Получен сигнал SIGTERM")));
    QCOMPARE(records.last(), s("INFO ") + endLine);
}

QTEST_MAIN(TestProgramSignals)
#include "test_program_signals.moc"
