// zelk-tune's diff against a file and the factory values, and import --only, against the
// emulator through tests/tune/driven_tune: the lines, the counts, the JSON, the statuses and
// what the emulator received.

#include "Cli/SettingsByName.h"
#include "DeviceEmulator.h"
#include "TuneBench.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/SettingsFile.h"
#include "program/ProgramProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Tests the tool's diff against an exported and edited settings file and against the factory
// values, and import --only, by running the driven tune binary against the emulator held by a
// Bench. editedFile exports the device's settings through tune, patches named members with
// withMember and writes the result beside the export. Each test then checks the text lines, the
// JSON rows and counts, the exit status and the writes the emulator logged. entry gives the form
// those writes are logged in: the index as four upper-case hex digits, a colon, then the decimal
// subindex, so index 0x2A with subindex 3 gives "002A:3".
QString entry(const ValueModel* model) {
    const Descriptor& d = model->descriptor();
    return QString::number(d.index, 16).toUpper().rightJustified(4, u'0') + u':' +
           QString::number(d.subindex);
}

// Renders a value in the settings file's own spelling, or "?" when valueText gives none, so
// expected diff lines match what the tool prints.
QString text(const DeviceValue& value) {
    return QString::fromUtf8(SettingsFile::valueText(value).value_or("?"));
}

// The device's settings exported, with `edits` (name=value in the file's form) made.
QString editedFile(const Bench& bench, ProgramProcess& run, const QStringList& edits) {
    // Both files go in the run's directory; a failed export gives the empty path, which every
    // caller checks before going on.
    const QString file = run.dir.filePath(QStringLiteral("settings.json"));
    if (tune(bench, {QStringLiteral("export"), file}, &run).status != 0)
        return {};
    QByteArray bytes = readAll(file);
    // Each edit splits at its first '=': the name before it, and everything after it becomes the
    // member's new bytes, so a value may itself hold '='.
    for (const QString& edit : edits)
        bytes = withMember(bytes, edit.section(u'=', 0, 0), edit.section(u'=', 1).toUtf8());
    const QString edited = run.dir.filePath(QStringLiteral("edited.json"));
    // An empty result or a failed write also gives the empty path.
    return !bytes.isEmpty() && writeFile(edited, bytes) ? edited : QString();
}

} // namespace

class TestTuneDiff : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void diffAgainstAFile_data();
    void diffAgainstAFile();
    void diffAgainstTheFactory();
    void importOnly();
};

void TestTuneDiff::diffAgainstAFile_data() {
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("changes"); // the lines' names
    QTest::addColumn<QStringList>("notSent");
    // An unedited export must match the device exactly: status 0, no lines, nothing counted as a
    // change.
    QTest::newRow("the device's own file") << QStringList() << 0 << QStringList() << QStringList();
    // The device holds 20.0 and 23.25 as float32.
    QTest::newRow("20 against 20.0, a float32 rounding")
        << QStringList{QStringLiteral("input1Max=20"), QStringLiteral("manualInput1=23.2500001")}
        << 0 << QStringList() << QStringList();
    // Changes give status 3, while output1SignalRange is kept by the tool and not sent, so its
    // edit shows as "not sent" and not as a change.
    QTest::newRow("a restart, a limit, a forced range")
        << QStringList{QStringLiteral("input1Mode=1"), QStringLiteral("input1Min=-40.5"),
                       QStringLiteral("output1SignalRange=0")}
        << 3 << QStringList{QStringLiteral("input1Mode"), QStringLiteral("input1Min")}
        << QStringList{QStringLiteral("output1SignalRange")};
}

void TestTuneDiff::diffAgainstAFile() {
    QFETCH(QStringList, edits);
    QFETCH(int, status);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, notSent);
    Bench bench;
    // These two values make the float32 row meaningful: the file's 20 and 23.2500001 must compare
    // equal to what the device holds.
    bench.set(ReadWriteModels::input1Max(), DeviceValue(20.0));
    bench.set(ReadWriteModels::manualInput1(), DeviceValue(23.25));
    ProgramProcess run;
    const QString file = editedFile(bench, run, edits);
    QVERIFY(!file.isEmpty());
    // Cleared after the export, so bench.writes() sees only what the diff itself sends.
    bench.emulator.clearReceivedLines();

    Result r = tune(bench, {QStringLiteral("diff"), file});
    QVERIFY2(r.status == status, qPrintable(report(r)));
    // Nothing is written by a comparison.
    QCOMPARE(bench.writes(), QStringList());
    const SettingsByName settings;
    QString expected;
    // In the settings' order.
    const ReadWriteModels models;
    // Expected lines follow models.names(), not the order of the edits; each line is name, the
    // device's value and the file's value, separated by tabs.
    for (const QString& name : models.names()) {
        if (!changes.contains(name))
            continue;
        // The file's side is the edit's text as written, e.g. "input1Min=-40.5" gives "-40.5".
        const QString edit = edits.filter(name + u'=').first();
        expected += name + u'\t' + text(bench.value(settings.model(name))) + u'\t' +
                    edit.section(u'=', 1) + u'\n';
    }
    QCOMPARE(r.out, expected);
    // The summary on standard error carries the number of changes.
    QVERIFY2(r.err.contains(QStringLiteral("changes %1,").arg(changes.size())), qPrintable(r.err));

    r = tune(bench, {QStringLiteral("diff"), file, QStringLiteral("--json")});
    QVERIFY2(r.status == status, qPrintable(report(r)));
    const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(json.value(QStringLiteral("status")).toInt(), status);
    const QJsonArray rows = json.value(QStringLiteral("rows")).toArray();
    // The JSON has one row per read-write setting, unchanged ones included, and the kinds' counts
    // must add up to that row count.
    QCOMPARE(rows.size(), models.names().size());
    int total = 0;
    const QJsonObject counts = json.value(QStringLiteral("counts")).toObject();
    for (const QString& kind : counts.keys())
        total += counts.value(kind).toInt();
    QCOMPARE(total, int(rows.size()));
    QCOMPARE(counts.value(QStringLiteral("changes")).toInt(), int(changes.size()));
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString name = row.value(QStringLiteral("name")).toString();
        const QString kind = row.value(QStringLiteral("kind")).toString();
        if (changes.contains(name))
            QCOMPARE(kind, QStringLiteral("changes"));
        else if (notSent.contains(name) || name == QLatin1String("deviceName"))
            QCOMPARE(kind, QStringLiteral("not sent"));
        else if (kind != QLatin1String("not sent"))
            QVERIFY2(kind == QLatin1String("matches"), qPrintable(name + u' ' + kind));
    }
}

void TestTuneDiff::diffAgainstTheFactory() {
    Bench bench;
    bench.emulator.resetToFactoryDefaults();
    bench.set(ReadWriteModels::errorSensorValue(), DeviceValue(2250));
    bench.set(ReadWriteModels::input2Max(), DeviceValue(150.0));
    // Two settings moved off their factory values give status 3 and exactly their two lines.
    Result r = tune(bench, {QStringLiteral("diff"), QStringLiteral("--factory")});
    QVERIFY2(r.status == 3, qPrintable(report(r)));
    // In the order the restore writes them.
    QCOMPARE(r.out, QStringLiteral("errorSensorValue\t2250\t1000\ninput2Max\t150.0\t200.0\n"));
    QCOMPARE(bench.writes(), QStringList());

    // Back at factory values the diff finds no change and ends with status 0.
    bench.emulator.resetToFactoryDefaults();
    r = tune(bench,
             {QStringLiteral("diff"), QStringLiteral("--factory"), QStringLiteral("--json")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(json.value(QStringLiteral("source")).toString(), QStringLiteral("factory"));
    QCOMPARE(
        json.value(QStringLiteral("counts")).toObject().value(QStringLiteral("changes")).toInt(),
        0);
    // A file with --factory, or neither, is a usage error.
    QCOMPARE(tune(bench, {QStringLiteral("diff")}).status, 2);
    QCOMPARE(
        tune(bench, {QStringLiteral("diff"), QStringLiteral("--factory"), QStringLiteral("x.json")})
            .status,
        2);
}

void TestTuneDiff::importOnly() {
    Bench bench;
    ProgramProcess run;
    const QString file =
        editedFile(bench, run,
                   {QStringLiteral("errorSensorValue=2250"), QStringLiteral("manualInput1=7.5"),
                    QStringLiteral("input1Min=-40.5"), QStringLiteral("input1Max=190.0")});
    QVERIFY(!file.isEmpty());
    // Taken before the import to prove that unnamed settings are left as the device held them.
    const DeviceValue manual = bench.value(ReadWriteModels::manualInput1());
    const DeviceValue max = bench.value(ReadWriteModels::input1Max());

    // Names the file or the tool lacks are refused before the port is opened.
    QCOMPARE(tune(bench, {QStringLiteral("import"), file, QStringLiteral("--only"),
                          QStringLiteral("noSuchSetting")})
                 .status,
             2);
    // An empty --only list is refused like an unknown name.
    QCOMPARE(tune(bench, {QStringLiteral("import"), file, QStringLiteral("--only=")}).status, 2);
    QCOMPARE(bench.writes(), QStringList());

    // Counted before, so the check below proves this import caused exactly one reboot.
    const int reboots = bench.emulator.rebootCount();
    const Result r = tune(bench, {QStringLiteral("import"), file, QStringLiteral("--only"),
                                  QStringLiteral("errorSensorValue,input1Min")});
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    // The limit with its pair's other value as the device holds it, the restart it needs.
    QCOMPARE(bench.writes(),
             QStringList({entry(ReadWriteModels::errorSensorValue()) + QStringLiteral(" write"),
                          entry(ReadWriteModels::input1Min()) + QStringLiteral(" write"),
                          entry(ReadWriteModels::input1Max()) + QStringLiteral(" write"),
                          QStringLiteral("2001:10 write")}));
    QCOMPARE(bench.emulator.rebootCount(), reboots + 1);
    QCOMPARE(bench.value(ReadWriteModels::errorSensorValue()), DeviceValue(2250));
    QCOMPARE(bench.value(ReadWriteModels::input1Min()), DeviceValue(-40.5));
    // input1Max was written as the pair's other value, but with the device's own value, not the
    // file's 190.0.
    QCOMPARE(bench.value(ReadWriteModels::input1Max()), max);
    QCOMPARE(bench.value(ReadWriteModels::manualInput1()), manual);
}

QTEST_GUILESS_MAIN(TestTuneDiff)
#include "test_tune_diff.moc"
