// zelk-tune's writes and what it says of them, against the emulator through tests/tune/driven_tune:
// each case is judged by what the emulated device received and holds, then by the status and
// the account.

#include "Cli/TuneStatus.h"
#include "Connection/SdoAbortMeanings.h"
#include "DeviceEmulator.h"
#include "TuneBench.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "program/ProgramProcess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

using RW = ReadWriteModels;
using Requests = DeviceEmulator::Requests;

// An entry as Bench::requests() names it: "2001:10".
QString entry(const ValueModel* model) {
    // Builds the "index:subindex" key from the model's descriptor: the index as four uppercase hex
    // digits, zero-padded, and the subindex in decimal. For example, index 0x2001 and subindex 10
    // give "2001" + ":" + "10"; an index of 0x10 would be padded to "0010".
    const Descriptor& d = model->descriptor();
    return QString::number(d.index, 16).toUpper().rightJustified(4, u'0') + u':' +
           QString::number(d.subindex);
}

// The write form of an entry. The whole-list comparisons against bench.writes() below expect
// exactly this shape, such as "2001:10 write".
QString written(const ValueModel* model) {
    return entry(model) + QStringLiteral(" write");
}

// Fixed text rather than built from a model. Its presence in the expected list decides whether a
// row expects a restart, as setWritesWhatItNames counts reboots by it.
const QString rebootWrite = QStringLiteral("2001:10 write");

// fromJson on text that is not a JSON object yields an empty object. Callers therefore check
// isEmpty, or read members with defaults that cannot match by chance, such as toInt(-1).
QJsonObject parsed(const QString& out) {
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// Something done to the emulated device before the command.
using Fault = std::function<void(Bench&)>;

} // namespace

// QTest::addColumn<Fault> and QFETCH(Fault, ...) in statusesByCause need the function type
// registered as a metatype.
Q_DECLARE_METATYPE(Fault)

class TestTuneAccount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each *_data slot fills rows, and QTest runs the slot of the same name once per row with
    // those values fetched.
    void valuesCheckedBeforeThePort_data();
    void valuesCheckedBeforeThePort();
    void setWritesWhatItNames_data();
    void setWritesWhatItNames();
    void statusesByCause_data();
    void statusesByCause();
    void refusedReadGoesOn();
    void writeOrderIsFixed();
    void closedOutputWritesNothing_data();
    void closedOutputWritesNothing();
    void portHeldThroughTheReboot();
    void dryRunOnlyWhereItWrites_data();
    void dryRunOnlyWhereItWrites();
    void unansweredWrite();
    void jsonOfDeviceTexts();
    void readShowsOhms();
    void abortMeanings_data();
    void abortMeanings();
    void signalDuringSet_data();
    void signalDuringSet();
    void readAgainMissesAValue_data();
    void readAgainMissesAValue();
    void reopenFailsAfterTheReboot();
};

// Each row pairs an assignment with a fragment the usage error must contain. Together they cover
// real32 values out of range, codes outside the accepted set, a forced range and a source index.
void TestTuneAccount::valuesCheckedBeforeThePort_data() {
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("err");
    const auto row = [](const char* name, const char* assignment, const char* err) {
        QTest::newRow(name) << s(assignment) << s(err);
    };
    // 1e-50 is below the smallest real32, so the message offers 0.0. 1e39 is above the real32
    // maximum, about 3.40282e38, so the message offers that maximum.
    row("a real32 cannot hold 1e-50", "manualInput1=1e-50", "the nearest value it holds is 0.0");
    row("a real32 cannot hold 1e39", "manualInput1=1e39", "the nearest value it holds is 3.40282");
    // Both 1 and 7 get the same "keeps it at 2" answer, so any range code other than 2 is refused
    // the same way. The last row of setWritesWhatItNames_data shows that 2 itself is accepted.
    row("a forced range other than kept", "output1SignalRange=1", "the tool keeps it at 2");
    row("no such range code", "output2SignalRange=7", "the tool keeps it at 2");
    row("no such mode", "input1Mode=9", "no such code; the codes are 0, 1");
    row("no such scheme", "input2ThermoresistanceScheme=1", "the codes are 2, 3, 4");
    row("no such thermocouple", "input1ThermocoupleType=16", "no such code");
    row("a source naming no entry", "output1SourceIndex=4660", "names no entry the source offers");
}

// A value the device cannot hold as asked is a usage error naming what it can hold: 2, the
// port never opened, nothing written; with --json the same as one object.
void TestTuneAccount::valuesCheckedBeforeThePort() {
    QFETCH(QString, assignment);
    QFETCH(QString, err);
    Bench bench;
    // The first pass runs without --json. The second reuses the same bench, so the final
    // requests() check covers both passes.
    const Result r = tune(bench, {QStringLiteral("set"), assignment});
    QVERIFY2(r.status == TuneStatus::USAGE, qPrintable(report(r)));
    QVERIFY2(r.err.contains(err), qPrintable(report(r)));
    // No session means the value was judged before the port was opened.
    QCOMPARE(bench.emulator.sessionCount(), 0);
    const Result json = tune(bench, {QStringLiteral("set"), assignment, QStringLiteral("--json")});
    QCOMPARE(json.status, TuneStatus::USAGE);
    // The JSON's status member must carry the same number as the exit status, and its reason the
    // same fragment as the text error.
    QCOMPARE(parsed(json.out).value(QStringLiteral("status")).toInt(), TuneStatus::USAGE);
    QVERIFY(parsed(json.out).value(QStringLiteral("reason")).toString().contains(err));
    // An empty request list after both runs shows that neither the text pass nor the JSON pass
    // reached the device.
    QCOMPARE(bench.requests(), QStringList());
}

void TestTuneAccount::setWritesWhatItNames_data() {
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<int>("outputRange"); // what the device's outputs are on
    // Only input1Max is named, yet the expected list writes input1Min first and then input1Max:
    // the pair's other limit goes with it, and the reboot follows.
    QTest::newRow("a limit on a device whose outputs are on another range")
        << QStringList{QStringLiteral("input1Max=150")}
        << QStringList{written(RW::input1Min()), written(RW::input1Max()), rebootWrite} << 0;
    // With the device holding -50..200, the new minimum 300 lies above the held maximum 200. The
    // expected list writes the pair twice before the restart; the row's name calls the first pass
    // opening the pair.
    QTest::newRow("a limit pair opened first")
        << QStringList{QStringLiteral("input1Min=300"), QStringLiteral("input1Max=400")}
        << QStringList{written(RW::input1Min()), written(RW::input1Max()), written(RW::input1Min()),
                       written(RW::input1Max()), rebootWrite}
        << 0;
    // The only write is the setting itself, with no rebootWrite, so no restart is expected.
    QTest::newRow("a setting that needs no restart")
        << QStringList{QStringLiteral("manualInput2=7.5")}
        << QStringList{written(RW::manualInput2())} << 0;
    // 2 is the value the tool keeps for the forced range, so the assignment passes the check. It
    // is written, and a restart follows it.
    QTest::newRow("the forced range named with the value kept")
        << QStringList{QStringLiteral("output2SignalRange=2")}
        << QStringList{written(RW::output2SignalRange()), rebootWrite} << 0;
}

// set writes the settings it names, the pair's other limit where the save needs it, and the
// restart only where one of them needs it; the outputs' ranges stay as the device held them.
void TestTuneAccount::setWritesWhatItNames() {
    QFETCH(QStringList, assignments);
    QFETCH(QStringList, writes);
    QFETCH(int, outputRange);
    Bench bench;
    // Both outputs are put on the row's range before the run, so the check below can see that set
    // left them as the device held them.
    bench.set(RW::output1SignalRange(), DeviceValue(outputRange));
    bench.set(RW::output2SignalRange(), DeviceValue(outputRange));
    // These limits, -50 and 200, are what the limit-pair rows are judged against.
    bench.set(RW::input1Min(), DeviceValue(-50.0));
    bench.set(RW::input1Max(), DeviceValue(200.0));
    const Result r = tune(bench, QStringList{QStringLiteral("set")} + assignments);
    QVERIFY2(r.status == TuneStatus::HELD, qPrintable(report(r)));
    // The comparison covers the whole list in order, so an extra write, a missing one or a
    // different order all fail.
    QCOMPARE(bench.writes(), writes);
    // The output-range check applies only where the row does not itself write output1's range.
    if (!writes.contains(written(RW::output1SignalRange())))
        QCOMPARE(bench.value(RW::output1SignalRange()), DeviceValue(outputRange));
    // Exactly one reboot when the expected writes include the reboot frame, and none otherwise.
    QCOMPARE(bench.emulator.rebootCount(), writes.contains(rebootWrite) ? 1 : 0);
    QVERIFY2(r.out.endsWith(QStringLiteral("status\t0\tthe device holds all that was asked\n")),
             qPrintable(report(r)));
}

void TestTuneAccount::statusesByCause_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");    // in the text account, or on standard error
    QTest::addColumn<QString>("outcome"); // of the first setting in the JSON account
    // set5 needs no restart. setMode leads to a reboot, as portHeldThroughTheReboot shows for the
    // same assignment.
    const QStringList set5{QStringLiteral("set"), QStringLiteral("manualInput1=5")};
    const QStringList setMode{QStringLiteral("set"), QStringLiteral("input1Mode=1")};
    // An empty fault changes nothing, so the write takes and the line shows the value as the
    // device now holds it.
    QTest::newRow("held") << set5 << Fault([](Bench&) {}) << TuneStatus::HELD
                          << s("manualInput1\t5.0\n") << s("confirmed");
    // The emulator aborts writes to manualInput1 with the code that abortMeanings_data names "read
    // only". The expected status is REFUSED, and the outcome is "refused".
    QTest::newRow("a read-only entry refuses the write") << set5 << Fault([](Bench& b) {
        const Descriptor& d = RW::manualInput1()->descriptor();
        b.emulator.setAbortOn(d.index, d.subindex, Requests::Writes, 0x06010002);
    }) << TuneStatus::REFUSED << s("manualInput1\t") << s("refused");
    // The device keeps 4.5 where 5 was asked. The status is DIFFERENCES, the text line shows 4.5
    // with "held other", and the JSON check below compares held to 4.5.
    QTest::newRow("the device holds another value") << set5 << Fault([](Bench& b) {
        const Descriptor& d = RW::manualInput1()->descriptor();
        b.emulator.setHeldInstead(d.index, d.subindex, DeviceValue(4.5));
    }) << TuneStatus::DIFFERENCES << s("manualInput1\t4.5\theld other\n")
                                                    << s("held other");
    // The setting itself is still confirmed; only the restart fails, so the status is
    // NOT_RESTARTED.
    QTest::newRow("the reboot frame dropped") << setMode << Fault([](Bench& b) {
        // Taken and dropped, its BELL too late to be heard.
        b.emulator.setRefuseRebootFrames(1, std::chrono::milliseconds(2000));
    }) << TuneStatus::NOT_RESTARTED << s("reboot\t")
                                              << s("confirmed");
    // The restart count's first read aborts, so the text line ends in "unknown" rather than in a
    // verdict on the restart.
    QTest::newRow("a count unreadable before, the reboot frame lost")
        << setMode << Fault([](Bench& b) {
               // Readable after the reopen: no before to compare with, so neither a restart nor
               // its absence is proved.
               b.emulator.setAbortTimes(DeviceEmulator::kRebootIndex,
                                        DeviceEmulator::kRestartCountSubindex, 0x06020000, 1);
               b.emulator.setRefuseRebootFrames(1, std::chrono::milliseconds(2000));
           })
        << TuneStatus::NOT_RESTARTED << s("reboot\tunknown\n") << s("confirmed");
    // With an empty line and an empty outcome, this row and the ones below check only the status,
    // the status line and the JSON's status and reason.
    QTest::newRow("the device stops answering")
        << set5 << Fault([](Bench& b) { b.emulator.setStopAnsweringAfter(40); }) << TuneStatus::LINK
        << s("") << s("");
    // The port path does not exist, so PORT comes before any setting is touched.
    QTest::newRow("a missing port")
        << QStringList{QStringLiteral("-p"), QStringLiteral("/nonexistent/ttyUSB7"),
                       QStringLiteral("set"), QStringLiteral("manualInput1=5")}
        << Fault([](Bench&) {}) << TuneStatus::PORT << s("") << s("");
    // diff answers on every end too.
    const QStringList diff{QStringLiteral("diff"), QStringLiteral("--factory")};
    QTest::newRow("diff, a missing port")
        << QStringList{QStringLiteral("-p"), QStringLiteral("/nonexistent/ttyUSB7")} + diff
        << Fault([](Bench&) {}) << TuneStatus::PORT << s("") << s("");
    // A settings file that does not exist is a usage error, not a port or link failure.
    QTest::newRow("diff, a missing file")
        << QStringList{QStringLiteral("diff"), QStringLiteral("/nonexistent/settings.json")}
        << Fault([](Bench&) {}) << TuneStatus::USAGE << s("") << s("");
    QTest::newRow("diff, the device stops answering")
        << diff << Fault([](Bench& b) { b.emulator.setStopAnsweringAfter(10); }) << TuneStatus::LINK
        << s("") << s("");
}

// Each cause has its status, said on the account's last line and in the JSON; a refusal is
// never a lost link.
void TestTuneAccount::statusesByCause() {
    QFETCH(QStringList, arguments);
    QFETCH(Fault, fault);
    QFETCH(int, status);
    QFETCH(QString, line);
    QFETCH(QString, outcome);
    // Each row runs twice on a fresh bench: once for the text account and once with --json.
    for (const bool json : {false, true}) {
        Bench bench;
        // The device starts at 1.0, so asking for 5 is a real change.
        bench.set(RW::manualInput1(), DeviceValue(1.0));
        // The row's fault is armed before the command starts.
        fault(bench);
        const Result r =
            tune(bench, json ? arguments + QStringList{QStringLiteral("--json")} : arguments);
        QVERIFY2(r.status == status, qPrintable(report(r)));
        // Where manualInput1 is set and a port is reached, the write must have been sent. A lost
        // link is the one exception, since the device may stop answering before the write.
        if (arguments.contains(QStringLiteral("manualInput1=5")) && status != TuneStatus::PORT)
            QVERIFY2(bench.writes().contains(written(RW::manualInput1())) ||
                         status == TuneStatus::LINK,
                     qPrintable(report(r)));
        if (!json) {
            // An empty line is contained in any output, so rows with no line pass this check.
            QVERIFY2(r.out.contains(line), qPrintable(report(r)));
            // The output ends with a newline, so the last section is empty and section -2 is the
            // final line. For "…\nstatus\t0\tthe device holds all that was asked\n" that gives
            // "status\t0\t…".
            if (!r.out.isEmpty())
                QVERIFY2(r.out.endsWith(u'\n') &&
                             r.out.section(u'\n', -2, -2)
                                 .startsWith(QStringLiteral("status\t%1\t").arg(status)),
                         qPrintable(report(r)));
            continue;
        }
        const QJsonObject object = parsed(r.out);
        QVERIFY2(!object.isEmpty(), qPrintable(report(r)));
        // toInt(-1) makes a missing status read as -1, which no expected status equals.
        QCOMPARE(object.value(QStringLiteral("status")).toInt(-1), status);
        QVERIFY(!object.value(QStringLiteral("reason")).toString().isEmpty());
        // Rows without an outcome have no settings array worth checking, so they stop after status
        // and reason.
        if (outcome.isEmpty())
            continue;
        // Each row with an outcome sets a single setting, so the first element of settings is that
        // setting.
        const QJsonObject first =
            object.value(QStringLiteral("settings")).toArray().first().toObject();
        QCOMPARE(first.value(QStringLiteral("outcome")).toString(), outcome);
        // Checked on every row with an outcome, including the refusal, so a refusal or a held
        // difference is never reported as a lost link.
        QCOMPARE(object.value(QStringLiteral("linkLost")).toBool(), false);
        if (outcome == QLatin1String("refused")) {
            // The abort code is given as an eight-digit hex string, and its meaning comes from the
            // same table abortMeanings tests.
            QCOMPARE(first.value(QStringLiteral("abortCode")).toString(), s("0x06010002"));
            QCOMPARE(first.value(QStringLiteral("abort")).toString(),
                     SdoAbortMeanings::text(0x06010002));
        }
        if (outcome == QLatin1String("held other"))
            QCOMPARE(first.value(QStringLiteral("held")).toDouble(), 4.5);
    }
}

// A device that will not give one entry: get and export give the others and name it (5), a set
// that does not need it goes on, one that does writes nothing.
void TestTuneAccount::refusedReadGoesOn() {
    Bench bench;
    const Descriptor& d = RW::input1Min()->descriptor();
    // Only reads of input1Min abort. Writes to it, and reads of the other entries, answer as
    // usual.
    bench.emulator.setAbortOn(d.index, d.subindex, Requests::Reads, 0x06010001);

    // get with no names still prints every other setting, ends REFUSED, and names the refused
    // entry with its abort meaning on standard error.
    const Result get = tune(bench, {QStringLiteral("get")});
    QVERIFY2(get.status == TuneStatus::REFUSED, qPrintable(report(get)));
    QVERIFY2(get.out.contains(QStringLiteral("input1Max: ")), qPrintable(report(get)));
    QVERIFY2(!get.out.contains(QStringLiteral("input1Min")), qPrintable(report(get)));
    QVERIFY2(get.err.contains(QStringLiteral("refused the read of input1Min: ") +
                              SdoAbortMeanings::text(0x06010001)),
             qPrintable(report(get)));

    // Only the refused one named: nothing to print, never every setting.
    const Result alone = tune(bench, {QStringLiteral("get"), QStringLiteral("input1Min")});
    QVERIFY2(alone.status == TuneStatus::REFUSED && alone.out.isEmpty(), qPrintable(report(alone)));

    // "-" sends the export to standard output; the member checks below read it there.
    const Result exported = tune(bench, {QStringLiteral("export"), QStringLiteral("-")});
    QVERIFY2(exported.status == TuneStatus::REFUSED, qPrintable(report(exported)));
    QVERIFY(exported.out.contains(QStringLiteral("\"input1Max\": ")));
    QVERIFY(!exported.out.contains(QStringLiteral("input1Min")));

    // Clearing the received lines keeps the earlier reads from counting in the write lists below,
    // so they cover only the two sets.
    bench.emulator.clearReceivedLines();
    // Setting input1Max also writes input1Min, as setWritesWhatItNames shows. That needs the
    // unreadable entry, so the set is REFUSED before any write.
    const Result needed = tune(bench, {QStringLiteral("set"), QStringLiteral("input1Max=100")});
    QVERIFY2(needed.status == TuneStatus::REFUSED, qPrintable(report(needed)));
    QCOMPARE(bench.writes(), QStringList());

    // manualInput2 does not depend on input1Min, so this set goes on to HELD with exactly its own
    // write.
    const Result other = tune(bench, {QStringLiteral("set"), QStringLiteral("manualInput2=3")});
    QVERIFY2(other.status == TuneStatus::HELD, qPrintable(report(other)));
    QCOMPARE(bench.writes(), QStringList{written(RW::manualInput2())});
    QCOMPARE(bench.value(RW::manualInput2()), DeviceValue(3.0));
}

// The writes come in the container's order whatever the order named, the same in every run
// and in the dry run's list.
void TestTuneAccount::writeOrderIsFixed() {
    const QStringList names{
        QStringLiteral("manualInput2=2"), QStringLiteral("errorSensorValue=2100"),
        QStringLiteral("manualInput1=1"), QStringLiteral("errorInputValue=2200")};
    // The container's order, which the window's save keeps too.
    const ReadWriteModels container;
    QStringList expected;
    QStringList expectedNames;
    // Walks the container in its own order and keeps only the four models named in the
    // assignments. This gives both the expected write keys and the expected dry-run names.
    for (qsizetype i = 0; i < container.values().size(); ++i) {
        const ValueModel* m = container.values()[i];
        if (m == RW::manualInput1() || m == RW::manualInput2() || m == RW::errorSensorValue() ||
            m == RW::errorInputValue()) {
            expected.append(written(m));
            expectedNames.append(container.names()[i]);
        }
    }
    // Three runs, with the named list rotated by 0, 1 and 2. Run 1, for example, names
    // errorSensorValue, manualInput1, errorInputValue, manualInput2, yet the expected order is the
    // same in every run.
    for (int run = 0; run < 3; ++run) {
        Bench bench;
        QStringList named = names;
        std::rotate(named.begin(), named.begin() + run, named.end());
        // The dry run must still end HELD. Its listing is compared by name alone.
        const Result dry =
            tune(bench, QStringList{QStringLiteral("set"), QStringLiteral("--dry-run")} + named);
        QVERIFY2(dry.status == TuneStatus::HELD, qPrintable(report(dry)));
        QStringList dryNames;
        // Takes the first tab-separated field of each output line that has a tab, as the name
        // column.
        for (const QString& l : dry.out.split(u'\n', Qt::SkipEmptyParts))
            if (l.contains(u'\t'))
                dryNames.append(l.section(u'\t', 0, 0));
        QCOMPARE(dryNames, expectedNames);
        // The real run uses the same bench as the dry run. Its write list must match the
        // container's order exactly.
        const Result r = tune(bench, QStringList{QStringLiteral("set")} + named);
        QVERIFY2(r.status == TuneStatus::HELD, qPrintable(report(r)));
        QCOMPARE(bench.writes(), expected);
    }
}

void TestTuneAccount::closedOutputWritesNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("closed"); // else open for reading only
    // Four rows: set and reboot, each with standard output closed and with it open for reading
    // only.
    for (const bool closed : {true, false}) {
        QTest::addRow("set, %s", closed ? "closed" : "read-only")
            << QStringList{QStringLiteral("set"), QStringLiteral("input1Mode=1")} << closed;
        QTest::addRow("reboot, %s", closed ? "closed" : "read-only")
            << QStringList{QStringLiteral("reboot")} << closed;
    }
}

// A command that cannot say what it did does nothing: 2 before the port is opened.
void TestTuneAccount::closedOutputWritesNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, closed);
    Bench bench;
    ProgramProcess run;
    // The setup runs in the child before the program starts. Closing descriptor 1 frees it, and
    // open returns the lowest free descriptor, so /dev/null opened read-only lands on standard
    // output. If it lands anywhere else, the child exits with 120 and the run cannot pass as
    // USAGE.
    run.setChildSetup([closed] {
        ::close(STDOUT_FILENO);
        if (!closed && ::open("/dev/null", O_RDONLY) != STDOUT_FILENO)
            ::_exit(120);
    });
    // The bench's root path goes first, ahead of the command's own arguments.
    QVERIFY(run.start(QStringLiteral(DRIVEN_TUNE), QStringList{bench.root.path()} + arguments));
    const Result r = finish(run);
    QVERIFY2(r.status == TuneStatus::USAGE, qPrintable(report(r)));
    QVERIFY2(r.err.contains(QStringLiteral("could not write to standard output")),
             qPrintable(report(r)));
    // No session and no reboot: the failure to write standard output is found before the port is
    // opened.
    QCOMPARE(bench.emulator.sessionCount(), 0);
    QCOMPARE(bench.emulator.rebootCount(), 0);
}

// The port stays the first program's through the restart's wait and reopen: a second one
// started then finds it busy (4) and writes nothing; the first ends as ever.
void TestTuneAccount::portHeldThroughTheReboot() {
    Bench bench;
    ProgramProcess first;
    // An empty child setup leaves the child's standard streams as they are.
    first.setChildSetup({});
    // The first run is given --reboot-ms 3000, and the second run is started while that first run
    // still holds the port after the reboot.
    QVERIFY(first.start(QStringLiteral(DRIVEN_TUNE),
                        {bench.root.path(), QStringLiteral("--reboot-ms"), QStringLiteral("3000"),
                         QStringLiteral("set"), QStringLiteral("input1Mode=1")}));
    // Hang guard only: the reboot comes within a few seconds.
    const QDeadlineTimer guard(60000);
    // Polls every 20 ms until the emulator has counted the reboot. The 60 s deadline only stops a
    // hang.
    while (bench.emulator.rebootCount() == 0 && !guard.hasExpired())
        QThread::msleep(20);
    QCOMPARE(bench.emulator.rebootCount(), 1);
    // The write count at the reboot is kept, so the check at the end shows that nothing was
    // written after it.
    const int writesBefore = bench.writes().size();
    // The second run starts while the first still holds the port. It must fail with PORT and say
    // the port is in use.
    const Result second = tune(bench, {QStringLiteral("set"), QStringLiteral("manualInput2=9")});
    QVERIFY2(second.status == TuneStatus::PORT, qPrintable(report(second)));
    QVERIFY2(second.err.contains(QStringLiteral("in use")), qPrintable(report(second)));
    // Only after the second run has failed is the first one awaited. It must still report a proved
    // restart.
    const Result r = finish(first);
    QVERIFY2(r.status == TuneStatus::HELD, qPrintable(report(r)));
    QVERIFY2(r.out.contains(QStringLiteral("reboot\trestarted\n")), qPrintable(report(r)));
    // The count taken at the reboot still stands after both runs, so neither the second run nor
    // the rest of the first wrote anything more.
    QCOMPARE(bench.writes().size(), writesBefore);
    QVERIFY(!bench.writes().contains(written(RW::manualInput2())));
    QCOMPARE(bench.value(RW::input1Mode()), DeviceValue(1));
}

void TestTuneAccount::dryRunOnlyWhereItWrites_data() {
    // restore, reboot, export and get each get --dry-run. restore also carries --yes, so only
    // --dry-run can be the cause of the usage error.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("restore") << QStringList{QStringLiteral("restore"), QStringLiteral("--yes"),
                                            QStringLiteral("--dry-run")};
    QTest::newRow("reboot") << QStringList{QStringLiteral("reboot"), QStringLiteral("--dry-run")};
    QTest::newRow("export") << QStringList{QStringLiteral("export"), QStringLiteral("-"),
                                           QStringLiteral("--dry-run")};
    QTest::newRow("get") << QStringList{QStringLiteral("get"), QStringLiteral("--dry-run")};
}

// --dry-run belongs to set and import: elsewhere a usage error, the device never reached.
void TestTuneAccount::dryRunOnlyWhereItWrites() {
    QFETCH(QStringList, arguments);
    Bench bench;
    const Result r = tune(bench, arguments);
    QVERIFY2(r.status == TuneStatus::USAGE, qPrintable(report(r)));
    QVERIFY2(r.err.contains(QStringLiteral("--dry-run belongs to set and import")),
             qPrintable(report(r)));
    // No session and no reboot: the option is refused before the port is opened.
    QCOMPARE(bench.emulator.sessionCount(), 0);
    QCOMPARE(bench.emulator.rebootCount(), 0);
}

// A write that got no answer may have taken: it is shown as not known, never as the old value,
// and its `held` is there in the JSON, null.
void TestTuneAccount::unansweredWrite() {
    // A dry run of the same set makes the same requests short of the write, so its request count
    // is the number of requests answered before the write.
    int reads = 0;
    {
        Bench dry;
        const Result r = tune(dry, {QStringLiteral("set"), QStringLiteral("--dry-run"),
                                    QStringLiteral("manualInput1=5")});
        QVERIFY2(r.status == TuneStatus::HELD, qPrintable(report(r)));
        reads = dry.emulator.requestCount();
    }
    for (const bool json : {false, true}) {
        Bench bench;
        bench.set(RW::manualInput1(), DeviceValue(1.0));
        // The device stops answering after exactly that many requests, so the write is the first
        // request left without an answer.
        bench.emulator.setStopAnsweringAfter(reads);
        QStringList arguments{QStringLiteral("set"), QStringLiteral("manualInput1=5")};
        if (json)
            arguments << QStringLiteral("--json");
        const Result r = tune(bench, arguments);
        QVERIFY2(r.status == TuneStatus::LINK, qPrintable(report(r)));
        // The write was sent, which is why its outcome is unknown rather than unchanged.
        QVERIFY2(bench.writes().contains(written(RW::manualInput1())), qPrintable(report(r)));
        if (!json) {
            // The text line shows "?" and "failed", never the old value 1.0.
            QVERIFY2(r.out.startsWith(QStringLiteral("manualInput1\t?\tfailed\n")),
                     qPrintable(report(r)));
            continue;
        }
        const QJsonObject first =
            parsed(r.out).value(QStringLiteral("settings")).toArray().first().toObject();
        // The held member must be present and null, not left out of the object.
        QVERIFY2(first.contains(QStringLiteral("held")), qPrintable(report(r)));
        QVERIFY(first.value(QStringLiteral("held")).isNull());
        QCOMPARE(parsed(r.out).value(QStringLiteral("linkLost")).toBool(), true);
    }
}

// Device texts and names the device lacks, as a script reads them: a NUL-padded name without
// its NULs, a member of the file the device has not with "device": null.
void TestTuneAccount::jsonOfDeviceTexts() {
    // The length constructor keeps the three trailing NULs, which construction from a plain C
    // string would cut. The name is nine characters and then three NULs, twelve bytes in all.
    Bench bench(std::string("ZELK-02QX\0\0\0", 12));
    const Result get = tune(
        bench, {QStringLiteral("get"), QStringLiteral("deviceName"), QStringLiteral("--json")});
    QVERIFY2(get.status == TuneStatus::HELD, qPrintable(report(get)));
    // The JSON value has the NULs dropped and equals the nine visible characters.
    QCOMPARE(parsed(get.out).value(QStringLiteral("deviceName")).toString(), s("ZELK-02QX"));

    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("settings.json"));
    // A settings file naming input9Mode, which the device lacks, alongside deviceName.
    QVERIFY(writeFile(file, "{\"deviceName\": \"x\", \"input9Mode\": 2}"));
    const Result verify = tune(bench, {QStringLiteral("verify"), file, QStringLiteral("--json")});
    // verify reports DIFFERENCES. The loop below searches the differences for input9Mode.
    QVERIFY2(verify.status == TuneStatus::DIFFERENCES, qPrintable(report(verify)));
    const QJsonArray found = parsed(verify.out).value(QStringLiteral("differences")).toArray();
    bool named = false;
    for (const QJsonValue& d : found)
        if (d[QStringLiteral("name")].toString() == QLatin1String("input9Mode")) {
            named = true;
            // The device member must be present and null, not omitted.
            QVERIFY(d.toObject().contains(QStringLiteral("device")));
            QVERIFY(d[QStringLiteral("device")].isNull());
        }
    // Fails if input9Mode was never listed among the differences.
    QVERIFY2(named, qPrintable(report(verify)));
}

// read prints each resistance in ohms, as the unit's own sign.
void TestTuneAccount::readShowsOhms() {
    Bench bench;
    // The resistance of external sensor 1 is set to 108.5; the read account names it
    // input1_resistance_ohm.
    bench.set(ReadOnlyModels::externalSensor1Resistance(), DeviceValue(108.5));
    // --poll-ms 100 comes before the command, as a global option.
    const Result r =
        tune(bench, {QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("read")});
    QVERIFY2(r.status == TuneStatus::HELD, qPrintable(report(r)));
    QVERIFY2(r.out.contains(s("\ninput1_resistance_ohm: 108.5 Ω\n")), qPrintable(report(r)));
    // Sensor 2 is never set and shows 0.0 with the same ohm sign.
    QVERIFY2(r.out.contains(s("\ninput2_resistance_ohm: 0.0 Ω\n")), qPrintable(report(r)));
}

void TestTuneAccount::abortMeanings_data() {
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("meaning");
    // The code from the refused-read test and the one from the refused-write row in
    // statusesByCause both appear here, with two more.
    QTest::newRow("write only") << quint32(0x06010001) << s("объект только для записи");
    QTest::newRow("read only") << quint32(0x06010002) << s("объект только для чтения");
    QTest::newRow("no object") << quint32(0x06020000) << s("объект не существует");
    QTest::newRow("toggle") << quint32(0x05030000) << s("бит переключения не чередуется");
}

// What a refusal's line says of its code, from a table of its own.
void TestTuneAccount::abortMeanings() {
    QFETCH(quint32, code);
    QFETCH(QString, meaning);
    const QString text = SdoAbortMeanings::text(code);
    // Besides the meaning, the text must carry the code itself as eight zero-padded hex digits in
    // either case. For 0x05030000 that is "05030000".
    QVERIFY2(text.contains(meaning), qPrintable(text));
    QVERIFY2(
        text.contains(QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')), Qt::CaseInsensitive),
        qPrintable(text));
}

void TestTuneAccount::signalDuringSet_data() {
    QTest::addColumn<bool>("json");
    QTest::newRow("text") << false;
    QTest::newRow("JSON") << true;
}

// SIGINT while set writes: the cut is said, the command ends with 1, the account lists as
// written what the device got and no more; a cut is not a lost link.
void TestTuneAccount::signalDuringSet() {
    QFETCH(bool, json);
    Bench bench(4800);
    // The bench's root path comes first for the driven program; four settings follow, none of
    // which leads to a restart.
    QStringList arguments{bench.root.path(),
                          QStringLiteral("set"),
                          QStringLiteral("manualInput1=3.5"),
                          QStringLiteral("manualInput2=4.5"),
                          QStringLiteral("errorSensorValue=1500"),
                          QStringLiteral("errorInputValue=1600")};
    if (json)
        arguments << QStringLiteral("--json");
    ProgramProcess run;
    run.setChildSetup({});
    QVERIFY(run.start(QStringLiteral(DRIVEN_TUNE), arguments));
    // Waits until the emulator has received at least one write, so the signal lands while set is
    // writing.
    QTRY_PROGRAM(run, !bench.writes().isEmpty(), runMs);
    // SIGINT goes to the child's process id. kill must succeed, returning 0.
    QCOMPARE(::kill(pid_t(run.process.processId()), SIGINT), 0);
    const Result r = finish(run);
    // An interrupted set ends with LINK, the status whose number the text check below expects as
    // 1.
    QVERIFY2(r.status == TuneStatus::LINK, qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Прерван запрос: сохранение")), qPrintable(report(r)));
    const QStringList writes = bench.writes();
    // Fewer than the four writes arrived, so the cut stopped the set partway, and no restart was
    // asked.
    QVERIFY2(writes.size() < 4, qPrintable(writes.join(u' ')));
    QVERIFY(!writes.contains(rebootWrite));
    if (json) {
        const QJsonObject object = parsed(r.out);
        QCOMPARE(object.value(QStringLiteral("status")).toInt(-1), TuneStatus::LINK);
        QCOMPARE(object.value(QStringLiteral("cut")).toBool(), true);
        // toBool(true) makes a missing linkLost fail the check: the cut must be reported
        // explicitly as not a lost link.
        QCOMPARE(object.value(QStringLiteral("linkLost")).toBool(true), false);
        // Counts the settings reported as confirmed. That count must equal the writes the device
        // got, so the account claims no more than arrived.
        int confirmed = 0;
        for (const QJsonValue& setting : object.value(QStringLiteral("settings")).toArray())
            confirmed += setting.toObject().value(QStringLiteral("outcome")).toString() ==
                         QLatin1String("confirmed");
        QCOMPARE(confirmed, int(writes.size()));
        return;
    }
    // The text account's last line carries status 1.
    QVERIFY2(r.out.section(u'\n', -2, -2).startsWith(QStringLiteral("status\t1\t")),
             qPrintable(report(r)));
}

void TestTuneAccount::readAgainMissesAValue_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ValueModel*>("model"); // the value the read again cannot decode
    // Rows cover the set value itself, another setting read again after a set, a value changed by
    // import, and a read-only value in a read poll.
    QTest::newRow("set") << QStringList{QStringLiteral("set"), QStringLiteral("manualInput1=5")}
                         << RW::manualInput1();
    QTest::newRow("set, another setting missed")
        << QStringList{QStringLiteral("set"), QStringLiteral("manualInput1=5")}
        << RW::errorInputValue();
    QTest::newRow("import") << QStringList{QStringLiteral("import")} << RW::manualInput2();
    QTest::newRow("a read poll") << QStringList{QStringLiteral("read")}
                                 << ReadOnlyModels::input1Errors();
}

// A read again (or a poll) with a value it could not decode is never taken as whole: 1, and
// the account says the read again was partial; the writes the device got stay as they were.
void TestTuneAccount::readAgainMissesAValue() {
    QFETCH(QStringList, arguments);
    QFETCH(ValueModel*, model);
    const Descriptor& d = model->descriptor();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    const bool import = arguments.first() == QLatin1String("import");
    // For import, exports the device to a file, changes the file's manualInput2 to 6.5 and appends
    // the file as the argument. For every command it clears the received lines, so request counts
    // start with the command.
    const auto prepared = [&](Bench& bench) {
        QStringList a = arguments;
        if (import) {
            const Result exported = tune(bench, {QStringLiteral("export"), file});
            // A failed export only warns here; the clean run's HELD check below would then fail
            // instead.
            if (exported.status != 0)
                qWarning("%s", qPrintable(report(exported)));
            writeFile(file, withMember(readAll(file), QStringLiteral("manualInput2"), "6.5"));
            a << file;
        }
        bench.emulator.clearReceivedLines();
        return a;
    };
    // The reads of the entry before the read again, as a run without the fault makes them.
    int before = 0;
    {
        Bench clean;
        const QStringList a = prepared(clean);
        const Result r = tune(clean, a);
        QVERIFY2(r.status == TuneStatus::HELD, qPrintable(report(r)));
        // The clean run's reads of the entry, all decodable.
        const QStringList reads = clean.requests().filter(entry(model) + QStringLiteral(" read"));
        // The last read of the entry is the read again, so before is the count less one. For
        // example, two reads give before = 1, and the second read is the one made undecodable. A
        // read poll uses 0, so its first read is the one that fails.
        before = arguments.first() == QLatin1String("read") ? 0 : int(reads.size()) - 1;
        QVERIFY(before >= 0);
    }
    Bench bench;
    const QStringList a = prepared(bench);
    // The fault starts after the same number of good reads the clean run made, so only the read
    // again is undecodable.
    bench.emulator.setUndecodableReads(d.index, d.subindex, before);
    const Result r = tune(bench, a);
    QVERIFY2(r.status == TuneStatus::LINK, qPrintable(report(r)));
    if (arguments.first() == QLatin1String("read"))
        return;
    // Set rows carry two arguments and write manualInput1. Import's list, {"import"}, has one
    // argument and writes manualInput2. The write stays as the device got it.
    QCOMPARE(bench.writes(),
             QStringList{written(arguments.size() > 1 ? RW::manualInput1() : RW::manualInput2())});
    QVERIFY2(r.out.section(u'\n', -2, -2).startsWith(QStringLiteral("status\t1\t")),
             qPrintable(report(r)));
    // The JSON pass needs a fresh bench with the same preparation and fault, since the bench above
    // has already had its reads.
    const Result json = [&] {
        Bench again;
        const QStringList b = prepared(again);
        again.emulator.setUndecodableReads(d.index, d.subindex, before);
        return tune(again, b + QStringList{QStringLiteral("--json")});
    }();
    QCOMPARE(json.status, TuneStatus::LINK);
    // The JSON says the read again was partial rather than whole.
    QCOMPARE(parsed(json.out).value(QStringLiteral("readAgain")).toString(), s("partial"));
}

// The device never answers after its restart: the reopen fails, the link is lost (1, linkLost
// true), and the restart is never called proved.
void TestTuneAccount::reopenFailsAfterTheReboot() {
    Bench bench;
    // The device stays silent for an hour after the restart, longer than any wait in the run.
    bench.emulator.setSilentAfterReboot(true, std::chrono::hours(1));
    const Result r = tune(
        bench, {QStringLiteral("set"), QStringLiteral("input1Mode=1"), QStringLiteral("--json")});
    // The reboot frame went out; only the reopen after it fails.
    QVERIFY2(bench.writes().contains(rebootWrite), qPrintable(report(r)));
    const QJsonObject object = parsed(r.out);
    QVERIFY2(!object.isEmpty(), qPrintable(report(r)));
    QCOMPARE(object.value(QStringLiteral("linkLost")).toBool(), true);
    // The JSON's status must match the exit status, and that status must be LINK.
    QCOMPARE(object.value(QStringLiteral("status")).toInt(-1), r.status);
    QVERIFY2(r.status == TuneStatus::LINK, qPrintable(report(r)));
    // Any reboot value but "restarted" passes: the restart is never called proved.
    QVERIFY(object.value(QStringLiteral("reboot")).toString() != QLatin1String("restarted"));
}

// The moc include below is needed because a Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestTuneAccount)
#include "test_tune_account.moc"
