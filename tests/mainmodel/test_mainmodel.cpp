/*
 * Exercises MainModel, the worker that opens a CAN link, checks the device's controller id, reads
 * its read-write and read-only value lists, polls the read-only list from a single-shot timer and
 * writes values; it also covers the class-wide value-model containers and the reboot verdict
 * logic. Each test builds a Rig: a fake CAN bus, a fake SDO device loaded with typical values, the
 * model under test with the bus's SDO timing, and recorders that merge the model's signals and log
 * lines into one time line. Faults are injected either per entry on the device or as queued steps
 * on the bus. The test then checks the log, the time line, what the device received, and the link
 * and poll state. The value models are shared objects, so init and cleanup reset them around every
 * test.
 */
#include "Connection/Enums.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/MainModel.h"
#include "Worker/RebootJudgement.h"
#include "support/FakeCanBusFactory.h"
#include "support/FakeSdoDevice.h"
#include "support/LogCapture.h"
#include "support/MainModelUnderTest.h"
#include "support/ModelEvents.h"
#include "support/ModelNames.h"
#include "support/TypicalDevice.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <iterator>
#include <memory>
#include <set>

#include <time.h>

// Registers DataType so containerRows_data can use it as a QTest column type.
Q_DECLARE_METATYPE(DataType)

namespace {

// The path every Rig connects to; the log lines quote it unchanged, as the first openFails row
// shows.
const QString port = QStringLiteral("/dev/ttyFAKE0");

// Keeps the fake bus's SDO timing but sets the poll period and zeroes the reboot and save pauses.
// Tests on poll timing can then pick a short period without waiting on the other pauses.
MainModel::Timing fastTiming(FakeCanBusFactory& bus, int pollMs) {
    MainModel::Timing t;
    t.sdo = bus.timing();
    t.pollPeriodMs = pollMs;
    t.rebootPauseMs = 0;
    t.savePauseMs = 0;
    return t;
}

// A model on the fake bus with a typical device behind it, its own log and its time line.
struct Rig {
    // The default is the real poll period; the timing tests pass 20 to 40 ms instead. The
    // recorders start watching only after the model exists, so construction itself adds nothing to
    // the time line.
    explicit Rig(int pollMs = MainModelTiming::POLL_PERIOD_MS)
        : model(logs.log(), bus, fastTiming(*bus, pollMs)) {
        loadTypicalDevice(device);
        events.watch(model);
        events.watch(logs.log());
    }

    // Connects and forgets what the connect did.
    void connectAndClear() {
        // The connect runs synchronously: once it returns, the link is open and the first poll is
        // armed.
        model.on_connectionRequested(port);
        QVERIFY(model.linkOpen());
        clear();
    }
    // Forgets the recorded traffic only. Device values, faults and the models' values are kept, so
    // a test can keep building on the state of the connect.
    void clear() {
        events.clear();
        logs.clear();
        device.reads.clear();
        device.writes.clear();
        device.requests = 0;
        bus->clearEvents();
    }

    // The declaration order is the construction order the constructor depends on: log capture,
    // bus, device, model, then the event recorder.
    LogCapture logs;
    // Shared because both the device and the model hold it; the device answers what the model
    // sends over it.
    std::shared_ptr<FakeCanBusFactory> bus = std::make_shared<FakeCanBusFactory>();
    // Records every read and write it answers, and counts requests; clear() resets all three.
    FakeSdoDevice device{bus};
    MainModelUnderTest model;
    // One ordered time line of the model's signals and the captured log lines, which lets tests
    // compare whole sequences.
    ModelEvents events;
};

// The log file lines of one caught error: the error line, then its record with the trace.
QStringList caught(const QString& type, const QString& text) {
    // Meant for records(), not lines(). lines() holds the error text once (see
    // adcErrorEmulationFailures), while records() holds it twice followed by the traceback.
    return {QStringLiteral("ERROR ") + text, QStringLiteral("ERROR ") + text,
            QStringLiteral("Traceback: ") + type + QStringLiteral(": ") + text};
}

// Whether the lines hold the run as consecutive lines.
bool holdsRun(const QStringList& lines, const QStringList& run) {
    // i stops at the last start where the whole run still fits. With 5 lines and a run of 3, it
    // tries i = 0, 1, 2. A run longer than the lines never enters the loop and gives false.
    for (qsizetype i = 0; i + run.size() <= lines.size(); ++i)
        if (lines.mid(i, run.size()) == run)
            return true;
    return false;
}

// Turns models into the fake device's entry form, in the same order, so an expected read sequence
// can be compared to device.reads directly.
QList<FakeSdoDevice::Entry> entriesOf(const QList<ValueModel*>& models) {
    QList<FakeSdoDevice::Entry> out;
    for (const ValueModel* m : models)
        out << FakeSdoDevice::entryOf(m->descriptor());
    return out;
}

// The descriptor form that _readValues takes, keeping the models' order.
QList<Descriptor> descriptorsOf(const QList<ValueModel*>& models) {
    QList<Descriptor> out;
    for (const ValueModel* m : models)
        out << m->descriptor();
    return out;
}

// The announcement of every value, as the time line shows it: read-only models first.
QStringList announcement(MainModel& model) {
    // The order matters because tests compare it with whole slices of the time line: every
    // read-only model in list order, then every read-write one, each as its name and current
    // value.
    QStringList out;
    for (ValueModel* m : model.valuesR.values())
        out << QStringLiteral("value ") + modelName(m) + u'=' + ModelEvents::valueText(m->value());
    for (ValueModel* m : model.valuesRW.values())
        out << QStringLiteral("value ") + modelName(m) + u'=' + ModelEvents::valueText(m->value());
    return out;
}

// An entry as the link's error texts show it: "0x321F:9 (uint32)".
QString entryText(const Descriptor& d) {
    // The index is upper-case hex without padding and the subindex is decimal. The type name comes
    // from a string_view, so the length is passed explicitly instead of relying on a terminating
    // NUL.
    const std::string_view type = dataTypeName(*dataTypeFromCode(d.datatype));
    return QStringLiteral("0x") + QString::number(d.index, 16).toUpper() + u':' +
           QString::number(d.subindex) + QStringLiteral(" (") +
           QString::fromLatin1(type.data(), qsizetype(type.size())) + u')';
}

// Builds the decimal form of the emulation command words that the expected error texts embed after
// "0x1010:4=".
QString decimal(std::uint32_t v) {
    return QString::number(v);
}

// The first entry a connect reads (see successfulConnect). The identification failure texts name
// it as 0x2000:1.
const Descriptor& controllerId() {
    return eds.descriptor("Identification", "Controller ID");
}

// The entry the ADC emulation commands write. Its failure texts and the checked writes both place
// it at 0x1010:4.
const Descriptor& adcCommandEntry() {
    return eds.descriptor("Store parameters", "Save Manufacturer Parameters 1");
}

// Five read-only models in list order; the third is the one the fault tests break.
QList<ValueModel*> fiveModels() {
    // These are also positions 1 to 5 of the read-only list (see containerRows_data). That is why
    // breaking the third needs exactly two successful requests before it.
    return {ReadOnlyModels::adcIsCalibrated(), ReadOnlyModels::dacCalibCoef1(),
            ReadOnlyModels::dacCalibCoef2(), ReadOnlyModels::dacCalibCoef3(),
            ReadOnlyModels::dacCalibCoef4()};
}

// Silent: the device never answers the entry. Refused: the device answers with an abort.
// SendFails: the bus cannot send the request at all, so the device never sees it.
enum class LinkFault { Silent, Refused, SendFails };

// Breaks the link at the next request for the entry, the way the fault says.
void breakAt(Rig& rig, const Descriptor& entry, LinkFault fault, int requestsBefore) {
    // The first two cases attach the fault to the entry on the device. SendFails works by position
    // instead: it lets requestsBefore sends through, then fails every retry of the next send, so
    // that request is lost after MAX_RETRIES attempts.
    switch (fault) {
    case LinkFault::Silent:
        rig.device.fault(entry, FakeSdoDevice::Fault::Silent);
        break;
    case LinkFault::Refused:
        rig.device.fault(entry, FakeSdoDevice::Fault::Refuse);
        break;
    case LinkFault::SendFails:
        for (int i = 0; i < requestsBefore; ++i)
            rig.bus->sendSteps.push_back(FakeCanStep::ok());
        for (int i = 0; i < SdoTiming::MAX_RETRIES; ++i)
            rig.bus->sendSteps.push_back(FakeCanStep::canError("Could not write to serial device"));
        break;
    }
}

} // namespace

// Lets lostLinkAtThirdOfFive_data use LinkFault as a column type; the macro must come after the
// enum, outside the anonymous namespace block.
Q_DECLARE_METATYPE(LinkFault)

class TestMainModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The value models live in class-wide containers, so values, defaults and edits would
    // otherwise carry over from one test to the next.
    void init() { resetSharedModels(); }
    void cleanup() { resetSharedModels(); }

    // The reboot's outcome from what the device shows.
    void rebootJudgement_data();
    void rebootJudgement();

    // The parameter models.
    void containerRows_data();
    void containerRows();
    void containerOrderAndSharing();
    void minMaxPairs_data();
    void minMaxPairs();

    // The model object and its requests.
    void construction();
    void adcErrorEmulation_data();
    void adcErrorEmulation();
    void adcErrorEmulationFailures_data();
    void adcErrorEmulationFailures();
    void disconnectWhileNotConnected();
    void saveAnnouncesEveryValue();
    void undo();
    void failuresInsideTheLinkNeverEscape();

    // Connecting and polling.
    void successfulConnect();
    void openFails_data();
    void openFails();
    void identificationFails_data();
    void identificationFails();
    void linkLostDuringInitialReads_data();
    void linkLostDuringInitialReads();
    void failedItemDuringConnect();
    void forcedOutputRanges_data();
    void forcedOutputRanges();
    void pollReadsCurrentValues();
    void pollTimerArmedAtTheEndOfEachPass();
    void pollPauseIsNeverShort();
    void disconnectStopsThePoll();
    void quickReconnectKeepsOnePollChain();
    void pollWithTheLinkClosed();
    void linkLostDuringPoll();

    // Reading and writing value lists.
    void emptyLists();
    void lostLinkAtThirdOfFive_data();
    void lostLinkAtThirdOfFive();
    void failedItemsAreSkipped();
    void readingWithoutLink();
    void writingWithoutLink();
    void writeResults_data();
    void writeResults();
    void readingAsDeviceValuesEndsEdits();
};

// Each row is named after the member that modelNamed looks up. position is the member's one-based
// place in its own list, and factory is the dictionary default for the entry, empty when the entry
// has none.
void TestMainModel::containerRows_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subindex");
    QTest::addColumn<DataType>("type");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<DeviceValue>("factory");
    QTest::addColumn<int>("position");
    auto row = [](const char* name, bool readOnly, int index, int subindex, DataType type,
                  bool restart, DeviceValue factory, int position) {
        QTest::newRow(name) << readOnly << index << subindex << type << restart << factory
                            << position;
    };
    // The sensor readings at 0x6403 and the error counters at 0x321F have no dictionary default,
    // hence the empty DeviceValue.
    row("internalSensorTemperature", true, 0x6403, 1, DataType::real32, false, DeviceValue(), 18);
    row("externalSensor1Temperature", true, 0x6403, 2, DataType::real32, false, DeviceValue(), 8);
    row("externalSensor2Temperature", true, 0x6403, 3, DataType::real32, false, DeviceValue(), 11);
    row("externalSensor1Resistance", true, 0x6403, 4, DataType::real32, false, DeviceValue(), 7);
    row("externalSensor2Resistance", true, 0x6403, 5, DataType::real32, false, DeviceValue(), 10);
    row("externalSensor1EMF", true, 0x6403, 6, DataType::real32, false, DeviceValue(), 6);
    row("externalSensor2EMF", true, 0x6403, 7, DataType::real32, false, DeviceValue(), 9);
    row("output1Current", true, 0x6403, 8, DataType::real32, false, DeviceValue(), 19);
    row("output2Current", true, 0x6403, 9, DataType::real32, false, DeviceValue(), 21);
    row("input1Errors", true, 0x321F, 9, DataType::uint32, false, DeviceValue(), 12);
    row("input2Errors", true, 0x321F, 10, DataType::uint32, false, DeviceValue(), 13);
    row("output1Errors", true, 0x321F, 11, DataType::uint32, false, DeviceValue(), 20);
    row("output2Errors", true, 0x321F, 12, DataType::uint32, false, DeviceValue(), 22);
    row("inputCalibCoef1", true, 0x321C, 1, DataType::real32, false, DeviceValue(5000.0), 14);
    row("inputCalibCoef2", true, 0x321C, 2, DataType::real32, false, DeviceValue(5000.0), 15);
    row("inputCalibCoef3", true, 0x321C, 3, DataType::real32, false, DeviceValue(2.5), 16);
    row("inputCalibCoef4", true, 0x321C, 4, DataType::real32, false, DeviceValue(2.5), 17);
    row("dacCalibCoef1", true, 0x3227, 1, DataType::uint8, false, DeviceValue(0), 2);
    row("dacCalibCoef2", true, 0x3227, 2, DataType::uint8, false, DeviceValue(0), 3);
    row("dacCalibCoef3", true, 0x3227, 3, DataType::uint8, false, DeviceValue(0), 4);
    row("dacCalibCoef4", true, 0x3227, 4, DataType::uint8, false, DeviceValue(0), 5);
    row("adcIsCalibrated", true, 0x3221, 17, DataType::uint32, false, DeviceValue(0), 1);
    // The first read-write row whose restart flag is true. Mode, sensor type, scheme, signal range
    // and the eight limits make up the 18 counted in containerOrderAndSharing.
    row("input1Mode", false, 0x3215, 1, DataType::uint8, true, DeviceValue(0), 11);
    row("input1ThermoresistanceType", false, 0x3217, 1, DataType::uint8, true, DeviceValue(2), 14);
    row("input1ThermocoupleType", false, 0x3218, 1, DataType::uint8, true, DeviceValue(6), 12);
    row("input1ThermoresistanceScheme", false, 0x3216, 1, DataType::uint8, true, DeviceValue(4),
        13);
    row("input1ColdThSourceIndex", false, 0x321D, 1, DataType::uint16, false, DeviceValue(25603),
        7);
    row("input1ColdThSourceSubIndex", false, 0x321D, 2, DataType::uint16, false, DeviceValue(1), 8);
    row("input2Mode", false, 0x3215, 2, DataType::uint8, true, DeviceValue(0), 19);
    row("input2ThermoresistanceType", false, 0x3217, 2, DataType::uint8, true, DeviceValue(2), 22);
    row("input2ThermocoupleType", false, 0x3218, 2, DataType::uint8, true, DeviceValue(6), 20);
    row("input2ThermoresistanceScheme", false, 0x3216, 2, DataType::uint8, true, DeviceValue(4),
        21);
    row("input2ColdThSourceIndex", false, 0x321D, 3, DataType::uint16, false, DeviceValue(25603),
        15);
    row("input2ColdThSourceSubIndex", false, 0x321D, 4, DataType::uint16, false, DeviceValue(1),
        16);
    row("output1SourceIndex", false, 0x321B, 1, DataType::uint16, false, DeviceValue(25603), 28);
    row("output1SourceSubIndex", false, 0x321B, 2, DataType::uint16, false, DeviceValue(2), 29);
    row("output1SignalRange", false, 0x321E, 1, DataType::uint8, true, DeviceValue(0), 27);
    row("output2SourceIndex", false, 0x321B, 3, DataType::uint16, false, DeviceValue(25603), 33);
    row("output2SourceSubIndex", false, 0x321B, 4, DataType::uint16, false, DeviceValue(3), 34);
    row("output2SignalRange", false, 0x321E, 2, DataType::uint8, true, DeviceValue(0), 32);
    row("manualInput1", false, 0x3223, 3, DataType::real32, false, DeviceValue(0.0), 23);
    row("manualInput2", false, 0x3223, 4, DataType::real32, false, DeviceValue(0.0), 24);
    row("input1Min", false, 0x3219, 1, DataType::real32, true, DeviceValue(-50.0), 10);
    row("input1Max", false, 0x3219, 2, DataType::real32, true, DeviceValue(200.0), 9);
    row("input2Min", false, 0x3219, 3, DataType::real32, true, DeviceValue(-50.0), 18);
    row("input2Max", false, 0x3219, 4, DataType::real32, true, DeviceValue(200.0), 17);
    row("output1Min", false, 0x321A, 1, DataType::real32, true, DeviceValue(4000.0), 26);
    row("output1Max", false, 0x321A, 2, DataType::real32, true, DeviceValue(20000.0), 25);
    row("output2Min", false, 0x321A, 3, DataType::real32, true, DeviceValue(4000.0), 31);
    row("output2Max", false, 0x321A, 4, DataType::real32, true, DeviceValue(20000.0), 30);
    row("errorSensorValue", false, 0x3224, 1, DataType::uint16, false, DeviceValue(1000), 5);
    row("errorMinLimitValue", false, 0x3224, 2, DataType::uint16, false, DeviceValue(2000), 4);
    row("errorMaxLimitValue", false, 0x3224, 3, DataType::uint16, false, DeviceValue(3000), 3);
    row("errorInputValue", false, 0x3224, 4, DataType::uint16, false, DeviceValue(21000), 2);
    // The two read-write members without a default. deviceName is the only string entry, and it is
    // first in its list.
    row("deviceName", false, 0x1008, 0, DataType::string, false, DeviceValue(), 1);
    row("firmwareVersion", false, 0x2000, 2, DataType::uint32, false, DeviceValue(), 6);
}

void TestMainModel::containerRows() {
    QFETCH(bool, readOnly);
    QFETCH(int, index);
    QFETCH(int, subindex);
    QFETCH(DataType, type);
    QFETCH(bool, restart);
    QFETCH(DeviceValue, factory);
    QFETCH(int, position);

    // The data tag doubles as the member name, so a row name that differs from the member name
    // makes this QVERIFY fail.
    ValueModel* model = modelNamed(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(model);
    ReadOnlyModels ro;
    ReadWriteModels rw;
    const QList<ValueModel*> values = readOnly ? ro.values() : rw.values();
    // indexOf gives -1 for a missing model, so a model absent from its list shows up as position
    // 0, not as a crash.
    QCOMPARE(values.indexOf(model) + 1, position);
    // A member belongs to exactly one of the two lists.
    QVERIFY(!(readOnly ? rw.values() : ro.values()).contains(model));

    const Descriptor& d = model->descriptor();
    QVERIFY(d.present);
    QCOMPARE(int(d.index), index);
    QCOMPARE(int(d.subindex), subindex);
    QCOMPARE(d.datatype, dataTypeCode(type));
    // The kind is compared separately, so the test holds even if equality treats an integer 0 and
    // a real 0.0 as the same.
    QCOMPARE(d.hasDefault(), !factory.isEmpty());
    QCOMPARE(d.defaultValue(), factory);
    if (!factory.isEmpty())
        QCOMPARE(d.defaultValue().kind(), factory.kind());
    QCOMPARE(model->needsRestart(), restart);
    // Unread until the first reading.
    QVERIFY(model->value().isEmpty());
    // The model's own default is not the dictionary default checked above: it is filled from the
    // device's reading and stays empty until that reading happens.
    QVERIFY(model->defaultValue().isEmpty());
}

void TestMainModel::containerOrderAndSharing() {
    ReadOnlyModels ro1, ro2;
    ReadWriteModels rw1, rw2;
    // 22 read-only plus 34 read-write gives the 56 values that saveAnnouncesEveryValue expects to
    // be announced.
    QCOMPARE(ro1.values().size(), 22);
    QCOMPARE(rw1.values().size(), 34);
    // Two separate instances give identical pointer lists, because the members are shared
    // class-wide objects.
    QCOMPARE(ro1.values(), ro2.values());
    QCOMPARE(rw1.values(), rw2.values());
    QCOMPARE(ro1.values().front(), ReadOnlyModels::adcIsCalibrated());
    QCOMPARE(ro1.values().back(), ReadOnlyModels::output2Errors());
    QCOMPARE(rw1.values().front(), ReadWriteModels::deviceName());
    QCOMPARE(rw1.values().at(1), ReadWriteModels::errorInputValue());
    QCOMPARE(rw1.values().back(), ReadWriteModels::output2SourceSubIndex());
    // A member on an instance is the member of the class.
    QCOMPARE(rw1.output1SignalRange(), ReadWriteModels::output1SignalRange());
    QCOMPARE(ro2.internalSensorTemperature(), ReadOnlyModels::internalSensorTemperature());

    // Member-name order by character code.
    for (const QList<ValueModel*>& list : {ro1.values(), rw1.values()})
        for (qsizetype i = 1; i < list.size(); ++i)
            QVERIFY2(modelName(list[i - 1]) < modelName(list[i]), qPrintable(modelName(list[i])));

    // needsRestart is a bool that adds 0 or 1. The 18 are the eight mode, sensor type and scheme
    // members, the two signal ranges and the eight limits.
    int restarting = 0;
    for (ValueModel* m : ro1.values())
        QVERIFY(!m->needsRestart());
    for (ValueModel* m : rw1.values())
        restarting += m->needsRestart();
    QCOMPARE(restarting, 18);

    const QList<ValueModel*> limits{ReadWriteModels::input1Min(),  ReadWriteModels::input1Max(),
                                    ReadWriteModels::input2Min(),  ReadWriteModels::input2Max(),
                                    ReadWriteModels::output1Min(), ReadWriteModels::output1Max(),
                                    ReadWriteModels::output2Min(), ReadWriteModels::output2Max()};
    // The limits come min then max for each channel, in channel order, unlike the alphabetical
    // order of values().
    QCOMPARE(ReadWriteModels::limits(), limits);
    // Both instances return a reference to one shared list.
    QCOMPARE(&rw1.limits(), &rw2.limits());
    for (ValueModel* m : limits)
        QVERIFY(m->needsRestart());
    // Pairs go by identity, not by entry.
    ValueModel lookalike(ReadWriteModels::input1Min()->descriptor(), true);
    // The copy has the same descriptor as input1Min but is a different object, and it gets no
    // pair.
    QVERIFY(!rw1.getMinMaxPair(&lookalike));
}

void TestMainModel::minMaxPairs_data() {
    // Each of the eight limit members expects its own channel's min and max, whichever of the two
    // it is. The other rows cover members of both lists that have no pair.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("minimum"); // empty: no pair
    QTest::addColumn<QString>("maximum");
    for (const char* channel : {"input1", "input2", "output1", "output2"}) {
        const QString min = QLatin1String(channel) + QStringLiteral("Min");
        const QString max = QLatin1String(channel) + QStringLiteral("Max");
        QTest::newRow(qPrintable(min)) << min << min << max;
        QTest::newRow(qPrintable(max)) << max << min << max;
    }
    for (const char* other : {"deviceName", "errorSensorValue", "output1SignalRange",
                              "manualInput1", "internalSensorTemperature", "output2Current"})
        QTest::newRow(other) << QString::fromLatin1(other) << QString() << QString();
}

void TestMainModel::minMaxPairs() {
    QFETCH(QString, member);
    QFETCH(QString, minimum);
    QFETCH(QString, maximum);
    ReadWriteModels rw;
    // An empty result means no pair. Otherwise first is the min and second is the max.
    const auto pair = rw.getMinMaxPair(modelNamed(member));
    if (minimum.isEmpty()) {
        QVERIFY(!pair);
        return;
    }
    QVERIFY(pair);
    QCOMPARE(pair->first, modelNamed(minimum));
    QCOMPARE(pair->second, modelNamed(maximum));
    // Both members of a pair give the same pair, so a set of results holds it once.
    const ValueModel* partner = pair->first == modelNamed(member) ? pair->second : pair->first;
    QCOMPARE(rw.getMinMaxPair(partner), pair);
}

void TestMainModel::construction() {
    Rig rig;
    QVERIFY(!rig.model.linkOpen());
    // The port has three states: an empty string before any connect and after a failed one, the
    // path while connected, and no value at all after a disconnect (see
    // disconnectWhileNotConnected).
    QVERIFY(rig.model.port().has_value());
    QVERIFY(rig.model.port()->isEmpty());
    // The controller id a connect must read back. identificationFails shows that 7 is rejected.
    QCOMPARE(rig.model.expectedDeviceID(), 5u);
    QTimer* timer = rig.model.pollTimer();
    QCOMPARE(timer->parent(), &rig.model);
    QVERIFY(timer->isSingleShot());
    QVERIFY(!timer->isActive());
    // The poll timer is the model's only timer child, so a single object carries every poll chain.
    QCOMPARE(rig.model.findChildren<QTimer*>().size(), 1);
    QVERIFY(rig.logs.lines().isEmpty());
    QVERIFY(rig.events.events().isEmpty());
    QVERIFY(rig.bus->events.empty());
    // The containers stay outside the model's children, so they keep their thread.
    QVERIFY(rig.model.valuesR.parent() == nullptr);
    QVERIFY(rig.model.valuesRW.parent() == nullptr);
}

void TestMainModel::adcErrorEmulation_data() {
    QTest::addColumn<bool>("start");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QString>("line");
    // The expected line is the same with or without a link; only the failure texts in
    // adcErrorEmulationFailures carry the word itself.
    QTest::newRow("start") << true << quint32(MainModel::ADC_ERROR_EMULATION_START)
                           << QStringLiteral("INFO Отправлена команда начала Эмуляции Ошибки АЦП");
    QTest::newRow("stop") << false << quint32(MainModel::ADC_ERROR_EMULATION_STOP)
                          << QStringLiteral(
                                 "INFO Отправлена команда остановки Эмуляции Ошибки АЦП");
}

void TestMainModel::adcErrorEmulation() {
    QFETCH(bool, start);
    QFETCH(quint32, word);
    QFETCH(QString, line);
    // If the two words were equal, the start and stop rows could not be told apart by the value
    // written.
    QVERIFY(MainModel::ADC_ERROR_EMULATION_START != MainModel::ADC_ERROR_EMULATION_STOP);

    Rig rig;
    rig.connectAndClear();
    // Sending the same command twice checks that nothing is deduplicated: each call writes and
    // logs again.
    for (int i = 0; i < 2; ++i)
        start ? rig.model.start_adc_error_emulation() : rig.model.stop_adc_error_emulation();

    // Both commands write a 4-byte word to 0x1010:4. The start and stop words differ only in the
    // value.
    QCOMPARE(rig.device.writes.size(), 2);
    for (const FakeSdoDevice::Write& w : std::as_const(rig.device.writes)) {
        QCOMPARE(w.index, std::uint16_t(0x1010));
        QCOMPARE(w.subindex, std::uint8_t(4));
        QCOMPARE(w.length, 4);
        QCOMPARE(w.value, DeviceValue(word));
    }
    // Nothing is read back after the command, so the command leaves no read in the device's log.
    QVERIFY(rig.device.reads.isEmpty());
    QCOMPARE(rig.logs.lines(), QStringList({line, line}));
    QCOMPARE(rig.events.events(), QStringList({line, line}));
    // The poll armed by the connect is still pending, so the command does not disturb the poll
    // chain.
    QVERIFY(rig.model.pollTimer()->isActive());
}

void TestMainModel::adcErrorEmulationFailures_data() {
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    // Each command gets a row without a link, where the request cannot be sent, and a row where
    // the device refuses, which adds the abort code and its text after a dash.
    for (bool start : {true, false}) {
        const QString word = decimal(start ? MainModel::ADC_ERROR_EMULATION_START
                                           : MainModel::ADC_ERROR_EMULATION_STOP);
        const char* which = start ? "start" : "stop";
        QTest::addRow("%s, no link", which)
            << start << false << QStringLiteral("RequestWasNotReceived")
            << QStringLiteral("Не удалось отправить запрос: 0x1010:4=") + word +
                   QStringLiteral(" (uint32)");
        QTest::addRow("%s, refused", which)
            << start << true << QStringLiteral("DeviceDidNotResponded")
            << QStringLiteral("Устройство не ответило на запрос: 0x1010:4=") + word +
                   QStringLiteral(" (uint32) — 0x08000000: общая ошибка");
    }
}

void TestMainModel::adcErrorEmulationFailures() {
    QFETCH(bool, start);
    QFETCH(bool, connected);
    QFETCH(QString, type);
    QFETCH(QString, text);

    Rig rig;
    // The refusal is installed even without a link. Since the request then never reaches the
    // device, that row fails at sending instead.
    if (connected)
        rig.connectAndClear();
    rig.device.fault(adcCommandEntry(), FakeSdoDevice::Fault::Refuse);
    const std::optional<QString> portBefore = rig.model.port();

    start ? rig.model.start_adc_error_emulation() : rig.model.stop_adc_error_emulation();

    // A failed command leaves exactly one error line and emits no disconnect, even when it fails
    // for lack of a link. _writeValues, by contrast, reports a lost link (see writingWithoutLink).
    QCOMPARE(rig.logs.lines(), QStringList{QStringLiteral("ERROR ") + text});
    QVERIFY(holdsRun(rig.logs.records(), caught(type, text)));
    QCOMPARE(rig.events.events(), QStringList{QStringLiteral("ERROR ") + text});
    // Nothing else changes: neither the link nor the poll.
    QCOMPARE(rig.model.linkOpen(), connected);
    QCOMPARE(rig.model.pollTimer()->isActive(), connected);
    // An empty string when not connected and the path when connected; a failed command changes
    // neither.
    QCOMPARE(rig.model.port(), portBefore);
}

void TestMainModel::disconnectWhileNotConnected() {
    Rig rig;
    // Called twice without a link: each call still emits an empty-reason disconnected signal and
    // the info line, and never touches the bus.
    rig.model.on_disconnectionRequested();
    rig.model.on_disconnectionRequested();
    const QStringList once{QStringLiteral("disconnected:"), QStringLiteral("INFO Отключено")};
    QCOMPARE(rig.events.events(), once + once);
    // A disconnect clears the port to no value, unlike the empty string a fresh model starts with.
    QVERIFY(!rig.model.port().has_value());
    QVERIFY(rig.bus->events.empty());
}

void TestMainModel::saveAnnouncesEveryValue() {
    Rig rig;
    rig.connectAndClear();
    // Right after the connect nothing is edited, so this checks that saving announces values even
    // when there is nothing to write.
    QVERIFY(rig.model.valuesRW.changedModels().isEmpty());
    const QStringList expected = announcement(rig.model);
    QCOMPARE(expected.size(), 56);

    rig.model.saveChanges();
    // All 56 values come in announcement order: read-only first, then read-write, each in list
    // order.
    QCOMPARE(rig.events.events(QStringLiteral("value ")), expected);
}

void TestMainModel::undo() {
    Rig rig;
    rig.connectAndClear();
    // With nothing edited, restoring emits nothing at all.
    rig.model.restoreChanges();
    QVERIFY(rig.events.events().isEmpty());

    ReadWriteModels::errorSensorValue()->setValue(DeviceValue(1500));
    ReadWriteModels::manualInput2()->setValue(DeviceValue(7.5));
    // Two edits give a single changesPending, so the signal marks the step from no pending edits
    // to some.
    QCOMPARE(rig.events.count(QStringLiteral("changesPending")), 1);
    rig.events.clear();

    rig.model.restoreChanges();
    // Restoring puts each edited model back to the value the device reported: 1000 and 0.0 on the
    // typical device.
    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(1000));
    QCOMPARE(ReadWriteModels::manualInput2()->value(), DeviceValue(0.0));
    QCOMPARE(rig.events.count(QStringLiteral("noPendingChanges")), 1);
    // Only the two restored models announce a value, and nothing is written to the device.
    QCOMPARE(rig.events.events(QStringLiteral("value ")).size(), 2);
    QVERIFY(rig.device.writes.isEmpty());
}

void TestMainModel::failuresInsideTheLinkNeverEscape() {
    // The adapter's close fails with an error the link passes on: the disconnect still happens.
    {
        Rig rig;
        rig.connectAndClear();
        // Queues an error that is not a CAN error for the next close of the adapter.
        rig.bus->shutdownSteps.push_back(FakeCanStep::otherError("adapter gone"));
        rig.model.on_disconnectionRequested();
        QCOMPARE(rig.logs.lines(), QStringList({QStringLiteral("ERROR adapter gone"),
                                                QStringLiteral("INFO Отключено")}));
        // An error that is not a CAN error shows up in the traceback as std::runtime_error with
        // its own text.
        QVERIFY(holdsRun(rig.logs.records(), caught(QStringLiteral("std::runtime_error"),
                                                    QStringLiteral("adapter gone"))));
        // The model still counts itself disconnected and the poll chain ends, even though the
        // close failed.
        QCOMPARE(rig.events.count(QStringLiteral("disconnected:")), 1);
        QVERIFY(!rig.model.linkOpen());
        QVERIFY(!rig.model.pollTimer()->isActive());
    }
    // The same while a new connect first closes the present link: the connect fails.
    {
        Rig rig;
        rig.connectAndClear();
        rig.bus->shutdownSteps.push_back(FakeCanStep::otherError("adapter gone"));
        // A connect while already connected first closes the open link. When that close fails, the
        // whole connect fails with the port error line and the usual reason.
        rig.model.on_connectionRequested(port);
        QCOMPARE(rig.logs.lines(),
                 QStringList({QStringLiteral("INFO Подключение..."),
                              QStringLiteral("DEBUG Порт: ") + port,
                              QStringLiteral("ERROR adapter gone"),
                              QStringLiteral("ERROR Не удалось подключиться к порту ") + port}));
        QCOMPARE(rig.events.events(QStringLiteral("disconnected")),
                 QStringList{QStringLiteral("disconnected:Не удалось подключиться к устройству")});
        QVERIFY(!rig.model.linkOpen());
    }
    // A read that fails with an error the link passes on is one failed item, not a lost link.
    {
        Rig rig;
        rig.connectAndClear();
        // Only the first send fails, and the first request of the pass is the first read-only
        // entry.
        rig.bus->sendSteps.push_back(FakeCanStep::otherError("line noise"));
        rig.model._update_values();
        QCOMPARE(rig.logs.lines(), QStringList{QStringLiteral("ERROR line noise")});
        QVERIFY(rig.model.linkOpen());
        QVERIFY(rig.model.pollTimer()->isActive());
        // That entry's request never reached the device, so the device saw every read-only entry
        // but the first. The pass went on and re-armed the poll.
        QCOMPARE(rig.device.reads, entriesOf(rig.model.valuesR.values()).mid(1));
    }
}

void TestMainModel::successfulConnect() {
    Rig rig;
    // Connects without clearing first, so the open and every initial read stay visible.
    rig.model.on_connectionRequested(port);

    QCOMPARE(rig.logs.lines(),
             QStringList({QStringLiteral("INFO Подключение..."),
                          QStringLiteral("DEBUG Порт: ") + port, QStringLiteral("OK Подключено")}));
    // The controller id, then every read-write entry, then every read-only one, in list order.
    QCOMPARE(rig.device.reads, QList<FakeSdoDevice::Entry>{FakeSdoDevice::entryOf(controllerId())} +
                                   entriesOf(rig.model.valuesRW.values()) +
                                   entriesOf(rig.model.valuesR.values()));
    // The open is the bus's first event, with the port and the serial and CAN rates the model
    // passes: 4800 and 250000.
    QCOMPARE(rig.bus->events.front().kind, FakeCanEvent::Kind::Open);
    QCOMPARE(rig.bus->events.front().port, port);
    QCOMPARE(rig.bus->events.front().baudrate, 4800);
    QCOMPARE(rig.bus->events.front().bitrate, 250000);

    // Every model holds the device's value as its own.
    for (const auto& [name, model] : namedModels()) {
        // After a connect each model's value equals its default, and that default is the device's
        // reading.
        QVERIFY2(model->isDefault(), qPrintable(name));
        QVERIFY2(model->value() == rig.device.value(model->descriptor()), qPrintable(name));
    }
    // The name came by a segmented upload, its NULs kept.
    QCOMPARE(ReadWriteModels::deviceName()->value().toString(), typicalDeviceName());
    // A negative real read-only reading, checked to survive decoding exactly.
    QCOMPARE(ReadOnlyModels::externalSensor2Temperature()->value(), DeviceValue(-12.75));

    // The time line ends with the announcement of every value, then connected, then the line.
    const QStringList events = rig.events.events();
    // Only the tail is pinned down; the lines before the announcement are checked separately
    // above.
    const QStringList tail = announcement(rig.model) + QStringList{QStringLiteral("connected"),
                                                                   QStringLiteral("OK Подключено")};
    QCOMPARE(events.mid(events.size() - tail.size()), tail);
    QCOMPARE(rig.events.count(QStringLiteral("connected")), 1);
    QCOMPARE(rig.events.events(QStringLiteral("disconnected")), QStringList());
    // Because every model passed isDefault above, no value was forced on this device. With other
    // output range codes, forcedOutputRanges shows a connect that does leave changes pending.
    QCOMPARE(rig.events.count(QStringLiteral("changesPending")), 0);

    QCOMPARE(rig.model.port(), std::optional<QString>(port));
    QVERIFY(rig.model.linkOpen());
    QTimer* timer = rig.model.pollTimer();
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    // The interval is the real period the Rig uses by default, here 1000 ms. The timer is
    // single-shot, so each pass has to re-arm it.
    QCOMPARE(timer->interval(), 1000);
}

void TestMainModel::openFails_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    // The plain path is quoted as it is.
    QTest::newRow("a port") << port << port;
    // A file name is outside text: the lines quote it cut and with its controls escaped.
    QTest::newRow("a long name with terminal controls")
        << QStringLiteral("/dev/ttyUSB\u001b[2J\u202e") + QString(300, u'x')
        << QStringLiteral("/dev/ttyUSB\\x1b[2J\\u202e") + QString(184, u'x') +
               QStringLiteral("… (316 симв.)");
}

void TestMainModel::openFails() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    Rig rig;
    rig.bus->openSteps.push_back(FakeCanStep::canError("no such port"));
    // The spy catches the separate explanation signal, which carries a message for display
    // alongside the log lines.
    QSignalSpy explained(&rig.model, &MainModel::portOpenFailed);
    rig.model.on_connectionRequested(path);

    const QStringList lines{QStringLiteral("INFO Подключение..."),
                            QStringLiteral("DEBUG Порт: ") + shown,
                            QStringLiteral("ERROR Не удалось подключиться к порту ") + shown};
    QCOMPARE(rig.logs.lines(), lines);
    // The link's own record of the cause comes before the error line.
    QCOMPARE(rig.logs.records(),
             QStringList({lines[0], lines[1], QStringLiteral("ERROR no such port"),
                          QStringLiteral("Traceback: CanOperationError: no such port"), lines[2]}));
    QCOMPARE(rig.events.events(),
             lines +
                 QStringList{QStringLiteral("disconnected:Не удалось подключиться к устройству")});
    QVERIFY(!rig.model.linkOpen());
    QVERIFY(!rig.model.pollTimer()->isActive());
    // A failed open sends no SDO request at all.
    QCOMPARE(rig.device.requests, 0);
    // A failed connect leaves the port as the empty string, not as no value, so it is not treated
    // as a disconnect.
    QCOMPARE(rig.model.port(), std::optional<QString>(QString()));
    // The window's pane gets the cause in its own words; the log's lines stay as they are.
    QCOMPARE(explained.size(), 1);
    QCOMPARE(explained.first().first().toString(), QStringLiteral("Не удалось открыть порт ") +
                                                       shown + QStringLiteral(": no such port."));
}

void TestMainModel::identificationFails_data() {
    // Shifting the LinkFault values by one frees 0 for the case where the device answers with the
    // wrong id.
    QTest::addColumn<int>("fault"); // 0: another id; else a LinkFault + 1
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    const QString noAnswer = QStringLiteral("Устройство не ответило на запрос: 0x2000:1 (uint32)");
    // The typical id is 5, so an answer of 7 fails the check, which reports it as a
    // std::runtime_error.
    QTest::newRow("id 7") << 0 << QStringLiteral("std::runtime_error")
                          << QStringLiteral("Неопознанное устройство, ID=7");
    // Silence and refusal both end as DeviceDidNotResponded, and the refusal also carries the
    // abort code. A send failure is RequestWasNotReceived.
    QTest::newRow("silent") << int(LinkFault::Silent) + 1 << QStringLiteral("DeviceDidNotResponded")
                            << noAnswer;
    QTest::newRow("refused") << int(LinkFault::Refused) + 1
                             << QStringLiteral("DeviceDidNotResponded")
                             << noAnswer + QStringLiteral(" — 0x08000000: общая ошибка");
    QTest::newRow("send fails") << int(LinkFault::SendFails) + 1
                                << QStringLiteral("RequestWasNotReceived")
                                << QStringLiteral("Не удалось отправить запрос: 0x2000:1 (uint32)");
}

void TestMainModel::identificationFails() {
    QFETCH(int, fault);
    QFETCH(QString, type);
    QFETCH(QString, text);

    Rig rig;
    if (fault == 0)
        rig.device.set(controllerId(), DeviceValue(7));
    else
        breakAt(rig, controllerId(), LinkFault(fault - 1), 0);
    rig.model.on_connectionRequested(port);

    QCOMPARE(rig.logs.lines(),
             QStringList({QStringLiteral("INFO Подключение..."),
                          QStringLiteral("DEBUG Порт: ") + port, QStringLiteral("ERROR ") + text}));
    QVERIFY(holdsRun(rig.logs.records(), caught(type, text)));
    QCOMPARE(rig.events.events(QStringLiteral("disconnected")),
             QStringList{QStringLiteral("disconnected:Не удалось подключиться к устройству")});
    QCOMPARE(rig.events.events(QStringLiteral("value ")), QStringList());
    QCOMPARE(rig.events.count(QStringLiteral("connected")), 0);
    // Only the id was asked for; the link was closed again.
    QVERIFY(rig.device.reads.size() <= 1);
    // The link was opened, so the failed identification closes it exactly once.
    QCOMPARE(rig.bus->count(FakeCanEvent::Kind::Shutdown), 1);
    QVERIFY(!rig.model.linkOpen());
    QVERIFY(!rig.model.pollTimer()->isActive());
    // No ordinary disconnect: the port is as before.
    QCOMPARE(rig.model.port(), std::optional<QString>(QString()));
    // No list was read, so every model stays empty.
    for (const auto& entry : namedModels())
        QVERIFY(entry.second->value().isEmpty());
}

void TestMainModel::linkLostDuringInitialReads_data() {
    // The rows break the third read-write entry, the first read-write entry (the segmented name)
    // and the first and last read-only entries, at positions 1 and 22.
    QTest::addColumn<QString>("lost"); // the member whose read goes unanswered
    QTest::addColumn<bool>("inReadWrite");
    QTest::newRow("third read-write entry") << QStringLiteral("errorMaxLimitValue") << true;
    QTest::newRow("device name") << QStringLiteral("deviceName") << true;
    QTest::newRow("first read-only entry") << QStringLiteral("adcIsCalibrated") << false;
    QTest::newRow("last read-only entry") << QStringLiteral("output2Errors") << false;
}

void TestMainModel::linkLostDuringInitialReads() {
    QFETCH(QString, lost);
    QFETCH(bool, inReadWrite);

    Rig rig;
    // Values from an earlier connection, which a lost read must leave as they are.
    const DeviceValue before(QStringLiteral("before"));
    for (const auto& entry : namedModels())
        entry.second->setDefaultValue(before);
    ValueModel* lostModel = modelNamed(lost);
    rig.device.fault(lostModel->descriptor(), FakeSdoDevice::Fault::Silent);
    // Drops the value announcements that the setup itself caused.
    rig.events.clear();

    rig.model.on_connectionRequested(port);

    const QString error =
        QStringLiteral("Устройство не ответило на запрос: ") + entryText(lostModel->descriptor());
    // The lost link is reported first; then every value is announced, and nothing follows.
    const QStringList events = rig.events.events();
    // The lost link is found by position, not by matching the whole time line, because the lines
    // before it depend on how far the reads got.
    const qsizetype at = events.indexOf(QStringLiteral("ERROR ") + error);
    QVERIFY(at >= 0);
    // Even after the link is lost, every value is announced once more, so a view shows the models
    // as they were left.
    QCOMPARE(events.mid(at),
             QStringList({QStringLiteral("ERROR ") + error, QStringLiteral("disconnected:"),
                          QStringLiteral("INFO Отключено")}) +
                 announcement(rig.model));
    QVERIFY(holdsRun(rig.logs.records(), caught(QStringLiteral("DeviceDidNotResponded"), error)));
    QCOMPARE(rig.events.count(QStringLiteral("OK Подключено")), 0);

    // The list in which the link was lost changed nothing; a read-write list read whole stays.
    for (ValueModel* m : rig.model.valuesR.values())
        QCOMPARE(m->defaultValue(), before);
    for (ValueModel* m : rig.model.valuesRW.values())
        QCOMPARE(m->defaultValue(), inReadWrite ? before : rig.device.value(m->descriptor()));
    // Nothing was read after the lost entry.
    QCOMPARE(rig.device.reads.back(), FakeSdoDevice::entryOf(lostModel->descriptor()));
    QVERIFY(!rig.model.linkOpen());
    // A lost link during the reads counts as a disconnect and clears the port, unlike a failed
    // identification.
    QVERIFY(!rig.model.port().has_value());
    QVERIFY(!rig.model.pollTimer()->isActive());
}

void TestMainModel::failedItemDuringConnect() {
    Rig rig;
    // This reply cannot be decoded for one entry only; the link itself stays usable.
    rig.device.fault(ReadOnlyModels::input1Errors()->descriptor(),
                     FakeSdoDevice::Fault::Undecodable);
    rig.model.on_connectionRequested(port);

    const QStringList lines = rig.logs.lines();
    // The four lines are the connect line, the port line, the decoding error and success.
    // lines[2].mid(6) strips the six characters of "ERROR " to get the message for the traceback
    // check.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("INFO Подключение..."));
    QVERIFY(lines[2].startsWith(QStringLiteral("ERROR ")));
    QCOMPARE(lines[3], QStringLiteral("OK Подключено"));
    QVERIFY(holdsRun(rig.logs.records(),
                     caught(QStringLiteral("ValueDecodingError"), lines[2].mid(6))));
    QCOMPARE(rig.events.count(QStringLiteral("connected")), 1);
    // The failed model stays empty, while the next entry, input2Errors, still gets the device's 4.
    QVERIFY(ReadOnlyModels::input1Errors()->value().isEmpty());
    QCOMPARE(ReadOnlyModels::input2Errors()->value(), DeviceValue(4));
    QVERIFY(rig.model.pollTimer()->isActive());
}

// Each row pairs the code 2 with another code or with itself, on either output.
void TestMainModel::forcedOutputRanges_data() {
    QTest::addColumn<int>("range1");
    QTest::addColumn<int>("range2");
    QTest::newRow("0 and 2") << 0 << 2;
    QTest::newRow("2 and 1") << 2 << 1;
    QTest::newRow("1 and 0") << 1 << 0;
    QTest::newRow("2 and 2") << 2 << 2;
}

void TestMainModel::forcedOutputRanges() {
    QFETCH(int, range1);
    QFETCH(int, range2);
    ValueModel* out1 = ReadWriteModels::output1SignalRange();
    ValueModel* out2 = ReadWriteModels::output2SignalRange();

    Rig rig;
    rig.device.set(out1->descriptor(), DeviceValue(range1));
    rig.device.set(out2->descriptor(), DeviceValue(range2));
    rig.model.on_connectionRequested(port);

    // The device's code stays the model's own; the current value is 0-24 mA.
    QCOMPARE(out1->defaultValue(), DeviceValue(range1));
    QCOMPARE(out2->defaultValue(), DeviceValue(range2));
    QCOMPARE(out1->value(), DeviceValue(2));
    QCOMPARE(out2->value(), DeviceValue(2));
    // Only an output whose device code was not 2 counts as changed. For example, with "2 and 1"
    // only output 2 is pending.
    std::set<ValueModel*> expected;
    if (range1 != 2)
        expected.insert(out1);
    if (range2 != 2)
        expected.insert(out2);
    const QList<ValueModel*> changed = rig.model.valuesRW.changedModels();
    QCOMPARE(std::set<ValueModel*>(changed.begin(), changed.end()), expected);
    // changesPending fires exactly when at least one output had to be forced.
    QCOMPARE(rig.events.count(QStringLiteral("changesPending")) > 0, !expected.empty());
    QCOMPARE(rig.events.count(QStringLiteral("connected")), 1);

    // Undo gives the device's codes back; a poll never forces anything.
    rig.model.restoreChanges();
    QCOMPARE(out1->value(), DeviceValue(range1));
    QCOMPARE(out2->value(), DeviceValue(range2));
    // A poll reads only the read-only list, so the signal ranges are not read again and keep their
    // restored values.
    rig.model._update_values();
    QCOMPARE(out1->value(), DeviceValue(range1));
    QVERIFY(rig.model.valuesRW.changedModels().isEmpty());
}

void TestMainModel::pollReadsCurrentValues() {
    Rig rig;
    rig.connectAndClear();
    // 30.0 differs from the typical 23.5. Because only real changes are announced, the
    // output2Errors event also shows that the typical device did not hold 0 there.
    rig.device.set(ReadOnlyModels::internalSensorTemperature()->descriptor(), DeviceValue(30.0));
    rig.device.set(ReadOnlyModels::output2Errors()->descriptor(), DeviceValue(0));

    rig.model._update_values();

    // Only the read-only entries, in list order; only real changes are announced.
    QCOMPARE(rig.device.reads, entriesOf(rig.model.valuesR.values()));
    QCOMPARE(rig.events.events(),
             QStringList({QStringLiteral("value internalSensorTemperature=30.0"),
                          QStringLiteral("value output2Errors=0")}));
    // A reading is the current value; the model's own value stays.
    QCOMPARE(ReadOnlyModels::internalSensorTemperature()->value(), DeviceValue(30.0));
    // A poll updates only the value; the default stays the reading from the connect.
    QCOMPARE(ReadOnlyModels::internalSensorTemperature()->defaultValue(), DeviceValue(23.5));
    QVERIFY(rig.logs.lines().isEmpty());
    QVERIFY(rig.model.pollTimer()->isActive());
}

void TestMainModel::pollTimerArmedAtTheEndOfEachPass() {
    // A short period lets six passes run well within the 5 s wait.
    constexpr int period = 30;
    Rig rig(period);
    // Started before the connect arms the timer: a loaded machine may hold this thread
    // between the two for longer than a period.
    QElapsedTimer clock;
    clock.start();
    rig.connectAndClear();

    // At every read of a pass, no other pass may be pending; each pass starts a period after
    // the previous one ended.
    const FakeSdoDevice::Entry first =
        FakeSdoDevice::entryOf(rig.model.valuesR.values().front()->descriptor());
    int pendingDuringPass = 0;
    QList<qint64> starts;
    rig.device.onRequest = [&](const FakeSdoDevice::Entry& entry) {
        // Adds 1 for every read made while the next pass is already scheduled. It stays 0 only if
        // the timer is armed after the last read of a pass.
        pendingDuringPass += rig.model.pollTimer()->isActive();
        if (entry == first)
            starts << clock.elapsed();
    };
    // qWaitFor spins the event loop, which is what fires the poll timer, so the passes run inside
    // this wait.
    QVERIFY(QTest::qWaitFor([&] { return starts.size() >= 6; }, 5000));
    rig.device.onRequest = nullptr;

    QCOMPARE(pendingDuringPass, 0);
    QVERIFY(rig.model.pollTimer()->isActive());
    // The wait checks its condition only between timer events, and each pass runs all 22 reads in
    // one go, so it stops between passes.
    QCOMPARE(rig.device.reads.size() % 22, 0);
    // 30 * 8 / 10 is 24 ms in integer arithmetic, which leaves 20 % slack for timer jitter.
    QVERIFY(starts.front() >= period * 8 / 10);
    for (qsizetype i = 1; i < starts.size(); ++i)
        QVERIFY2(starts[i] - starts[i - 1] >= period * 8 / 10,
                 qPrintable(QStringLiteral("gap %1 ms").arg(starts[i] - starts[i - 1])));
    QVERIFY(rig.logs.lines().isEmpty());
}

void TestMainModel::pollPauseIsNeverShort() {
    // With the real period, passes that end at different points of the clock's second: the
    // pause from the end of one pass to the start of the next is never below the period (a
    // coarse timer would start some of them early to line up its wake-ups).
    Rig rig;
    rig.connectAndClear();
    // Stops the poll armed by the connect, so only the passes started here are measured.
    rig.model.pollTimer()->stop();

    const QList<ValueModel*> ro = rig.model.valuesR.values();
    const FakeSdoDevice::Entry first = FakeSdoDevice::entryOf(ro.front()->descriptor());
    const FakeSdoDevice::Entry last = FakeSdoDevice::entryOf(ro.back()->descriptor());
    using Clock = std::chrono::steady_clock;
    // Milliseconds into the second of the monotonic clock, on which timers run.
    const auto phase = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The millisecond part of the monotonic clock, from 0 to 999.
        return int(now.tv_nsec / 1000000);
    };
    // Three target phases, one for each measured pass end.
    const int endPhases[] = {30, 130, 540};
    QList<Clock::time_point> ends;
    QList<Clock::time_point> starts;
    rig.device.onRequest = [&](const FakeSdoDevice::Entry& entry) {
        // The first pass is started directly, before any end is recorded, so only starts that
        // follow a recorded end are kept.
        if (entry == first && !ends.isEmpty())
            starts << Clock::now();
        if (entry == last && ends.size() < qsizetype(std::size(endPhases))) {
            // This pass ends once the clock has come to the wanted point of its second; a few
            // milliseconds of room, so a thread that waits for a processor does not miss it.
            const int wanted = endPhases[ends.size()];
            // Spins until the phase falls in the 20 ms window starting at the target. If the phase
            // is already past the window, for example 500 against a target of 130, it waits for
            // the next second's 130.
            for (int now = phase(); now < wanted || now >= wanted + 20; now = phase()) {
            }
            // The end is taken after the wait, just before the last reply of the pass, which is
            // the closest point to the pass's real end.
            ends << Clock::now();
        }
    };
    // Runs the first pass directly; every later pass comes from the timer the previous pass armed.
    rig.model._update_values();
    // 10 s covers three passes, each of which may wait up to about a second for its phase, plus
    // the 1 s period after each.
    QVERIFY(QTest::qWaitFor([&] { return starts.size() == 3; }, 10000));
    rig.device.onRequest = nullptr;

    for (qsizetype i = 0; i < starts.size(); ++i) {
        const double pause = std::chrono::duration<double, std::milli>(starts[i] - ends[i]).count();
        // No slack here, unlike the short-period tests: every pause must be at least the full real
        // period.
        QVERIFY2(pause >= MainModelTiming::POLL_PERIOD_MS,
                 qPrintable(QStringLiteral("pause %1 ms after a pass ending %2 ms into a second")
                                .arg(pause)
                                .arg(endPhases[i])));
    }
}

void TestMainModel::disconnectStopsThePoll() {
    Rig rig(20);
    rig.connectAndClear();
    QVERIFY(rig.model.pollTimer()->isActive());

    rig.model.on_disconnectionRequested();
    QCOMPARE(rig.events.events(),
             QStringList({QStringLiteral("disconnected:"), QStringLiteral("INFO Отключено")}));
    QVERIFY(!rig.model.pollTimer()->isActive());
    // 120 ms is six periods of 20 ms, so a timer that survived the disconnect would have fired
    // several times.
    QTest::qWait(120);
    QCOMPARE(rig.device.requests, 0);
    // The two events are the disconnect's own signal and line; no poll ran after it.
    QCOMPARE(rig.events.events().size(), 2);
}

void TestMainModel::quickReconnectKeepsOnePollChain() {
    constexpr int period = 40;
    Rig rig(period);
    // Waits a third of the period, so the first chain's timer is still pending when the second
    // connect arms another.
    rig.model.on_connectionRequested(port);
    QTest::qWait(period / 3);
    rig.model.on_disconnectionRequested();
    rig.model.on_connectionRequested(port);
    // Clears after the second connect, so only its polling is observed.
    rig.clear();

    const FakeSdoDevice::Entry first =
        FakeSdoDevice::entryOf(rig.model.valuesR.values().front()->descriptor());
    QList<qint64> starts;
    QElapsedTimer clock;
    clock.start();
    rig.device.onRequest = [&](const FakeSdoDevice::Entry& entry) {
        if (entry == first)
            starts << clock.elapsed();
    };
    QVERIFY(QTest::qWaitFor([&] { return starts.size() >= 6; }, 5000));
    rig.device.onRequest = nullptr;

    // One chain: passes a period apart, never two close together.
    for (qsizetype i = 1; i < starts.size(); ++i)
        QVERIFY2(starts[i] - starts[i - 1] >= period * 8 / 10,
                 qPrintable(QStringLiteral("gap %1 ms").arg(starts[i] - starts[i - 1])));
    // No further connect happens once the clear is done.
    QCOMPARE(rig.events.count(QStringLiteral("connected")), 0);
}

void TestMainModel::pollWithTheLinkClosed() {
    Rig rig;
    // A poll without a link sends nothing and does not re-arm the timer, so a chain ends at the
    // first pass that finds the link closed.
    rig.model._update_values();
    QCOMPARE(rig.device.requests, 0);
    QVERIFY(rig.bus->events.empty());
    QVERIFY(rig.events.events().isEmpty());
    QVERIFY(!rig.model.pollTimer()->isActive());
}

void TestMainModel::linkLostDuringPoll() {
    Rig rig(20);
    rig.connectAndClear();
    // The first two entries have new readings, the third goes unanswered.
    const QList<ValueModel*> ro = rig.model.valuesR.values();
    // The typical device holds 1 and 0 for these entries, as the checks after the failure show.
    // The new readings 0 and 7 would therefore show up as changes if they were applied.
    rig.device.set(ro[0]->descriptor(), DeviceValue(0));
    rig.device.set(ro[1]->descriptor(), DeviceValue(7));
    rig.device.fault(ro[2]->descriptor(), FakeSdoDevice::Fault::Silent);

    // Stops the pending poll so this pass is the one driven directly.
    rig.model.pollTimer()->stop();
    rig.model._update_values();

    const QString error =
        QStringLiteral("Устройство не ответило на запрос: ") + entryText(ro[2]->descriptor());
    QCOMPARE(rig.events.events(),
             QStringList({QStringLiteral("ERROR ") + error, QStringLiteral("disconnected:"),
                          QStringLiteral("INFO Отключено")}));
    QVERIFY(holdsRun(rig.logs.records(), caught(QStringLiteral("DeviceDidNotResponded"), error) +
                                             QStringList{QStringLiteral("INFO Отключено")}));
    // None of the pass's readings was applied.
    QCOMPARE(ro[0]->value(), DeviceValue(1));
    QCOMPARE(ro[1]->value(), DeviceValue(0));
    QCOMPARE(rig.device.reads, entriesOf(ro.mid(0, 3)));

    // The pass arms the next one, which finds the link closed and ends the chain.
    QVERIFY(rig.model.pollTimer()->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.model.pollTimer()->isActive(), 2000);
    // 60 ms is three more periods, enough to show that no further pass runs.
    QTest::qWait(60);
    QVERIFY(!rig.model.pollTimer()->isActive());
    QCOMPARE(rig.device.reads.size(), 3);
    QCOMPARE(rig.events.events().size(), 3);
}

void TestMainModel::emptyLists() {
    Rig rig;
    rig.connectAndClear();
    // An empty read gives a present but empty list, not the failure result.
    const auto read = rig.model._readValues({});
    QVERIFY(read.has_value());
    QVERIFY(read->isEmpty());
    // An empty write counts as fully written.
    QCOMPARE(rig.model._writeValues({}), std::optional<bool>(true));
    rig.model._readModels({}, true);
    rig.model._readModels({});
    // Neither _readModels variant sends anything or emits anything for an empty list.
    QCOMPARE(rig.device.requests, 0);
    QVERIFY(rig.events.events().isEmpty());
}

void TestMainModel::lostLinkAtThirdOfFive_data() {
    QTest::addColumn<LinkFault>("fault");
    // Runs every fault through both the descriptor reader and the model reader.
    QTest::addColumn<bool>("throughModels"); // _readModels instead of _readValues
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("prefix");
    const QString noAnswer = QStringLiteral("Устройство не ответило на запрос: ");
    for (bool models : {false, true}) {
        const char* via = models ? "models" : "values";
        QTest::addRow("silent, %s", via)
            << LinkFault::Silent << models << QStringLiteral("DeviceDidNotResponded") << noAnswer;
        QTest::addRow("refused, %s", via)
            << LinkFault::Refused << models << QStringLiteral("DeviceDidNotResponded") << noAnswer;
        QTest::addRow("send fails, %s", via)
            << LinkFault::SendFails << models << QStringLiteral("RequestWasNotReceived")
            << QStringLiteral("Не удалось отправить запрос: ");
    }
}

void TestMainModel::lostLinkAtThirdOfFive() {
    QFETCH(LinkFault, fault);
    QFETCH(bool, throughModels);
    QFETCH(QString, type);
    QFETCH(QString, prefix);

    Rig rig;
    rig.connectAndClear();
    const QList<ValueModel*> five = fiveModels();
    QList<DeviceValue> before;
    for (ValueModel* m : five)
        before << m->value();
    // New device values for all five; none may reach the models.
    for (int i = 0; i < 5; ++i)
        rig.device.set(five[i]->descriptor(), DeviceValue(100 + i));
    // Two successful requests before the fault let the first two entries through, so the third is
    // the first to fail.
    breakAt(rig, five[2]->descriptor(), fault, 2);

    if (throughModels) {
        // With true, the readings become both the values and the defaults (see
        // readingAsDeviceValuesEndsEdits), so both stay unchanged only if nothing is applied.
        rig.model._readModels(five, true);
    } else {
        // A lost link gives no list at all, not a partial one.
        QVERIFY(!rig.model._readValues(descriptorsOf(five)).has_value());
    }

    // A refusal names the device's abort code and its meaning.
    const QString error =
        prefix + entryText(five[2]->descriptor()) +
        (fault == LinkFault::Refused ? QStringLiteral(" — 0x08000000: общая ошибка") : QString());
    QCOMPARE(rig.events.events(),
             QStringList({QStringLiteral("ERROR ") + error, QStringLiteral("disconnected:"),
                          QStringLiteral("INFO Отключено")}));
    QVERIFY(holdsRun(rig.logs.records(), caught(type, error)));
    // The traceback is logged exactly once, so the error is not reported again on its way out of
    // the list reader.
    QCOMPARE(rig.logs.records().count(QStringLiteral("Traceback: ") + type + QStringLiteral(": ") +
                                      error),
             1);
    // Three transfers were tried, nothing after them.
    QCOMPARE(rig.device.reads, entriesOf(five.mid(0, fault == LinkFault::SendFails ? 2 : 3)));
    for (int i = 0; i < 5; ++i) {
        // None of the values 100 to 104 reached the models, neither as value nor as default.
        QCOMPARE(five[i]->value(), before[i]);
        QCOMPARE(five[i]->defaultValue(), before[i]);
    }
    QVERIFY(!rig.model.linkOpen());
}

void TestMainModel::failedItemsAreSkipped() {
    Rig rig;
    rig.connectAndClear();
    // An entry of a type the link does not read, between two it does.
    const Descriptor& wide = eds.descriptor("Identification", "CPU ID1");
    rig.device.set(wide, DeviceValue(77));
    rig.device.set(ReadOnlyModels::adcIsCalibrated()->descriptor(), DeviceValue(0));
    rig.device.set(ReadOnlyModels::dacCalibCoef1()->descriptor(), DeviceValue(9));

    const auto read = rig.model._readValues({ReadOnlyModels::adcIsCalibrated()->descriptor(), wide,
                                             ReadOnlyModels::dacCalibCoef1()->descriptor()});
    QVERIFY(read.has_value());
    // The failed item gives an empty slot in its position, and its neighbours are still read.
    QCOMPARE(*read, QList<DeviceValue>({DeviceValue(0), DeviceValue(), DeviceValue(9)}));
    const QString error = QStringLiteral(
        "Попытка чтения или записи неподдерживаемого типа данных: 0x2000:4 (uint64)");
    QCOMPARE(rig.logs.lines(), QStringList{QStringLiteral("ERROR ") + error});
    QVERIFY(holdsRun(rig.logs.records(), caught(QStringLiteral("UnknownType"), error)));
    QVERIFY(rig.model.linkOpen());

    // Through models: the failed model keeps both its values, the others are stored.
    rig.clear();
    // A local model on the unreadable entry, with a distinct default and value, so that any change
    // to either would show.
    ValueModel cpu(wide);
    cpu.setDefaultValue(DeviceValue(1));
    cpu.setValue(DeviceValue(2));
    rig.model._readModels(
        {ReadOnlyModels::adcIsCalibrated(), &cpu, ReadOnlyModels::dacCalibCoef1()}, true);
    QCOMPARE(cpu.defaultValue(), DeviceValue(1));
    QCOMPARE(cpu.value(), DeviceValue(2));
    QCOMPARE(ReadOnlyModels::adcIsCalibrated()->defaultValue(), DeviceValue(0));
    QCOMPARE(ReadOnlyModels::dacCalibCoef1()->value(), DeviceValue(9));
    // A failed item does not count as a lost link, so nothing is disconnected.
    QCOMPARE(rig.events.events(QStringLiteral("disconnected")), QStringList());
}

void TestMainModel::readingWithoutLink() {
    Rig rig;
    const QList<ValueModel*> five = fiveModels();
    for (ValueModel* m : five)
        m->setDefaultValue(DeviceValue(3));
    rig.events.clear();

    const auto read = rig.model._readValues(descriptorsOf(five));
    QVERIFY(read.has_value());
    // Without a link, a read gives five empty values, not the failure result, and unlike a write
    // it reports nothing.
    QCOMPARE(*read, QList<DeviceValue>(5));
    rig.model._readModels(five, true);
    rig.model._readModels(five);
    QVERIFY(rig.bus->events.empty());
    QVERIFY(rig.events.events().isEmpty());
    for (ValueModel* m : five)
        QCOMPARE(m->value(), DeviceValue(3));
}

void TestMainModel::writingWithoutLink() {
    Rig rig;
    const Descriptor& first = ReadWriteModels::errorSensorValue()->descriptor();
    const Descriptor& second = ReadWriteModels::manualInput1()->descriptor();
    // A write without a link gives no result. The error names the first item with its value, so
    // the failure stops at that first item.
    QCOMPARE(rig.model._writeValues({{first, DeviceValue(1000)}, {second, DeviceValue(1.5)}}),
             std::optional<bool>());
    const QString error = QStringLiteral("Не удалось отправить запрос: 0x3224:1=1000 (uint16)");
    QCOMPARE(rig.events.events(),
             QStringList({QStringLiteral("ERROR ") + error, QStringLiteral("disconnected:"),
                          QStringLiteral("INFO Отключено")}));
    QVERIFY(holdsRun(rig.logs.records(), caught(QStringLiteral("RequestWasNotReceived"), error)));
    // The send failed inside the model, before the bus was reached, so the bus logged nothing.
    QVERIFY(rig.bus->events.empty());
}

void TestMainModel::writeResults_data() {
    QTest::addColumn<int>("broken");          // item the device fails at, -1 for none
    QTest::addColumn<int>("fault");           // FakeSdoDevice::Fault, or -1 for an unpackable value
    QTest::addColumn<int>("result");          // 1 true, 0 false, -1 nothing
    QTest::addColumn<QList<int>>("received"); // items the device received, in order
    // "all written" sends all three items and gives true.
    QTest::newRow("all written") << -1 << 0 << 1 << QList<int>{0, 1, 2};
    // An unpackable value is skipped before sending. The rest are still written, but the result is
    // false.
    QTest::newRow("unpackable first") << 0 << -1 << 0 << QList<int>{1, 2};
    QTest::newRow("unpackable middle") << 1 << -1 << 0 << QList<int>{0, 2};
    // The device received the write but its answer could not be read. The result is false and the
    // link stays open.
    QTest::newRow("answer not read")
        << 1 << int(FakeSdoDevice::Fault::Broken) << 0 << QList<int>{0, 1, 2};
    // Too short to be the confirmation: passed over, the write goes unanswered.
    QTest::newRow("garbled answer")
        << 1 << int(FakeSdoDevice::Fault::Garbled) << -1 << QList<int>{0, 1};
    // A refusal or a silence counts as a lost link: no result, and nothing after the failed item
    // is sent.
    QTest::newRow("refused middle")
        << 1 << int(FakeSdoDevice::Fault::Refuse) << -1 << QList<int>{0, 1};
    QTest::newRow("silent first") << 0 << int(FakeSdoDevice::Fault::Silent) << -1 << QList<int>{0};
}

void TestMainModel::writeResults() {
    QFETCH(int, broken);
    QFETCH(int, fault);
    QFETCH(int, result);
    QFETCH(QList<int>, received);

    Rig rig;
    rig.connectAndClear();
    QList<MainModel::WriteItem> items{
        {ReadWriteModels::errorSensorValue()->descriptor(), DeviceValue(1500)},
        {ReadWriteModels::manualInput1()->descriptor(), DeviceValue(-2.5)},
        {ReadWriteModels::input1Mode()->descriptor(), DeviceValue(1)},
    };
    // An unpackable value: a fraction for an integer entry, a text for a real one.
    if (broken >= 0 && fault == -1)
        items[broken].second = items[broken].first.datatype == DataType::real32
                                   ? DeviceValue(QStringLiteral("x"))
                                   : DeviceValue(0.5);
    else if (broken >= 0)
        rig.device.fault(items[broken].first, FakeSdoDevice::Fault(fault));

    const std::optional<bool> written = rig.model._writeValues(items);
    // Maps the result column: -1 means no result, 1 means true, 0 means false.
    QCOMPARE(written, result < 0 ? std::optional<bool>() : std::optional<bool>(result == 1));

    QCOMPARE(rig.device.writes.size(), received.size());
    for (qsizetype i = 0; i < received.size(); ++i) {
        const MainModel::WriteItem& item = items[received[i]];
        QCOMPARE(rig.device.writes[i].index, item.first.index);
        QCOMPARE(rig.device.writes[i].subindex, item.first.subindex);
        QCOMPARE(rig.device.writes[i].value, item.second);
    }
    const QStringList errors = rig.events.events(QStringLiteral("ERROR "));
    // Every outcome except a full success leaves exactly one error line.
    QCOMPARE(errors.size(), result == 1 ? 0 : 1);
    QCOMPARE(rig.events.count(QStringLiteral("disconnected:")), result < 0 ? 1 : 0);
    QCOMPARE(rig.model.linkOpen(), result >= 0);
    // On a lost link, the error is followed by the disconnect signal and its info line, and
    // nothing else.
    if (result < 0)
        QCOMPARE(rig.events.events().mid(1),
                 QStringList({QStringLiteral("disconnected:"), QStringLiteral("INFO Отключено")}));
}

void TestMainModel::readingAsDeviceValuesEndsEdits() {
    Rig rig;
    rig.connectAndClear();
    // Two edits, one on an integer member and one on a real limit, so there is something for the
    // read to end.
    ReadWriteModels::errorSensorValue()->setValue(DeviceValue(1500));
    ReadWriteModels::input1Max()->setValue(DeviceValue(150.0));
    QCOMPARE(rig.model.valuesRW.changedModels().size(), 2);
    rig.events.clear();

    // Rereads the whole read-write list as device values while both edits are pending.
    rig.model._readModels(rig.model.valuesRW.values(), true);

    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(1000));
    QCOMPARE(ReadWriteModels::input1Max()->value(), DeviceValue(200.0));
    QVERIFY(rig.model.valuesRW.changedModels().isEmpty());
    // Ending the edits emits noPendingChanges once, and only the two edited models announce a new
    // value.
    QCOMPARE(rig.events.count(QStringLiteral("noPendingChanges")), 1);
    QCOMPARE(rig.events.events(QStringLiteral("value ")),
             QStringList({QStringLiteral("value errorSensorValue=1000"),
                          QStringLiteral("value input1Max=200.0")}));
}

// Registers the verdict types so the data rows can carry them as columns.
Q_DECLARE_METATYPE(RebootJudgement::Evidence)
Q_DECLARE_METATYPE(RequestAccount::Reboot)
Q_DECLARE_METATYPE(RequestAccount::RebootProof)

void TestMainModel::rebootJudgement_data() {
    // Readings 6.5 s apart on our clock, the command 2 s after the first; a device up for an
    // hour. A count that rose, or a time from start shorter than the time since the command,
    // shows a restart; a boot-up counts unless the count stayed and the time went on; not
    // restarted only with all three against it; anything else (a reading missing, a stale time,
    // a boot-up against both) cannot be checked.
    QTest::addColumn<RebootJudgement::Evidence>("evidence");
    QTest::addColumn<RequestAccount::Reboot>("reboot");
    QTest::addColumn<RequestAccount::RebootProof>("proof");
    using Reboot = RequestAccount::Reboot;
    using Proof = RequestAccount::RebootProof;
    // readingsApart and sinceCommand are fixed at 6.5 and 4.5: the command came 2 s after the
    // first reading.
    const auto evidence = [](DeviceValue before, DeviceValue after,
                             std::optional<double> timeBefore, std::optional<double> timeAfter,
                             bool bootUp) {
        RebootJudgement::Evidence e;
        e.countBefore = std::move(before);
        e.countAfter = std::move(after);
        e.timeBefore = timeBefore;
        e.timeAfter = timeAfter;
        e.readingsApart = 6.5;
        e.sinceCommand = 4.5;
        e.bootUp = bootUp;
        return e;
    };
    const DeviceValue seven(7);
    const DeviceValue eight(8);
    const DeviceValue none;
    const double hour = 3600;
    // 3606: 6.5 s later, with the device's whole-second time.
    const double ranOn = hour + 6; // 6.5 s later, rounded down
    QTest::newRow("the count rose")
        << evidence(seven, eight, hour, ranOn, false) << Reboot::Confirmed << Proof::RestartCount;
    // A drop from 65535 to 0 still counts as a rise of the count.
    QTest::newRow("the count wrapped")
        << evidence(DeviceValue(65535), DeviceValue(0), hour, ranOn, false) << Reboot::Confirmed
        << Proof::RestartCount;
    // A time from start of 4.0 is below the 4.5 s since the command, so the device must have
    // started after it.
    QTest::newRow("the count stayed, the time began again")
        << evidence(seven, seven, hour, 4.0, false) << Reboot::Confirmed << Proof::TimeFromStart;
    // A time from start that began again is enough on its own; no earlier reading or count is
    // needed.
    QTest::newRow("no count, the time began again")
        << evidence(none, none, std::nullopt, 4.0, false) << Reboot::Confirmed
        << Proof::TimeFromStart;
    QTest::newRow("the count stayed, no time, a boot-up")
        << evidence(seven, seven, std::nullopt, std::nullopt, true) << Reboot::Confirmed
        << Proof::BootUp;
    QTest::newRow("the count stayed, the time stale, a boot-up")
        << evidence(seven, seven, hour, hour, true) << Reboot::Confirmed << Proof::BootUp;
    QTest::newRow("the count stayed, the time went on")
        << evidence(seven, seven, hour, ranOn, false) << Reboot::NotRestarted << Proof::None;
    // 5.5 s instead of 6.5 s still counts as running on, since the device's time is in whole
    // seconds. Only +3 s below is too little.
    QTest::newRow("the count stayed, the time went on a second short")
        << evidence(seven, seven, hour, hour + 5.5, false) << Reboot::NotRestarted << Proof::None;
    // Readings 0.6 s apart can fall in the same device second, so an unchanged time is then
    // consistent with running on.
    RebootJudgement::Evidence close = evidence(seven, seven, hour, hour, false);
    close.readingsApart = 0.6;
    close.sinceCommand = 0.4;
    QTest::newRow("the count stayed, the same second 0.6 s apart")
        << close << Reboot::NotRestarted << Proof::None;
    // The same evidence plus a boot-up is contradictory, so the verdict is unknown.
    close.bootUp = true;
    QTest::newRow("a boot-up against the count and the same second 0.6 s apart")
        << close << Reboot::Unknown << Proof::None;
    QTest::newRow("the count stayed, the time stale")
        << evidence(seven, seven, hour, hour, false) << Reboot::Unknown << Proof::None;
    QTest::newRow("the count stayed, the time went on too little")
        << evidence(seven, seven, hour, hour + 3, false) << Reboot::Unknown << Proof::None;
    QTest::newRow("a boot-up against the count and the time")
        << evidence(seven, seven, hour, ranOn, true) << Reboot::Unknown << Proof::None;
    // The count is missing only before, so it cannot be compared and the verdict is unknown.
    QTest::newRow("no count, the time went on")
        << evidence(none, seven, hour, ranOn, false) << Reboot::Unknown << Proof::None;
    QTest::newRow("the count stayed, no time before")
        << evidence(seven, seven, std::nullopt, ranOn, false) << Reboot::Unknown << Proof::None;
    QTest::newRow("nothing read") << evidence(none, none, std::nullopt, std::nullopt, false)
                                  << Reboot::Unknown << Proof::None;
}

void TestMainModel::rebootJudgement() {
    QFETCH(RebootJudgement::Evidence, evidence);
    QFETCH(RequestAccount::Reboot, reboot);
    QFETCH(RequestAccount::RebootProof, proof);
    // A pure function of the evidence; no model or link is involved.
    const RebootJudgement::Verdict verdict = RebootJudgement::judge(evidence);
    QCOMPARE(int(verdict.reboot), int(reboot));
    QCOMPARE(int(verdict.proof), int(proof));
}

// A core application without a GUI, whose event loop drives the poll timers and qWaitFor.
QTEST_GUILESS_MAIN(TestMainModel)
#include "test_mainmodel.moc"
