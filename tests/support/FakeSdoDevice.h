#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"
#include "support/FakeCanBusFactory.h"

#include <QList>
#include <QMap>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A CANopen node behind the scripted fake bus: it answers SDO uploads (expedited, and segmented
// for texts) from a table of entry values and confirms expedited downloads, storing what they
// write. Faults can be ordered per entry or for every request from some point on. It installs
// itself as the factory's responder; everything runs on the fake's virtual clock.
class FakeSdoDevice {
public:
    using Entry = std::pair<std::uint16_t, std::uint8_t>; // index, sub-index

    // One download as the device received it; value is decoded by the entry's data type.
    struct Write {
        std::uint16_t index = 0;
        std::uint8_t subindex = 0;
        DeviceValue value;
        std::array<std::uint8_t, 4> bytes{};
        int length = 0; // bytes the command byte declares
    };

    enum class Fault {
        None,
        Silent,      // the request is never answered
        Refuse,      // answered by an SDO abort
        Garbled,     // answered by a frame too short to be an answer, which the link passes over
        Undecodable, // a read answered about the entry without data bytes
        Broken,      // the answer's read fails with an error that is no CAN operation error
    };

    explicit FakeSdoDevice(std::shared_ptr<FakeCanBusFactory> bus, int nodeId = 31);

    // The value the device holds in an entry, encoded by the descriptor's data type.
    void set(const Descriptor& entry, const DeviceValue& value);
    DeviceValue value(const Descriptor& entry) const;
    bool has(const Descriptor& entry) const;

    void fault(const Descriptor& entry, Fault fault, std::uint32_t abortCode = 0x08000000);
    void clearFaults();
    // After this many more requests, every request goes unanswered: the device is gone.
    void goSilentAfter(int requests);
    void wake();

    // Entries of the upload requests, in order (segment requests not counted).
    QList<Entry> reads;
    // Downloads, in order, also those that a fault kept from being applied.
    QList<Write> writes;
    // Every SDO request received.
    int requests = 0;
    // Called for every download before it is answered.
    std::function<void(const Write&)> onWrite;
    // Called for every request before it is answered, with its entry (0:0 for a segment).
    std::function<void(const Entry&)> onRequest;

    static Entry entryOf(const Descriptor& d) { return {d.index, d.subindex}; }

private:
    struct Stored {
        int datatype = 0;
        DeviceValue value;
    };
    struct Faulty {
        Fault fault = Fault::None;
        std::uint32_t abortCode = 0;
    };

    std::vector<FakeCanStep> answer(const CanFrame& request);
    FakeCanStep reply(std::vector<std::uint8_t> data) const;
    FakeCanStep abortReply(const Entry& entry, std::uint32_t code) const;
    std::vector<FakeCanStep> upload(const Entry& entry);
    std::vector<FakeCanStep> segment(std::uint8_t command);
    std::vector<FakeCanStep> download(const CanFrame& request, const Entry& entry);
    static int dataTypeOf(const Entry& entry);
    // The time from start entries as the device's clock shows them now.
    void updateTimeFromStart();

    std::shared_ptr<FakeCanBusFactory> m_bus;
    int m_nodeId;
    QMap<Entry, Stored> m_values;
    QMap<Entry, Faulty> m_faults;
    int m_silentAfter = -1;
    double m_startedAt = 0.0; // on the fake's clock
    std::vector<std::uint8_t> m_segmentData;
    std::size_t m_segmentOffset = 0;
};
