/*
 * End-to-end tests of saving, rebooting, factory restore and settings import/export in the model,
 * run against an emulated device behind an slcan adapter. Each case builds an EndToEnd fixture,
 * connects through the worker thread and edits the shared ReadWriteModels. It then posts a model
 * call to the worker and waits for a recorded event. Afterwards it checks the event flow, the
 * slcan lines the adapter received, the values the emulator holds and whether the link is still
 * open. Shared models are reset before and after every case, because their edits would otherwise
 * carry over into the next one.
 */
#include "Connection/SlcanBusFactory.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "DeviceEmulator.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/MainModel.h"
#include "support/EmulatedModel.h"
#include "support/LogCapture.h"
#include "support/MainModelUnderTest.h"
#include "support/ModelEvents.h"
#include "support/ModelNames.h"
#include "support/WorkerThread.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

namespace {

// The reboot's command went, and the device could not be asked whether it restarted.
const QString unknownRestart =
    QStringLiteral("WARNING Перезагрузка: не удалось проверить, перезагрузилось ли устройство");

// Used both as an edit that opens a limit fully and as the value expected in the emulator after
// widened limits are written.
constexpr double inf = std::numeric_limits<double>::infinity();
// The reboot command at 0x2001:10 as the adapter receives it.
const QString rebootLine = QStringLiteral("t61F82301200A746F6272");

// Wraps the UTF-8 literals so that the Cyrillic log lines compare correctly as QStrings.
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The fixed pauses are shortened; so is the SDO time-out where a case waits for answers that
// never come.
enum class Answers { Awaited, Missed };

// Only the Missed case shortens the SDO time-out and send pause, so that a request the emulator
// ignores fails quickly. Every case sets the poll period, a 200 ms save pause and the given reboot
// pause.
MainModel::Timing modelTiming(Answers answers, int pollMs, int rebootPauseMs) {
    MainModel::Timing timing;
    if (answers == Answers::Missed) {
        timing.sdo.responseTimeout = 0.5;
        timing.sdo.pauseBeforeSend = 0.005;
    }
    timing.pollPeriodMs = pollMs;
    timing.savePauseMs = 200;
    timing.rebootPauseMs = rebootPauseMs;
    return timing;
}

// Fixture that owns the emulator, the model under test, its worker thread and the event recorder
// through EmulatedModel. Its helpers post calls to the worker and turn the emulator's raw adapter
// lines into lists that can be compared.
struct EndToEnd : EmulatedModel {
    using Answers = ::Answers;

    // The defaults give awaited answers, the model's normal poll period and a 300 ms reboot pause.
    // Cases that cut the link pass 3600 * 1000 ms, which is an hour between polls, so that no poll
    // request uses up the limited answers.
    explicit EndToEnd(Answers answers = Answers::Awaited,
                      int pollMs = MainModelTiming::POLL_PERIOD_MS, int rebootPauseMs = 300)
        : EmulatedModel(0.1, modelTiming(answers, pollMs, rebootPauseMs)) {}

    // Blocks for up to 30 s until the connect notification arrives. It then clears the events and
    // the adapter lines, so that every later check sees only what happened after connecting.
    bool connect() {
        MainModelUnderTest* m = model.get();
        const QString path = port();
        worker.post(m, [m, path] { m->on_connectionRequested(path); });
        const bool ok = events.waitFor(s("OK Подключено"), 30000);
        events.clear();
        emulator.clearReceivedLines();
        return ok;
    }
    // Runs the request in the worker; with a limit, the device answers only that many more
    // requests, counted from the request's start so that no poll comes between.
    void request(std::function<void(MainModelUnderTest*)> call, std::optional<int> answered = {}) {
        // The pointers are copied into the lambda because it runs later on the worker thread,
        // after this call has returned.
        MainModelUnderTest* m = model.get();
        DeviceEmulator* device = &emulator;
        worker.post(m, [m, device, call, answered] {
            if (answered)
                device->setStopAnsweringAfter(device->requestCount() + *answered);
            call(m);
        });
    }
    // The notifications and announced log lines, without value announcements.
    QStringList flow() const {
        // Value announcements arrive at poll times, so leaving them out keeps the expected
        // sequences fixed.
        QStringList out;
        for (const QString& e : events.events())
            if (!e.startsWith(s("value ")))
                out << e;
        return out;
    }
    // The SDO downloads the adapter was given, as slcan lines.
    QStringList downloads() const {
        // A 21-character line is an slcan data frame with eight bytes: 't', three id digits, one
        // length digit and sixteen data digits. A first data byte whose high digit is 2 marks an
        // SDO initiate-download request, so reads and other frames are skipped.
        QStringList out;
        for (const std::string& l : emulator.receivedLines()) {
            const QString line = QString::fromLatin1(l.data(), qsizetype(l.size()));
            if (line.size() == 21 && line.startsWith(s("t61F8")) && line[5] == u'2')
                out << line;
        }
        return out;
    }
    // All lines the adapter received since the last clear, in arrival order, including the
    // non-frame commands.
    QStringList lines() const {
        QStringList out;
        for (const std::string& l : emulator.receivedLines())
            out << QString::fromLatin1(l.data(), qsizetype(l.size()));
        return out;
    }
    // Reads the emulator's stored value at the model's object index and subindex. This is what the
    // device holds, not what the model shows.
    DeviceValue device(const ValueModel* m) const {
        return emulator.value(m->descriptor().index, m->descriptor().subindex);
    }
    // Same lookup by the dictionary's object and entry names, for entries that no ReadWriteModels
    // accessor is used for here.
    DeviceValue device(const char* object, const char* entry) const {
        const Descriptor& d = eds.descriptor(object, entry);
        return emulator.value(d.index, d.subindex);
    }
};

// Both outputs on 0-24 mA, so that a connect leaves no pending edit.
void rangesOn2(DeviceEmulator& emulator) {
    // Called before connect, so the values the model reads on connect already match.
    emulator.setValue(0x321E, 1, DeviceValue(2));
    emulator.setValue(0x321E, 2, DeviceValue(2));
}

// True only if the file opened and every byte was written.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A failed open gives a placeholder instead of an empty array, so it shows up in a failed
// comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The exact downloads, in order, that restoreSettings is expected to send before the reboot
// command. The list is built once on first use.
const QStringList& factoryLines() {
    static const QStringList lines = {
        "t61F82F15320100000000", "t61F82F15320200000000", "t61F82F16320104000000",
        "t61F82F16320204000000", "t61F82F17320102000000", "t61F82F17320202000000",
        "t61F82F18320106000000", "t61F82F18320206000000", "t61F82B1B320103640000",
        "t61F82B1B320202000000", "t61F82B1B320303640000", "t61F82B1B320403000000",
        "t61F82B1D320103640000", "t61F82B1D320201000000", "t61F82B1D320303640000",
        "t61F82B1D320401000000", "t61F82F1E320100000000", "t61F82F1E320200000000",
        "t61F8232232010000803F", "t61F8232232020000803F", "t61F82322320300000000",
        "t61F82322320400000000", "t61F82323320100000000", "t61F82323320200000000",
        "t61F82323320300000000", "t61F82323320400000000", "t61F82B243201E8030000",
        "t61F82B243202D0070000", "t61F82B243203B80B0000", "t61F82B24320408520000",
        "t61F82B243205F0550000", "t61F82B243206D8590000", "t61F82F25320101000000",
        "t61F82F25320202000000", "t61F82F25320303000000", "t61F82F25320404000000",
        "t61F82F25320505000000", "t61F82F25320600000000", "t61F82F25320700000000",
        "t61F82326320166664640", "t61F8232632020000A03F", "t61F82F27320100000000",
        "t61F82F27320200000000", "t61F82F27320300000000", "t61F82F27320400000000",
        "t61F823193201000080FF", "t61F8231932020000807F", "t61F823193203000080FF",
        "t61F8231932040000807F", "t61F8231A3201000080FF", "t61F8231A32020000807F",
        "t61F8231A3203000080FF", "t61F8231A32040000807F", "t61F823193201000048C2",
        "t61F82319320200004843", "t61F823193203000048C2", "t61F82319320400004843",
        "t61F8231A320100007A45", "t61F8231A320200409C46", "t61F8231A320300007A45",
        "t61F8231A320400409C46",
    };
    return lines;
}

} // namespace

class TestSavingEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The ReadWriteModels accessors return shared instances, so the edits from one case are
    // cleared before and after each case.
    void init() { resetSharedModels(); }
    void cleanup() { resetSharedModels(); }

    void saveWithoutReboot();
    void saveWithReboot();
    void saveLosesTheLinkHalfway();
    void reboot();
    void rebootLosesTheDeviceHalfway();
    void rebootFindsNoAdapter();
    void factoryRestore();
    void factoryRestoreLosesTheLinkHalfway();
    void importAndExport();
    void importLosesTheLinkHalfway();
};

// Two edits are saved while the ranges already match, so nothing forces a reboot.
void TestSavingEndToEnd::saveWithoutReboot() {
    EndToEnd e;
    rangesOn2(e.emulator);
    QVERIFY(e.connect());
    ReadWriteModels::errorSensorValue()->setValue(1500);
    ReadWriteModels::manualInput1()->setValue(2.5);

    e.request([](MainModelUnderTest* m) { m->saveChanges(); });
    QVERIFY(e.events.waitFor(s("saveStopped"), 30000));
    QCOMPARE(e.flow(), (QStringList{s("changesPending"), s("saveStarted"), s("INFO Сохранение..."),
                                    s("OK Сохранено"), s("noPendingChanges"), s("saveStopped")}));
    QStringList sent = e.downloads();
    // The edits are sent in no set order, so the downloads are sorted before comparing.
    sent.sort();
    QCOMPARE(sent, (QStringList{s("t61F82323320300002040"), s("t61F82B243201DC050000")}));
    QCOMPARE(e.device(ReadWriteModels::errorSensorValue()), DeviceValue(1500));
    QCOMPARE(e.device(ReadWriteModels::manualInput1()), DeviceValue(2.5));
    QCOMPARE(e.emulator.rebootCount(), 0);
    QVERIFY(e.linkOpen());
}

void TestSavingEndToEnd::saveWithReboot() {
    // A 200 ms poll period, so that polling after the reboot can be observed within the wait.
    EndToEnd e(EndToEnd::Answers::Awaited, 200);
    QVERIFY(e.connect());
    // A factory device is on 4-20 mA: the forced 0-24 mA ranges are pending and go too.
    ReadWriteModels::input1ThermocoupleType()->setValue(3);

    e.request([](MainModelUnderTest* m) { m->saveChanges(); });
    QVERIFY(e.events.waitFor(s("saveStopped"), 30000));
    // The flow is cut at saveStarted because connect notifications may come before it.
    const QStringList flow = e.flow();
    QCOMPARE(
        flow.mid(flow.indexOf(s("saveStarted"))),
        (QStringList{s("saveStarted"), s("INFO Сохранение..."), s("OK Сохранено"),
                     s("INFO Перезагрузка..."), s("rebootStarted"), s("OK Перезагрузка завершена"),
                     s("noPendingChanges"), s("rebootStopped"), s("saveStopped")}));
    QCOMPARE(e.downloads().last(), rebootLine);
    // The edited thermocouple type has to be among the downloads, and the reboot command has to be
    // the last one.
    QVERIFY(e.downloads().contains(s("t61F82F18320103000000")));
    QCOMPARE(e.emulator.rebootCount(), 1);
    QCOMPARE(e.device(ReadWriteModels::input1ThermocoupleType()), DeviceValue(3));
    QCOMPARE(e.device(ReadWriteModels::output1SignalRange()), DeviceValue(2));
    QCOMPARE(e.device(ReadWriteModels::output2SignalRange()), DeviceValue(2));
    // After the save and reboot, no model is left with a pending edit.
    QVERIFY(e.model->valuesRW.changedModels().isEmpty());

    // The link came back on the same port and polling goes on.
    QVERIFY(e.linkOpen());
    // Requests keep growing after the reboot, which shows the model is polling again on the
    // reopened link.
    const int before = e.emulator.requestCount();
    QVERIFY(QTest::qWaitFor([&] { return e.emulator.requestCount() >= before + 22; }, 10000));
}

void TestSavingEndToEnd::saveLosesTheLinkHalfway() {
    EndToEnd e(EndToEnd::Answers::Missed, 3600 * 1000);
    rangesOn2(e.emulator);
    QVERIFY(e.connect());
    ReadWriteModels::errorSensorValue()->setValue(1500);
    ReadWriteModels::errorMinLimitValue()->setValue(2500);
    ReadWriteModels::manualInput1()->setValue(2.5);

    e.request([](MainModelUnderTest* m) { m->saveChanges(); }, 1);
    // After the save's end, what the device holds: the write that got no answer is not counted.
    // The edits go in no set order.
    const QString notWritten = s("WARNING Не записано в устройство: ");
    // The waiting ends on the not-written warning, which is the last of the post-save reports.
    QVERIFY(QTest::qWaitFor([&] { return !e.events.events(notWritten).isEmpty(); }, 30000));
    const QStringList flow = e.flow();
    QCOMPARE(flow.size(), 9);
    QCOMPARE(flow.mid(0, 3),
             (QStringList{s("changesPending"), s("saveStarted"), s("INFO Сохранение...")}));
    QVERIFY2(flow[3].startsWith(s("ERROR Устройство не ответило на запрос: ")),
             qPrintable(flow[3]));
    QCOMPARE(flow.mid(4, 3),
             (QStringList{s("disconnected:"), s("INFO Отключено"), s("saveStopped")}));
    const QString written = s("WARNING Записано в устройство: ");
    // The written warning names exactly one setting (no comma), and the not-written warning names
    // two (one comma).
    QVERIFY2(flow[7].startsWith(written) && !flow[7].contains(u','), qPrintable(flow[7]));
    QVERIFY2(flow[8].startsWith(notWritten) && flow[8].count(u',') == 1, qPrintable(flow[8]));
    // The two name lists are joined and sorted, which checks that all three edits are accounted
    // for whatever order they were sent in.
    QStringList names =
        (flow[7].mid(written.size()) + s(", ") + flow[8].mid(notWritten.size())).split(s(", "));
    names.sort();
    QCOMPARE(names,
             (QStringList{s("errorMinLimitValue"), s("errorSensorValue"), s("manualInput1")}));
    // One setting reached the device, the second was asked and not answered, the third not sent.
    QCOMPARE(e.downloads().size(), 2);
    QVERIFY(!e.linkOpen());
    // All three edits stay pending, including the one that reached the device, because the save
    // did not finish.
    QCOMPARE(e.model->valuesRW.changedModels().size(), 3);
    QCOMPARE(e.emulator.rebootCount(), 0);
}

void TestSavingEndToEnd::reboot() {
    EndToEnd e;
    rangesOn2(e.emulator);
    QVERIFY(e.connect());
    ReadWriteModels::errorSensorValue()->setValue(1500);
    // Recorded so the test can check that the reboot opened exactly one new adapter session.
    const int sessions = e.emulator.sessionCount();

    e.request([](MainModelUnderTest* m) { m->reboot(); });
    QVERIFY(e.events.waitFor(s("rebootStopped"), 30000));
    QCOMPARE(e.flow(), (QStringList{s("changesPending"), s("INFO Перезагрузка..."),
                                    s("rebootStarted"), s("OK Перезагрузка завершена"),
                                    s("noPendingChanges"), s("rebootStopped")}));
    // The command, no close command to the adapter, then a new session and the identification.
    const QStringList lines = e.lines();
    // Everything after the reboot command is compared line by line, including the empty line.
    const qsizetype at = lines.indexOf(rebootLine);
    QVERIFY(at >= 0);
    QCOMPARE(lines.mid(at + 1, 6),
             (QStringList{s("C"), s("S5"), QString(), s("O"), s("O"), s("t61F84000200100000000")}));
    QCOMPARE(e.emulator.sessionCount(), sessions + 1);
    QCOMPARE(e.emulator.rebootCount(), 1);
    // The edit was dropped, not written.
    QCOMPARE(e.downloads(), QStringList{rebootLine});
    // The model shows the device's own value of 1000 again, because the edit to 1500 was
    // discarded.
    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(1000));
    QVERIFY(e.linkOpen());
}

void TestSavingEndToEnd::rebootLosesTheDeviceHalfway() {
    EndToEnd e(EndToEnd::Answers::Missed, 3600 * 1000);
    QVERIFY(e.connect());
    // The restart count and the time from start are read and the command goes out; the
    // restarted device never answers.
    e.request([](MainModelUnderTest* m) { m->reboot(); }, 6);
    QVERIFY(e.events.waitFor(unknownRestart, 30000));
    const QStringList flow = e.flow();
    QCOMPARE(
        flow.mid(flow.indexOf(s("INFO Перезагрузка..."))),
        (QStringList{s("INFO Перезагрузка..."), s("rebootStarted"),
                     s("ERROR Устройство не ответило на запрос: 0x2000:1 (uint32)"),
                     s("disconnected:"), s("INFO Отключено"), s("rebootStopped"), unknownRestart}));
    QCOMPARE(e.emulator.rebootCount(), 1);
    QVERIFY(!e.linkOpen());
}

void TestSavingEndToEnd::rebootFindsNoAdapter() {
    // A 1500 ms reboot pause leaves time to unplug the adapter while the model is still waiting.
    EndToEnd e(EndToEnd::Answers::Missed, 3600 * 1000, 1500);
    QVERIFY(e.connect());
    e.request([](MainModelUnderTest* m) { m->reboot(); });
    // The adapter goes while the model waits for the device to restart.
    QVERIFY(QTest::qWaitFor([&] { return e.emulator.rebootCount() == 1; }, 10000));
    // After this the model tries to reconnect, fails to open the port and reports a reconnect
    // failure instead of a plain disconnect.
    e.emulator.unplug();
    QVERIFY(e.events.waitFor(unknownRestart, 30000));
    const QStringList flow = e.flow();
    QCOMPARE(flow.mid(flow.indexOf(s("INFO Перезагрузка..."))),
             (QStringList{s("INFO Перезагрузка..."), s("rebootStarted"),
                          s("ERROR Не удалось подключиться к порту ") + e.port(),
                          s("disconnected:Не удалось переподключиться к устройству"),
                          s("rebootStopped"), unknownRestart}));
    QVERIFY(!e.linkOpen());
}

void TestSavingEndToEnd::factoryRestore() {
    EndToEnd e;
    // Settings away from their factory values, and calibration that must stay as it is.
    e.emulator.setValue(0x3224, 1, DeviceValue(1500));
    e.emulator.setValue(0x3219, 1, DeviceValue(10.0));
    e.emulator.setValue(0x3225, 1, DeviceValue(9));
    e.emulator.setValue(0x321C, 1, DeviceValue(4999.0));
    e.emulator.setValue(0x2021, 1, DeviceValue(3));
    QVERIFY(e.connect());

    e.request([](MainModelUnderTest* m) { m->restoreSettings(); });
    // A longer time-out than the other cases, because every entry in factoryLines is written and
    // then the device is rebooted.
    QVERIFY(e.events.waitFor(s("saveStopped"), 60000));
    const QStringList flow = e.flow();
    QCOMPARE(flow.mid(flow.indexOf(s("saveStarted"))),
             (QStringList{s("saveStarted"), s("INFO Восстановление настроек..."), s("OK Сохранено"),
                          s("INFO Перезагрузка..."), s("rebootStarted"),
                          s("OK Перезагрузка завершена"), s("rebootStopped"), s("saveStopped")}));
    // The downloads must match the factory table exactly and in order, with only the reboot
    // command after it.
    QCOMPARE(e.downloads(), factoryLines() + QStringList{rebootLine});

    QCOMPARE(e.device("Error Currents", "Error Currents 1"), DeviceValue(1000));
    QCOMPARE(e.device("In Min Max", "In Min Max 1"), DeviceValue(-50.0));
    QCOMPARE(e.device("Error Output Map", "Error Output Map 1"), DeviceValue(1));
    QCOMPARE(e.device("Input Calibration Coefficients", "Input Calibration Coefficients 1"),
             DeviceValue(4999.0));
    // The entry at 0x2021:1 is not in the restore and keeps its value of 3.
    QCOMPARE(e.emulator.value(0x2021, 1), DeviceValue(3));
    QCOMPARE(e.emulator.rebootCount(), 1);
    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(1000));
    QVERIFY(e.linkOpen());
}

void TestSavingEndToEnd::factoryRestoreLosesTheLinkHalfway() {
    EndToEnd e(EndToEnd::Answers::Missed, 3600 * 1000);
    QVERIFY(e.connect());
    // Writes 1 to 47 are answered; the link goes while the limits are open.
    e.request([](MainModelUnderTest* m) { m->restoreSettings(); }, 47);
    const QString notRebooted = s("WARNING Устройство не перезагружено: записанные настройки, "
                                  "которым нужна перезагрузка, не действуют");
    QVERIFY(e.events.waitFor(notRebooted, 30000));
    const QStringList flow = e.flow();
    QCOMPARE(flow.mid(0, 6),
             (QStringList{s("saveStarted"), s("INFO Восстановление настроек..."),
                          s("ERROR Устройство не ответило на запрос: 0x3219:3=-inf (real32)"),
                          s("disconnected:"), s("INFO Отключено"), s("saveStopped")}));
    // What the device holds: input 1's limits wide, the last write's entry not confirmed.
    QCOMPARE(flow.size(), 10);
    QCOMPARE(flow[7], s("WARNING В устройстве расширенные пределы: input1Min=-inf, input1Max=inf"));
    QCOMPARE(flow[8], s("WARNING Не записано в устройство: input2Min, input2Max, output1Min, "
                        "output1Max, output2Min, output2Max"));
    QCOMPARE(flow[9], notRebooted);
    QCOMPARE(e.downloads(), factoryLines().mid(0, 48));
    QCOMPARE(e.emulator.rebootCount(), 0);
    // Input 1's limits were left open at minus and plus infinity, as the flow's warning reports.
    QCOMPARE(e.emulator.value(0x3219, 1), DeviceValue(-inf));
    QCOMPARE(e.emulator.value(0x3219, 2), DeviceValue(inf));
    QVERIFY(!e.linkOpen());
}

void TestSavingEndToEnd::importAndExport() {
    EndToEnd e;
    QVERIFY(e.connect());
    QTemporaryDir dir;
    const QString first = dir.filePath(s("first.json"));
    const QString second = dir.filePath(s("second.json"));

    // An export with pending edits, the edits undone, and the file brought back by an import.
    ReadWriteModels::input2ThermoresistanceType()->setValue(5);
    ReadWriteModels::errorSensorValue()->setValue(1500);
    ReadWriteModels::output1Max()->setValue(inf);
    // Export and undo run in one worker call, so the file records the pending edits before
    // restoreChanges discards them.
    e.request([first](MainModelUnderTest* m) {
        m->exportSettings(first);
        m->restoreChanges();
    });
    QVERIFY(e.events.waitFor(s("exportSucceeded:true")));
    // The infinite limit is written as the bare word Infinity, which JSON itself does not allow.
    QVERIFY(readAll(first).contains("\"output1Max\": Infinity,"));

    e.request([first](MainModelUnderTest* m) { m->importSettings(first); });
    QVERIFY(e.events.waitFor(s("importSucceeded:true"), 30000));
    QCOMPARE(e.events.count(s("importSucceeded:false")), 0);
    // Importing wrote the settings and rebooted the device once, and it left no pending edit.
    QCOMPARE(e.emulator.rebootCount(), 1);
    QCOMPARE(e.device(ReadWriteModels::input2ThermoresistanceType()), DeviceValue(5));
    QCOMPARE(e.device(ReadWriteModels::errorSensorValue()), DeviceValue(1500));
    QCOMPARE(e.device(ReadWriteModels::output1Max()), DeviceValue(inf));
    QVERIFY(e.model->valuesRW.changedModels().isEmpty());

    e.request([second](MainModelUnderTest* m) { m->exportSettings(second); });
    // The events were not cleared, so the first export's success is still recorded while the
    // second one is awaited.
    QVERIFY(e.events.waitFor(s("exportSucceeded:true"), 10000, 2));
    // A round trip through the device gives a byte-for-byte identical file.
    QCOMPARE(readAll(second), readAll(first));
}

void TestSavingEndToEnd::importLosesTheLinkHalfway() {
    EndToEnd e(EndToEnd::Answers::Missed, 3600 * 1000);
    rangesOn2(e.emulator);
    QVERIFY(e.connect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    // The file holds a device name and three settings. With one answer allowed, the import's
    // writes stop partway.
    QVERIFY(writeBytes(path, R"({"deviceName": "x", "errorInputValue": 21500,
        "errorSensorValue": 1500, "manualInput1": 2.5})"));

    e.request([path](MainModelUnderTest* m) { m->importSettings(path); }, 1);
    QVERIFY(e.events.waitFor(s("importSucceeded:false"), 30000));
    QCOMPARE(e.events.count(s("importSucceeded:true")), 0);
    // The failed import still ends its save exactly once.
    QVERIFY(e.events.count(s("saveStopped")) == 1);
    // The test expects the first setting to have reached the device, while errorSensorValue keeps
    // the device's 1000.
    QCOMPARE(e.device(ReadWriteModels::errorInputValue()), DeviceValue(21500));
    QCOMPARE(e.device(ReadWriteModels::errorSensorValue()), DeviceValue(1000));
    QVERIFY(!e.linkOpen());
}

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSavingEndToEnd)
#include "test_saving_e2e.moc"
