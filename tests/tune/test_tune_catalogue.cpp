// zelk-tune's catalogue of the settings, values by their meanings, a session of commands over one
// link and a watch that outlives a dropout, against the emulator through tests/tune/driven_tune.

#include "DeviceEmulator.h"
#include "TuneBench.h"
#include "ValueModels/Data.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "program/ProgramProcess.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <optional>

namespace {

using RW = ReadWriteModels;
using R = ReadOnlyModels;

// The (code, meaning) rows the window's list of a setting shows; a source as index:subindex.
using Rows = QList<std::pair<QString, QString>>;

Rows codeRows(const Data::CodeTable& table) {
    Rows rows;
    for (const auto& [text, code] : table)
        rows.append({QString::number(code.toInt()), text});
    return rows;
}

Rows sourceRows(const QStringList& texts, const QList<ValueModel*>& models) {
    Rows rows;
    for (qsizetype i = 0; i < texts.size(); ++i)
        rows.append({QStringLiteral("%1:%2")
                         .arg(models[i]->descriptor().index)
                         .arg(models[i]->descriptor().subindex),
                     texts[i]});
    return rows;
}

// Each coded setting's list as the window's combo boxes are filled.
QList<std::pair<QString, Rows>> windowLists() {
    const Rows ranges = {{"0", "4-20 мА"}, {"1", "0-20 мА"}, {"2", "0-24 мА"}};
    const QList<ValueModel*> cold1 = {R::internalSensorTemperature(),
                                      R::externalSensor2Temperature(), RW::manualInput1(),
                                      RW::manualInput2()};
    const QList<ValueModel*> cold2 = {R::internalSensorTemperature(),
                                      R::externalSensor1Temperature(), RW::manualInput1(),
                                      RW::manualInput2()};
    const QList<ValueModel*> out1 = {R::internalSensorTemperature(),
                                     R::externalSensor1Temperature(),
                                     R::externalSensor1Resistance(),
                                     R::externalSensor1EMF(),
                                     RW::manualInput1(),
                                     RW::manualInput2()};
    const QList<ValueModel*> out2 = {R::internalSensorTemperature(),
                                     R::externalSensor1Temperature(),
                                     R::externalSensor2Temperature(),
                                     R::externalSensor1Resistance(),
                                     R::externalSensor2Resistance(),
                                     R::externalSensor1EMF(),
                                     R::externalSensor2EMF(),
                                     RW::manualInput1(),
                                     RW::manualInput2()};
    QList<std::pair<QString, Rows>> lists;
    for (const char* n : {"1", "2"}) {
        const QString in = QStringLiteral("input") + n;
        lists.append({in + "Mode", codeRows(Data::inputMode())});
        lists.append({in + "ThermoresistanceType", codeRows(Data::inputThermoresistanceType())});
        lists.append({in + "ThermocoupleType", codeRows(Data::inputThermocoupleType())});
        lists.append(
            {in + "ThermoresistanceScheme", codeRows(Data::inputThermoresistanceScheme())});
        const Rows cold = *n == '1' ? sourceRows(Data::input1ColdThSource(), cold1)
                                    : sourceRows(Data::input2ColdThSource(), cold2);
        lists.append({in + "ColdThSourceIndex", cold});
        lists.append({in + "ColdThSourceSubIndex", cold});
        const QString out = QStringLiteral("output") + n;
        const Rows source = *n == '1' ? sourceRows(Data::output1Source(), out1)
                                      : sourceRows(Data::output2Source(), out2);
        lists.append({out + "SourceIndex", source});
        lists.append({out + "SourceSubIndex", source});
        lists.append({out + "SignalRange", ranges});
    }
    return lists;
}

QJsonObject parsed(const QString& line) {
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

// A session fed on standard input, to its end.
Result session(const Bench& bench, const QByteArray& commands, const QStringList& options = {}) {
    ProgramProcess run;
    run.setChildSetup({});
    if (!run.start(QStringLiteral(DRIVEN_TUNE),
                   QStringList{bench.root.path(), QStringLiteral("session")} + options))
        return {};
    run.process.write(commands);
    run.process.closeWriteChannel();
    return finish(run);
}

// How many times the adapter was opened: each opening sets its bit rate once.
int openings(const DeviceEmulator& emulator) {
    int count = 0;
    for (const std::string& line : emulator.receivedLines())
        if (line.rfind('S', 0) == 0 && line.size() <= 3)
            ++count;
    return count;
}

// The times of the rows of read --watch's text answer.
QList<QDateTime> rowTimes(const QString& out) {
    QList<QDateTime> times;
    for (const QString& line : out.split(u'\n'))
        if (line.startsWith(QStringLiteral("time: ")))
            times.append(QDateTime::fromString(line.mid(6), Qt::ISODateWithMs));
    return times;
}

} // namespace

class TestTuneCatalogue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsAreTheWindowsLists();
    void valuesByMeaning_data();
    void valuesByMeaning();
    void sessionOverOneLink();
    void sessionStopsAtAFailure_data();
    void sessionStopsAtAFailure();
    void watchOutlivesADropout();
    void watchKeepsItsPeriod_data();
    void watchKeepsItsPeriod();
    void timeoutForASlowLine();
};

// Every coded setting with every code and meaning of the window's list, in its order; the
// plain settings with none, the output ranges kept by the tool, the device name read-only.
void TestTuneCatalogue::settingsAreTheWindowsLists() {
    Bench bench;
    const Result r = tune(bench, {QStringLiteral("settings"), QStringLiteral("--json")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY(bench.requests().isEmpty());
    const QJsonArray settings = parsed(r.out).value(QStringLiteral("settings")).toArray();
    QCOMPARE(settings.size(), 33);

    const QList<std::pair<QString, Rows>> lists = windowLists();
    int coded = 0;
    for (const QJsonValue& v : settings) {
        const QJsonObject s = v.toObject();
        const QString name = s.value(QStringLiteral("name")).toString();
        Rows expected;
        for (const auto& [listed, rows] : lists)
            if (listed == name)
                expected = rows;
        Rows got;
        QStringList identifiers;
        for (const QJsonValue& c : s.value(QStringLiteral("codes")).toArray()) {
            const QJsonObject code = c.toObject();
            QString text = QString::number(code.value(QStringLiteral("code")).toInteger());
            if (code.contains(QStringLiteral("subindex")))
                text += u':' + QString::number(code.value(QStringLiteral("subindex")).toInt());
            got.append({text, code.value(QStringLiteral("meaning")).toString()});
            identifiers.append(code.value(QStringLiteral("identifier")).toString());
        }
        QCOMPARE(got, expected);
        coded += expected.isEmpty() ? 0 : 1;
        // Each identifier is there, Latin and one of its list.
        for (const QString& id : identifiers) {
            QVERIFY2(QRegularExpression(QStringLiteral("^[a-z0-9.-]+$")).match(id).hasMatch(),
                     qPrintable(name + u' ' + id));
            QCOMPARE(identifiers.count(id), 1);
        }
        const ValueModel* model = nullptr;
        const RW container;
        model = container.values()[container.names().indexOf(name)];
        QCOMPARE(s.value(QStringLiteral("restart")).toBool(), model->needsRestart());
        const QString keeper = s.value(QStringLiteral("keeper")).toString();
        if (name.endsWith(QStringLiteral("SignalRange"))) {
            QCOMPARE(keeper, QStringLiteral("tool"));
            QCOMPARE(s.value(QStringLiteral("kept")).toInt(), 2);
        } else {
            QCOMPARE(keeper, name == QStringLiteral("deviceName") ? QStringLiteral("read-only")
                                                                  : QStringLiteral("device"));
        }
    }
    QCOMPARE(coded, lists.size());

    // The text form of one setting, and a name it does not have refused.
    const Result one = tune(bench, {QStringLiteral("settings"), QStringLiteral("output1Min")});
    QVERIFY2(one.status == 0, qPrintable(report(one)));
    QVERIFY2(one.out.contains(QStringLiteral("  entry: 321A:1 real32\n")), qPrintable(one.out));
    QVERIFY2(one.out.contains(QStringLiteral("  unit: мА\n")), qPrintable(one.out));
    QVERIFY2(one.out.contains(QStringLiteral("  factory: 4000.0\n")), qPrintable(one.out));
    const Result unknown = tune(bench, {QStringLiteral("settings"), QStringLiteral("input1")});
    QCOMPARE(unknown.status, 2);
}

void TestTuneCatalogue::valuesByMeaning_data() {
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code"); // -1: refused before the device
    QTest::addColumn<QString>("shown");
    QTest::newRow("code") << "input1ThermocoupleType=4"
                          << "input1ThermocoupleType" << 4 << "4 (TC J)";
    QTest::newRow("meaning, any case") << "input1ThermocoupleType=tc a-2"
                                       << "input1ThermocoupleType" << 9 << "9 (TC A-2)";
    QTest::newRow("Cyrillic meaning") << "input1Mode=термопара"
                                      << "input1Mode" << 1 << "1 (Термопара)";
    QTest::newRow("identifier") << "input2ThermoresistanceType=pt100"
                                << "input2ThermoresistanceType" << 2 << "2 (PT100 (TK 385))";
    QTest::newRow("unique beginning")
        << "input1ThermoresistanceScheme=3w"
        << "input1ThermoresistanceScheme" << 3 << "3 (Трёхпроводное подключение)";
    QTest::newRow("ambiguous beginning") << "input1ThermocoupleType=a"
                                         << "input1ThermocoupleType" << -1 << "a1, a2, a3";
    QTest::newRow("ambiguous meaning") << "input1ThermoresistanceType=PT1"
                                       << "input1ThermoresistanceType" << -1 << "pt100, pt1000";
    QTest::newRow("a meaning of no list") << "input1Mode=ohm"
                                          << "input1Mode" << -1 << "";
}

// set takes a code, a meaning or an identifier; get shows the code with its meaning, --raw the
// code alone, --json both.
void TestTuneCatalogue::valuesByMeaning() {
    QFETCH(QString, assignment);
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, shown);
    Bench bench;
    const Result set = tune(bench, {QStringLiteral("set"), assignment});
    if (code < 0) {
        QVERIFY2(set.status == 2, qPrintable(report(set)));
        QVERIFY2(set.err.contains(shown), qPrintable(set.err));
        QVERIFY(bench.requests().isEmpty());
        return;
    }
    QVERIFY2(set.status == 0, qPrintable(report(set)));
    const RW container;
    const ValueModel* model = container.values()[container.names().indexOf(name)];
    QCOMPARE(bench.value(model), DeviceValue(code));

    const Result get = tune(bench, {QStringLiteral("get"), name});
    QVERIFY2(get.status == 0, qPrintable(report(get)));
    QCOMPARE(get.out, name + QStringLiteral(": ") + shown + u'\n');
    const Result raw = tune(bench, {QStringLiteral("get"), name, QStringLiteral("--raw")});
    QCOMPARE(raw.out, name + QStringLiteral(": ") + QString::number(code) + u'\n');
    const Result json = tune(bench, {QStringLiteral("get"), name, QStringLiteral("--json")});
    const QJsonObject value = parsed(json.out).value(name).toObject();
    QCOMPARE(value.value(QStringLiteral("code")).toInt(), code);
    QVERIFY(!value.value(QStringLiteral("meaning")).toString().isEmpty());
}

// Several commands over one opening of the adapter, a source set by its meaning (both entries
// of its pair), a reboot's own reopening inside; each answer after its command.
void TestTuneCatalogue::sessionOverOneLink() {
    Bench bench;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.json"));
    const Result r = session(bench, "# bench script\n"
                                    "info\n"
                                    "\n"
                                    "get input1Mode output1Min\n"
                                    "set output1SourceIndex=manual2\n"
                                    "read\n"
                                    "export '" +
                                        file.toUtf8() +
                                        "'\n"
                                        "verify '" +
                                        file.toUtf8() + "'\ndiff '" + file.toUtf8() + "'\n");
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QCOMPARE(openings(bench.emulator), 1);
    const QStringList heads = r.out.split(u'\n').filter(QRegularExpression(QStringLiteral("^> ")));
    QCOMPARE(heads,
             (QStringList{"> info", "> get input1Mode output1Min",
                          "> set output1SourceIndex=manual2", "> read", "> export '" + file + "'",
                          "> verify '" + file + "'", "> diff '" + file + "'"}));
    QVERIFY2(r.out.contains(QStringLiteral("input1Mode: 0 (Термосопротивление)\n"
                                           "output1Min: 4000.0 (4 мА)\n")),
             qPrintable(r.out));
    QCOMPARE(bench.value(RW::output1SourceIndex()),
             DeviceValue(qint64(RW::manualInput2()->descriptor().index)));
    QCOMPARE(bench.value(RW::output1SourceSubIndex()),
             DeviceValue(qint64(RW::manualInput2()->descriptor().subindex)));
    QVERIFY(QFile::exists(file));

    // A JSON session's export - holds the same file as a JSON value.
    const Result exported = session(bench, "export -\n", {QStringLiteral("--json")});
    QVERIFY2(exported.status == 0, qPrintable(report(exported)));
    const QJsonObject line = parsed(exported.out);
    QCOMPARE(line.value(QStringLiteral("command")).toString(), QStringLiteral("export -"));
    const QJsonObject settings = line.value(QStringLiteral("answer"))
                                     .toObject()
                                     .value(QStringLiteral("settings"))
                                     .toObject();
    QVERIFY2(!settings.isEmpty(), qPrintable(report(exported)));
    QCOMPARE(settings, QJsonDocument::fromJson(readAll(file)).object());

    // A reboot reopens inside the session, and the commands after it go on.
    Bench rebooted;
    const Result again = session(rebooted, "reboot\nget input1Mode\n", {QStringLiteral("--json")});
    QVERIFY2(again.status == 0, qPrintable(report(again)));
    QCOMPARE(rebooted.emulator.rebootCount(), 1);
    QCOMPARE(openings(rebooted.emulator), 2);
    const QStringList lines = again.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(parsed(lines[0]).value(QStringLiteral("command")).toString(),
             QStringLiteral("reboot"));
    QCOMPARE(parsed(lines[1])
                 .value(QStringLiteral("answer"))
                 .toObject()
                 .value(QStringLiteral("input1Mode"))
                 .toObject()
                 .value(QStringLiteral("code"))
                 .toInt(),
             0);
}

void TestTuneCatalogue::sessionStopsAtAFailure_data() {
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("keepGoing");
    for (const bool keepGoing : {false, true}) {
        const char* tag = keepGoing ? ", keep going" : "";
        QTest::addRow("unknown name%s", tag) << QByteArray("get nothere") << 2 << keepGoing;
        QTest::addRow("refused entry%s", tag)
            << QByteArray("get errorInputValue") << 5 << keepGoing;
        QTest::addRow("not in a session%s", tag) << QByteArray("record") << 2 << keepGoing;
        QTest::addRow("unclosed quote%s", tag) << QByteArray("export 'x") << 2 << keepGoing;
        QTest::addRow("line too long%s", tag) << QByteArray(5000, 'g') << 2 << keepGoing;
        QTest::addRow("refused write%s", tag) << QByteArray("set manualInput1=5") << 5 << keepGoing;
        QTest::addRow("restart not proved%s", tag)
            << QByteArray("set input1Mode=1") << 6 << keepGoing;
    }
}

// The first failing command's status is the session's; without --keep-going nothing after it
// runs, with it the rest runs on the same link.
void TestTuneCatalogue::sessionStopsAtAFailure() {
    QFETCH(QByteArray, failing);
    QFETCH(int, status);
    QFETCH(bool, keepGoing);
    // Each fault hits its own row's command only: info and get input1Mode pass.
    const auto faulty = [](Bench& b) {
        b.emulator.setAbort(RW::errorInputValue()->descriptor().index,
                            RW::errorInputValue()->descriptor().subindex, 0x06020000);
        const Descriptor& manual = RW::manualInput1()->descriptor();
        b.emulator.setAbortOn(manual.index, manual.subindex, DeviceEmulator::Requests::Writes,
                              0x06010002);
        // The reboot frame taken and dropped: the restart cannot be proved.
        b.emulator.setRefuseRebootFrames(1, std::chrono::milliseconds(2000));
    };
    Bench bench;
    faulty(bench);
    const Result r =
        session(bench, "info\n" + failing + "\nget input1Mode\n",
                keepGoing ? QStringList{QStringLiteral("--keep-going")} : QStringList{});
    QVERIFY2(r.status == status, qPrintable(report(r)));
    QCOMPARE(r.out.contains(QStringLiteral("> get input1Mode\n")), keepGoing);
    QCOMPARE(r.out.count(QStringLiteral("\n> ")) + 1, keepGoing ? 3 : 2);
    // A refused read is the device's answer: the link stays for the next command. A set's
    // save may open the port again (its reboot, its read again).
    if (!failing.startsWith("set "))
        QCOMPARE(openings(bench.emulator), 1);
    // With --json the failing line's object says its status and why.
    Bench fresh;
    faulty(fresh);
    const Result json =
        session(fresh, "info\n" + failing + "\nget input1Mode\n",
                keepGoing ? QStringList{QStringLiteral("--keep-going"), QStringLiteral("--json")}
                          : QStringList{QStringLiteral("--json")});
    QVERIFY2(json.status == status, qPrintable(report(json)));
    const QStringList lines = json.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), keepGoing ? 3 : 2);
    const QJsonObject failed = parsed(lines[1]);
    QCOMPARE(failed.value(QStringLiteral("status")).toInt(-1), status);
    const QJsonObject answer = failed.value(QStringLiteral("answer")).toObject();
    QVERIFY2(answer.value(QStringLiteral("status")).toInt(-1) == status &&
                 !answer.value(QStringLiteral("reason")).toString().isEmpty(),
             qPrintable(lines[1]));
}

// A device that stops answering for five seconds, then restarts: the watch says since when it
// has had no answer, waits, and its rows go on once the device answers again.
void TestTuneCatalogue::watchOutlivesADropout() {
    Bench bench;
    ProgramProcess run;
    run.setChildSetup({});
    QVERIFY(
        run.start(QStringLiteral(DRIVEN_TUNE), {bench.root.path(), QStringLiteral("read"),
                                                QStringLiteral("--watch"), QStringLiteral("1")}));
    const auto rows = [&run] { return rowTimes(run.out()).size(); };
    QVERIFY2(run.waitFor([&] { return rows() >= 2; }, runMs), run.failedWait("two rows"));
    const QDateTime silent = QDateTime::currentDateTime();
    bench.emulator.setStopAnsweringAfter(bench.emulator.requestCount());
    QVERIFY2(
        run.waitFor([&] { return run.out().contains(QStringLiteral("# no answer since")); }, runMs),
        run.failedWait("the dropout's line"));
    const int before = rows();
    QTest::qWait(5000 - int(silent.msecsTo(QDateTime::currentDateTime())));
    // The restart: its node time from zero, and its boot-up message at the next opening.
    bench.emulator.setTimeFromStart(std::chrono::seconds(0));
    bench.emulator.setBootUpMessage(true);
    bench.emulator.setStopAnsweringAfter(std::nullopt);
    QVERIFY2(run.waitFor([&] { return rows() >= before + 2; }, runMs),
             run.failedWait("rows after the dropout"));
    QVERIFY(run.process.state() == QProcess::Running);
    ::kill(pid_t(run.process.processId()), SIGTERM);
    const Result r = finish(run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    const QRegularExpression since(QStringLiteral("\n# no answer since (\\d\\d:\\d\\d:\\d\\d)\n"));
    const QRegularExpressionMatch m = since.match(r.out);
    QVERIFY2(m.hasMatch(), qPrintable(r.out));
    // Since the last row that was answered.
    const QList<QDateTime> times = rowTimes(r.out.left(m.capturedStart()));
    QCOMPARE(m.captured(1), times.last().toString(QStringLiteral("HH:mm:ss")));
    QVERIFY(openings(bench.emulator) >= 2);
}

void TestTuneCatalogue::watchKeepsItsPeriod_data() {
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    // Longer than a poll: the period from the first row, not a poll's pause behind each pass.
    QTest::newRow("longer than a poll") << "5" << 4700.0 << 5300.0;
    // Shorter than a poll (about 1.9 s here): each pass follows the last at once, not at the
    // next whole step of the period (3 s).
    QTest::newRow("shorter than a poll") << "1.5" << 1500.0 << 2600.0;
}

// The rows of read --watch at 4800 baud, where a poll takes seconds.
void TestTuneCatalogue::watchKeepsItsPeriod() {
    QFETCH(QString, seconds);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    Bench bench(4800);
    ProgramProcess run;
    run.setChildSetup({});
    QVERIFY(run.start(QStringLiteral(DRIVEN_TUNE), {bench.root.path(), QStringLiteral("read"),
                                                    QStringLiteral("--watch"), seconds}));
    QVERIFY2(run.waitFor([&] { return rowTimes(run.out()).size() >= 4; }, runMs),
             run.failedWait("four rows"));
    ::kill(pid_t(run.process.processId()), SIGTERM);
    const Result r = finish(run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    const QList<QDateTime> times = rowTimes(r.out);
    const double mean = double(times.first().msecsTo(times[3])) / 3.0;
    QVERIFY2(mean > lowest && mean < highest, qPrintable(QString::number(mean)));
    for (qsizetype i = 1; i < 4; ++i)
        QVERIFY(times[i - 1].msecsTo(times[i]) > lowest * 0.8);
}

// A device slower than the link's own answer time: refused, and read with --timeout; a time-out
// below the link's own is a usage error.
void TestTuneCatalogue::timeoutForASlowLine() {
    Bench bench;
    bench.emulator.setAnswerLatency(std::chrono::milliseconds(6000));
    const QStringList get = {QStringLiteral("get"), QStringLiteral("input1Mode")};
    const Result slow = tune(bench, get);
    QVERIFY2(slow.status == 1, qPrintable(report(slow)));
    const Result waited =
        tune(bench, QStringList{QStringLiteral("--timeout"), QStringLiteral("8")} + get);
    QVERIFY2(waited.status == 0, qPrintable(report(waited)));
    QCOMPARE(waited.out, QStringLiteral("input1Mode: 0 (Термосопротивление)\n"));
    const Result shorter =
        tune(bench, QStringList{QStringLiteral("--timeout"), QStringLiteral("0.5")} + get);
    QCOMPARE(shorter.status, 2);
}

QTEST_GUILESS_MAIN(TestTuneCatalogue)
#include "test_tune_catalogue.moc"
