/*
 * Drives the main model's save, reboot, factory restore and settings-file import and export
 * against a fake CAN bus with a scripted SDO device. Each case checks the frames sent, the fixed
 * pauses, the notifications and log lines, and the values left in the models and on the device.
 * Rig builds one model on that bus with a typical device behind it, records its notifications and
 * log lines in arrival order, and offers hooks that script the device at the reboot command, after
 * an answer, or by dropping the reboot frame. The write lists are also checked on their own, by
 * turning each built item into the download frame the link would send. init and cleanup call
 * resetSharedModels around every case, and a case that needs a link calls connect, then sets its
 * edits, then clear, so only the action under test is left in the records.
 */
#include "Connection/InterfaceCANOpen.h"
#include "DeviceDictionaries/EdsTable.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/FactoryWriteList.h"
#include "Worker/MainModel.h"
#include "Worker/SaveWriteList.h"
#include "Worker/SettingsFile.h"
#include "support/FakeCanBusFactory.h"
#include "support/FakeSdoDevice.h"
#include "support/FileSizeLimit.h"
#include "support/HangGuard.h"
#include "support/HostileFiles.h"
#include "support/LogCapture.h"
#include "support/MainModelUnderTest.h"
#include "support/MemoryCeiling.h"
#include "support/ModelEvents.h"
#include "support/ModelNames.h"
#include "support/PermissionChecks.h"
#include "support/TypicalDevice.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

// The port every Rig connects on; reboot cases compare the model's port with it after the reopen,
// and the failed-reopen line quotes it.
const QString port = QStringLiteral("/dev/ttyFAKE0");
// Used for the widened limits a pair is opened to before its new values go, and for infinities
// that export must write as Infinity and -Infinity.
constexpr double inf = std::numeric_limits<double>::infinity();
// A NaN never compares, so a NaN minimum makes its pair skipped rather than written.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
// The reboot command as the device receives it at 0x2001:10.
const QString rebootFrame = QStringLiteral("23 01 20 0A 74 6F 62 72");

// Every expected text goes through fromUtf8, since most expected log lines hold non-ASCII letters
// that must match exactly.
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Two upper-case hex digits per byte, joined by single spaces: {0x2B, 0x24} gives "2B 24". Every
// expected frame in this file is written in that form, so a change here changes every comparison.
QString hex(const std::uint8_t* data, std::size_t size) {
    QStringList bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes << QStringLiteral("%1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(u' ');
}

// The expedited download the link makes of one write item.
QString downloadFrame(const SaveWriteList::Item& item) {
    // No result means the link refuses to encode the value for the entry's data type; the row then
    // holds the refusal text instead of a frame.
    const auto encoded = InterfaceCANOpen::_valueToByteList(item.second, item.first.datatype);
    if (!encoded)
        return QStringLiteral("not encodable");
    // The expedited download's command byte: 0x23 with the number of unused data bytes in bits 2
    // and 3. A 2-byte value gives (4 - 2) << 2 = 8, so 0x2B; a 1-byte value gives 0x2F; a 4-byte
    // value stays 0x23.
    const std::uint8_t command = std::uint8_t(0x23 | ((4 - encoded->length) << 2));
    // The index follows the command low byte first, then the subindex: index 0x3224, subindex 1
    // gives "24 32 01". The four data bytes are copied as the encoded list holds them, the unused
    // ones included.
    const std::uint8_t frame[8] = {command,
                                   std::uint8_t(item.first.index),
                                   std::uint8_t(item.first.index >> 8),
                                   item.first.subindex,
                                   encoded->bytes[0],
                                   encoded->bytes[1],
                                   encoded->bytes[2],
                                   encoded->bytes[3]};
    return hex(frame, 8);
}

// The three lookups search the device dictionary eds by object and entry name on each call.
const Descriptor& rebootEntry() {
    return eds.descriptor("General Status", "Reboot");
}

const Descriptor& controllerId() {
    return eds.descriptor("Identification", "Controller ID");
}

const Descriptor& restartCount() {
    return eds.descriptor("General Status", "Restart count");
}

// The time from start's entries in the order read: seconds, minutes, hours, days.
QList<FakeSdoDevice::Entry> timeFromStart() {
    // Reboot checks compare the device's recorded reads against this order, so the four entries
    // must stay in this order.
    return {{0x2001, 3}, {0x2001, 4}, {0x2001, 5}, {0x2001, 6}};
}

// Matches only the first four bytes: a 4-byte expedited download to 0x2001 subindex 10. The data
// bytes are not looked at, so any value sent to that entry counts as the reboot command.
bool isRebootFrame(const CanFrame& frame) {
    return frame.data.size() == 8 && frame.data[0] == 0x23 && frame.data[1] == 0x01 &&
           frame.data[2] == 0x20 && frame.data[3] == 10;
}

// The SDO timing comes from the fake bus, so the link's waits run on the bus's clock rather than
// the wall clock.
MainModel::Timing fakeTiming(FakeCanBusFactory& bus) {
    MainModel::Timing t;
    t.sdo = bus.timing();
    // No poll runs while a test case looks; the fixed pauses keep their values on the fake clock.
    t.pollPeriodMs = 3600 * 1000;
    return t;
}

// The model on the fake bus with a typical device behind it, its own log and its time line.
struct Rig {
    // The members are declared logs, bus, device, model, events, so the log, the bus and the
    // device exist before the model is built from them.
    Rig()
        : model(logs.log(), bus, fakeTiming(*bus)) {
        // The typical device's values are what connect reads: for example, errorSensorValue reads
        // back as 1000 and the input 1 limits as -50 and 200.
        loadTypicalDevice(device);
        // A restarting device answers nothing to its reboot command.
        device.fault(rebootEntry(), FakeSdoDevice::Fault::Silent);
        // The model's notifications and the log's lines go into one list, so flow shows them
        // interleaved in the order they happened.
        events.watch(model);
        events.watch(logs.log());
    }

    // The open's own events, log lines and reads are cleared, so the caller sees only what its
    // next action produces. The result is whether the link is open after the connection request.
    bool connect() {
        model.on_connectionRequested(port);
        clear();
        return model.linkOpen();
    }
    // Clears only the records: the device's values, its faults, its onWrite and onRequest hooks,
    // and the bus's responder and queued steps all stay as they are.
    void clear() {
        events.clear();
        logs.clear();
        device.reads.clear();
        device.writes.clear();
        device.requests = 0;
        bus->clearEvents();
    }
    // Calls the action when the device receives its reboot command.
    void onReboot(std::function<void()> action) {
        // Replaces any earlier onWrite hook. The action runs for each write to the reboot entry,
        // matched by index and subindex, whatever value is written.
        device.onWrite = [this, action](const FakeSdoDevice::Write& w) {
            if (w.index == rebootEntry().index && w.subindex == rebootEntry().subindex)
                action();
        };
    }

    // Calls the action once the device's answer to a read of the entry is on its way, so
    // that what the action scripts comes after it.
    void afterAnswer(const Descriptor& entry, std::function<void()> action) {
        // The current responder is captured and called first, so hooks installed earlier still
        // answer. The lambda holds a raw pointer to the bus, which lives as long as the Rig that
        // owns it.
        auto device = bus->responder;
        bus->responder = [device, entry, action, bus_ = bus.get()](const CanFrame& sent) {
            std::vector<FakeCanStep> steps = device(sent);
            // An upload request (top three bits 010) for exactly this entry. Its answer steps go
            // into recvSteps before the action runs, and the wrapper returns none itself, so the
            // answer is queued ahead of whatever the action pushes.
            if (sent.data.size() == 8 && (sent.data[0] & 0xE0) == 0x40 &&
                (sent.data[1] | sent.data[2] << 8) == entry.index &&
                sent.data[3] == entry.subindex) {
                for (FakeCanStep& step : steps)
                    bus_->recvSteps.push_back(std::move(step));
                steps.clear();
                action();
            }
            return steps;
        };
    }
    // The reboot frame goes out but never reaches the device, as through an adapter that drops
    // it without a word.
    void dropRebootFrames() {
        // Wraps the current responder: a reboot frame gets no answer steps, and every other frame
        // is answered as before.
        auto device = bus->responder;
        bus->responder = [device](const CanFrame& sent) {
            return isRebootFrame(sent) ? std::vector<FakeCanStep>{} : device(sent);
        };
    }

    // The notifications and announced log lines, without value announcements.
    QStringList flow() const {
        QStringList out;
        for (const QString& e : events.events())
            if (!e.startsWith(QStringLiteral("value ")))
                out << e;
        return out;
    }
    int announcements() const { return int(events.events(QStringLiteral("value ")).size()); }
    // Every download request sent, as its eight bytes.
    QStringList downloads() const {
        QStringList out;
        for (const CanFrame& f : bus->sentFrames())
            if (f.id == 0x61F && f.data.size() == 8 && (f.data[0] & 0xE0) == 0x20)
                out << hex(f.data.data(), f.data.size());
        return out;
    }
    // The fixed pauses of the model (the link's own short pauses left out).
    QList<double> pauses() const {
        QList<double> out;
        for (const FakeCanEvent& e : bus->events)
            if (e.kind == FakeCanEvent::Kind::Sleep && e.seconds >= 0.5)
                out << e.seconds;
        return out;
    }

    // The log the model writes to; records gives its lines, and clear empties it between the setup
    // and the action.
    LogCapture logs;
    // Shared: the device and the model both take the bus, and the responders installed by the
    // hooks are stored in it.
    std::shared_ptr<FakeCanBusFactory> bus = std::make_shared<FakeCanBusFactory>();
    FakeSdoDevice device{bus};
    // Built from the log, the bus and the fake timing in the constructor's initializer list.
    MainModelUnderTest model;
    ModelEvents events;
};

// A file that cannot be opened reads as "<missing>", so a comparison against expected bytes fails
// instead of matching an empty result.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// True only when the file opened and every byte was written in one call.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The golden export of the typical device, read from the test data folder; import cases use it as
// a file that changes nothing.
QByteArray typicalFile() {
    return readAll(QStringLiteral(SAVING_DATA_DIR "/typical.json"));
}

// One model's state before a save: its device value and its current value.
struct Setting {
    QString name;
    DeviceValue device;
    DeviceValue value;
};
using Settings = QList<Setting>;

// Each named model must exist; the check is made per setting, and the device value is set before
// the current value.
void apply(const Settings& settings) {
    for (const Setting& st : settings) {
        ValueModel* m = modelNamed(st.name);
        QVERIFY2(m, qPrintable(st.name));
        m->setDefaultValue(st.device);
        m->setValue(st.value);
    }
}

// Keeps the order given: several rows list their models out of order to show that the built list
// puts them in its own order.
QList<ValueModel*> modelsNamed(const QStringList& names) {
    QList<ValueModel*> out;
    for (const QString& n : names)
        out << modelNamed(n);
    return out;
}

// The dictionary's factory restore written as the device must receive it, in order.
const QStringList& factoryFrames() {
    static const QStringList frames = {
        // Sensor Class, Line Number, Thermoresistance and Thermocouple Sensor Type
        "2F 15 32 01 00 00 00 00",
        "2F 15 32 02 00 00 00 00",
        "2F 16 32 01 04 00 00 00",
        "2F 16 32 02 04 00 00 00",
        "2F 17 32 01 02 00 00 00",
        "2F 17 32 02 02 00 00 00",
        "2F 18 32 01 06 00 00 00",
        "2F 18 32 02 06 00 00 00",
        // Mesurement Source, Cold Th
        "2B 1B 32 01 03 64 00 00",
        "2B 1B 32 02 02 00 00 00",
        "2B 1B 32 03 03 64 00 00",
        "2B 1B 32 04 03 00 00 00",
        "2B 1D 32 01 03 64 00 00",
        "2B 1D 32 02 01 00 00 00",
        "2B 1D 32 03 03 64 00 00",
        "2B 1D 32 04 01 00 00 00",
        // Output Range
        "2F 1E 32 01 00 00 00 00",
        "2F 1E 32 02 00 00 00 00",
        // Additional Input Calibration Coefficient
        "23 22 32 01 00 00 80 3F",
        "23 22 32 02 00 00 80 3F",
        "23 22 32 03 00 00 00 00",
        "23 22 32 04 00 00 00 00",
        // Manual Input: uint1, uint2, float1, float2
        "23 23 32 01 00 00 00 00",
        "23 23 32 02 00 00 00 00",
        "23 23 32 03 00 00 00 00",
        "23 23 32 04 00 00 00 00",
        // Error Currents 1 to 6
        "2B 24 32 01 E8 03 00 00",
        "2B 24 32 02 D0 07 00 00",
        "2B 24 32 03 B8 0B 00 00",
        "2B 24 32 04 08 52 00 00",
        "2B 24 32 05 F0 55 00 00",
        "2B 24 32 06 D8 59 00 00",
        // Error Output Map
        "2F 25 32 01 01 00 00 00",
        "2F 25 32 02 02 00 00 00",
        "2F 25 32 03 03 00 00 00",
        "2F 25 32 04 04 00 00 00",
        "2F 25 32 05 05 00 00 00",
        "2F 25 32 06 00 00 00 00",
        "2F 25 32 07 00 00 00 00",
        // Input Range: 3.1 and 1.25 in single precision
        "23 26 32 01 66 66 46 40",
        "23 26 32 02 00 00 A0 3F",
        // DAC Calibration Coefficient
        "2F 27 32 01 00 00 00 00",
        "2F 27 32 02 00 00 00 00",
        "2F 27 32 03 00 00 00 00",
        "2F 27 32 04 00 00 00 00",
        // In Min Max, Out Min Max opened to the infinities
        "23 19 32 01 00 00 80 FF",
        "23 19 32 02 00 00 80 7F",
        "23 19 32 03 00 00 80 FF",
        "23 19 32 04 00 00 80 7F",
        "23 1A 32 01 00 00 80 FF",
        "23 1A 32 02 00 00 80 7F",
        "23 1A 32 03 00 00 80 FF",
        "23 1A 32 04 00 00 80 7F",
        // then at their factory values
        "23 19 32 01 00 00 48 C2",
        "23 19 32 02 00 00 48 43",
        "23 19 32 03 00 00 48 C2",
        "23 19 32 04 00 00 48 43",
        "23 1A 32 01 00 00 7A 45",
        "23 1A 32 02 00 40 9C 46",
        "23 1A 32 03 00 00 7A 45",
        "23 1A 32 04 00 40 9C 46",
    };
    return frames;
}

// A small dictionary for the restore's selection rules.
namespace probe {
// Plain has a default and is written as 4000:0=7; Bare has none and is passed over.
inline constexpr EdsEntry Plain[] = {
    {"Plain", edsEntry(0x4000, 0, DataType::uint16).withDefault(std::int64_t(7))}};
inline constexpr EdsEntry Bare[] = {{"Bare", edsEntry(0x4001, 0, DataType::uint16)}};
// A record with "Number of Entries" at subindex 0: its entry with a default is written, while
// subindex 0 itself is not.
inline constexpr EdsEntry Listed[] = {
    {"Number of Entries", edsEntry(0x4002, 0, DataType::uint8)},
    {"Listed 1", edsEntry(0x4002, 1, DataType::uint8).withDefault(std::int64_t(1))},
};
// Its object name differs from the black-listed "General Status" only in letter case, so it is
// written as 4003:1=3.
inline constexpr EdsEntry Lower[] = {
    {"Number of Entries", edsEntry(0x4003, 0, DataType::uint8)},
    {"Lower 1", edsEntry(0x4003, 1, DataType::uint8).withDefault(std::int64_t(3))},
};
// Subindex 0 is named "Number of Errors", not "Number of Entries", so nothing of this record is
// written.
inline constexpr EdsEntry NoCount[] = {
    {"Number of Errors", edsEntry(0x4004, 0, DataType::uint8)},
    {"NoCount 1", edsEntry(0x4004, 1, DataType::uint8).withDefault(std::int64_t(4))},
};
// Partial 1 has no default and is passed over; Partial 2 is written as 4005:2=5.
inline constexpr EdsEntry Partial[] = {
    {"Number of Entries", edsEntry(0x4005, 0, DataType::uint8)},
    {"Partial 1", edsEntry(0x4005, 1, DataType::uint8)},
    {"Partial 2", edsEntry(0x4005, 2, DataType::uint8).withDefault(std::int64_t(5))},
};
// Under the name "In Min Max", so its entries are held back to the end: first written at the
// infinities, then at 1.5 and 2.5.
inline constexpr EdsEntry InLimits[] = {
    {"Number of Entries", edsEntry(0x4006, 0, DataType::uint8)},
    {"In 1", edsEntry(0x4006, 1, DataType::real32).withDefault(1.5)},
    {"In 2", edsEntry(0x4006, 2, DataType::real32).withDefault(2.5)},
};
// Listed first in the table, yet its writes come after In Min Max's in the expected list, so the
// limits are not ordered by table position.
inline constexpr EdsEntry OutLimits[] = {
    {"Number of Entries", edsEntry(0x4007, 0, DataType::uint8)},
    {"Out 1", edsEntry(0x4007, 1, DataType::real32).withDefault(3.5)},
    {"Out 2", edsEntry(0x4007, 2, DataType::real32).withDefault(4.5)},
    {"Out 3", edsEntry(0x4007, 3, DataType::real32).withDefault(5.5)},
    {"Out 4", edsEntry(0x4007, 4, DataType::real32).withDefault(6.5)},
};
// Under the exact black-listed name "General Status", so its defaulted entry is never written.
inline constexpr EdsEntry Blocked[] = {
    {"Number of Entries", edsEntry(0x4008, 0, DataType::uint8)},
    {"Blocked 1", edsEntry(0x4008, 1, DataType::uint8).withDefault(std::int64_t(9))},
};
// Apart from the limits, items follow table order: general status (0x4003) comes before Listed
// (0x4002), and the expected list has 4003:1 before 4002:1.
inline constexpr EdsObject objects[] = {
    {"Out Min Max", true, OutLimits},  {"Plain", false, Plain},         {"Bare", false, Bare},
    {"General Status", true, Blocked}, {"general status", true, Lower}, {"Listed", true, Listed},
    {"NoCount", true, NoCount},        {"In Min Max", true, InLimits},  {"Partial", true, Partial},
};
inline constexpr EdsTable table{objects};
} // namespace probe

// The announcement of every value as the time line shows it: read-only models first.
QStringList announcement(MainModel& model) {
    QStringList out;
    for (ValueModel* m : model.valuesR.values())
        out << QStringLiteral("value ") + modelName(m) + u'=' + ModelEvents::valueText(m->value());
    for (ValueModel* m : model.valuesRW.values())
        out << QStringLiteral("value ") + modelName(m) + u'=' + ModelEvents::valueText(m->value());
    return out;
}

// The index in hex without a prefix, the subindex in decimal, then the value's text: 0x4006,
// subindex 1 at minus infinity gives "4006:1=-inf".
QString itemText(const FactoryWriteList::Item& item) {
    return QStringLiteral("%1:%2=").arg(item.first.index, 0, 16).arg(item.first.subindex) +
           ModelEvents::valueText(item.second);
}

} // namespace

// Registered so that QFETCH can carry these types in the data tables.
Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(Settings)

class TestSaving : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Models are reset both before and after each case, so a value set by one case never reaches
    // the next.
    void init() { resetSharedModels(); }
    void cleanup() { resetSharedModels(); }

    // The write lists.
    void saveWriteList_data();
    void saveWriteList();
    void factoryWriteList();
    void factoryWriteListSelection();

    // Saving.
    void saveSendsTheListsFrames_data();
    void saveSendsTheListsFrames();
    void saveWithoutReboot();
    void saveWithReboot();
    void saveWithNothingEdited();
    void saveWithAFailedItem();
    void saveSkipsAnInvalidPairWithAWarning();
    void saveLosesTheLink_data();
    void saveLosesTheLink();
    void saveCutByTheProgramsEnd_data();
    void saveCutByTheProgramsEnd();
    void rebootCutByTheProgramsEnd_data();
    void rebootCutByTheProgramsEnd();

    // Rebooting.
    void reboot_data();
    void reboot();
    void rebootReopenFailureQuotesThePort_data();
    void rebootReopenFailureQuotesThePort();

    // Factory settings.
    void restoreWritesTheFactoryList();
    void restoreWithAFailedItem();
    void restoreLosesTheLink_data();
    void restoreLosesTheLink();
    void restoreCutAfterTheWideningWrites();

    // The settings file.
    void exportGolden();
    void exportEncodings_data();
    void exportEncodings();
    void exportFailures_data();
    void exportFailures();
    void exportRefusesWhatIsNoFile_data();
    void exportRefusesWhatIsNoFile();
    void failedExportKeepsTheOldFile_data();
    void failedExportKeepsTheOldFile();
    void exportInPlaceRefusesAHugeFile();
    void importGoodFiles_data();
    void importGoodFiles();
    void importOfOnlyWrongKindsFails();
    void importRefusesWhatIsNoSettingsFile_data();
    void importRefusesWhatIsNoSettingsFile();
    void importBadFiles_data();
    void importBadFiles();
    void importWhoseSaveLosesTheDevice_data();
    void importWhoseSaveLosesTheDevice();
    void roundTrip();
};

// ---- the write lists ----

void TestSaving::saveWriteList_data() {
    // settings: each model's device and current value; models: what build is given as edited;
    // frames: the downloads expected in order; needsReboot; skipped: the warnings for left-out
    // pairs.
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QStringList>("models");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<bool>("needsReboot");
    QTest::addColumn<QStringList>("skipped");

    // The device holds 0 and 100 for input 1.
    const auto input1 = [](DeviceValue min, DeviceValue max) {
        return Settings{{s("input1Min"), 0.0, min}, {s("input1Max"), 100.0, max}};
    };
    // Both limits passed as edited; the rows that pass only the minimum show the maximum still
    // written.
    const QStringList pair1{s("input1Min"), s("input1Max")};
    // The two widening writes for input 1's pair, shared by every row that opens it.
    const QString minInf1 = s("23 19 32 01 00 00 80 FF");
    const QString maxInf1 = s("23 19 32 02 00 00 80 7F");

    // The new minimum 150 is at or above the old maximum 100, so both limits go to the infinities
    // before 150 and 200 are written.
    QTest::newRow("150, 200: at or above the old maximum, opened first")
        << input1(150.0, 200.0) << pair1
        << QStringList{minInf1, maxInf1, s("23 19 32 01 00 00 16 43"), s("23 19 32 02 00 00 48 43")}
        << true << QStringList{};
    // The new maximum -10 is at or below the old minimum 0, so the pair is opened the same way.
    QTest::newRow("-40, -10: at or below the old minimum, opened first")
        << input1(-40.0, -10.0) << pair1
        << QStringList{minInf1, maxInf1, s("23 19 32 01 00 00 20 C2"), s("23 19 32 02 00 00 20 C1")}
        << true << QStringList{};
    // 100 equals the old maximum; the bound counts, so the pair is still opened first.
    QTest::newRow("100, 200: equal to the old maximum counts")
        << input1(100.0, 200.0) << pair1
        << QStringList{minInf1, maxInf1, s("23 19 32 01 00 00 C8 42"), s("23 19 32 02 00 00 48 43")}
        << true << QStringList{};
    // Only the minimum is edited, but both entries go, the maximum at its unchanged 100, with no
    // widening since 50 lies inside 0 to 100.
    QTest::newRow("50 alone: both entries, the maximum unchanged")
        << input1(50.0, 100.0) << QStringList{s("input1Min")}
        << QStringList{s("23 19 32 01 00 00 48 42"), s("23 19 32 02 00 00 C8 42")} << true
        << QStringList{};
    // Both new values inside the old range: the two writes go as they are, minimum first.
    QTest::newRow("-20, 10: inside the old range")
        << input1(-20.0, 10.0) << pair1
        << QStringList{s("23 19 32 01 00 00 A0 C1"), s("23 19 32 02 00 00 20 41")} << true
        << QStringList{};
    // 120 is not below 100, so nothing of the pair is written; needsReboot still holds true, and
    // the warning writes both reals with one decimal.
    QTest::newRow("120 alone: not below the maximum, skipped")
        << input1(120.0, 100.0) << QStringList{s("input1Min")} << QStringList{} << true
        << QStringList{s("Пределы input1Min и input1Max не сохранены: минимум 120.0 не меньше "
                         "максимума 100.0")};
    QTest::newRow("minimum equal to maximum: skipped")
        << input1(60.0, 60.0) << pair1 << QStringList{} << true
        << QStringList{s("Пределы input1Min и input1Max не сохранены: минимум 60.0 не меньше "
                         "максимума 60.0")};
    // A NaN minimum fails the below-the-maximum check and shows as "nan" in the warning.
    QTest::newRow("NaN: does not compare, skipped")
        << input1(notANumber, 100.0) << QStringList{s("input1Min")} << QStringList{} << true
        << QStringList{s("Пределы input1Min и input1Max не сохранены: минимум nan не меньше "
                         "максимума 100.0")};
    // A text value fails the check too and is quoted in the warning.
    QTest::newRow("a text from a file: does not compare, skipped")
        << input1(QString(s("low")), 100.0) << QStringList{s("input1Min")} << QStringList{} << true
        << QStringList{s("Пределы input1Min и input1Max не сохранены: минимум \"low\" не меньше "
                         "максимума 100.0")};
    // A model with no value fails the check, and the warning prints the text for no value in its
    // place.
    QTest::newRow("no value: does not compare, skipped")
        << input1(DeviceValue(), 100.0) << QStringList{s("input1Min")} << QStringList{} << true
        << QStringList{s("Пределы input1Min и input1Max не сохранены: минимум нет значения не "
                         "меньше максимума 100.0")};
    // Integer values from a file are compared as numbers and encoded as reals: the frames are the
    // same as those of the 150.0, 200.0 row.
    QTest::newRow("integers from a file compare and are written as reals")
        << input1(150, 200) << pair1
        << QStringList{minInf1, maxInf1, s("23 19 32 01 00 00 16 43"), s("23 19 32 02 00 00 48 43")}
        << true << QStringList{};
    // With no device values read, the old range is unknown and the pair is always opened first;
    // the models are listed max first, yet the minimum's writes go first.
    QTest::newRow("an unread old range is opened first")
        << Settings{{s("input2Min"), DeviceValue(), -10.0}, {s("input2Max"), DeviceValue(), 10.0}}
        << QStringList{s("input2Max"), s("input2Min")}
        << QStringList{s("23 19 32 03 00 00 80 FF"), s("23 19 32 04 00 00 80 7F"),
                       s("23 19 32 03 00 00 20 C1"), s("23 19 32 04 00 00 20 41")}
        << true << QStringList{};
    // Of input 1 and output 1, only input 1 passes its old range and is opened; each pair goes
    // once, input 1 (0x3219) before output 1 (0x321A), whatever order the models are given in.
    QTest::newRow("two pairs: each once, together, in the order of the limits")
        << Settings{{s("output1Min"), 4000.0, 5000.0},
                    {s("output1Max"), 20000.0, 19000.0},
                    {s("input1Min"), 0.0, 150.0},
                    {s("input1Max"), 100.0, 200.0}}
        << QStringList{s("output1Max"), s("input1Min"), s("output1Min"), s("input1Max")}
        << QStringList{minInf1,
                       maxInf1,
                       s("23 19 32 01 00 00 16 43"),
                       s("23 19 32 02 00 00 48 43"),
                       s("23 1A 32 01 00 40 9C 45"),
                       s("23 1A 32 02 00 70 94 46")}
        << true << QStringList{};
    // manualInput1 and errorSensorValue go in the order given, before any limit; input1Max is not
    // listed but is still written beside its edited minimum.
    QTest::newRow("plain settings first, in the given order, then the pair")
        << Settings{{s("manualInput1"), 0.0, 2.5},
                    {s("errorSensorValue"), 1000, 1500},
                    {s("input1Min"), 0.0, 50.0},
                    {s("input1Max"), 100.0, 100.0}}
        << QStringList{s("manualInput1"), s("input1Min"), s("errorSensorValue")}
        << QStringList{s("23 23 32 03 00 00 20 40"), s("2B 24 32 01 DC 05 00 00"),
                       s("23 19 32 01 00 00 48 42"), s("23 19 32 02 00 00 C8 42")}
        << true << QStringList{};
    // Neither entry needs a restart, so needsReboot is false.
    QTest::newRow("settings without restart need no reboot")
        << Settings{{s("errorSensorValue"), 1000, 1500}, {s("manualInput1"), 0.0, 2.5}}
        << QStringList{s("errorSensorValue"), s("manualInput1")}
        << QStringList{s("2B 24 32 01 DC 05 00 00"), s("23 23 32 03 00 00 20 40")} << false
        << QStringList{};
    // One 1-byte write, command 0x2F; a sensor type alone sets needsReboot.
    QTest::newRow("a sensor type needs a reboot")
        << Settings{{s("input2ThermoresistanceType"), 2, 3}}
        << QStringList{s("input2ThermoresistanceType")} << QStringList{s("2F 17 32 02 03 00 00 00")}
        << true << QStringList{};
    // The edited 0 goes first, then a second write to the same entry forces it to 2.
    QTest::newRow("an edited range of 0 is written, then forced to 2")
        << Settings{{s("output1SignalRange"), 2, 0}} << QStringList{s("output1SignalRange")}
        << QStringList{s("2F 1E 32 01 00 00 00 00"), s("2F 1E 32 01 02 00 00 00")} << true
        << QStringList{};
    // Output 2's range is read and held at 1, is not edited, and is still forced to 2; the forced
    // write alone does not ask for a reboot.
    QTest::newRow("a range off 2 is forced although not edited, without a reboot")
        << Settings{{s("output2SignalRange"), 1, 1}} << QStringList{}
        << QStringList{s("2F 1E 32 02 02 00 00 00")} << false << QStringList{};
    // Ranges with no value read are forced too, output 1 before output 2.
    QTest::newRow("both ranges unread: both forced")
        << Settings{{s("output1SignalRange"), DeviceValue(), DeviceValue()},
                    {s("output2SignalRange"), DeviceValue(), DeviceValue()}}
        << QStringList{} << QStringList{s("2F 1E 32 01 02 00 00 00"), s("2F 1E 32 02 02 00 00 00")}
        << false << QStringList{};
    // Both ranges stay at the 2 the test sets, so nothing is written.
    QTest::newRow("nothing edited, both ranges on 2: nothing")
        << Settings{} << QStringList{} << QStringList{} << false << QStringList{};
}

void TestSaving::saveWriteList() {
    QFETCH(Settings, settings);
    QFETCH(QStringList, models);
    QFETCH(QStringList, frames);
    QFETCH(bool, needsReboot);
    QFETCH(QStringList, skipped);

    ReadWriteModels container;
    // Both output ranges start read at 2, so only rows that change them through apply get forced
    // writes.
    ReadWriteModels::output1SignalRange()->setDefaultValue(2);
    ReadWriteModels::output2SignalRange()->setDefaultValue(2);
    apply(settings);

    // Each item pairs a descriptor with the value to write; downloadFrame turns it into the frame
    // the device would get, so the rows compare bytes rather than values.
    const SaveWriteList list = SaveWriteList::build(modelsNamed(models), container);
    QStringList sent;
    for (const SaveWriteList::Item& item : list.items)
        sent << downloadFrame(item);
    QCOMPARE(sent, frames);
    QCOMPARE(list.needsReboot, needsReboot);
    QStringList warnings;
    // skippedText builds each left-out pair's warning from the container's models.
    for (const SaveWriteList::SkippedPair& pair : list.skipped)
        warnings << SaveWriteList::skippedText(pair, container);
    QCOMPARE(warnings, skipped);
}

void TestSaving::factoryWriteList() {
    // The list built from the whole device dictionary must match factoryFrames line for line.
    const QList<FactoryWriteList::Item> items = FactoryWriteList::build(eds);
    QStringList frames;
    for (const FactoryWriteList::Item& item : items)
        frames << downloadFrame(item);
    QCOMPARE(frames, factoryFrames());

    // The opening writes carry copies whose default is the infinity; the dictionary keeps its own.
    QCOMPARE(items[45].first.defaultValue(), DeviceValue(-inf));
    QCOMPARE(items[46].first.defaultValue(), DeviceValue(inf));
    QCOMPARE(eds.descriptor("In Min Max", "In Min Max 1").defaultValue(), DeviceValue(-50.0));
    // No subindex 0 entry is ever in the list.
    for (const FactoryWriteList::Item& item : items)
        QVERIFY(item.first.subindex != 0);
}

void TestSaving::factoryWriteListSelection() {
    QStringList written;
    // Built from the small probe table, so each selection rule shows in one or two expected lines.
    for (const FactoryWriteList::Item& item : FactoryWriteList::build(probe::table))
        written << itemText(item);
    // Black-listed by exact name only; a record needs "Number of Entries"; entries without a
    // default are passed over; the limits come last, opened, then at their defaults.
    QCOMPARE(written, (QStringList{
                          s("4000:0=7"),
                          s("4003:1=3"),
                          s("4002:1=1"),
                          s("4005:2=5"),
                          s("4006:1=-inf"),
                          s("4006:2=inf"),
                          s("4007:1=-inf"),
                          s("4007:2=inf"),
                          s("4007:3=-inf"),
                          s("4007:4=inf"),
                          s("4006:1=1.5"),
                          s("4006:2=2.5"),
                          s("4007:1=3.5"),
                          s("4007:2=4.5"),
                          s("4007:3=5.5"),
                          s("4007:4=6.5"),
                      }));
}

// ---- saving ----

void TestSaving::saveSendsTheListsFrames_data() {
    // The new limits for input 1, whose device values the test sets to 0 and 100 before
    // connecting.
    QTest::addColumn<double>("newMin");
    QTest::addColumn<double>("newMax");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("warnings");

    // The same ranges as the write-list rows, now sent through a connected model.
    QTest::newRow("150, 200") << 150.0 << 200.0
                              << QStringList{s("23 19 32 01 00 00 80 FF"),
                                             s("23 19 32 02 00 00 80 7F"),
                                             s("23 19 32 01 00 00 16 43"),
                                             s("23 19 32 02 00 00 48 43")}
                              << QStringList{};
    QTest::newRow("-20, 10") << -20.0 << 10.0
                             << QStringList{s("23 19 32 01 00 00 A0 C1"),
                                            s("23 19 32 02 00 00 20 41")}
                             << QStringList{};
    // The pair is skipped, and the save still reports success once and sends the reboot command.
    QTest::newRow("120 alone") << 120.0 << 100.0 << QStringList{}
                               << QStringList{
                                      s("WARNING Пределы input1Min и input1Max не сохранены: "
                                        "минимум 120.0 не меньше максимума 100.0")};
}

void TestSaving::saveSendsTheListsFrames() {
    QFETCH(double, newMin);
    QFETCH(double, newMax);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, warnings);

    Rig rig;
    // Set before connect so the connection reads them as the device's values.
    rig.device.set(ReadWriteModels::input1Min()->descriptor(), 0.0);
    rig.device.set(ReadWriteModels::input1Max()->descriptor(), 100.0);
    QVERIFY(rig.connect());
    ReadWriteModels::input1Min()->setValue(newMin);
    ReadWriteModels::input1Max()->setValue(newMax);
    rig.clear();

    // The save runs to its end within this call; the checks below look at what it left on the bus
    // and in the events.
    rig.model.saveChanges();
    // The limits need a restart: the reboot command follows the pair's frames.
    QCOMPARE(rig.downloads(), frames + QStringList{rebootFrame});
    // Log lines are recorded with their status word first, so the expected warnings carry "WARNING
    // ".
    QCOMPARE(rig.events.events(QStringLiteral("WARNING")), warnings);
    QCOMPARE(rig.events.count(QStringLiteral("OK Сохранено")), 1);
}

void TestSaving::saveWithoutReboot() {
    Rig rig;
    QVERIFY(rig.connect());
    // Two edits that need no restart: a 2-byte integer and a real.
    ReadWriteModels::errorSensorValue()->setValue(1500);
    ReadWriteModels::manualInput1()->setValue(2.5);
    rig.clear();

    rig.model.saveChanges();
    QCOMPARE(rig.flow(), (QStringList{s("saveStarted"), s("INFO Сохранение..."), s("OK Сохранено"),
                                      s("noPendingChanges"), s("saveStopped")}));
    QStringList sent = rig.downloads();
    // Sorted because this case checks which frames went, not their order.
    sent.sort();
    QCOMPARE(sent, (QStringList{s("23 23 32 03 00 00 20 40"), s("2B 24 32 01 DC 05 00 00")}));

    // One pause of a second, between the last write and the reading back of every setting.
    QCOMPARE(rig.pauses(), QList<double>{1.0});
    const auto& ev = rig.bus->events;
    qsizetype pause = -1, lastWrite = -1, firstReadAfter = -1;
    for (qsizetype i = 0; i < qsizetype(ev.size()); ++i) {
        const FakeCanEvent& e = ev[std::size_t(i)];
        if (e.kind == FakeCanEvent::Kind::Sleep && e.seconds == 1.0)
            pause = i;
        if (e.kind != FakeCanEvent::Kind::Send || e.frame.data.empty())
            continue;
        if ((e.frame.data[0] & 0xE0) == 0x20)
            lastWrite = i;
        if (e.frame.data[0] == 0x40 && pause >= 0 && firstReadAfter < 0)
            firstReadAfter = i;
    }
    QVERIFY(lastWrite < pause && pause < firstReadAfter);
    // The reread covers every read-write model in the container's order, not only the edited ones.
    QList<FakeSdoDevice::Entry> expected;
    for (const ValueModel* m : rig.model.valuesRW.values())
        expected << FakeSdoDevice::entryOf(m->descriptor());
    QCOMPARE(rig.device.reads, expected);

    // The written value read back becomes the model's default, so no model is left as changed.
    QCOMPARE(ReadWriteModels::errorSensorValue()->defaultValue(), DeviceValue(1500));
    QVERIFY(rig.model.valuesRW.changedModels().isEmpty());
    // Every value is announced once more after the save.
    const QStringList all = rig.events.events();
    QCOMPARE(all.mid(all.indexOf(s("saveStopped")) + 1), announcement(rig.model));
}

void TestSaving::saveWithReboot() {
    Rig rig;
    QVERIFY(rig.connect());
    // The thermocouple type needs a restart, so the save ends in a reboot.
    ReadWriteModels::input1ThermocoupleType()->setValue(3);
    rig.clear();

    rig.model.saveChanges();
    QCOMPARE(rig.flow(), (QStringList{s("saveStarted"), s("INFO Сохранение..."), s("OK Сохранено"),
                                      s("INFO Перезагрузка..."), s("rebootStarted"),
                                      s("OK Перезагрузка завершена"), s("noPendingChanges"),
                                      s("rebootStopped"), s("saveStopped")}));
    QCOMPARE(rig.downloads(), (QStringList{s("2F 18 32 01 03 00 00 00"), rebootFrame}));
    // One second before the reread, then two seconds in the reboot.
    QCOMPARE(rig.pauses(), (QList<double>{1.0, 2.0}));
    // The only open left in the records is the reopen after the reboot; connect's own open was
    // cleared.
    QCOMPARE(rig.bus->count(FakeCanEvent::Kind::Open), 1);
    QVERIFY(rig.model.linkOpen());
    QCOMPARE(rig.model.port(), std::optional<QString>(port));
    QCOMPARE(ReadWriteModels::input1ThermocoupleType()->defaultValue(), DeviceValue(3));
}

void TestSaving::saveWithNothingEdited() {
    Rig rig;
    QVERIFY(rig.connect());
    rig.model.saveChanges();
    QCOMPARE(rig.flow(), (QStringList{s("saveStarted"), s("INFO Сохранение..."), s("OK Сохранено"),
                                      s("saveStopped")}));
    QCOMPARE(rig.downloads(), QStringList{});
    // Even with nothing to write, the one-second pause and the reread of all 34 read-write models
    // still happen.
    QCOMPARE(rig.pauses(), QList<double>{1.0});
    QCOMPARE(rig.device.reads.size(), 34);
}

void TestSaving::saveWithAFailedItem() {
    Rig rig;
    QVERIFY(rig.connect());
    // A text for a 2-byte integer entry cannot be encoded, so this item fails before any frame
    // goes.
    ReadWriteModels::errorSensorValue()->setValue(QString(s("loud")));
    ReadWriteModels::manualInput1()->setValue(2.5);
    rig.clear();

    rig.model.saveChanges();
    QCOMPARE(rig.flow(),
             (QStringList{s("saveStarted"), s("INFO Сохранение..."),
                          s("ERROR Значение не может быть записано: 0x3224:1=loud (uint16): "
                            "значение не целое число"),
                          s("ERROR Не все значения были сохранены"), s("noPendingChanges"),
                          s("saveStopped"), s("WARNING Записано в устройство: manualInput1"),
                          s("WARNING Не записано в устройство: errorSensorValue")}));
    // The other setting is still written, and reading back puts the device's value back.
    QCOMPARE(rig.downloads(), QStringList{s("23 23 32 03 00 00 20 40")});
    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(1000));
    QVERIFY(rig.model.linkOpen());
}

void TestSaving::saveSkipsAnInvalidPairWithAWarning() {
    Rig rig;
    QVERIFY(rig.connect());
    // 250 is above the device's maximum of 200, so the pair is skipped.
    ReadWriteModels::input1Min()->setValue(250.0);
    rig.clear();

    rig.model.saveChanges();
    QCOMPARE(rig.flow(),
             (QStringList{s("saveStarted"), s("INFO Сохранение..."),
                          s("WARNING Пределы input1Min и input1Max не сохранены: минимум 250.0 не "
                            "меньше максимума 200.0"),
                          s("OK Сохранено"), s("INFO Перезагрузка..."), s("rebootStarted"),
                          s("OK Перезагрузка завершена"), s("noPendingChanges"), s("rebootStopped"),
                          s("saveStopped")}));
    // The skipped pair still asks for a reboot, so the reboot command is the only frame sent.
    QCOMPARE(rig.downloads(), QStringList{rebootFrame});
    // The reboot reads the device again, and the minimum goes back to the -50 it holds.
    QCOMPARE(ReadWriteModels::input1Min()->value(), DeviceValue(-50.0));
}

void TestSaving::saveLosesTheLink_data() {
    // answered: passed to goSilentAfter when not negative; in these rows 0 leaves the write
    // unanswered and 1 answers the write and fails the first read. refuse: the device rejects the
    // write.
    QTest::addColumn<int>("answered");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QStringList>("flow");
    QTest::addColumn<QList<double>>("pauses");

    // After the save, what the device holds; the announcement after it tells again of the edit
    // that is still pending.
    const auto end = [](const QStringList& account) {
        return QStringList{s("disconnected:"), s("INFO Отключено"), s("saveStopped")} + account +
               QStringList{s("changesPending")};
    };
    const QStringList lostWrite{
        s("saveStarted"), s("INFO Сохранение..."),
        s("ERROR Устройство не ответило на запрос: 0x3224:1=1500 (uint16)")};
    // The account when the device took none of the edits.
    const QString nothing = s("WARNING В устройство ничего не записано");
    QTest::newRow("at the write")
        << 0 << false
        << lostWrite + end({nothing, s("WARNING Не записано в устройство: errorSensorValue")})
        << QList<double>{};
    // The rejection's error line carries the abort code and its text after a dash.
    QTest::newRow("the write refused")
        << -1 << true
        << QStringList{s("saveStarted"), s("INFO Сохранение..."),
                       s("ERROR Устройство не ответило на запрос: 0x3224:1=1500 (uint16) — "
                         "0x08000000: общая ошибка")} +
               end({nothing, s("WARNING Отклонено устройством: errorSensorValue (0x08000000: "
                               "общая ошибка)")})
        << QList<double>{};
    // The write went and was answered, so the account says it was written; the pause before the
    // reread is on the record, and the reread broke at its first entry.
    QTest::newRow("while reading back")
        << 1 << false
        << QStringList{s("saveStarted"), s("INFO Сохранение..."), s("OK Сохранено"),
                       s("ERROR Устройство не ответило на запрос: 0x1008:0 (string)")} +
               end({s("WARNING Записано в устройство: errorSensorValue"),
                    s("WARNING Не все показанные значения прочитаны заново")})
        << QList<double>{1.0};
}

void TestSaving::saveLosesTheLink() {
    QFETCH(int, answered);
    QFETCH(bool, refuse);
    QFETCH(QStringList, flow);
    QFETCH(QList<double>, pauses);

    Rig rig;
    QVERIFY(rig.connect());
    ReadWriteModels::errorSensorValue()->setValue(1500);
    rig.clear();
    // Applied after clear, so connect's reads do not count toward the answers.
    if (answered >= 0)
        rig.device.goSilentAfter(answered);
    if (refuse)
        rig.device.fault(ReadWriteModels::errorSensorValue()->descriptor(),
                         FakeSdoDevice::Fault::Refuse);

    rig.model.saveChanges();
    QCOMPARE(rig.flow(), flow);
    QCOMPARE(rig.pauses(), pauses);
    // Each lost-link row ends with the link closed.
    QVERIFY(!rig.model.linkOpen());
    // The edit stays pending; every value is still announced once more.
    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(1500));
    QVERIFY(!ReadWriteModels::errorSensorValue()->isDefault());
    const QStringList all = rig.events.events();
    // Only the value lines after saveStopped are compared, since the account lines and
    // changesPending sit among them.
    QCOMPARE(all.mid(all.indexOf(s("saveStopped")) + 1).filter(QRegularExpression(s("^value "))),
             announcement(rig.model));
}

void TestSaving::saveCutByTheProgramsEnd_data() {
    QTest::addColumn<int>("cutAt");    // the write (from 1) whose arrival cuts
    QTest::addColumn<bool>("silent");  // the device never answers the first write
    QTest::addColumn<bool>("widened"); // the new range passes the old one: opened wide first
    QTest::addColumn<QStringList>("account");
    const QString notRebooted = s("WARNING Устройство не перезагружено: записанные настройки, "
                                  "которым нужна перезагрузка, не действуют");
    // Only the minimum is edited, but the list writes both; a cut at the first write leaves the
    // maximum unwritten.
    QTest::newRow("after the first write")
        << 1 << false << false
        << QStringList{s("WARNING Записано в устройство: input1Min"),
                       s("WARNING Не записано в устройство: input1Max"), notRebooted};
    // The minimum's write is recorded by the device but never answered, so the account says
    // nothing was written.
    QTest::newRow("while the first write waits for its answer")
        << 1 << true << false
        << QStringList{s("WARNING В устройство ничего не записано"),
                       s("WARNING Не записано в устройство: input1Min, input1Max")};
    // Both written, and the cut comes before the reboot command.
    QTest::newRow("after the last write")
        << 2 << false << false
        << QStringList{s("WARNING Записано в устройство: input1Min, input1Max"), notRebooted};
    // The device holds the widened limits, neither the old ones nor those meant.
    QTest::newRow("after the widening writes")
        << 2 << false << true
        << QStringList{s("WARNING В устройстве расширенные пределы: input1Min=-inf, input1Max=inf"),
                       notRebooted};
    QTest::newRow("after the new minimum, the maximum still widened")
        << 3 << false << true
        << QStringList{s("WARNING Записано в устройство: input1Min"),
                       s("WARNING В устройстве расширенные пределы: input1Max=inf"), notRebooted};
}

// The program's end cuts a save that needs a reboot (a limit pair, written minimum first) as the
// device takes one of its writes: the write under way ends with its try (the answer awaited,
// not sent again), no further write and no reboot command go, and the log says what the device
// got instead of reporting a save, each entry by what the device confirmed last.
void TestSaving::saveCutByTheProgramsEnd() {
    QFETCH(int, cutAt);
    QFETCH(bool, silent);
    QFETCH(bool, widened);
    QFETCH(QStringList, account);
    Rig rig;
    QVERIFY(rig.connect());
    ValueModel* min = ReadWriteModels::input1Min();
    ValueModel* max = ReadWriteModels::input1Max();
    // Non-widened rows move the minimum one below its value, inside the old range, for two writes;
    // widened rows put both limits above the old maximum, for four writes, the first two at the
    // infinities.
    const double oldMax = max->value().toReal();
    const DeviceValue lowered(min->value().toReal() - 1.0);
    if (widened) {
        min->setValue(DeviceValue(oldMax + 1.0));
        max->setValue(DeviceValue(oldMax + 2.0));
    } else {
        min->setValue(lowered);
    }
    rig.clear();
    // The silent fault on the minimum keeps the first write waiting for an answer when the cut
    // arrives.
    if (silent)
        rig.device.fault(min->descriptor(), FakeSdoDevice::Fault::Silent);
    // writes.size() includes the write just received, so the cut comes as the cutAt-th write
    // arrives.
    rig.device.onWrite = [&rig, cutAt](const FakeSdoDevice::Write&) {
        if (rig.device.writes.size() == cutAt)
            rig.model.cut([&rig] { rig.logs.log().add(s("Прерван запрос"), Status::WARNING); });
    };

    rig.model.saveChanges();
    const QStringList flow = rig.flow();
    // A missing marker fails the case with the whole flow printed.
    const qsizetype cut = flow.indexOf(s("WARNING Прерван запрос"));
    QVERIFY2(cut >= 0, qPrintable(flow.join(u'\n')));
    // Then the save's end, and no other line.
    QVERIFY2(flow.mid(cut + 1, account.size() + 1) == account + QStringList{s("saveStopped")},
             qPrintable(flow.join(u'\n')));
    // No status line follows the marker except the account: no error for the cut request and no
    // report of a save.
    QVERIFY2(flow.mid(cut + 1).filter(QRegularExpression(s("^[A-Z]+ "))) == account,
             qPrintable(flow.join(u'\n')));
    QCOMPARE(rig.downloads().size(), cutAt);
    QCOMPARE(rig.device.writes.size(), cutAt);
    // Only the cut at the last write of the two-write save leaves the one-second pause on the
    // record.
    QCOMPARE(rig.pauses(), cutAt == 2 && !widened ? QList<double>{1.0} : QList<double>{});
    if (widened) {
        const double infinity = std::numeric_limits<double>::infinity();
        // Cut after both widening writes, the minimum holds minus infinity; cut after the new
        // minimum, it holds oldMax + 1. The maximum holds infinity either way.
        QCOMPARE(rig.device.value(min->descriptor()),
                 cutAt == 2 ? DeviceValue(-infinity) : DeviceValue(oldMax + 1.0));
        QCOMPARE(rig.device.value(max->descriptor()), DeviceValue(infinity));
    } else {
        // The lowered minimum reaches the device unless the silent fault held its write.
        QCOMPARE(rig.device.value(min->descriptor()) == lowered, !silent);
    }
    // Still the edit: nothing was read back as the device's own.
    QVERIFY(!min->isDefault());
}

// ---- rebooting ----

void TestSaving::rebootCutByTheProgramsEnd_data() {
    QTest::addColumn<bool>("afterSave"); // the reboot of a save that wrote a sensor type
    QTest::addColumn<int>("cutAt");      // the reboot's request (from 1) whose arrival cuts
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("commandSent");
    const QString notRead = s("WARNING Перезагрузка прервана: настройки не прочитаны заново");
    // Its requests: the restart count, the four parts of the time from start, the command, the
    // controller id, the restart count and the time from start again, then the settings.
    QTest::newRow("before the command")
        << false << 1 << s("WARNING Устройство не перезагружено") << false;
    QTest::newRow("at the time from start before the command")
        << false << 3 << s("WARNING Устройство не перезагружено") << false;
    // A save's reboot starts counting at its restart count, so the sensor-type write before it is
    // not request 1.
    QTest::newRow("a save's, before the command")
        << true << 1
        << s("WARNING Устройство не перезагружено: записанные настройки, которым нужна "
             "перезагрузка, не действуют")
        << false;
    // The cut comes in the pause before the command's frame goes: it never goes.
    QTest::newRow("while the command waits for its frame to go")
        << false << -1 << s("WARNING Устройство не перезагружено") << false;
    // From the command on, the device got it, and the account says the settings were not read
    // again rather than that the device did not restart.
    QTest::newRow("as the command arrives") << false << 6 << notRead << true;
    QTest::newRow("at the identification after the reopen") << false << 7 << notRead << true;
    QTest::newRow("a save's, at the restart count after the reopen")
        << true << 8 << notRead << true;
    QTest::newRow("at the time from start after the reopen") << false << 10 << notRead << true;
    QTest::newRow("in the reading again")
        << false << 13
        << s("WARNING Перезагрузка прервана: не все показанные значения прочитаны заново") << true;
}

// The program's end cuts a reboot in one of its steps: the request under way ends with its try,
// nothing more goes to the device, and the step's line alone says what the device got: no
// error line for the request the cut stopped, no lost link.
void TestSaving::rebootCutByTheProgramsEnd() {
    QFETCH(bool, afterSave);
    QFETCH(int, cutAt);
    QFETCH(QString, account);
    QFETCH(bool, commandSent);
    Rig rig;
    QVERIFY(rig.connect());
    if (afterSave)
        ReadWriteModels::input1ThermocoupleType()->setValue(
            ReadWriteModels::input1ThermocoupleType()->value().toInt() == 3 ? 4 : 3);
    rig.clear();
    int requests = 0;
    // A plain reboot counts from its first request; a save's counting starts at the first
    // restart-count request and stays on once set.
    bool counting = !afterSave;
    const auto cutNow = [&rig] {
        rig.model.cut([&rig] { rig.logs.log().add(s("Прерван запрос"), Status::WARNING); });
    };
    rig.device.onRequest = [&](const FakeSdoDevice::Entry& entry) {
        // A save's reboot begins with the restart count.
        counting = counting || entry == FakeSdoDevice::entryOf(restartCount());
        if (counting && ++requests == cutAt)
            cutNow();
    };
    // The first pause after the last time from start's answer is the one before the command's
    // frame.
    bool armed = false;
    // armed is set right after the answer to the last part of the time from start is queued; the
    // next sleep is the pause before the command's frame, and cuts there.
    if (cutAt < 0) {
        rig.afterAnswer(eds.descriptor("General Status", "Time from start D"),
                        [&armed] { armed = true; });
        rig.bus->onSleep = [&armed, cutNow](double) {
            // exchange clears armed, so only that one sleep cuts.
            if (std::exchange(armed, false))
                cutNow();
        };
    }
    if (afterSave)
        rig.model.saveChanges();
    else
        rig.model.reboot();

    const QStringList flow = rig.flow();
    const QString all = flow.join(u'\n');
    const qsizetype cut = flow.indexOf(s("WARNING Прерван запрос"));
    QVERIFY2(cut >= 0, qPrintable(all));
    // After the marker only the one account line is a status line.
    QCOMPARE(flow.mid(cut + 1).filter(QRegularExpression(s("^[A-Z]+ "))), QStringList{account});
    QCOMPARE(flow.count(s("rebootStopped")), 1);
    QVERIFY2(flow.filter(s("disconnected")).isEmpty(), qPrintable(all));
    QVERIFY2(flow.filter(QRegularExpression(s("^ERROR "))).isEmpty(), qPrintable(all));
    // Only the request the cut came in went on to its answer.
    QCOMPARE(requests, cutAt > 0 ? cutAt : 1 + int(timeFromStart().size()));
    QCOMPARE(rig.downloads().contains(rebootFrame), commandSent);
    // The device's restart count is expected at 1 exactly when the command went, and at 0
    // otherwise.
    QCOMPARE(rig.device.value(restartCount()), DeviceValue(commandSent ? 1 : 0));
    // A reopen happens only for cuts at request 7 or later, the first request after the link is
    // reopened.
    QCOMPARE(rig.bus->count(FakeCanEvent::Kind::Open), cutAt >= 7 ? 1 : 0);
}

// Each case scripts one way the reboot can go; reboot_data pairs it with the expected flow, the
// pauses, whether the port and link remain, and whether values are announced.
enum class RebootCase {
    Success,
    NoLink,
    Refused,
    Dropped,
    NotReopened,
    WrongKind,
    NoAnswer,
    LostWhileReading
};
Q_DECLARE_METATYPE(RebootCase)

void TestSaving::reboot_data() {
    QTest::addColumn<RebootCase>("which");
    QTest::addColumn<QStringList>("flow");
    QTest::addColumn<QList<double>>("pauses");
    QTest::addColumn<bool>("portKept");
    QTest::addColumn<bool>("linkOpen");
    QTest::addColumn<bool>("announced");

    // The start line every case shares.
    const QString started = s("INFO Перезагрузка...");
    // The command went, and the device could not be asked whether it restarted.
    const QString unknownRestart =
        s("WARNING Перезагрузка: не удалось проверить, перезагрузилось ли устройство");
    QTest::newRow("success") << RebootCase::Success
                             << QStringList{started, s("rebootStarted"),
                                            s("OK Перезагрузка завершена"), s("noPendingChanges"),
                                            s("rebootStopped")}
                             << QList<double>{2.0} << true << true << true;
    // The link is closed before the reboot, so the command cannot be sent: no pause, no port left,
    // no values announced.
    QTest::newRow("command not sent")
        << RebootCase::NoLink
        << QStringList{started,
                       s("rebootStarted"),
                       s("ERROR Не удалось отправить запрос: 0x2001:10=1919053684 (uint32)"),
                       s("disconnected:"),
                       s("INFO Отключено"),
                       s("rebootStopped"),
                       s("WARNING Устройство не перезагружено")}
        << QList<double>{} << false << false << false;
    // The device, its count still and its time from start on, shows that it did not restart;
    // the link goes on.
    const QStringList notRestarted{started, s("rebootStarted"),
                                   s("ERROR Устройство не перезагрузилось: настройки, которым "
                                     "нужна перезагрузка, не действуют"),
                                   s("noPendingChanges"), s("rebootStopped")};
    // The adapter refuses the reboot frame: it goes once all the same, as a BELL may come for
    // a frame that went.
    QTest::newRow("command refused by the adapter")
        << RebootCase::Refused << notRestarted << QList<double>{2.0} << true << true << true;
    // The frame goes, but the device never gets it.
    QTest::newRow("command dropped on the way")
        << RebootCase::Dropped << notRestarted << QList<double>{2.0} << true << true << true;
    // The open after the command fails: the port is kept, the link is closed, and nothing is
    // announced.
    QTest::newRow("link not reopened")
        << RebootCase::NotReopened
        << QStringList{started,
                       s("rebootStarted"),
                       s("ERROR Не удалось подключиться к порту /dev/ttyFAKE0"),
                       s("disconnected:Не удалось переподключиться к устройству"),
                       s("rebootStopped"),
                       unknownRestart}
        << QList<double>{2.0} << true << false << false;
    // After the command the device reports controller id 7; the link is dropped along with the
    // port.
    QTest::newRow("another kind of device") << RebootCase::WrongKind
                                            << QStringList{started,
                                                           s("rebootStarted"),
                                                           s("ERROR Неопознанное устройство, ID=7"),
                                                           s("disconnected:"),
                                                           s("INFO Отключено"),
                                                           s("rebootStopped"),
                                                           unknownRestart}
                                            << QList<double>{2.0} << false << false << false;
    // Nothing answers after the command, so the first request after the reopen fails and the link
    // closes.
    QTest::newRow("no answer after the restart")
        << RebootCase::NoAnswer
        << QStringList{started,
                       s("rebootStarted"),
                       s("ERROR Устройство не ответило на запрос: 0x2000:1 (uint32)"),
                       s("disconnected:"),
                       s("INFO Отключено"),
                       s("rebootStopped"),
                       unknownRestart}
        << QList<double>{2.0} << false << false << false;
    // The identification and proof reads are answered and the reboot is reported done, then the
    // reread fails; values are still announced once.
    QTest::newRow("link lost while reading")
        << RebootCase::LostWhileReading
        << QStringList{started,
                       s("rebootStarted"),
                       s("OK Перезагрузка завершена"),
                       s("ERROR Устройство не ответило на запрос: 0x1008:0 (string)"),
                       s("disconnected:"),
                       s("INFO Отключено"),
                       s("changesPending"),
                       s("rebootStopped"),
                       s("WARNING Не все показанные значения прочитаны заново")}
        << QList<double>{2.0} << false << false << true;
}

void TestSaving::reboot() {
    QFETCH(RebootCase, which);
    QFETCH(QStringList, flow);
    QFETCH(QList<double>, pauses);
    QFETCH(bool, portKept);
    QFETCH(bool, linkOpen);
    QFETCH(bool, announced);

    Rig rig;
    QVERIFY(rig.connect());
    // A pending edit is dropped by a reboot that reads the device again, and kept otherwise.
    ReadWriteModels::errorSensorValue()->setValue(1500);
    // Each case installs its script before clear, so the scripting's own events are not recorded.
    switch (which) {
    case RebootCase::Success:
        break;
    case RebootCase::NoLink:
        rig.model.on_disconnectionRequested();
        break;
    case RebootCase::Refused:
        // After the answer to the last part of the time from start read before the command.
        rig.dropRebootFrames();
        // Queues the adapter's refusal right after that answer, so it arrives as the dropped
        // reboot frame is sent.
        rig.afterAnswer(eds.descriptor("General Status", "Time from start D"),
                        [&rig] { rig.bus->recvSteps.push_back(FakeCanStep::refused()); });
        break;
    case RebootCase::Dropped:
        rig.dropRebootFrames();
        break;
    case RebootCase::NotReopened:
        rig.bus->openSteps.push_back(FakeCanStep::canError("No such device"));
        break;
    case RebootCase::WrongKind:
        rig.onReboot([&rig] { rig.device.set(controllerId(), 7); });
        break;
    case RebootCase::NoAnswer:
        rig.onReboot([&rig] { rig.device.goSilentAfter(0); });
        break;
    case RebootCase::LostWhileReading:
        // The controller id, the restart count and the time from start answered.
        rig.onReboot([&rig] { rig.device.goSilentAfter(6); });
        break;
    }
    rig.clear();

    rig.model.reboot();
    QCOMPARE(rig.flow(), flow);
    // Every case, failed or not, ends the reboot exactly once.
    QCOMPARE(rig.events.count(s("rebootStopped")), 1);
    QCOMPARE(rig.pauses(), pauses);
    QCOMPARE(rig.model.port(), portKept ? std::optional<QString>(port) : std::nullopt);
    QCOMPARE(rig.model.linkOpen(), linkOpen);
    // Every value once, read-only models first, right before the end of the reboot.
    const QStringList all = rig.events.events();
    // Only value lines before rebootStopped are looked at.
    const qsizetype end = all.indexOf(s("rebootStopped"));
    QStringList values;
    for (const QString& e : all.mid(0, end))
        if (e.startsWith(s("value ")))
            values << e;
    if (announced)
        QCOMPARE(values.mid(values.size() - 56), announcement(rig.model));
    else
        QCOMPARE(values, QStringList{});
    // Only these cases read the device again, which replaces the pending 1500 with the device's
    // 1000; the others keep the edit.
    const bool reread = which == RebootCase::Success || which == RebootCase::Dropped ||
                        which == RebootCase::Refused;
    if (which == RebootCase::Refused || which == RebootCase::Dropped)
        QCOMPARE(rig.downloads(), QStringList{rebootFrame});
    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(reread ? 1000 : 1500));
    if (which == RebootCase::Success) {
        // The restart count, the command, then the reopening on the same port; the device is
        // identified first and its restart count read again.
        QCOMPARE(rig.downloads(), QStringList{rebootFrame});
        QCOMPARE(rig.bus->count(FakeCanEvent::Kind::CloseDirect), 1);
        // The proof is the restart count and the four parts of the time from start, five reads; it
        // is read before the command and again after the controller id, for 5 + 1 + 5 = 11 reads.
        const QList<FakeSdoDevice::Entry> proof =
            QList<FakeSdoDevice::Entry>{FakeSdoDevice::entryOf(restartCount())} + timeFromStart();
        QCOMPARE(rig.device.reads.mid(0, 11),
                 proof + QList<FakeSdoDevice::Entry>{FakeSdoDevice::entryOf(controllerId())} +
                     proof);
        // 11 reboot reads, then 34 read-write and 22 read-only entries read again.
        QCOMPARE(rig.device.reads.size(), 11 + 34 + 22);
        QCOMPARE(rig.device.value(restartCount()), DeviceValue(1));
        // Every open in the records uses the same port.
        for (const FakeCanEvent& e : rig.bus->events)
            if (e.kind == FakeCanEvent::Kind::Open)
                QCOMPARE(e.port, port);
    }
}

// The port's name is outside text: the line after a failed reopen quotes it cut short and with
// its controls escaped.
void TestSaving::rebootReopenFailureQuotesThePort_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a port") << port << port;
    // 16 characters of prefix (11, then the escape, three, then the direction mark) plus 300 x's
    // make 316. The first 200 characters are kept, 16 + 184, and then escaped, so the quote shows
    // 184 x's and the full length 316.
    QTest::newRow("a long name with terminal controls")
        << s("/dev/ttyUSB\x1b[2J\u202e") + QString(300, u'x')
        << s("/dev/ttyUSB\\x1b[2J\\u202e") + QString(184, u'x') + s("… (316 симв.)");
}

void TestSaving::rebootReopenFailureQuotesThePort() {
    const QString unknownRestart =
        s("WARNING Перезагрузка: не удалось проверить, перезагрузилось ли устройство");
    QFETCH(QString, path);
    QFETCH(QString, shown);
    Rig rig;
    // The model connects on the given path, so the reopen after the reboot uses the same path.
    rig.model.on_connectionRequested(path);
    QVERIFY(rig.model.linkOpen());
    // The next open fails, so the reboot cannot reopen and the error line quotes the port.
    rig.bus->openSteps.push_back(FakeCanStep::canError("No such device"));
    rig.clear();

    rig.model.reboot();
    QCOMPARE(rig.flow(), (QStringList{s("INFO Перезагрузка..."), s("rebootStarted"),
                                      s("ERROR Не удалось подключиться к порту ") + shown,
                                      s("disconnected:Не удалось переподключиться к устройству"),
                                      s("rebootStopped"), unknownRestart}));
}

// ---- factory settings ----

void TestSaving::restoreWritesTheFactoryList() {
    Rig rig;
    QVERIFY(rig.connect());
    rig.model.restoreSettings();

    // Every dictionary entry is written in the table's order, then the reboot command.
    QCOMPARE(rig.downloads(), factoryFrames() + QStringList{rebootFrame});
    // Nothing is read before writing; the reboot reads the restart count and the time from
    // start before its command and after the reopen; after the reboot the ranges of 0 show as
    // pending edits.
    QCOMPARE(rig.device.reads.value(0), FakeSdoDevice::entryOf(restartCount()));
    QCOMPARE(rig.device.reads.value(5), FakeSdoDevice::entryOf(controllerId()));
    QCOMPARE(rig.flow(), (QStringList{s("saveStarted"), s("INFO Восстановление настроек..."),
                                      s("OK Сохранено"), s("INFO Перезагрузка..."),
                                      s("rebootStarted"), s("OK Перезагрузка завершена"),
                                      s("changesPending"), s("rebootStopped"), s("saveStopped")}));
    QCOMPARE(rig.pauses(), (QList<double>{1.0, 2.0}));
    QCOMPARE(ReadWriteModels::output1SignalRange()->defaultValue(), DeviceValue(0));
    // The device's range reads back 0, while the model holds 2 as a pending edit.
    QCOMPARE(ReadWriteModels::output1SignalRange()->value(), DeviceValue(2));
}

void TestSaving::restoreWithAFailedItem() {
    Rig rig;
    QVERIFY(rig.connect());
    // The broken fault makes the device's answer to Error Output Map 1 unreadable.
    rig.device.fault(eds.descriptor("Error Output Map", "Error Output Map 1"),
                     FakeSdoDevice::Fault::Broken);
    rig.model.restoreSettings();

    // One bad answer stops nothing: every frame still goes, and the reboot follows.
    QCOMPARE(rig.downloads(), factoryFrames() + QStringList{rebootFrame});
    const QStringList flow = rig.flow();
    // 12 lines: the two opening lines, the error, the seven lines checked next, and the two
    // account lines.
    QCOMPARE(flow.size(), 12);
    QCOMPARE(flow[2], s("ERROR the answer could not be read"));
    QCOMPARE(flow.mid(3, 7),
             (QStringList{s("ERROR Не все значения были сохранены"), s("INFO Перезагрузка..."),
                          s("rebootStarted"), s("OK Перезагрузка завершена"), s("changesPending"),
                          s("rebootStopped"), s("saveStopped")}));
    // The account after it: every entry but the broken one written.
    QVERIFY(flow[10].startsWith(s("WARNING Записано в устройство: input1Mode, ")));
    QVERIFY(!flow[10].contains(s("0x3225:1")));
    // The broken entry is named by its index and subindex in the account.
    QCOMPARE(flow[11], s("WARNING Не записано в устройство: 0x3225:1"));
}

void TestSaving::restoreLosesTheLink_data() {
    QTest::addColumn<int>("answered");
    QTest::addColumn<QString>("error");

    // -1 disconnects before the restore, so the first write cannot be sent.
    QTest::newRow("no link at all")
        << -1 << s("ERROR Не удалось отправить запрос: 0x3215:1=0 (uint8)");
    QTest::newRow("at the first write")
        << 0 << s("ERROR Устройство не ответило на запрос: 0x3215:1=0 (uint8)");
    // 47 writes are answered, the opening pair of input 1 included (items 45 and 46); the 48th
    // opens input 2's minimum and gets no answer.
    QTest::newRow("while the limits are open")
        << 47 << s("ERROR Устройство не ответило на запрос: 0x3219:3=-inf (real32)");
}

// The program's end cuts a factory restore as its last widening write arrives: every limit is
// opened wide on the device, and the account says so with the values it holds, not that the
// limits were written or not written.
void TestSaving::restoreCutAfterTheWideningWrites() {
    Rig rig;
    QVERIFY(rig.connect());
    const QList<MainModel::WriteItem> items = FactoryWriteList::build(eds);
    // The infinite values are the widening writes: 8 in this dictionary.
    qsizetype widened = 0;
    for (const MainModel::WriteItem& item : items)
        widened += std::isinf(item.second.toReal()) ? 1 : 0;
    QVERIFY(widened >= 2);
    // The restore writes 61 items, so the cut comes at write 61 - 8 = 53, the last widening write.
    const qsizetype cutAt = items.size() - widened;
    rig.device.onWrite = [&rig, cutAt](const FakeSdoDevice::Write&) {
        if (rig.device.writes.size() == cutAt)
            rig.model.cut([&rig] { rig.logs.log().add(s("Прерван запрос"), Status::WARNING); });
    };

    rig.model.restoreSettings();
    const QStringList flow = rig.flow();
    const QString all = flow.join(u'\n');
    const qsizetype cut = flow.indexOf(s("WARNING Прерван запрос"));
    QVERIFY2(cut >= 0, qPrintable(all));
    const QStringList account = flow.mid(cut + 1).filter(QRegularExpression(s("^[A-Z]+ ")));
    QCOMPARE(account.size(), 3);
    QVERIFY2(account[0].startsWith(s("WARNING Записано в устройство: ")), qPrintable(all));
    const QString holds = s("WARNING В устройстве расширенные пределы: ");
    QVERIFY2(account[1].startsWith(holds), qPrintable(all));
    // The account lists each widened limit with the value the device holds, one name per widening
    // write.
    QCOMPARE(account[1].mid(holds.size()).split(s(", ")).size(), widened);
    for (const char* limit : {"input1Min=-inf", "input1Max=inf", "input2Min=-inf", "input2Max=inf"})
        QVERIFY2(account[1].contains(QLatin1StringView(limit)), qPrintable(account[1]));
    // The widened limits are left out of the written line, since the device does not hold their
    // meant values.
    for (const char* name : {"input1Min", "input1Max"})
        QVERIFY2(!account[0].contains(QLatin1StringView(name)), qPrintable(account[0]));
    QCOMPARE(account[2], s("WARNING Устройство не перезагружено: записанные настройки, которым "
                           "нужна перезагрузка, не действуют"));
    QCOMPARE(rig.device.writes.size(), cutAt);
    const double infinity = std::numeric_limits<double>::infinity();
    QCOMPARE(rig.device.value(ReadWriteModels::input1Min()->descriptor()), DeviceValue(-infinity));
    QCOMPARE(rig.device.value(ReadWriteModels::input1Max()->descriptor()), DeviceValue(infinity));
}

void TestSaving::restoreLosesTheLink() {
    QFETCH(int, answered);
    QFETCH(QString, error);

    Rig rig;
    QVERIFY(rig.connect());
    // -1 disconnects first; otherwise the device goes silent after that many answers.
    if (answered < 0)
        rig.model.on_disconnectionRequested();
    else
        rig.device.goSilentAfter(answered);
    rig.clear();

    rig.model.restoreSettings();
    const QStringList flow = rig.flow();
    QCOMPARE(flow.mid(0, 6),
             (QStringList{s("saveStarted"), s("INFO Восстановление настроек..."), error,
                          s("disconnected:"), s("INFO Отключено"), s("saveStopped")}));
    // Then what the device holds: nothing, or all before the limits, which stand wide.
    const QStringList account = flow.mid(6);
    // With no write answered, nothing is on the device.
    if (answered <= 0) {
        QCOMPARE(account.size(), 2);
        QCOMPARE(account[0], s("WARNING В устройство ничего не записано"));
        QVERIFY(account[1].startsWith(s("WARNING Не записано в устройство: input1Mode, ")));
    } else {
        // After 47 answers, everything before the limits and input 1's widened pair is on the
        // device, while the rest of the limits are not.
        QCOMPARE(account.size(), 4);
        QVERIFY(account[0].startsWith(s("WARNING Записано в устройство: input1Mode, ")));
        QCOMPARE(account[1], s("WARNING В устройстве расширенные пределы: input1Min=-inf, "
                               "input1Max=inf"));
        QCOMPARE(account[2], s("WARNING Не записано в устройство: input2Min, input2Max, "
                               "output1Min, output1Max, output2Min, output2Max"));
        QCOMPARE(account[3], s("WARNING Устройство не перезагружено: записанные настройки, "
                               "которым нужна перезагрузка, не действуют"));
    }
    // The failed write is still sent: answered + 1 frames, or none once the link is gone at the
    // start.
    QCOMPARE(rig.downloads(), factoryFrames().mid(0, std::max(answered + 1, 0)));
    // The restore stops before any pause.
    QCOMPARE(rig.pauses(), QList<double>{});
}

// ---- the settings file ----

void TestSaving::exportGolden() {
    Rig rig;
    QVERIFY(rig.connect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    rig.model.exportSettings(path);
    // A successful export logs nothing and only signals.
    QCOMPARE(rig.flow(), QStringList{s("exportSucceeded:true")});
    // The device name loses its NULs; firmwareVersion is not in the file.
    QCOMPARE(readAll(path), typicalFile());
    // The export works from the models' values and sends nothing to the device.
    QCOMPARE(rig.bus->events.size(), std::size_t(0));
    QCOMPARE(rig.logs.records(), QStringList{});
}

void TestSaving::exportEncodings_data() {
    QTest::addColumn<QString>("member");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QByteArray>("line");

    // The double nearest single-precision 3.1, written with enough digits to read back as the same
    // double.
    QTest::newRow("3.1 in single precision")
        << s("manualInput1") << DeviceValue(double(3.1f)) << QByteArray("3.0999999046325684");
    QTest::newRow("negative zero") << s("manualInput1") << DeviceValue(-0.0) << QByteArray("-0.0");
    // The infinities and NaN are written as the bare tokens Infinity, -Infinity and NaN.
    QTest::newRow("plus infinity") << s("input1Max") << DeviceValue(inf) << QByteArray("Infinity");
    QTest::newRow("minus infinity")
        << s("input1Min") << DeviceValue(-inf) << QByteArray("-Infinity");
    QTest::newRow("NaN") << s("manualInput2") << DeviceValue(notANumber) << QByteArray("NaN");
    QTest::newRow("small") << s("manualInput2") << DeviceValue(1e-05) << QByteArray("1e-05");
    QTest::newRow("large") << s("manualInput2") << DeviceValue(1e16) << QByteArray("1e+16");
    // A model with no value is written as null.
    QTest::newRow("never read") << s("errorSensorValue") << DeviceValue() << QByteArray("null");
    // A pending edit is exported rather than the device's value.
    QTest::newRow("a pending edit")
        << s("errorSensorValue") << DeviceValue(1500) << QByteArray("1500");
    QTest::newRow("a name with NULs and other letters")
        << s("deviceName") << DeviceValue(s("Тест\"") + QChar(0) + QChar(0))
        << QByteArray("\"\\u0422\\u0435\\u0441\\u0442\\\"\"");
}

void TestSaving::exportEncodings() {
    QFETCH(QString, member);
    QFETCH(DeviceValue, value);
    QFETCH(QByteArray, line);

    Rig rig;
    QVERIFY(rig.connect());
    // From no value, so that a value equal to the device's (-0.0 to 0.0) is still taken.
    ValueModel* m = modelNamed(member);
    m->resetValues();
    m->setValue(value);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    rig.model.exportSettings(path);
    QCOMPARE(rig.flow().last(), s("exportSucceeded:true"));

    const QByteArray bytes = readAll(path);
    // Each member is on its own line, four spaces in, followed by a comma, so no member checked
    // here is last.
    QVERIFY2(bytes.contains("\n    \"" + member.toLatin1() + "\": " + line + ",\n"),
             bytes.constData());
    // 33 members: one per read-write model, 34, without firmwareVersion.
    QCOMPARE(bytes.count("\n    \""), 33);
    QVERIFY(!bytes.contains("firmwareVersion"));
}

void TestSaving::exportFailures_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("a missing folder") << s("missing/settings.json");
    QTest::newRow("empty path") << QString();
}

void TestSaving::exportFailures() {
    QFETCH(QString, relativePath);
    Rig rig;
    QVERIFY(rig.connect());
    QTemporaryDir dir;
    // An empty path goes as an empty string, not as the folder's path.
    rig.model.exportSettings(relativePath.isEmpty() ? QString() : dir.filePath(relativePath));
    QCOMPARE(rig.flow(), QStringList{s("exportSucceeded:false")});
    QCOMPARE(rig.logs.records(), QStringList{});
}

// Only a regular file or a new name is written: anything else is refused at once with a line
// that names it, nothing waits on it, and the worker goes on with the next request.
void TestSaving::exportRefusesWhatIsNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe with no reader") << s("pipe");
    QTest::newRow("a link to a pipe") << s("link to pipe");
    QTest::newRow("a folder") << s("folder");
    QTest::newRow("a link to /dev/null") << s("link to /dev/null");
}

void TestSaving::exportRefusesWhatIsNoFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    const QString pipe = dir.filePath(s("pipe"));
    // The pipe is always made; the pipe rows move it or link to it at the settings path, and the
    // others leave it unused.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    if (kind == u"pipe")
        QVERIFY(QFile::rename(pipe, path));
    else if (kind == u"link to pipe")
        QVERIFY(QFile::link(pipe, path));
    else if (kind == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(s("settings.json")));
    else
        QVERIFY(QFile::link(s("/dev/null"), path));
    const QString line = s("ERROR Файл настроек не является обычным файлом: ") + path;

    Rig rig;
    QVERIFY(rig.connect());
    {
        // A writer blocked in its open of the pipe goes on once a reader is there; the refusal
        // itself takes microseconds, the guard only catches the blocked open.
        int reader = -1;
        // If the export blocks on the path longer than the guard allows, the guard opens the path
        // for reading without blocking, which lets a writer blocked on the pipe go on.
        HangGuard guard(10000, [&] {
            reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        });
        rig.model.exportSettings(path);
        guard.done();
        // Closes the reader the guard opened, if it opened one.
        if (reader >= 0)
            ::close(reader);
        QVERIFY2(!guard.fired(), "the export waited on the path");
    }
    QCOMPARE(rig.flow(), (QStringList{line, s("exportSucceeded:false")}));
    QCOMPARE(rig.logs.records(), QStringList{line});
    QVERIFY(rig.model.linkOpen());
    // The refusal leaves the link and the poll timer as they were.
    QVERIFY(rig.model.pollTimer()->isActive());

    // The next request runs as ever.
    rig.clear();
    const QString next = dir.filePath(s("next.json"));
    rig.model.exportSettings(next);
    QCOMPARE(rig.flow(), QStringList{s("exportSucceeded:true")});
    QCOMPARE(readAll(next), typicalFile());
}

// A full disk: no write past a few hundred bytes succeeds, while the settings (about 1 KB) fit
// any write buffer. The export reports the failure, and no file is lost or left empty.
void TestSaving::failedExportKeepsTheOldFile_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("big");
    QTest::newRow("over a file") << true << false;
    QTest::newRow("over a file, a value far larger than a buffer") << true << true;
    QTest::newRow("a new name") << false << false;
}

void TestSaving::failedExportKeepsTheOldFile() {
    QFETCH(bool, existing);
    QFETCH(bool, big);
    Rig rig;
    QVERIFY(rig.connect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    // A small earlier file whose exact bytes must survive a failed export.
    const QByteArray old = R"({"deviceName": "yesterday", "errorSensorValue": 1500})";
    if (existing)
        QVERIFY(writeBytes(path, old));

    if (big)
        ReadWriteModels::deviceName()->setValue(QString(200000, QChar(u'z')));
    {
        // The size limit holds only within this block, for the export alone.
        FileSizeLimit limit(300);
        rig.model.exportSettings(path);
    }
    QCOMPARE(rig.events.events(s("exportSucceeded")), QStringList{s("exportSucceeded:false")});
    QCOMPARE(rig.logs.records(), QStringList{});
    // No other entry is left in the folder, the old file aside.
    const QStringList left = hostile::everyEntry(dir.path());
    if (existing) {
        QCOMPARE(readAll(path), old);
        QCOMPARE(left, QStringList{s("settings.json")});
    } else {
        QCOMPARE(left, QStringList{});
    }
}

// Where no new file can be made beside it, a file beyond the import's bound is not written in
// place (that would need a copy of it in memory): the line names it and the file stays.
void TestSaving::exportInPlaceRefusesAHugeFile() {
    Rig rig;
    QVERIFY(rig.connect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    // 2 MiB, past the 1 MiB bound.
    const QByteArray old = QByteArray(2 * 1024 * 1024, ' ');
    QVERIFY(writeBytes(path, old));
    // Owner read and search only: the file can still be written in place, but no new file can be
    // made beside it.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(dir.path(), readOnly));
    bool folderReadOnly = false;
    {
        PermissionChecks checks;
        // Where permissions are not enforced for this user the probe opens, and the case is
        // skipped rather than run.
        folderReadOnly = !QFile(dir.filePath(s("probe"))).open(QIODevice::WriteOnly);
        if (folderReadOnly)
            rig.model.exportSettings(path);
    }
    // Write permission comes back before any skip, so the temporary folder can be removed.
    QVERIFY(QFile::setPermissions(dir.path(), readOnly | QFileDevice::WriteOwner));
    if (!folderReadOnly)
        QSKIP("a read-only folder cannot be made here");

    const QString line =
        s("ERROR Файл настроек больше 1 МиБ, а заменить его новым файлом нельзя: ") + path;
    QCOMPARE(rig.flow(), (QStringList{line, s("exportSucceeded:false")}));
    QCOMPARE(readAll(path), old);
}

void TestSaving::importGoodFiles_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("flow");
    QTest::addColumn<QStringList>("frames");

    // Only the device name differs, or nothing does: nothing is written, there is no
    // changesPending, and the import succeeds.
    const QStringList unchanged{s("saveStarted"), s("INFO Сохранение..."), s("OK Сохранено"),
                                s("saveStopped"), s("importSucceeded:true")};
    // An import succeeds only when the device holds the whole file: every value written, no pair
    // left out.
    const bool succeeded = true;
    const bool failed = false;
    const auto outcome = [](bool ok) {
        return ok ? s("importSucceeded:true") : s("importSucceeded:false");
    };
    // `account`: what the device holds, after the import's end, when not all of the file.
    const auto plain = [&](const QStringList& lines, bool ok, const QStringList& account = {}) {
        return QStringList{s("changesPending"), s("saveStarted"), s("INFO Сохранение...")} + lines +
               QStringList{s("noPendingChanges"), s("saveStopped"), outcome(ok)} + account;
    };
    // The same with the reboot's lines between the save's lines and saveStopped.
    const auto rebooting = [&](const QStringList& lines, bool ok, const QStringList& account = {}) {
        return QStringList{s("changesPending"), s("saveStarted"), s("INFO Сохранение...")} + lines +
               QStringList{s("INFO Перезагрузка..."),
                           s("rebootStarted"),
                           s("OK Перезагрузка завершена"),
                           s("noPendingChanges"),
                           s("rebootStopped"),
                           s("saveStopped"),
                           outcome(ok)} +
               account;
    };
    const auto written = [](const QString& names) {
        return s("WARNING Записано в устройство: ") + names;
    };
    const auto notWritten = [](const QString& names) {
        return s("WARNING Не записано в устройство: ") + names;
    };
    const QString nothing = s("WARNING В устройство ничего не записано");
    const QString saved = s("OK Сохранено");
    const QString notAll = s("ERROR Не все значения были сохранены");

    QTest::newRow("the device's own export") << typicalFile() << unchanged << QStringList{};
    QTest::newRow("only a device name, another one")
        << QByteArray(R"({"deviceName": "ZELK-01QX"})") << unchanged << QStringList{};
    // Keys are matched with exact letter case; each unknown key is named with its reason, and the
    // rest of the file is applied.
    QTest::newRow("unknown keys and another letter case are named and left out")
        << QByteArray(R"({"deviceName": "x", "ErrorSensorValue": 1500, "bogus": [1]})")
        << QStringList{s("WARNING Не импортируется из файла настроек: ErrorSensorValue (нет такой "
                         "настройки), bogus (нет такой настройки)")} +
               unchanged
        << QStringList{};
    // The NaN is left out, and errorSensorValue is still written.
    QTest::newRow("a NaN outside a limit is named and left out")
        << QByteArray(R"({"deviceName": "x", "manualInput1": NaN, "errorSensorValue": 1500})")
        << QStringList{s("WARNING Не импортируется из файла настроек: manualInput1 (NaN)")} +
               plain({saved}, succeeded)
        << QStringList{s("2B 24 32 01 DC 05 00 00")};
    {
        // However many, the line stays short: ten named, the rest counted.
        QByteArray many = R"({"deviceName": "x")";
        // 500 unknown keys: ten are named, and the line ends with the count of the other 490.
        for (int i = 0; i < 500; ++i)
            many += ", \"k" + QByteArray::number(i) + "\": 1";
        QTest::newRow("five hundred unknown keys in one short warning")
            << many + "}"
            << QStringList{s(
                   "WARNING Не импортируется из файла настроек: k0 (нет такой настройки), "
                   "k1 (нет такой настройки), k2 (нет такой настройки), k3 (нет такой "
                   "настройки), k4 (нет такой настройки), k5 (нет такой настройки), k6 "
                   "(нет такой настройки), k7 (нет такой настройки), k8 (нет такой "
                   "настройки), k9 (нет такой настройки) и ещё 490")} +
                   unchanged
            << QStringList{};
    }
    // Written in the container's order: errorSensorValue before manualInput1, though the file
    // lists them the other way round.
    QTest::newRow("settings without restart, in the container's order")
        << QByteArray(R"({"manualInput1": 2.5, "deviceName": "x", "errorSensorValue": 1500})")
        << plain({saved}, succeeded)
        << QStringList{s("2B 24 32 01 DC 05 00 00"), s("23 23 32 03 00 00 20 40")};
    // The last of the repeated keys wins: 1200 is written.
    QTest::newRow("a repeated key keeps its last value")
        << QByteArray(R"({"deviceName": "x", "errorSensorValue": 1500, "errorSensorValue": 1200})")
        << plain({saved}, succeeded) << QStringList{s("2B 24 32 01 B0 04 00 00")};
    QTest::newRow("a firmware version is applied like any other")
        << QByteArray(R"({"deviceName": "x", "firmwareVersion": 7})") << plain({saved}, succeeded)
        << QStringList{s("23 00 20 02 07 00 00 00")};
    // Written, then the device is rebooted.
    QTest::newRow("a sensor type reboots")
        << QByteArray(R"({"deviceName": "x", "input1ThermocoupleType": 3})")
        << rebooting({saved}, succeeded) << QStringList{s("2F 18 32 01 03 00 00 00"), rebootFrame};
    // 257 does not fit one byte; errorSensorValue is still written, and the reboot still comes
    // because input1Mode was meant to change.
    QTest::newRow("257 for a one-byte entry is refused, the rest written: failed")
        << QByteArray(R"({"deviceName": "x", "input1Mode": 257, "errorSensorValue": 1500})")
        << rebooting({s("ERROR Значение не может быть записано: 0x3215:1=257 (uint8): значение вне "
                        "диапазона типа"),
                      notAll},
                     failed, {written(s("errorSensorValue")), notWritten(s("input1Mode"))})
        << QStringList{s("2B 24 32 01 DC 05 00 00"), rebootFrame};
    QTest::newRow("a text for a number is refused: failed")
        << QByteArray(R"({"deviceName": "x", "errorSensorValue": "loud"})")
        << plain({s("ERROR Значение не может быть записано: 0x3224:1=loud (uint16): значение не "
                    "целое число"),
                  notAll},
                 failed, {nothing, notWritten(s("errorSensorValue"))})
        << QStringList{};
    QTest::newRow("an array for a number is refused: failed")
        << QByteArray(R"({"deviceName": "x", "errorSensorValue": [1, 2], "manualInput1": 2.5})")
        << plain({s("ERROR Значение не может быть записано: 0x3224:1 (uint16): значение не целое "
                    "число"),
                  notAll},
                 failed, {written(s("manualInput1")), notWritten(s("errorSensorValue"))})
        << QStringList{s("23 23 32 03 00 00 20 40")};
    // The pair is skipped, so the import fails although the save reports success.
    QTest::newRow("a NaN limit skips its pair with a warning")
        << QByteArray(R"({"deviceName": "x", "input1Min": NaN})")
        << rebooting({s("WARNING Пределы input1Min и input1Max не сохранены: минимум nan не меньше "
                        "максимума 200.0"),
                      saved},
                     failed)
        << QStringList{rebootFrame};
    // 1e400 parses to infinity and is written as the maximum, with no widening, since the minimum
    // stays below the old maximum.
    QTest::newRow("a number beyond the double range is an infinity")
        << QByteArray(R"({"deviceName": "x", "input2Max": 1e400})") << rebooting({saved}, succeeded)
        << QStringList{s("23 19 32 03 00 00 48 C2"), s("23 19 32 04 00 00 80 7F"), rebootFrame};
    {
        // An integer token keeps its exact value, however long: the link refuses it, and the
        // line quotes its first 200 characters; so does the warning of a pair it makes skipped.
        const QByteArray huge = "1" + QByteArray(400, '0');
        QTest::newRow("an integer limit of 401 digits is refused: failed")
            << QByteArray(R"({"deviceName": "x", "input1Max": )" + huge + "}")
            << rebooting({s("ERROR Значение не может быть записано: 0x3219:2=1") +
                              QString(199, u'0') +
                              s("… (401 симв.) (real32): значение вне диапазона одинарной "
                                "точности"),
                          notAll},
                         failed, {written(s("input1Min")), notWritten(s("input1Max"))})
            << QStringList{s("23 19 32 01 00 00 48 C2"), rebootFrame};
        QTest::newRow("an integer of 401 digits for a two-byte entry is refused: failed")
            << QByteArray(R"({"deviceName": "x", "errorSensorValue": -)" + huge + "}")
            << plain({s("ERROR Значение не может быть записано: 0x3224:1=-1") + QString(198, u'0') +
                          s("… (402 симв.) (uint16): значение вне диапазона типа"),
                      notAll},
                     failed, {nothing, notWritten(s("errorSensorValue"))})
            << QStringList{};
        QTest::newRow("an integer minimum of 401 digits skips its pair, quoted in part")
            << QByteArray(R"({"deviceName": "x", "input1Min": )" + huge + "}")
            << rebooting({s("WARNING Пределы input1Min и input1Max не сохранены: минимум 1") +
                              QString(199, u'0') + s("… (401 симв.) не меньше максимума 200.0"),
                          saved},
                         failed)
            << QStringList{rebootFrame};
        // Each text limit is cut to its first 200 characters with its full length after it.
        QTest::newRow("a long text limit skips its pair, quoted in part")
            << QByteArray(R"({"deviceName": "x", "input1Min": ")" + QByteArray(5000, 'w') +
                          R"(", "input1Max": ")" + QByteArray(201, 'v') + R"("})")
            << rebooting({s("WARNING Пределы input1Min и input1Max не сохранены: минимум \"") +
                              QString(200, u'w') + s("… (5000 симв.)\" не меньше максимума \"") +
                              QString(200, u'v') + s("… (201 симв.)\""),
                          saved},
                         failed)
            << QStringList{rebootFrame};
    }
    // 250 and 300 are above the old maximum of 200, so the pair is opened to the infinities first.
    QTest::newRow("integer limits beyond the old range are opened first")
        << QByteArray(R"({"deviceName": "x", "input1Min": 250, "input1Max": 300})")
        << rebooting({saved}, succeeded)
        << QStringList{s("23 19 32 01 00 00 80 FF"), s("23 19 32 02 00 00 80 7F"),
                       s("23 19 32 01 00 00 7A 43"), s("23 19 32 02 00 00 96 43"), rebootFrame};
    // A file of exactly MAX_FILE_BYTES is accepted.
    QTest::newRow("a file of exactly the bound, padded with blanks")
        << hostile::paddedSettings(SettingsFile::MAX_FILE_BYTES) << plain({saved}, succeeded)
        << QStringList{s("2B 24 32 01 DC 05 00 00")};
}

void TestSaving::importGoodFiles() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, flow);
    QFETCH(QStringList, frames);

    Rig rig;
    QVERIFY(rig.connect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    QVERIFY(writeBytes(path, file));

    rig.model.importSettings(path);
    QCOMPARE(rig.flow(), flow);
    QCOMPARE(rig.downloads(), frames);
    // The device name never comes from a file, and every setting ends as the device holds it.
    QCOMPARE(ReadWriteModels::deviceName()->value(), DeviceValue(typicalDeviceName()));
    QVERIFY(rig.model.valuesRW.changedModels().isEmpty());
    QVERIFY(rig.model.linkOpen());
}

// A file of nothing but wrong kinds: each write fails, and the import with it, although the
// save runs to its end (the forced output ranges written, the device rebooted and read again).
void TestSaving::importOfOnlyWrongKindsFails() {
    Rig rig;
    QVERIFY(rig.connect());
    // deviceName holds a number, and every other setting except firmwareVersion holds the text
    // "x".
    QStringList members{s(R"("deviceName": 1)")};
    for (const QString& name : rig.model.valuesRW.names())
        if (name != s("deviceName") && name != s("firmwareVersion"))
            members << u'"' + name + s(R"(": "x")");
    // 1 + 24 plain settings + 8 limits = 33 members.
    QCOMPARE(members.size(), 33);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    QVERIFY(writeBytes(path, "{" + members.join(s(", ")).toUtf8() + "}"));

    rig.model.importSettings(path);
    const QStringList flow = rig.flow();
    // 24 plain settings refused, the four limit pairs skipped.
    QCOMPARE(flow.filter(QRegularExpression(s("^ERROR Значение не может быть записано: "))).size(),
             24);
    QCOMPARE(flow.filter(QRegularExpression(s("^WARNING Пределы "))).size(), 4);
    QCOMPARE(flow.count(s("ERROR Не все значения были сохранены")), 1);
    QCOMPARE(flow.count(s("OK Сохранено")), 0);
    QCOMPARE(flow.mid(flow.indexOf(s("ERROR Не все значения были сохранены"))),
             (QStringList{s("ERROR Не все значения были сохранены"), s("INFO Перезагрузка..."),
                          s("rebootStarted"), s("OK Перезагрузка завершена"), s("noPendingChanges"),
                          s("rebootStopped"), s("saveStopped"), s("importSucceeded:false"),
                          s("WARNING Записано в устройство: output1SignalRange, "
                            "output2SignalRange"),
                          flow.last()}));
    QVERIFY(flow.last().startsWith(s("WARNING Не записано в устройство: errorInputValue, ")));
    // The output ranges' own values refused, the forced one written after them.
    QCOMPARE(flow.last().count(u','), 21);
    QCOMPARE(rig.downloads(), (QStringList{s("2F 1E 32 01 02 00 00 00"),
                                           s("2F 1E 32 02 02 00 00 00"), rebootFrame}));
    QVERIFY(rig.model.valuesRW.changedModels().isEmpty());
    QVERIFY(rig.model.linkOpen());
}

// What is no regular file of at most the bound is refused at once with a line that names it:
// nothing is read, waited on, applied or sent, and the link and the polls go on.
void TestSaving::importRefusesWhatIsNoSettingsFile_data() {
    // The rows come from the shared hostile-file list.
    hostile::addRows();
}

void TestSaving::importRefusesWhatIsNoSettingsFile() {
    QFETCH(HostileFile, kind);
    QTemporaryDir dir;
    // The path is made just past or around the bound, depending on the row.
    const QString path = hostile::make(kind, dir.path(), SettingsFile::MAX_FILE_BYTES);
    QVERIFY(!path.isEmpty());
    const QString line = hostile::isIrregular(kind)
                             ? s("ERROR Файл настроек не является обычным файлом: ") + path
                             : s("ERROR Файл настроек больше 1 МиБ: ") + path;

    Rig rig;
    QVERIFY(rig.connect());
    QVERIFY(rig.model.pollTimer()->isActive());
    // Reading such a file whole would pass this ceiling, so the import must refuse it before
    // reading.
    const MemoryCeiling ceiling(256);
    {
        // If the import blocks on the path, the guard releases a pipe reader so it can go on and
        // the case fails instead of hanging.
        HangGuard guard(10000, [&] { hostile::releasePipeReader(path); });
        rig.model.importSettings(path);
        guard.done();
        QVERIFY2(!guard.fired(), "the import waited on the file");
    }
    QCOMPARE(rig.flow(), (QStringList{line, s("importSucceeded:false")}));
    QCOMPARE(rig.logs.records(), QStringList{line});
    QCOMPARE(rig.bus->events.size(), std::size_t(0));
    QCOMPARE(rig.announcements(), 0);
    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(1000));
    QVERIFY(rig.model.linkOpen());
    QVERIFY(rig.model.pollTimer()->isActive());

    // The next poll runs as ever.
    rig.model._update_values();
    // One poll reads the 22 read-only entries, with the link still open.
    QCOMPARE(rig.device.reads.size(), 22);
    QVERIFY(rig.model.linkOpen());
}

void TestSaving::importBadFiles_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray good = R"({"deviceName": "x", "errorSensorValue": 1500})";

    QTest::newRow("not JSON") << QByteArray("deviceName = x");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("an array") << QByteArray(R"([{"deviceName": "x"}])");
    QTest::newRow("a number") << QByteArray("42");
    QTest::newRow("a string") << QByteArray(R"("deviceName")");
    // A file without the exact key deviceName is refused as a whole.
    QTest::newRow("no deviceName") << QByteArray(R"({"errorSensorValue": 1500})");
    QTest::newRow("DeviceName") << QByteArray(R"({"DeviceName": "x", "errorSensorValue": 1500})");
    // A UTF-8 byte-order mark before the object is enough to refuse the file.
    QTest::newRow("a byte-order mark") << QByteArray("\xEF\xBB\xBF") + good;
    QTest::newRow("invalid UTF-8")
        << QByteArray("{\"deviceName\": \"\xC3\x28\", \"errorSensorValue\": 1500}");
    // 100000 opening brackets: refused without applying anything.
    QTest::newRow("deep nesting") << QByteArray(100000, '[');
    QTest::newRow("something after the object") << good + " x";
    // A marker for the row that writes no file at all.
    QTest::newRow("no file") << QByteArray("<none>");
}

void TestSaving::importBadFiles() {
    QFETCH(QByteArray, file);

    Rig rig;
    QVERIFY(rig.connect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    if (file != "<none>")
        QVERIFY(writeBytes(path, file));

    rig.model.importSettings(path);
    QCOMPARE(rig.flow(), QStringList{s("importSucceeded:false")});
    QCOMPARE(rig.logs.records(), QStringList{});
    QCOMPARE(rig.bus->events.size(), std::size_t(0));
    QCOMPARE(rig.announcements(), 0);
    // Nothing is applied: errorSensorValue keeps the device's 1000.
    QCOMPARE(ReadWriteModels::errorSensorValue()->value(), DeviceValue(1000));
}

void TestSaving::importWhoseSaveLosesTheDevice_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("how");
    QTest::addColumn<QStringList>("flow");

    // A change that needs no reboot, and one that does.
    const QByteArray current = R"({"deviceName": "x", "errorSensorValue": 1500})";
    const QByteArray type = R"({"deviceName": "x", "input1ThermocoupleType": 3})";
    const QStringList head{s("changesPending"), s("saveStarted"), s("INFO Сохранение...")};
    const QStringList tail{s("saveStopped"), s("importSucceeded:false")};
    const QStringList untouched{s("WARNING В устройство ничего не записано"),
                                s("WARNING Не записано в устройство: errorSensorValue")};

    // how 0 disconnects first, 1 leaves the write unanswered, 2 answers the write but not the
    // reread, and 3 fails the reopen after the reboot.
    QTest::newRow("no link at all")
        << current << 0
        << head +
               QStringList{s("ERROR Не удалось отправить запрос: 0x3224:1=1500 (uint16)"),
                           s("disconnected:"), s("INFO Отключено")} +
               tail + untouched;
    QTest::newRow("lost at the write")
        << current << 1
        << head +
               QStringList{s("ERROR Устройство не ответило на запрос: 0x3224:1=1500 (uint16)"),
                           s("disconnected:"), s("INFO Отключено")} +
               tail + untouched;
    QTest::newRow("lost while reading back")
        << current << 2
        << head +
               QStringList{s("OK Сохранено"),
                           s("ERROR Устройство не ответило на запрос: 0x1008:0 (string)"),
                           s("disconnected:"), s("INFO Отключено")} +
               tail +
               QStringList{s("WARNING Записано в устройство: errorSensorValue"),
                           s("WARNING Не все показанные значения прочитаны заново")};
    // The sensor type was written, but whether the device restarted could not be checked.
    QTest::newRow("not back after the reboot")
        << type << 3
        << head +
               QStringList{s("OK Сохранено"),
                           s("INFO Перезагрузка..."),
                           s("rebootStarted"),
                           s("ERROR Не удалось подключиться к порту /dev/ttyFAKE0"),
                           s("disconnected:Не удалось переподключиться к устройству"),
                           s("rebootStopped")} +
               tail +
               QStringList{s("WARNING Записано в устройство: input1ThermocoupleType"),
                           s("WARNING Перезагрузка: не удалось проверить, перезагрузилось ли "
                             "устройство")};
}

void TestSaving::importWhoseSaveLosesTheDevice() {
    QFETCH(QByteArray, file);
    QFETCH(int, how);
    QFETCH(QStringList, flow);

    Rig rig;
    QVERIFY(rig.connect());
    switch (how) {
    case 0:
        rig.model.on_disconnectionRequested();
        break;
    case 1:
        rig.device.goSilentAfter(0);
        break;
    case 2:
        rig.device.goSilentAfter(1);
        break;
    case 3:
        rig.bus->openSteps.push_back(FakeCanStep::canError("No such device"));
        break;
    }
    rig.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(s("settings.json"));
    QVERIFY(writeBytes(path, file));

    rig.model.importSettings(path);
    QCOMPARE(rig.flow(), flow);
    // Every row ends with the link closed.
    QVERIFY(!rig.model.linkOpen());
}

void TestSaving::roundTrip() {
    Rig rig;
    // Values whose file texts need care: single-precision fractions, infinities, negative zero.
    rig.device.set(ReadWriteModels::manualInput1()->descriptor(), 3.1);
    rig.device.set(ReadWriteModels::manualInput2()->descriptor(), -0.0);
    rig.device.set(ReadWriteModels::input2Min()->descriptor(), -inf);
    rig.device.set(ReadWriteModels::input2Max()->descriptor(), inf);
    rig.device.set(ReadWriteModels::output1Min()->descriptor(), 1e-05);
    QVERIFY(rig.connect());

    // Edits that need a restart and some that do not, exported while pending, then undone.
    ReadWriteModels::input1Mode()->setValue(1);
    ReadWriteModels::errorSensorValue()->setValue(1500);
    ReadWriteModels::input1Min()->setValue(-100.0);
    ReadWriteModels::errorMinLimitValue()->setValue(2500);
    QTemporaryDir dir;
    const QString first = dir.filePath(s("first.json"));
    const QString second = dir.filePath(s("second.json"));
    rig.model.exportSettings(first);
    // The edits are undone before the import, so the import must bring them back itself.
    rig.model.restoreChanges();
    QVERIFY(rig.model.valuesRW.changedModels().isEmpty());
    rig.clear();

    rig.model.importSettings(first);
    QCOMPARE(rig.events.events(s("importSucceeded")), QStringList{s("importSucceeded:true")});
    // The import's save reboots once.
    QCOMPARE(rig.events.count(s("rebootStopped")), 1);
    QVERIFY(rig.model.valuesRW.changedModels().isEmpty());
    QCOMPARE(rig.device.value(ReadWriteModels::input1Mode()->descriptor()), DeviceValue(1));

    rig.model.exportSettings(second);
    const QByteArray a = readAll(first);
    QVERIFY(a.contains("\"manualInput1\": 3.0999999046325684,"));
    QVERIFY(a.contains("\"input2Max\": Infinity,"));
    QVERIFY(a.contains("\"manualInput2\": -0.0,"));
    QVERIFY(a.contains("\"errorMinLimitValue\": 2500,"));
    // The second export, after importing the first, gives the same bytes.
    QCOMPARE(readAll(second), a);
}

QTEST_GUILESS_MAIN(TestSaving)
#include "test_saving.moc"
