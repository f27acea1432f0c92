// zelk-tune's settings by name, its one poll, its JSON answers and its completion, against the
// emulator through tests/tune/driven_tune: what each prints, its status, and what the emulator
// received and holds afterwards.

#include "Cli/SettingsByName.h"
#include "DeviceEmulator.h"
#include "Trend/CsvRecorder.h"
#include "TuneBench.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/SaveWriteList.h"
#include "Worker/SettingsFile.h"
#include "program/ProgramProcess.h"
#include "support/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <limits>
#include <string>

#include <unistd.h>

namespace {

// Formats a model's entry as the request log names it: the index in upper-case hex padded to four
// digits, a colon, then the subindex in decimal. For example, index 0x2001 and subindex 10 give
// "2001:10". Callers append " write" or " read" to compare the result with bench.writes() and
// bench.requests().
QString entry(const ValueModel* model) {
    const Descriptor& d = model->descriptor();
    return QString::number(d.index, 16).toUpper().rightJustified(4, u'0') + u':' +
           QString::number(d.subindex);
}

// When SettingsFile::valueText gives no text, the result is "?". A comparison against an expected
// value then fails with something visible instead of an empty string.
QString valueText(const DeviceValue& value) {
    return QString::fromUtf8(SettingsFile::valueText(value).value_or("?"));
}

// The one JSON object of an output, or an empty one with the parser's complaint.
QJsonObject parsed(const QString& out, QString* error = nullptr) {
    // Every output is parsed as UTF-8, so a device name with non-ASCII letters reaches the JSON
    // parser as written.
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &e);
    // A document that parses but is not an object, such as an array, still counts as an error.
    // doc.object() then returns an empty object, so key checks on it fail too.
    if (error)
        *error = e.error == QJsonParseError::NoError && doc.isObject()
                     ? QString()
                     : QStringLiteral("not one JSON object: ") + e.errorString();
    return doc.object();
}

// A value of the text form ("2175", "-12.5", "\"a\"", "Infinity") as JSON reads it.
QJsonValue asJson(const QString& text) {
    // Infinity, -Infinity and NaN are not JSON numbers, so the JSON answer is expected to carry
    // them as strings. They are returned here as the same text.
    if (text == QLatin1String("Infinity") || text == QLatin1String("-Infinity") ||
        text == QLatin1String("NaN"))
        return text;
    // Any other text is wrapped in brackets so a bare scalar parses as a one-element array. "2175"
    // becomes the number 2175, and "\"a\"" becomes the string a.
    return QJsonDocument::fromJson("[" + text.toUtf8() + "]").array().first();
}

// The "name: value" lines of a text answer.
QList<std::pair<QString, QString>> nameValueLines(const QString& out) {
    QList<std::pair<QString, QString>> lines;
    // Empty lines are dropped. Each line splits only at its first ": ", so a value that itself
    // holds ": " stays whole: "deviceName: a: b" gives (deviceName, "a: b").
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        lines.append({line.left(colon), line.mid(colon + 2)});
    }
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data supplies X's rows, and X reads
// each row's columns by name with QFETCH.
class TestTuneByName : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void getMatchesTheDevice_data();
    void getMatchesTheDevice();
    void refusedBeforeTheDevice_data();
    void refusedBeforeTheDevice();
    void setWritesAsTheSave_data();
    void setWritesAsTheSave();
    void setAnswersWithTheAccount_data();
    void setAnswersWithTheAccount();
    void dryRunWritesNothing_data();
    void dryRunWritesNothing();
    void readIsAPoll_data();
    void readIsAPoll();
    void readWatchEnds_data();
    void readWatchEnds();
    void jsonAgreesWithText();
    void completion_data();
    void completion();
};

void TestTuneByName::getMatchesTheDevice_data() {
    // An empty list runs get with no names, which must answer for every setting.
    QTest::addColumn<QStringList>("names"); // none: all of the settings file's
    QTest::newRow("one") << QStringList{QStringLiteral("errorSensorValue")};
    QTest::newRow("several") << QStringList{
        QStringLiteral("input1Min"), QStringLiteral("deviceName"), QStringLiteral("output2Max")};
    QTest::newRow("all") << QStringList{};
}

// Each named setting as the device holds it, in the settings file's form; the JSON answer says
// the same, a device name with quotes, a tab and a Latin-1 letter in it taken as data.
void TestTuneByName::getMatchesTheDevice() {
    QFETCH(QStringList, names);
    // The device name holds quotes, a tab and the byte 0xE9. It must come back unchanged in the
    // JSON answer, read as Latin-1 at the end of this test.
    Bench bench("ZELK-02QX \"bench\"\t\xE9");
    bench.set(ReadWriteModels::errorSensorValue(), DeviceValue(2175));
    bench.set(ReadWriteModels::input1Min(), DeviceValue(-12.5));
    // An infinite limit checks the text form "Infinity" and its JSON form, a string, through
    // asJson.
    bench.set(ReadWriteModels::output2Max(), DeviceValue(std::numeric_limits<double>::infinity()));

    const SettingsByName settings;
    // With no names the expected order is settings.names(). The count 33 pins how many settings
    // the file has, so adding or dropping one fails here first.
    const QStringList expectedNames = names.isEmpty() ? settings.names() : names;
    QCOMPARE(expectedNames.size(), names.isEmpty() ? 33 : names.size());
    QString expected;
    for (const QString& name : expectedNames)
        expected +=
            name + QStringLiteral(": ") + valueText(bench.value(settings.model(name))) + u'\n';

    const Result r =
        tune(bench, QStringList{QStringLiteral("get"), QStringLiteral("--raw")} + names);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QCOMPARE(r.out, expected);
    // Only what was named is read.
    if (!names.isEmpty())
        QCOMPARE(bench.requests().size(), 1 + names.size());

    const Result json = tune(bench, QStringList{QStringLiteral("get"), QStringLiteral("--json"),
                                                QStringLiteral("--raw")} +
                                        names);
    QVERIFY2(json.status == 0, qPrintable(report(json)));
    QString error;
    const QJsonObject object = parsed(json.out, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + report(json)));
    // The key count guards against extra members. The loop below checks each value against the
    // text answer.
    QCOMPARE(object.keys().size(), expectedNames.size());
    for (const auto& [name, text] : nameValueLines(r.out))
        QCOMPARE(object.value(name), asJson(text));
    if (expectedNames.contains(QStringLiteral("deviceName")))
        QCOMPARE(object.value(QStringLiteral("deviceName")).toString(),
                 QString::fromLatin1("ZELK-02QX \"bench\"\t\xE9"));
}

void TestTuneByName::refusedBeforeTheDevice_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("err");
    // err is a fragment searched for in standard error, not the whole message. The rows can
    // therefore pin just the part that matters.
    const auto row = [](const char* name, QStringList arguments, const char* err) {
        QTest::newRow(name) << arguments << s(err);
    };
    // Suggestions list close names. Row 158 checks that a name far from every setting gets the
    // bare message ending in a newline, with no "did you mean".
    row("get of an unknown name", {"get", "input1Min", "inptu1Min"},
        "no setting is named inptu1Min; did you mean input1Min, input2Min?");
    row("get in the wrong case", {"get", "Input1max"}, "did you mean input1Max");
    row("get of a name far from any", {"get", "frobnicate"}, "no setting is named frobnicate\n");
    row("set of an unknown name", {"set", "errorSensor=5"}, "did you mean errorSensorValue");
    row("set without a value", {"set", "errorSensorValue"}, "set takes NAME=VALUE");
    row("set of nothing", {"set"}, "set needs NAME=VALUE");
    // The device name can be read with get (row "the device name to get" below) but not set.
    row("set of the device name", {"set", "deviceName=\"x\""}, "deviceName is the device's own");
    row("set of a name twice", {"set", "input1Mode=1", "input1Mode=2"}, "named twice");
    row("set of no value of the file", {"set", "manualInput1=abc"},
        "manualInput1: abc is no value of the settings file");
    // The value after = must be one value of the settings file. Text that reads as a value
    // followed by more JSON is refused like an array.
    row("set of two values", {"set", "manualInput1=1, \"v\": 2"}, "is no value of the settings");
    row("set of an array", {"set", "manualInput1=[1]"}, "is no value of the settings file");
    // Three hundred nines exceed every integer type, so the value is refused instead of wrapping.
    row("set of an integer of 300 digits",
        {"set", ("errorSensorValue=" + std::string(300, '9')).c_str()}, "the entry cannot hold it");
    row("set beyond a byte", {"set", "errorSensorValue=5", "input1Mode=300"},
        "input1Mode=300: the entry cannot hold it");
    row("set of a fraction for a code", {"set", "input1Mode=1.5"}, "the entry cannot hold it");
    row("set of a text for a number", {"set", "manualInput1=\"3\""}, "the entry cannot hold it");
    row("set beyond a 32-bit real", {"set", "manualInput1=1e39"},
        "a real32 entry cannot hold it; the nearest value it holds is 3.4028235e+38");
    row("set of NaN", {"set", "manualInput1=NaN"}, "NaN is no value of a setting");
    row("json on export", {"export", "-", "--json"}, "--json belongs to");
    row("dry run of get", {"get", "--dry-run"}, "--dry-run belongs to set and import");
    row("watch on info", {"info", "--watch"}, "--watch belongs to read");
    row("watch of no time", {"read", "--watch=0"}, "--watch needs a number of seconds above 0");
}

// Usage errors (2) with their reason on standard error, and with --json as one object; the
// port is never opened, so nothing is written.
void TestTuneByName::refusedBeforeTheDevice() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    Bench bench;
    const Result r = tune(bench, arguments);
    // Status 2 is the usage error for every row, whether the fault is in the command, an option or
    // a value.
    QVERIFY2(r.status == 2, qPrintable(report(r)));
    QVERIFY2(r.err.contains(err), qPrintable(report(r)));
    // With --json the refusal is the one object on standard output, with status and reason.
    // Without it, standard output stays empty and only standard error explains.
    if (arguments.contains(QStringLiteral("--json"))) {
        const QJsonObject object = parsed(r.out);
        QCOMPARE(object.value(QStringLiteral("status")).toInt(), 2);
        QVERIFY2(object.value(QStringLiteral("reason")).toString().contains(err),
                 qPrintable(report(r)));
    } else {
        QVERIFY2(r.out.isEmpty(), qPrintable(report(r)));
    }
    // No line at all reached the emulator, so every refusal happens before the port is opened.
    QVERIFY(bench.emulator.receivedLines().empty());
}

void TestTuneByName::setWritesAsTheSave_data() {
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<int>("status");
    // REBOOT stands for the restart command, written to entry 2001:10. The expected log is built
    // from these names below.
    QTest::addColumn<QStringList>("writes"); // in order, by model name; REBOOT the command
    QTest::addColumn<QStringList>("held");   // name=value the device holds afterwards
    const auto row = [](const char* name, QStringList assignments, int status, QStringList writes,
                        QStringList held) {
        QTest::newRow(name) << assignments << status << writes << held;
    };
    row("a plain setting", {"errorSensorValue=1500"}, 0, {"errorSensorValue"},
        {"errorSensorValue=1500", "input1Mode=0"});
    row("two plain settings", {"manualInput1=2.5", "errorInputValue=22000"}, 0,
        {"manualInput1", "errorInputValue"}, {"manualInput1=2.5", "errorInputValue=22000"});
    row("one that needs a restart", {"input1Mode=1"}, 0, {"input1Mode", "REBOOT"},
        {"input1Mode=1"});
    // Setting one limit writes its pair too. input1Max is written with its unchanged value 200.0,
    // and the limit forces a restart.
    row("a limit alone", {"input1Min=0"}, 0, {"input1Min", "input1Max", "REBOOT"},
        {"input1Min=0.0", "input1Max=200.0"});
    // Both new limits lie above the old range, so the pair is written twice. As the dry-run row of
    // the same pair shows, the first two writes open the range to -Infinity and Infinity, and the
    // next two set 300 and 400.5.
    row("a pair beyond its range", {"input1Min=300", "input1Max=400.5"}, 0,
        {"input1Min", "input1Max", "input1Min", "input1Max", "REBOOT"},
        {"input1Min=300.0", "input1Max=400.5"});
    // input1Min=250 cannot stand with the held input1Max. The whole set is refused with status 2,
    // and even the valid errorSensorValue keeps its earlier 1000.
    row("a limit its pair cannot hold", {"errorSensorValue=1500", "input1Min=250"}, 2, {},
        {"errorSensorValue=1000", "input1Min=-50.0"});
}

// set takes the window's save road: a limit with its pair, widened first where the new range
// lies beyond the old one, the reboot after a setting that needs it, the read again; a value
// the device cannot take as its pair stands writes nothing.
void TestTuneByName::setWritesAsTheSave() {
    QFETCH(QStringList, assignments);
    QFETCH(int, status);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, held);
    Bench bench;
    const SettingsByName settings;
    QStringList expected;
    // Each expected write becomes its log line, for example "2001:10 write" for REBOOT.
    for (const QString& name : writes)
        expected << (name == QLatin1String("REBOOT")
                         ? QStringLiteral("2001:10 write")
                         : entry(settings.model(name)) + QStringLiteral(" write"));
    // The reboot count is taken before the run, so only restarts this set causes are counted.
    const int reboots = bench.emulator.rebootCount();

    const Result r = tune(bench, QStringList{QStringLiteral("set")} + assignments);
    QVERIFY2(r.status == status, qPrintable(report(r)));
    // Plain settings go in no set order; a pair's writes keep theirs.
    QStringList written = bench.writes();
    // When a limit is written, the exact order of the pair's writes is the point, so the lists are
    // compared as they are. Otherwise both are sorted, because plain settings have no fixed order.
    if (!writes.filter(QStringLiteral("Min")).isEmpty()) {
        QCOMPARE(written, expected);
    } else {
        written.sort();
        expected.sort();
        QCOMPARE(written, expected);
    }
    // Exactly one restart when the row lists REBOOT, none otherwise.
    QCOMPARE(bench.emulator.rebootCount(),
             reboots + int(writes.contains(QStringLiteral("REBOOT"))));
    for (const QString& pair : held) {
        // Each held pair splits at its first '='. The device's value in the settings file's form
        // must equal the right side, for example "0.0" and not "0".
        const QString name = pair.section(u'=', 0, 0);
        QCOMPARE(valueText(bench.value(settings.model(name))), pair.section(u'=', 1));
    }
    // A refused set has no read again to check, and its reason must say that nothing is written.
    if (status != 0) {
        QVERIFY2(r.err.contains(QStringLiteral("nothing is written")), qPrintable(report(r)));
        return;
    }
    // The read again comes after the last write: what is printed is what the device holds.
    const QStringList requests = bench.requests();
    const QString last = bench.writes().last();
    // The last read of the first assigned setting must come after the last write, whether that is
    // a setting or the restart. The printed answer therefore reflects what the device holds after
    // everything.
    QVERIFY(requests.lastIndexOf(entry(settings.model(assignments.first().section(u'=', 0, 0))) +
                                 QStringLiteral(" read")) > requests.lastIndexOf(last));
    for (const QString& assignment : assignments) {
        const QString name = assignment.section(u'=', 0, 0);
        QVERIFY2(r.out.contains(name), qPrintable(report(r)));
    }
}

void TestTuneByName::setAnswersWithTheAccount_data() {
    QTest::addColumn<QString>("assignment");
    // The emulator is made to refuse reboot frames. The value still lands, but the restart does
    // not happen.
    QTest::addColumn<bool>("rebootDropped"); // the adapter takes the reboot frame and drops it
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reboot"); // the account's word for the restart
    const auto row = [](const char* name, const char* assignment, bool dropped, int status,
                        const char* reboot) {
        QTest::newRow(name) << QString(assignment) << dropped << status << QString(reboot);
    };
    row("held, no restart", "errorSensorValue=1500", false, 0, "not needed");
    row("held and restarted", "input1Mode=1", false, 0, "restarted");
    // A restart that did not come gives status 6 even though the setting is held.
    row("written, the restart dropped", "input1Mode=1", true, 6, "not restarted");
}

// set prints the save's account, as import does: each setting as the device holds it and the
// restart; its JSON has the same lists, the status and its reason. A restart that did not come
// fails it.
void TestTuneByName::setAnswersWithTheAccount() {
    QFETCH(QString, assignment);
    QFETCH(bool, rebootDropped);
    QFETCH(int, status);
    QFETCH(QString, reboot);
    const QString name = assignment.section(u'=', 0, 0);
    const QString value = assignment.section(u'=', 1);
    // Each row runs twice, as text and as JSON. Each run gets a fresh Bench so the second does not
    // start with the value already held.
    for (const bool json : {false, true}) {
        Bench bench;
        if (rebootDropped)
            bench.emulator.setRefuseRebootFrames(1, std::chrono::milliseconds(2000));
        QStringList arguments{QStringLiteral("set"), assignment};
        if (json)
            arguments << QStringLiteral("--json");
        const Result r = tune(bench, arguments);
        QVERIFY2(r.status == status, qPrintable(report(r)));
        // The value was written either way.
        QCOMPARE(valueText(bench.value(SettingsByName().model(name))), value);
        if (!json) {
            QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
            // The text answer begins with "name<TAB>value", ends with a "status" line carrying the
            // number, and in between has a "reboot" line only when a restart was involved.
            QCOMPARE(lines.takeFirst(), name + u'\t' + value);
            QVERIFY2(lines.takeLast().startsWith(QStringLiteral("status\t%1\t").arg(status)),
                     qPrintable(report(r)));
            QCOMPARE(lines, reboot == QLatin1String("not needed")
                                ? QStringList{}
                                : QStringList{QStringLiteral("reboot\t") + reboot});
            continue;
        }
        QString error;
        const QJsonObject object = parsed(r.out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error + report(r)));
        // toInt(-1) makes a missing status read as -1, so it can never pass as 0.
        QCOMPARE(object.value(QStringLiteral("status")).toInt(-1), status);
        QCOMPARE(object.value(QStringLiteral("reboot")).toString(), reboot);
        const QString reason = object.value(QStringLiteral("reason")).toString();
        // The reason speaks of all settings held on success and of the restart on failure.
        QVERIFY2(status == 0 ? reason.contains(QStringLiteral("holds all"))
                             : reason.contains(QStringLiteral("restart")),
                 qPrintable(reason));
        const QJsonArray settings = object.value(QStringLiteral("settings")).toArray();
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings[0][QStringLiteral("name")].toString(), name);
        // Each setting is reported "confirmed" with the value read back, which is also the case
        // when the restart failed.
        QCOMPARE(settings[0][QStringLiteral("outcome")].toString(), QStringLiteral("confirmed"));
        QCOMPARE(settings[0][QStringLiteral("held")].toDouble(), value.toDouble());
    }
}

void TestTuneByName::dryRunWritesNothing_data() {
    // FILE and SKIPPED are placeholders that the test replaces with a settings file it writes
    // itself.
    QTest::addColumn<QStringList>("arguments"); // FILE: a settings file with input2Mode 1
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("status");
    QTest::newRow("a plain setting") << QStringList{"set", "errorSensorValue=1500", "--dry-run"}
                                     << QStringList{"errorSensorValue\t1500", "restart: no"} << 0;
    QTest::newRow("one that needs a restart") << QStringList{"set", "--dry-run", "input1Mode=1"}
                                              << QStringList{"input1Mode\t1", "restart: yes"} << 0;
    // The plan shows the widening writes too. The range opens to -Infinity and Infinity before 300
    // and 400, in the same order set uses.
    QTest::newRow("a pair beyond its range")
        << QStringList{"set", "input1Max=400", "input1Min=300", "--dry-run"}
        << QStringList{"input1Min\t-Infinity", "input1Max\tInfinity", "input1Min\t300",
                       "input1Max\t400", "restart: yes"}
        << 0;
    QTest::newRow("a limit its pair cannot hold")
        << QStringList{"set", "input1Min=250", "--dry-run"} << QStringList{} << 2;
    QTest::newRow("an import") << QStringList{"import", "FILE", "--dry-run"}
                               << QStringList{"input2Mode\t1", "restart: yes"} << 0;
    // The file's input1Min 300 cannot stand with the held input1Max 200. The plan reports it as
    // skipped and finishes with status 2, yet still shows the restart.
    QTest::newRow("an import of a pair that is skipped")
        << QStringList{"import", "SKIPPED", "--dry-run"}
        << QStringList{"skipped: input1Min 300.0, input1Max 200.0", "restart: yes"} << 2;
}

// A dry run reads the device and prints the writes the save would make and whether the device
// restarts after them; it writes nothing. Its JSON lists the same writes.
void TestTuneByName::dryRunWritesNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    QFETCH(int, status);
    Bench bench;
    QTemporaryDir files;
    // Each placeholder becomes the same temporary path, and each row holds at most one
    // placeholder.
    for (QString& argument : arguments) {
        if (argument != QLatin1String("FILE") && argument != QLatin1String("SKIPPED"))
            continue;
        const bool skipped = argument == QLatin1String("SKIPPED");
        argument = files.filePath(QStringLiteral("settings.json"));
        const QByteArray member =
            skipped ? "\"input1Min\": 300.0" : "\"input2Mode\": 1, \"input9Mode\": 2";
        QVERIFY(writeFile(argument, "{\"deviceName\": \"x\", " + member + '}'));
    }
    Result r = tune(bench, arguments);
    QVERIFY2(r.status == status, qPrintable(report(r)));
    // A dry run writes nothing in any row, including the status-2 rows.
    QVERIFY(bench.writes().isEmpty());
    // As the import, the dry run names what it leaves out of the file.
    QCOMPARE(r.err.contains(QStringLiteral("input9Mode")),
             arguments.first() == "import" && lines.first() == "input2Mode\t1");
    QCOMPARE(bench.emulator.rebootCount(), 0);
    // The text plan must match the row exactly, line for line, ending with its restart line.
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts), lines);
    // A set that cannot be written is a usage error; an import's pair the save skips is the
    // file's, shown in the plan.
    if (status == 2 && arguments.first() == QLatin1String("set")) {
        QVERIFY2(r.err.contains(QStringLiteral("is not below")), qPrintable(report(r)));
        return;
    }

    // The text run's traffic is cleared before the JSON run, so what the emulator records comes
    // from the JSON run alone.
    bench.emulator.clearReceivedLines();
    r = tune(bench, arguments + QStringList{QStringLiteral("--json")});
    QVERIFY2(r.status == status, qPrintable(report(r)));
    QVERIFY(bench.writes().isEmpty());
    QString error;
    const QJsonObject object = parsed(r.out, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + report(r)));
    QCOMPARE(object.value(QStringLiteral("status")).toInt(-1), status);
    QVERIFY(!object.value(QStringLiteral("reason")).toString().isEmpty());
    QCOMPARE(object.value(QStringLiteral("restart")).toBool(),
             lines.last() == QLatin1String("restart: yes"));
    QStringList writes;
    // Each JSON write is rebuilt as "name<TAB>value". Strings such as "-Infinity" stay as text,
    // and numbers pass through QString::number, so 300 becomes "300", as the text plan prints it.
    for (const QJsonValue& write : object.value(QStringLiteral("writes")).toArray()) {
        const QJsonValue value = write.toObject().value(QStringLiteral("value"));
        writes << write.toObject().value(QStringLiteral("name")).toString() + u'\t' +
                      (value.isString() ? value.toString() : QString::number(value.toDouble()));
    }
    // Only write lines hold a tab. "restart: yes" and "skipped: …" are filtered out and checked
    // separately.
    const QStringList textWrites = lines.filter(QStringLiteral("\t"));
    QCOMPARE(writes, textWrites);
    QCOMPARE(object.value(QStringLiteral("skipped")).toArray().size(),
             int(lines.filter(QStringLiteral("skipped: ")).size()));
}

void TestTuneByName::readIsAPoll_data() {
    QTest::addColumn<QString>("name");
    // The count is the time line plus one line per value. For example, 14 is the time plus 13
    // values for two channels, and 8 is the time plus 7 for one.
    QTest::addColumn<int>("lines");    // the time and one a value
    QTest::addColumn<bool>("refused"); // the device refuses to give input 1's EMF
    QTest::newRow("two channels") << QStringLiteral("ZELK-02QX-EMULATOR") << 14 << false;
    QTest::newRow("one channel") << QStringLiteral("ZELK-01QX") << 8 << false;
    QTest::newRow("a value refused") << QStringLiteral("ZELK-02QX-EMULATOR") << 0 << true;
}

// One poll: the recording's columns of the emulator's values, one line each with its unit; a
// one-channel device has no second-channel lines. The JSON answer holds the same numbers.
void TestTuneByName::readIsAPoll() {
    QFETCH(QString, name);
    QFETCH(int, lines);
    QFETCH(bool, refused);
    Bench bench(name.toStdString());
    const Descriptor& emf = ReadOnlyModels::externalSensor1EMF()->descriptor();
    if (refused)
        bench.emulator.setAbort(emf.index, emf.subindex, 0x06020000);
    bench.set(ReadOnlyModels::internalSensorTemperature(), DeviceValue(24.25));
    bench.set(ReadOnlyModels::externalSensor1Temperature(), DeviceValue(-40.5));
    bench.set(ReadOnlyModels::externalSensor2Temperature(), DeviceValue(310.125));
    bench.set(ReadOnlyModels::output1Current(), DeviceValue(12345.0));
    bench.set(ReadOnlyModels::input1Errors(), DeviceValue(5));

    LogCapture logs;
    // The expected lines come from the recorder's own layout for the same values. The test then
    // needs no copy of each column's name, format or unit.
    const ReadOnlyModels polled;
    CsvRecorder layout(logs.log(), polled.values());
    layout.setTwoChannels(!name.startsWith(QLatin1String("ZELK-01")));
    QList<DeviceValue> readings;
    for (const ValueModel* model : polled.values())
        readings.append(refused && model->descriptor().sameEntry(emf) ? DeviceValue()
                                                                      : bench.value(model));
    QStringList expected;
    for (const CsvRecorder::Field& field : layout.fields(readings))
        if (!field.text.isEmpty())
            expected << QString::fromUtf8(field.name + ": " + field.text +
                                          (field.unit.isEmpty() ? "" : " " + field.unit));
    if (!refused)
        QCOMPARE(int(expected.size()), lines - 1);
    QVERIFY(expected.contains(s("input1_temperature_c: -40.5 °C")));
    // 12345.0 is shown as 12.345 mA, so the recorder's column divides this reading by 1000.
    QVERIFY(expected.contains(s("output1_current_ma: 12.345 mA")));
    QVERIFY(expected.contains(s("input1_errors: 5")));

    // One millisecond of slack lets a printed time at millisecond precision compare at or after
    // the start.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    // A value the device refuses ends the link as a poll's refusal does: 1, nothing shown.
    const int status = refused ? 1 : 0;
    Result r =
        tune(bench, {QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("read")});
    QVERIFY2(r.status == status, qPrintable(report(r)));
    if (refused) {
        QVERIFY2(r.out.isEmpty(), qPrintable(report(r)));
        // Standard error carries this message and nothing reaches standard output.
        QVERIFY2(r.err.contains(s("Отключено")), qPrintable(report(r)));
        return;
    }
    QStringList got = r.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(got.size() == lines && got.first().startsWith(QStringLiteral("time: ")),
             qPrintable(report(r)));
    // mid(6) drops "time: " and leaves the ISO time with milliseconds.
    const QDateTime time = QDateTime::fromString(got.takeFirst().mid(6), Qt::ISODateWithMs);
    QVERIFY(time.isValid() && time >= before && time <= QDateTime::currentDateTime());
    QCOMPARE(got, expected);
    QVERIFY2(!r.out.contains(QStringLiteral("\n\n")), qPrintable(report(r)));

    r = tune(bench, {QStringLiteral("--poll-ms"), QStringLiteral("100"), QStringLiteral("read"),
                     QStringLiteral("--json")});
    QVERIFY2(r.status == status, qPrintable(report(r)));
    QString error;
    const QJsonObject object = parsed(r.out, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + report(r)));
    // The JSON object holds the time plus one member per value, the same count as the text lines.
    QCOMPARE(object.keys().size(), lines);
    QVERIFY(
        QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs)
            .isValid());
    for (const QString& line : expected) {
        const QStringList parts = line.split(QStringLiteral(": "));
        // Only the number before the unit is compared. For example, "output1_current_ma: 12.345
        // mA" must equal 12.345.
        QCOMPARE(object.value(parts[0]).toDouble(), parts[1].section(u' ', 0, 0).toDouble());
    }
}

void TestTuneByName::readWatchEnds_data() {
    // Without a signal, the output goes through head, which stops reading after three lines.
    QTest::addColumn<bool>("signalled"); // else: read by head -n 3
    QTest::addColumn<bool>("json");
    QTest::newRow("SIGINT") << true << false;
    QTest::newRow("SIGINT, JSON") << true << true;
    QTest::newRow("head -n 3") << false << false;
}

// --watch shows a poll at a time until a signal (0) or a reader that leaves (0, no error line);
// with SECONDS no two shown polls are closer than that.
void TestTuneByName::readWatchEnds() {
    QFETCH(bool, signalled);
    QFETCH(bool, json);
    Bench bench;
    ProgramProcess run;
    run.setChildSetup({});
    if (!signalled) {
        // $0 is the driven program and $1 the bench's root. PIPESTATUS[0] makes the script's exit
        // status the program's own, not head's.
        const QString script = QStringLiteral(
            "\"$0\" \"$1\" --poll-ms 100 read --watch 2>err.txt | head -n 3 > out.txt; "
            "exit \"${PIPESTATUS[0]}\"");
        QVERIFY(
            run.start(QStringLiteral("bash"), {QStringLiteral("-c"), script,
                                               QStringLiteral(DRIVEN_TUNE), bench.root.path()}));
        const Result r = finish(run);
        const QString err = QString::fromUtf8(readAll(run.dir.filePath(QStringLiteral("err.txt"))));
        // A reader that leaves must end the program with status 0.
        QVERIFY2(r.status == 0, qPrintable(report(r) + err));
        const QString out = QString::fromUtf8(readAll(run.dir.filePath(QStringLiteral("out.txt"))));
        // Exactly the three lines head let through, the first one a time.
        QCOMPARE(out.count(u'\n'), 3);
        QVERIFY(out.startsWith(QStringLiteral("time: ")));
        // The closed pipe must produce no error report on standard error.
        QVERIFY2(!err.contains(QStringLiteral("ERROR")) && !err.contains(QStringLiteral("could")),
                 qPrintable(err));
        return;
    }
    // --watch 0.3 asks for at least 300 ms between shown polls, though polling itself runs every
    // 100 ms.
    QStringList arguments{bench.root.path(),         QStringLiteral("--poll-ms"),
                          QStringLiteral("100"),     QStringLiteral("read"),
                          QStringLiteral("--watch"), QStringLiteral("0.3")};
    if (json)
        arguments << QStringLiteral("--json");
    QVERIFY(run.start(QStringLiteral(DRIVEN_TUNE), arguments));
    const QString marker = json ? QStringLiteral("{\"time\"") : QStringLiteral("time: ");
    // SIGINT is sent only after three polls are shown, so there is something to measure.
    QTRY_PROGRAM(run, run.out().count(marker) >= 3, runMs);
    QCOMPARE(::kill(pid_t(run.process.processId()), SIGINT), 0);
    const Result r = finish(run);
    QVERIFY2(r.status == 0, qPrintable(report(r)));
    QVERIFY2(r.err.contains(s("Получен сигнал ")), qPrintable(report(r)));
    // The signal is announced on standard error, and no fatal line may accompany it.
    QCOMPARE(fatalLines(r.err), QStringList());
    QList<QDateTime> times;
    if (json) {
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
            QString error;
            const QJsonObject object = parsed(line, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error + line));
            // Under --json each poll is a single line holding one object, with 14 members for the
            // default two-channel bench.
            QCOMPARE(object.keys().size(), 14);
            times << QDateTime::fromString(object.value(QStringLiteral("time")).toString(),
                                           Qt::ISODateWithMs);
        }
    } else {
        // Text polls are separated by a blank line. Each poll's 14 lines leave 13 newlines once
        // trimmed.
        const QStringList polls = r.out.split(QStringLiteral("\n\n"));
        for (const QString& poll : polls) {
            QCOMPARE(poll.trimmed().count(u'\n'), 13);
            times << QDateTime::fromString(poll.section(u'\n', 0, 0).mid(6), Qt::ISODateWithMs);
        }
    }
    QVERIFY(times.size() >= 3);
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY2(times[i - 1].msecsTo(times[i]) >= 250, qPrintable(report(r)));
}

// ports, info and verify: the JSON answer says what the text says.
void TestTuneByName::jsonAgreesWithText() {
    // A one-channel name with a backslash and quotes, so escaping in the JSON answer is checked
    // against the text.
    Bench bench("ZELK-01QX \\ \"one\"");
    bench.set(ReadWriteModels::errorSensorValue(), DeviceValue(2175));
    // Runs the same command as text and as JSON. The text output is returned only when both
    // statuses match and the JSON parsed. Otherwise an empty string comes back after a warning, so
    // the comparisons that follow fail with the reports already shown.
    const auto both = [&bench](const QStringList& arguments, int status) {
        const Result text = tune(bench, arguments);
        const Result json = tune(bench, arguments + QStringList{QStringLiteral("--json")});
        QString error;
        const QJsonObject object = parsed(json.out, &error);
        if (text.status != status || json.status != status || !error.isEmpty())
            qWarning("%s", qPrintable(error + report(text) + report(json)));
        return std::pair{text.status == status && json.status == status && error.isEmpty()
                             ? text.out
                             : QString(),
                         object};
    };

    auto [ports, portsJson] = both({QStringLiteral("ports")}, 0);
    const QJsonArray listed = portsJson.value(QStringLiteral("ports")).toArray();
    QCOMPARE(listed.size(), 1);
    // The text line is the path followed by a tab and an empty serial column, while the JSON has a
    // null serial.
    QCOMPARE(listed.first().toObject().value(QStringLiteral("path")).toString() + u'\t',
             ports.section(u'\n', 0, 0));
    QVERIFY(listed.first().toObject().value(QStringLiteral("serial")).isNull());

    auto [info, infoJson] = both({QStringLiteral("info")}, 0);
    QVERIFY(!info.isEmpty());
    const auto lines = nameValueLines(info);
    QCOMPARE(lines.value(0).second, s("ZELK-01QX \\ \"one\""));
    QCOMPARE(infoJson.value(QStringLiteral("name")).toString(), lines.value(0).second);
    QCOMPARE(infoJson.value(QStringLiteral("firmware")).toString(), lines.value(1).second);
    QCOMPARE(infoJson.value(QStringLiteral("channels")).toInt(), 1);

    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("settings.json"));
    QVERIFY(writeFile(file, "{\"deviceName\": \"x\", \"errorSensorValue\": 2250, "
                            "\"manualInput1\": 1.5}"));
    // verify returns 3 when the file and the device differ. Each text line is name, file value and
    // device value, with the device value in the settings file's form.
    auto [verify, verifyJson] = both({QStringLiteral("verify"), file}, 3);
    QCOMPARE(verify, QStringLiteral("errorSensorValue\t2250\t2175\nmanualInput1\t1.5\t0.0\n"));
    QCOMPARE(verifyJson.value(QStringLiteral("status")).toInt(), 3);
    QVERIFY(!verifyJson.value(QStringLiteral("reason")).toString().isEmpty());
    const QJsonArray differences = verifyJson.value(QStringLiteral("differences")).toArray();
    QCOMPARE(differences.size(), 2);
    QStringList fromJson;
    for (const QJsonValue& d : differences)
        fromJson << d[QStringLiteral("name")].toString() + u'\t' +
                        QString::number(d[QStringLiteral("file")].toDouble()) + u'\t' +
                        QString::number(d[QStringLiteral("device")].toDouble());
    // Rebuilt through QString::number, the device's 0.0 reads as "0" here, while the text line
    // above shows "0.0".
    QCOMPARE(fromJson, (QStringList{QStringLiteral("errorSensorValue\t2250\t2175"),
                                    QStringLiteral("manualInput1\t1.5\t0")}));

    // set: each setting as the device holds it after the read again, in the text and the JSON.
    for (const bool json : {false, true}) {
        // Different values for the two runs, so the JSON run must change what the text run left.
        const QString value = json ? QStringLiteral("2400") : QStringLiteral("2300");
        QStringList arguments{QStringLiteral("set"), QStringLiteral("errorSensorValue=") + value};
        if (json)
            arguments << QStringLiteral("--json");
        const Result r = tune(bench, arguments);
        QVERIFY2(r.status == 0, qPrintable(report(r)));
        QCOMPARE(bench.value(ReadWriteModels::errorSensorValue()), DeviceValue(value.toInt()));
        if (!json) {
            QVERIFY2(r.out.contains(QStringLiteral("errorSensorValue")) && r.out.contains(value),
                     qPrintable(report(r)));
            continue;
        }
        QString error;
        const QJsonObject object = parsed(r.out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error + report(r)));
        QCOMPARE(object.value(QStringLiteral("status")).toInt(-1), 0);
        QVERIFY(!object.value(QStringLiteral("reason")).toString().isEmpty());
        const QJsonArray settings = object.value(QStringLiteral("settings")).toArray();
        QCOMPARE(settings.size(), 1);
        QCOMPARE(settings[0][QStringLiteral("name")].toString(),
                 QStringLiteral("errorSensorValue"));
        QCOMPARE(settings[0][QStringLiteral("held")].toInt(), 2400);
        QCOMPARE(settings[0][QStringLiteral("outcome")].toString(), QStringLiteral("confirmed"));
    }

    // import: the same lists, the file's settings as the device holds them.
    const Result imported = tune(bench, {QStringLiteral("import"), file, QStringLiteral("--json")});
    QVERIFY2(imported.status == 0, qPrintable(report(imported)));
    QString importError;
    const QJsonObject importJson = parsed(imported.out, &importError);
    QVERIFY2(importError.isEmpty(), qPrintable(importError + report(imported)));
    QCOMPARE(importJson.value(QStringLiteral("status")).toInt(-1), 0);
    QStringList held;
    for (const QJsonValue& setting : importJson.value(QStringLiteral("settings")).toArray())
        held << setting[QStringLiteral("name")].toString() + u'=' +
                    QString::number(setting[QStringLiteral("held")].toDouble());
    QCOMPARE(held, (QStringList{QStringLiteral("errorSensorValue=2250"),
                                QStringLiteral("manualInput1=1.5")}));
    QCOMPARE(bench.value(ReadWriteModels::manualInput1()), DeviceValue(1.5));
}

void TestTuneByName::completion_data() {
    // COMP_WORDS receives zelk-tune followed by these words, and the cursor stands on the last
    // one.
    QTest::addColumn<QStringList>("words"); // after zelk-tune; the last is completed
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("a command") << QStringList{"re"}
                               << QStringList{"read", "reboot", "record", "restore"};
    QTest::newRow("a setting to get")
        << QStringList{"get", "input1M"} << QStringList{"input1Max", "input1Min", "input1Mode"};
    QTest::newRow("the device name to get")
        << QStringList{"get", "dev"} << QStringList{"deviceName"};
    // Options before the command, with their value, are passed over. A setting name is completed
    // with its "=" attached, ready for the value.
    QTest::newRow("a setting to set, with its =")
        << QStringList{"-p", "/dev/ttyUSB0", "set", "output2Si"}
        << QStringList{"output2SignalRange="};
    // deviceName is not offered for set, matching the refusal of set on the device name.
    QTest::newRow("no device name to set") << QStringList{"set", "dev"} << QStringList{};
    QTest::newRow("read's options") << QStringList{"read", "--w"} << QStringList{"--watch"};
    QTest::newRow("set's options") << QStringList{"set", "--d"} << QStringList{"--dry-run"};
    QTest::newRow("get's options") << QStringList{"get", "--j"} << QStringList{"--json"};
    QTest::newRow("meanings after set NAME=")
        << QStringList{"set", "input1Mode="}
        << QStringList{"input1Mode=rtd", "input1Mode=tc", "input1Mode=Термопара",
                       "input1Mode=Термосопротивление"};
    QTest::newRow("meanings by their beginning, bash parting at =")
        << QStringList{"set", "input1ThermocoupleType", "=", "tc\\ a"}
        << QStringList{"TC\\ A-1", "TC\\ A-2", "TC\\ A-3"};
    QTest::newRow("no meanings for a plain setting")
        << QStringList{"set", "output1Min="} << QStringList{};
}

// The bash completion, sourced as the package installs it: commands, options, setting names.
void TestTuneByName::completion() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    // $0 is the completion script, and the remaining arguments become the words. COMP_CWORD=$#
    // points at the last word because COMP_WORDS[0] is zelk-tune. For example, words {get,
    // input1M} give COMP_WORDS=(zelk-tune get input1M) and COMP_CWORD=2.
    const QString script =
        QStringLiteral("source \"$0\"; COMP_WORDS=(zelk-tune \"$@\"); COMP_CWORD=$#; _zelk_tune; "
                       "printf '%s\\n' \"${COMPREPLY[@]}\"");
    QProcess bash;
    // The meanings come from the program itself, as installed beside the script.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program's directory goes first on PATH, so the script's call for meanings finds this
    // build's zelk-tune.
    env.insert(QStringLiteral("PATH"),
               QFileInfo(QStringLiteral(ZELK_TUNE)).absolutePath() + u':' + env.value("PATH"));
    bash.setProcessEnvironment(env);
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), script, QStringLiteral(COMPLETION_SCRIPT)} +
                   words);
    QVERIFY(bash.waitForFinished(30000));
    QCOMPARE(bash.exitCode(), 0);
    QStringList got =
        QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The order of COMPREPLY is not checked, only the set of offers.
    got.sort();
    QCOMPARE(got, offered);

    // The script's names are the settings file's.
    QProcess names;
    // An empty word after get lists every name the script knows. Compared with SettingsByName,
    // this keeps the script's names and the program's from drifting apart.
    names.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("source \"$0\"; COMP_WORDS=(zelk-tune get ''); COMP_CWORD=2; "
                                "_zelk_tune; printf '%s\\n' \"${COMPREPLY[@]}\""),
                 QStringLiteral(COMPLETION_SCRIPT)});
    QVERIFY(names.waitForFinished(30000));
    QStringList all =
        QString::fromUtf8(names.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList expected = SettingsByName().names();
    all.sort();
    expected.sort();
    QCOMPARE(all, expected);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTuneByName)
#include "test_tune_by_name.moc"
