// The running program takes SIGINT, SIGTERM and SIGHUP as a close of its window: a save the
// window holds, with its reboot and re-read, is finished first; a second signal ends at once.

#include "DeviceEmulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/types.h>

namespace {

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString startLine = s("Запуск программы...");
const QString endLine = s("Завершение работы...");

const QStringList fatalMarks = {
    QStringLiteral("QThread: Destroyed while thread is still running"),
    QStringLiteral("Timers cannot be stopped from another thread"),
    QStringLiteral("AddressSanitizer"),
    QStringLiteral("runtime error:"),
};

// The driven program in a working directory of its own, connected to an emulator there.
class SignalledRun {
public:
    SignalledRun()
        : emulator(
              DeviceEmulator::Options{dir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0}) {
        process.setWorkingDirectory(dir.path());
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { m_out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { m_err += process.readAllStandardError(); });
    }
    ~SignalledRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    bool start() {
        process.start(QStringLiteral(DRIVEN_PROGRAM),
                      {QString::fromStdString(emulator.portPath()), QStringLiteral("1")});
        return process.waitForStarted(10000);
    }
    void send(const char* command) { process.write(QByteArray(command) + '\n'); }
    void signal(int number) { ::kill(pid_t(process.processId()), number); }
    bool finished(int timeoutMs) {
        return QTest::qWaitFor([this] { return process.state() == QProcess::NotRunning; },
                               timeoutMs);
    }
    QString out() const { return QString::fromUtf8(m_out); }
    QString err() const { return QString::fromUtf8(m_err); }

    // The log file's lines; a logged line as "KIND text".
    QStringList logRecords() const {
        static const QRegularExpression stamped(
            QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]\\[(\\w+)\\] +(.*)$"));
        QStringList records;
        const QDir logs(dir.filePath(QStringLiteral("logs")));
        for (const QString& name :
             logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
                const QRegularExpressionMatch m = stamped.match(line);
                if (m.hasMatch())
                    records << m.captured(1) + u' ' + m.captured(2);
            }
        }
        return records;
    }

    QStringList fatalLines() const {
        QStringList found;
        for (const QString& mark : fatalMarks)
            if (err().contains(mark))
                found << mark;
        return found;
    }

    QTemporaryDir dir;
    DeviceEmulator emulator;
    QProcess process;

private:
    QByteArray m_out;
    QByteArray m_err;
};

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

private:
    // Started, connected, and the save with its reboot clicked and begun.
    bool saveUnderWay(SignalledRun& run);
};

bool TestProgramSignals::saveUnderWay(SignalledRun& run) {
    if (!run.start())
        return false;
    if (!QTest::qWaitFor([&] { return run.out().contains(startLine); }, 20000))
        return false;
    run.send("connect");
    if (!QTest::qWaitFor([&] { return run.out().contains(s("Подключено")); }, 20000))
        return false;
    run.send("saveWithReboot");
    return QTest::qWaitFor([&] { return run.out().contains(s("Сохранение...")); }, 20000);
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
    QVERIFY(run.finished(60000));

    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(run.fatalLines(), QStringList());
    QCOMPARE(run.emulator.value(0x3224, 1).toInt(), current + 1);
    QCOMPARE(run.emulator.value(0x3219, 1).toReal(), min - 1.0);
    QCOMPARE(run.emulator.rebootCount(), 1);

    const QStringList records = run.logRecords();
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
// at once, with its end line and status 0.
void TestProgramSignals::secondSignalEndsAtOnce() {
    QFETCH(int, first);
    QFETCH(int, second);
    SignalledRun run;
    QVERIFY(saveUnderWay(run));
    run.signal(first);
    QTRY_VERIFY_WITH_TIMEOUT(run.out().contains(s("Ожидание окончания запроса: сохранение")),
                             10000);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    run.signal(second);
    QVERIFY(run.finished(20000));
    // The bounded wait for the worker, about a second, and the start of the next run's tools.
    QVERIFY2(sinceSecond.elapsed() < 4000, qPrintable(QString::number(sinceSecond.elapsed())));

    QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process.exitCode(), 0);
    QCOMPARE(run.fatalLines(), QStringList());
    const QStringList records = run.logRecords();
    QCOMPARE(records.count(s("WARNING Прерван запрос: сохранение")), 1);
    QCOMPARE(records.last(), s("INFO ") + endLine);
    QCOMPARE(records.count(s("INFO ") + endLine), 1);
}

QTEST_MAIN(TestProgramSignals)
#include "test_program_signals.moc"
