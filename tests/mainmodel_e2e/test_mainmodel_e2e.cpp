/*
 * End-to-end tests that drive a MainModel living on a worker thread against a DeviceEmulator,
 * reached through the port the emulator exposes. Each case builds an EndToEnd fixture with its
 * timing and sets up the emulator: stored values, silence after some answers, unplugging, time
 * stamps, repeated segment answers or stray frames. It then connects and checks the log lines, the
 * model events, the emulator's request count and frames, and whether the channel, link and poll
 * timer are still active. Calls into the model are posted to the worker so they run on the model's
 * thread. The shared value models are reset before and after every case.
 */
#include "Connection/SlcanBusFactory.h"
#include "DeviceEmulator.h"

#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/MainModel.h"
#include "support/EmulatedModel.h"
#include "support/LogCapture.h"
#include "support/MainModelUnderTest.h"
#include "support/ModelEvents.h"
#include "support/ModelNames.h"
#include "support/WorkerThread.h"

#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Delays and periods for one case. The defaults keep the real SDO timing and poll period and only
// shorten the adapter pause.
struct Times {
    double adapterPause = 0.1; // the real adapter needs 2 s; the emulator none
    SdoTiming sdo;             // the real SDO times unless a case shortens them
    int pollMs = MainModelTiming::POLL_PERIOD_MS;
};

// Quick SDO times for the cases that wait for an answer that never comes.
Times quick(int pollMs = MainModelTiming::POLL_PERIOD_MS) {
    Times t;
    // A missing answer now fails after a fraction of a second, so the silent and lost-link cases
    // finish well within their waits.
    t.sdo.responseTimeout = 0.2;
    t.sdo.pauseBeforeSend = 0.005;
    t.pollMs = pollMs;
    return t;
}

// Only the SDO times and the poll period reach the model. The adapter pause goes to the
// EmulatedModel constructor separately.
MainModel::Timing modelTiming(const Times& times) {
    MainModel::Timing timing;
    timing.sdo = times.sdo;
    timing.pollPeriodMs = times.pollMs;
    return timing;
}

// Fixture that adds connect and disconnect helpers and a poll-timer probe to the emulated model
// and its worker thread.
struct EndToEnd : EmulatedModel {
    explicit EndToEnd(const Times& times = {})
        : EmulatedModel(times.adapterPause, modelTiming(times)) {}

    void connect() { connectTo(port()); }
    // Posted without waiting, so the outcome is seen only through the events, such as
    // "disconnected:".
    void disconnect() {
        MainModelUnderTest* m = model.get();
        worker.post(m, [m] { m->on_disconnectionRequested(); });
    }
    // The timer is queried on the model's thread. The lambda writes into a local captured by
    // reference, which is read once run returns.
    bool pollPending() {
        bool pending = false;
        MainModelUnderTest* m = model.get();
        worker.run(m, [m, &pending] { pending = m->pollTimer()->isActive(); });
        return pending;
    }
};

// Each byte becomes one character, and the size is passed explicitly, so embedded zero bytes are
// kept.
QString latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QStringList lines(const std::vector<std::string>& raw) {
    QStringList out;
    for (const std::string& l : raw)
        out << latin1(l);
    return out;
}

// Looks up the emulator's stored value at the model's index and subindex, for comparison with what
// the model read.
DeviceValue deviceValue(const DeviceEmulator& emulator, const ValueModel* model) {
    return emulator.value(model->descriptor().index, model->descriptor().subindex);
}

// The event that every failed connect ends with: the "disconnected:" prefix followed by the
// failure message.
const QString connectFailed = QStringLiteral("disconnected:Не удалось подключиться к устройству");

} // namespace

class TestMainModelEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The value models are shared across cases, so values read in one case must not carry into the
    // next.
    void init() { resetSharedModels(); }
    void cleanup() { resetSharedModels(); }

    void connectIdentifyReadAndPoll();
    void wrongControllerId();
    void silentDevice();
    void linkLostDuringInitialReads();
    void adapterUnpluggedWhilePolling();
    void adcErrorEmulation();
    void timeStampedAdapterLines();
    void misbehavingDevice_data();
    void misbehavingDevice();
};

void TestMainModelEndToEnd::connectIdentifyReadAndPoll() {
    EndToEnd e;
    // The model must live on the worker thread, or the posted calls below would run elsewhere.
    QCOMPARE(e.model->thread(), e.worker.thread());
    // Read back later as externalSensor1Temperature, which shows that index 0x6403:2 reaches that
    // model.
    e.emulator.setValue(0x6403, 2, DeviceValue(101.25));
    e.connect();
    QVERIFY(e.events.waitFor(QStringLiteral("OK Подключено"), 30000));

    // Exactly these three lines: no errors or extra messages during the connect and the initial
    // reads.
    QCOMPARE(e.logs.lines(), QStringList({QStringLiteral("INFO Подключение..."),
                                          QStringLiteral("DEBUG Порт: ") + e.port(),
                                          QStringLiteral("OK Подключено")}));
    // The adapter was set up, then the controller id was the first thing asked.
    const QStringList sent = lines(e.emulator.receivedLines());
    // The adapter setup lines come first, including one empty line. The sixth line is the first
    // request frame sent on the bus.
    QCOMPARE(sent.mid(0, 6),
             QStringList({QStringLiteral("C"), QStringLiteral("S5"), QString(), QStringLiteral("O"),
                          QStringLiteral("O"), QStringLiteral("t61F84000200100000000")}));
    QVERIFY(e.emulator.channelOpen());

    // Every model holds the device's value; the name came by a segmented upload.
    QCOMPARE(ReadWriteModels::deviceName()->value(),
             DeviceValue(QString::fromLatin1(DeviceEmulator::kDefaultDeviceName)));
    QCOMPARE(ReadOnlyModels::externalSensor1Temperature()->value(), DeviceValue(101.25));
    // Each model's defaultValue must equal what the emulator stores. The two signal ranges are the
    // only ones allowed to differ from their value.
    for (const auto& [name, model] : namedModels()) {
        QVERIFY2(model->defaultValue() == deviceValue(e.emulator, model), qPrintable(name));
        if (model != ReadWriteModels::output1SignalRange() &&
            model != ReadWriteModels::output2SignalRange())
            QVERIFY2(model->isDefault(), qPrintable(name));
    }
    // A factory device is on 4-20 mA: both outputs show 0-24 mA as a pending edit.
    QCOMPARE(ReadWriteModels::output1SignalRange()->defaultValue(), DeviceValue(0));
    // The value is 2 while the defaultValue read from the device is 0. That difference is what
    // triggers changesPending.
    QCOMPARE(ReadWriteModels::output1SignalRange()->value(), DeviceValue(2));
    QCOMPARE(ReadWriteModels::output2SignalRange()->value(), DeviceValue(2));
    QVERIFY(e.events.count(QStringLiteral("changesPending")) >= 1);

    // Polls bring new readings; each pass reads the 22 measured entries.
    const int before = e.emulator.requestCount();
    e.emulator.setValue(0x6403, 1, DeviceValue(42.5));
    QVERIFY(e.events.waitFor(QStringLiteral("value internalSensorTemperature=42.5"), 10000));
    // At least three more full poll passes: 3 × 22 = 66 requests beyond the count taken before the
    // change.
    QVERIFY(QTest::qWaitFor([&] { return e.emulator.requestCount() >= before + 3 * 22; }, 15000));
    // Polled readings change value but leave defaultValue at what the initial read found.
    QCOMPARE(ReadOnlyModels::internalSensorTemperature()->defaultValue(), DeviceValue(0.0));
    QCOMPARE(e.events.events(QStringLiteral("ERROR")), QStringList());

    e.disconnect();
    QVERIFY(e.events.waitFor(QStringLiteral("disconnected:")));
    QVERIFY(QTest::qWaitFor([&] { return !e.emulator.channelOpen(); }, 5000));
    // The last line sent is the close command, so the channel was shut on disconnect.
    QCOMPARE(lines(e.emulator.receivedLines()).back(), QStringLiteral("C"));
    QVERIFY(!e.pollPending());
    const int after = e.emulator.requestCount();
    // No poll timer is armed, so no request may reach the emulator during 1.5 s.
    QTest::qWait(1500);
    QCOMPARE(e.emulator.requestCount(), after);
}

void TestMainModelEndToEnd::wrongControllerId() {
    EndToEnd e(quick());
    // Answers the id query with 7, which the model rejects before reading anything else.
    e.emulator.setValue(0x2000, 1, DeviceValue(7));
    e.connect();
    QVERIFY(e.events.waitFor(connectFailed, 30000));
    QCOMPARE(e.logs.lines(), QStringList({QStringLiteral("INFO Подключение..."),
                                          QStringLiteral("DEBUG Порт: ") + e.port(),
                                          QStringLiteral("ERROR Неопознанное устройство, ID=7")}));
    QCOMPARE(e.events.events(QStringLiteral("value ")), QStringList());
    // Only the id request was made; the rejection stops the connect there.
    QCOMPARE(e.emulator.requestCount(), 1);
    QVERIFY(QTest::qWaitFor([&] { return !e.emulator.channelOpen(); }, 5000));
    QVERIFY(!e.linkOpen());
    QVERIFY(!e.pollPending());
}

void TestMainModelEndToEnd::silentDevice() {
    EndToEnd e(quick());
    // Zero answers, so the very first request, the id query, goes unanswered.
    e.emulator.setStopAnsweringAfter(0);
    e.connect();
    QVERIFY(e.events.waitFor(connectFailed, 30000));
    QCOMPARE(e.logs.lines().back(),
             QStringLiteral("ERROR Устройство не ответило на запрос: 0x2000:1 (uint32)"));
    // The traceback goes to the captured records but not to the log lines checked above.
    QVERIFY(e.logs.records().contains(QStringLiteral(
        "Traceback: DeviceDidNotResponded: Устройство не ответило на запрос: 0x2000:1 (uint32)")));
    QCOMPARE(e.events.count(QStringLiteral("connected")), 0);
    QCOMPARE(e.events.events(QStringLiteral("value ")), QStringList());
    QVERIFY(!e.linkOpen());
}

void TestMainModelEndToEnd::linkLostDuringInitialReads() {
    EndToEnd e(quick());
    // The id, the device name (one request and three segments), then a few settings.
    e.emulator.setStopAnsweringAfter(9);
    e.connect();
    QVERIFY(e.events.waitFor(QStringLiteral("INFO Отключено"), 30000));
    // Waits until enough value events have arrived for the list compared below.
    QVERIFY(QTest::qWaitFor([&] { return e.events.events(QStringLiteral("value ")).size() >= 56; },
                            10000));

    // The lost link first, then every value as it was: none was read.
    const QStringList events = e.events.events();
    const qsizetype at = events.indexOf(QStringLiteral("disconnected:"));
    QVERIFY(at > 0);
    QVERIFY(events[at - 1].startsWith(QStringLiteral("ERROR Устройство не ответило на запрос: ")));
    QCOMPARE(events[at + 1], QStringLiteral("INFO Отключено"));
    QStringList unread;
    for (ValueModel* m : e.model->valuesR.values())
        unread << QStringLiteral("value ") + modelName(m) + QStringLiteral("=empty");
    for (ValueModel* m : e.model->valuesRW.values())
        unread << QStringLiteral("value ") + modelName(m) + QStringLiteral("=empty");
    // After the disconnect each read-only model, then each read-write model, is reported as empty,
    // in the order of their maps.
    QCOMPARE(events.mid(at + 2), unread);
    QCOMPARE(e.emulator.requestCount(), 10);
    QVERIFY(!e.linkOpen());
    QVERIFY(!e.pollPending());
    QCOMPARE(e.events.count(QStringLiteral("connected")), 0);
}

void TestMainModelEndToEnd::adapterUnpluggedWhilePolling() {
    // A 200 ms poll period keeps the unplug and the checks after it short.
    EndToEnd e(quick(200));
    e.connect();
    QVERIFY(e.events.waitFor(QStringLiteral("connected"), 30000));
    const int connected = e.emulator.requestCount();
    // At least one full pass of 22 requests after the connect, so the unplug lands while polling.
    QVERIFY(QTest::qWaitFor([&] { return e.emulator.requestCount() >= connected + 22; }, 10000));

    e.emulator.unplug();
    QVERIFY(e.events.waitFor(QStringLiteral("disconnected:"), 30000));
    QVERIFY(e.events.waitFor(QStringLiteral("INFO Отключено")));
    const QStringList errors = e.events.events(QStringLiteral("ERROR "));
    // Either message is accepted, depending on whether the unplug hits the send or the wait for an
    // answer.
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].startsWith(QStringLiteral("ERROR Не удалось отправить запрос: ")) ||
            errors[0].startsWith(QStringLiteral("ERROR Устройство не ответило на запрос: ")));
    QVERIFY(!e.linkOpen());
    // The chain has ended: the pass that lost the link armed one more, which finds it closed.
    QTest::qWait(600);
    QVERIFY(!e.pollPending());
    QCOMPARE(e.events.events(QStringLiteral("ERROR ")).size(), 1);

    // The port is gone with the adapter.
    e.connectTo(e.port());
    QVERIFY(e.events.waitFor(connectFailed, 30000));
}

void TestMainModelEndToEnd::adcErrorEmulation() {
    EndToEnd e(quick(200));
    e.connect();
    QVERIFY(e.events.waitFor(QStringLiteral("connected"), 30000));
    QCOMPARE(ReadOnlyModels::input1Errors()->value(), DeviceValue(0));
    MainModelUnderTest* m = e.model.get();

    // Posted to the model's thread. The command reaches the emulator, whose flag is checked next.
    e.worker.post(m, [m] { m->start_adc_error_emulation(); });
    QVERIFY(e.events.waitFor(QStringLiteral("INFO Отправлена команда начала Эмуляции Ошибки АЦП")));
    QVERIFY(e.emulator.adcErrorEmulation());
    // The next poll reads input1Errors with the emulator's error bit set.
    QVERIFY(e.events.waitFor(QStringLiteral("value input1Errors=") +
                                 QString::number(DeviceEmulator::kAdcErrorBit),
                             10000));

    e.worker.post(m, [m] { m->stop_adc_error_emulation(); });
    QVERIFY(
        e.events.waitFor(QStringLiteral("INFO Отправлена команда остановки Эмуляции Ошибки АЦП")));
    QVERIFY(!e.emulator.adcErrorEmulation());
    QVERIFY(e.events.waitFor(QStringLiteral("value input1Errors=0"), 10000));
    QCOMPARE(e.events.events(QStringLiteral("ERROR")), QStringList());
}

void TestMainModelEndToEnd::timeStampedAdapterLines() {
    // An adapter that keeps its time stamps switched on: connect, the initial reads and the
    // poll work as with any other.
    EndToEnd e(quick(200));
    // Every line from the adapter now carries a time stamp, which the reads must parse past.
    e.emulator.setTimeStamps(true);
    e.emulator.setValue(0x6403, 2, DeviceValue(101.25));
    e.connect();
    QVERIFY(e.events.waitFor(QStringLiteral("OK Подключено"), 30000));
    QCOMPARE(e.events.events(QStringLiteral("ERROR")), QStringList());
    QCOMPARE(ReadWriteModels::deviceName()->value(),
             DeviceValue(QString::fromLatin1(DeviceEmulator::kDefaultDeviceName)));
    QCOMPARE(ReadOnlyModels::externalSensor1Temperature()->value(), DeviceValue(101.25));
    // A setting from the initial reads, checked alongside the measured and name entries.
    QCOMPARE(ReadWriteModels::input1Max()->value(), DeviceValue(200.0));

    e.emulator.setValue(0x6403, 1, DeviceValue(42.5));
    QVERIFY(e.events.waitFor(QStringLiteral("value internalSensorTemperature=42.5"), 10000));
    QCOMPARE(e.events.events(QStringLiteral("ERROR")), QStringList());
    QVERIFY(e.linkOpen());
}

void TestMainModelEndToEnd::misbehavingDevice_data() {
    // The enum is stored as an int and cast back in the case.
    QTest::addColumn<int>("repeat"); // DeviceEmulator::RepeatSegments
    QTest::addColumn<int>("strayEvery");
    QTest::newRow("every segment answer repeated")
        << int(DeviceEmulator::RepeatSegments::Every) << 0;
    QTest::newRow("the last segment answer repeated")
        << int(DeviceEmulator::RepeatSegments::Last) << 0;
    QTest::newRow("a stray frame before every second answer") << 0 << 2;
}

void TestMainModelEndToEnd::misbehavingDevice() {
    QFETCH(int, repeat);
    QFETCH(int, strayEvery);
    // An adapter that repeats frames, or a frame that answers nothing: the connect reads every
    // value as the device holds it, and the name whole.
    EndToEnd e;
    // A long name is sent by segmented upload over several segments, so repeated or stray frames
    // fall inside that upload.
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-02QX";
    e.emulator.setDeviceName(name);
    // Distinct values at 0x3224:1 and :2 let the comparison below tell a wrong entry from a right
    // one.
    e.emulator.setValue(0x3224, 1, DeviceValue(21000));
    e.emulator.setValue(0x3224, 2, DeviceValue(2000));
    e.emulator.setRepeatSegmentAnswers(DeviceEmulator::RepeatSegments(repeat));
    e.emulator.setStrayFrameEvery(strayEvery);
    e.connect();
    QVERIFY(e.events.waitFor(QStringLiteral("OK Подключено"), 30000));
    QCOMPARE(e.events.events(QStringLiteral("ERROR")), QStringList());
    QCOMPARE(ReadWriteModels::deviceName()->value(), DeviceValue(QString::fromStdString(name)));
    // Every model must hold the device's value despite the repeated or stray frames.
    for (const auto& [modelName, model] : namedModels())
        QVERIFY2(model->defaultValue() == deviceValue(e.emulator, model), qPrintable(modelName));
    QVERIFY(e.linkOpen());
}

QTEST_GUILESS_MAIN(TestMainModelEndToEnd)
#include "test_mainmodel_e2e.moc"
