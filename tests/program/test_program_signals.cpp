// The running program takes SIGINT, SIGTERM and SIGHUP as a close of its window: a save the
// window holds, with its reboot and re-read, is finished first; a second signal ends at once,
// and an export it cuts leaves no file of its own behind. With the GUI thread held, a signal
// that finds the one before it untaken for more than a second ends the program by its default
// action.

#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "DeviceEmulator.h"
#include "ProgramProcess.h"
#include "StalledOutput.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <limits>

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

    bool start(const QString& sdoTimeout = QStringLiteral("1")) {
        return program.start(QStringLiteral(DRIVEN_PROGRAM),
                             {QString::fromStdString(emulator.portPath()), sdoTimeout});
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

// The lines the emulator received that are requests to the device (node 31).
QStringList requests(const DeviceEmulator& emulator, std::size_t from = 0) {
    QStringList found;
    const std::vector<std::string> lines = emulator.receivedLines();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind("t61F", 0) == 0)
            found << QString::fromStdString(lines[i]);
    return found;
}

// The beginning of a request line about the entry: a write (any length) or a read.
bool isWriteOf(const QString& line, const Descriptor& entry) {
    const QString where = QStringLiteral("%1%2%3")
                              .arg(uint(entry.index & 0xFF), 2, 16, QChar(u'0'))
                              .arg(uint(entry.index >> 8), 2, 16, QChar(u'0'))
                              .arg(uint(entry.subindex), 2, 16, QChar(u'0'))
                              .toUpper();
    return line.size() >= 13 && line.startsWith(QStringLiteral("t61F8")) && line[5] == u'2' &&
           line.mid(7, 6).toUpper() == where;
}

// A read of the entry.
bool isReadOf(const QString& line, const Descriptor& entry) {
    const QString where = QStringLiteral("%1%2%3")
                              .arg(uint(entry.index & 0xFF), 2, 16, QChar(u'0'))
                              .arg(uint(entry.index >> 8), 2, 16, QChar(u'0'))
                              .arg(uint(entry.subindex), 2, 16, QChar(u'0'))
                              .toUpper();
    return line.size() >= 13 && line.startsWith(QStringLiteral("t61F840")) &&
           line.mid(7, 6).toUpper() == where;
}

const QString rebootFrameLine = QStringLiteral("t61F82301200A746F6272");

bool received(const DeviceEmulator& emulator, const std::function<bool(const QString&)>& which) {
    const QStringList lines = requests(emulator);
    return std::any_of(lines.begin(), lines.end(), which);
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
    void secondSignalCutsTheSave_data();
    void secondSignalCutsTheSave();
    void secondSignalCutsEachStep_data();
    void secondSignalCutsEachStep();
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

void TestProgramSignals::secondSignalCutsTheSave_data() {
    QTest::addColumn<QString>("moment");
    QTest::addColumn<int>("second");  // the second signal
    QTest::addColumn<int>("afterMs"); // how long after the first was taken it comes
    QTest::newRow("before the first write") << QStringLiteral("before") << int(SIGTERM) << 0;
    QTest::newRow("before the first write, more than a second after the first signal")
        << QStringLiteral("before") << int(SIGINT) << 1500;
    QTest::newRow("between writes") << QStringLiteral("between") << int(SIGTERM) << 0;
    QTest::newRow("before the reboot") << QStringLiteral("reboot") << int(SIGTERM) << 0;
}

// A second signal cuts the held save with its reboot at three moments: while the worker is held
// by a poll ahead of it (nothing written yet), while one write waits for its answer (one
// written, the rest not), and in the pause after the writes (all written, no reboot). From the
// cut on, nothing more goes to the device; the log says what the device got, and reports no
// save and no reboot; then the end line and status 0, also when the second signal comes more
// than a second after the first was taken.
void TestProgramSignals::secondSignalCutsTheSave() {
    QFETCH(QString, moment);
    QFETCH(int, second);
    QFETCH(int, afterMs);
    const Descriptor errorCurrent = eds.descriptor("Error Currents", "Error Currents 1");
    const Descriptor minimum = eds.descriptor("In Min Max", "In Min Max 1");
    const Descriptor maximum = eds.descriptor("In Min Max", "In Min Max 2");
    const Descriptor range1 = eds.descriptor("Output Range", "Output Range 1");
    const Descriptor range2 = eds.descriptor("Output Range", "Output Range 2");
    SignalledRun run;
    // Both output ranges are forced by the save, so it writes them, the error current, and
    // the limit pair last.
    run.emulator.setValue(range1.index, range1.subindex, DeviceValue(qint64(0)));
    run.emulator.setValue(range2.index, range2.subindex, DeviceValue(qint64(0)));
    const qint64 current = run.emulator.value(errorCurrent.index, errorCurrent.subindex).toInt();
    const double min = run.emulator.value(minimum.index, minimum.subindex).toReal();
    // Between writes, the one in flight waits for its answer for the whole try: 2 s.
    QVERIFY(run.start(moment == u"between" ? QStringLiteral("2") : QStringLiteral("1")));
    QTRY_PROGRAM(run.program, run.program.out().contains(startLine), 20000);
    run.program.send("connect");
    QTRY_PROGRAM(run.program, run.program.out().contains(s("Подключено")), 20000);

    if (moment == u"before") {
        // A poll entry goes silent: the worker waits on it (five tries of a second) while the
        // save is clicked.
        const QStringList polled = requests(run.emulator);
        QVERIFY(!polled.isEmpty());
        const QString read = polled.last();
        bool ok = false;
        const auto index =
            std::uint16_t(read.mid(9, 2).toUInt(&ok, 16) << 8 | read.mid(7, 2).toUInt(&ok, 16));
        const auto subindex = std::uint8_t(read.mid(11, 2).toUInt(&ok, 16));
        run.emulator.setSilentEntry(index, subindex);
        run.emulator.clearReceivedLines();
        QTRY_PROGRAM(run.program, requests(run.emulator).contains(read), 20000);
        run.program.send("saveWithReboot");
        // The window holds the save before the signal comes.
        QTRY_PROGRAM(run.program,
                     run.program.out().contains(QStringLiteral("saveWithReboot: clicked")), 20000);
    } else {
        if (moment == u"between")
            run.emulator.loseNextRequest(minimum.index, minimum.subindex);
        run.program.send("saveWithReboot");
        QTRY_PROGRAM(run.program, run.program.out().contains(s("Сохранение...")), 20000);
    }
    run.signal(SIGTERM);
    QTRY_PROGRAM(run.program,
                 run.program.out().contains(s("Ожидание окончания запроса: сохранение")), 10000);
    if (afterMs > 0)
        QVERIFY(run.program.runsFor(afterMs));
    if (moment == u"between")
        QTRY_PROGRAM(
            run.program,
            received(run.emulator, [&](const QString& line) { return isWriteOf(line, minimum); }),
            20000);
    // The last write has come: the save's pause of a second follows.
    if (moment == u"reboot")
        QTRY_PROGRAM(
            run.program,
            received(run.emulator, [&](const QString& line) { return isWriteOf(line, maximum); }),
            20000);
    run.signal(second);
    QTRY_PROGRAM(run.program, run.program.out().contains(s("Прерван запрос: сохранение")), 10000);
    const std::size_t atCut = run.emulator.receivedLines().size();
    QVERIFY(run.program.finished(20000));

    QCOMPARE(run.program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.program.process.exitCode(), 0);
    QCOMPARE(fatalLines(run.program.err()), QStringList());
    QCOMPARE(requests(run.emulator, atCut), QStringList());
    QCOMPARE(run.emulator.rebootCount(), 0);

    const QStringList records = run.program.logRecords();
    const QString all = records.join(u'\n');
    const qsizetype cut = records.indexOf(s("WARNING Прерван запрос: сохранение"));
    QVERIFY2(cut >= 0, qPrintable(all));
    QCOMPARE(records.count(records[cut]), 1);
    const QStringList after = records.mid(cut + 1);
    for (const char* report : {"OK Сохранено", "ERROR Не все значения были сохранены",
                               "INFO Перезагрузка...", "INFO Сохранение..."})
        QVERIFY2(!after.contains(s(report)), qPrintable(all));
    QCOMPARE(records.last(), s("INFO ") + endLine);
    QCOMPARE(records.count(s("INFO ") + endLine), 1);

    const QString notRebooted = s("WARNING Устройство не перезагружено: записанные настройки, "
                                  "которым нужна перезагрузка, не действуют");
    const QString written = s("WARNING Записано в устройство: ");
    const QString notWritten = s("WARNING Не записано в устройство: ");
    const qint64 deviceCurrent =
        run.emulator.value(errorCurrent.index, errorCurrent.subindex).toInt();
    const double deviceMin = run.emulator.value(minimum.index, minimum.subindex).toReal();
    if (moment == u"before") {
        QVERIFY2(!received(run.emulator, [](const QString& line) { return line[5] == u'2'; }),
                 qPrintable(requests(run.emulator).join(u' ')));
        QCOMPARE(after.value(0), s("WARNING В устройство ничего не записано"));
        QVERIFY2(after.value(1).startsWith(notWritten), qPrintable(all));
        for (const char* name : {"errorSensorValue", "input1Min", "output2SignalRange"})
            QVERIFY2(after.value(1).contains(QLatin1StringView(name)), qPrintable(all));
        QVERIFY(!after.contains(notRebooted));
        QCOMPARE(deviceCurrent, current);
        QCOMPARE(deviceMin, min);
    } else if (moment == u"between") {
        QVERIFY2(after.value(0).startsWith(written), qPrintable(all));
        for (const char* name : {"errorSensorValue", "output1SignalRange", "output2SignalRange"})
            QVERIFY2(after.value(0).contains(QLatin1StringView(name)), qPrintable(all));
        QVERIFY2(after.value(1).startsWith(notWritten), qPrintable(all));
        for (const char* name : {"input1Min", "input1Max"}) {
            QVERIFY2(after.value(1).contains(QLatin1StringView(name)), qPrintable(all));
            QVERIFY2(!after.value(0).contains(QLatin1StringView(name)), qPrintable(all));
        }
        QCOMPARE(after.value(2), notRebooted);
        QCOMPARE(deviceCurrent, current + 1);
        QCOMPARE(deviceMin, min);
        QCOMPARE(run.emulator.value(range2.index, range2.subindex), DeviceValue(qint64(2)));
    } else {
        QVERIFY2(after.value(0).startsWith(written), qPrintable(all));
        for (const char* name : {"errorSensorValue", "input1Min", "input1Max", "output1SignalRange",
                                 "output2SignalRange"})
            QVERIFY2(after.value(0).contains(QLatin1StringView(name)), qPrintable(all));
        QVERIFY2(!after.value(1).startsWith(notWritten), qPrintable(all));
        QCOMPARE(after.value(1), notRebooted);
        QCOMPARE(deviceCurrent, current + 1);
        QCOMPARE(deviceMin, min - 1.0);
    }
}

void TestProgramSignals::secondSignalCutsEachStep_data() {
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QByteArray>("command"); // the click the signals cut
    QTest::addColumn<QString>("request");    // as the cut's line names it
    QTest::addColumn<QStringList>("account");
    QTest::addColumn<int>("restarts");
    const QString save = s("сохранение");
    const QString notRebooted = s("WARNING Устройство не перезагружено: записанные настройки, "
                                  "которым нужна перезагрузка, не действуют");
    const QString notRead = s("WARNING Перезагрузка прервана: настройки не прочитаны заново");
    QTest::newRow("after the widening writes of a limit pair")
        << s("widened") << QByteArray("saveWidened") << save
        << QStringList{s("WARNING В устройстве расширенные пределы: input1Min=-inf, input1Max=inf"),
                       notRebooted}
        << 0;
    QTest::newRow("before the reboot frame, at the restart count")
        << s("count") << QByteArray("saveWithReboot") << save << QStringList{notRebooted} << 0;
    QTest::newRow("in the reboot's pause")
        << s("pause") << QByteArray("saveWithReboot") << save << QStringList{notRead} << 1;
    QTest::newRow("at the reopen, in the identification")
        << s("reopen") << QByteArray("saveWithReboot") << save << QStringList{notRead} << 1;
    QTest::newRow("in the reading again")
        << s("reread") << QByteArray("saveWithReboot") << save
        << QStringList{s("WARNING Перезагрузка прервана: не все показанные значения прочитаны "
                         "заново")}
        << 1;
    // A save that needs no restart says nothing of one.
    QTest::newRow("a save without a reboot, at its write")
        << s("write") << QByteArray("saveClicked") << save
        << QStringList{s("WARNING В устройство ничего не записано"),
                       s("WARNING Не записано в устройство: errorSensorValue")}
        << 0;
    QTest::newRow("an import between its writes")
        << s("import") << QByteArray("importHeld settings.json") << s("импорт настроек")
        << QStringList{s("WARNING Записано в устройство: errorSensorValue"),
                       s("WARNING Не записано в устройство: input1Min, input1Max"), notRebooted}
        << 0;
}

// A second signal cuts a held save or import at each of its steps through a line at 4800 baud,
// the moment found from what the emulator received: from the cut on nothing more goes to the
// device, and the account alone follows the cut's line: what the device holds, the step's
// line of the reboot, no error line for the request the cut stopped and no lost link.
void TestProgramSignals::secondSignalCutsEachStep() {
    QFETCH(QString, moment);
    QFETCH(QByteArray, command);
    QFETCH(QString, request);
    QFETCH(QStringList, account);
    QFETCH(int, restarts);
    const Descriptor errorCurrent = eds.descriptor("Error Currents", "Error Currents 1");
    const Descriptor minimum = eds.descriptor("In Min Max", "In Min Max 1");
    const Descriptor maximum = eds.descriptor("In Min Max", "In Min Max 2");
    const Descriptor restartCount = eds.descriptor("General Status", "Restart count");
    const Descriptor controllerId = eds.descriptor("Identification", "Controller ID");
    const Descriptor input2Mode = eds.descriptor("Sensor Class", "Sensor Class 2");
    ProgramProcess program;
    DeviceEmulator emulator(DeviceEmulator::Options{
        program.dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 4800});
    // Both outputs on the range every save forces: they are no write of their own.
    for (const char* range : {"Output Range 1", "Output Range 2"}) {
        const Descriptor d = eds.descriptor("Output Range", range);
        emulator.setValue(d.index, d.subindex, DeviceValue(qint64(2)));
    }
    const double oldMin = emulator.value(minimum.index, minimum.subindex).toReal();
    QVERIFY(program.start(QStringLiteral(DRIVEN_PROGRAM),
                          {QString::fromStdString(emulator.portPath()), QStringLiteral("2")}));
    QTRY_PROGRAM(program, program.out().contains(startLine), 20000);
    program.send("connect");
    QTRY_PROGRAM(program, program.out().contains(s("Подключено")), 60000);

    // The request the worker is to wait on when the signals come, and how to know it is sent.
    std::function<bool(const QStringList&)> reached;
    const auto afterReboot = [](const QStringList& lines,
                                const std::function<bool(const QString&)>& which) {
        const qsizetype at = lines.indexOf(rebootFrameLine);
        return at >= 0 && std::any_of(lines.begin() + at + 1, lines.end(), which);
    };
    if (moment == u"widened") {
        // The new minimum, the pair's third write, is lost: the worker waits on it.
        emulator.loseNextRequest(minimum.index, minimum.subindex, 1);
        reached = [&](const QStringList& lines) {
            return std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
                       return isWriteOf(line, minimum);
                   }) >= 2;
        };
    } else if (moment == u"count") {
        emulator.setSilentEntry(restartCount.index, restartCount.subindex);
        reached = [&](const QStringList& lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return isReadOf(line, restartCount); });
        };
    } else if (moment == u"pause") {
        reached = [](const QStringList& lines) { return lines.contains(rebootFrameLine); };
    } else if (moment == u"reopen" || moment == u"reread") {
        const Descriptor held = moment == u"reopen" ? controllerId : input2Mode;
        emulator.setSilentEntry(held.index, held.subindex);
        reached = [&, held](const QStringList& lines) {
            return afterReboot(lines, [&](const QString& line) { return isReadOf(line, held); });
        };
    } else if (moment == u"write") {
        emulator.setSilentEntry(errorCurrent.index, errorCurrent.subindex);
        reached = [&](const QStringList& lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return isWriteOf(line, errorCurrent); });
        };
    } else {
        emulator.setSilentEntry(minimum.index, minimum.subindex);
        reached = [&](const QStringList& lines) {
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return isWriteOf(line, minimum); });
        };
    }
    const int sessions = emulator.sessionCount();
    emulator.clearReceivedLines();
    program.send(command.constData());
    QTRY_PROGRAM(program, reached(requests(emulator)), 60000);
    // The lost write's copies after its try go unanswered too, so the worker waits on it for
    // every try.
    if (moment == u"widened")
        emulator.setSilentEntry(minimum.index, minimum.subindex);
    ::kill(pid_t(program.process.processId()), SIGTERM);
    QTRY_PROGRAM(program, program.out().contains(s("Ожидание окончания запроса: ") + request),
                 10000);
    ::kill(pid_t(program.process.processId()), SIGTERM);
    QTRY_PROGRAM(program, program.out().contains(s("Прерван запрос: ") + request), 10000);
    const std::size_t atCut = emulator.receivedLines().size();
    QVERIFY(program.finished(30000));

    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    QCOMPARE(fatalLines(program.err()), QStringList());
    QCOMPARE(requests(emulator, atCut), QStringList());
    QCOMPARE(emulator.rebootCount(), restarts);
    // No reopen after a cut in the pause.
    if (moment == u"pause")
        QCOMPARE(emulator.sessionCount(), sessions);

    const QStringList records = program.ownLogRecords();
    const QString all = records.join(u'\n');
    const qsizetype cut = records.indexOf(s("WARNING Прерван запрос: ") + request);
    QVERIFY2(cut >= 0, qPrintable(all));
    const QStringList after = records.mid(cut + 1);
    QCOMPARE(after.filter(QRegularExpression(s("^(WARNING|ERROR|OK) "))), account);
    QVERIFY2(!after.contains(s("INFO Отключено")), qPrintable(all));
    QCOMPARE(records.last(), s("INFO ") + endLine);

    const double infinity = std::numeric_limits<double>::infinity();
    if (moment == u"widened") {
        QCOMPARE(emulator.value(minimum.index, minimum.subindex).toReal(), -infinity);
        QCOMPARE(emulator.value(maximum.index, maximum.subindex).toReal(), infinity);
    } else if (moment == u"import" || moment == u"write") {
        QCOMPARE(emulator.value(minimum.index, minimum.subindex).toReal(), oldMin);
    } else {
        QCOMPARE(emulator.value(minimum.index, minimum.subindex).toReal(), oldMin - 1.0);
    }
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
