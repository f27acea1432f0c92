/*
 * Emulates one CANopen node's SDO server by installing itself as the factory's responder: each
 * request sent to 0x600 plus the node id is decoded and answered with frames for 0x580 plus the
 * node id, queued for recv. Values live in m_values by index and subindex with their data type;
 * expedited transfers use the link's own encoders, and strings go out by segmented upload from
 * m_segmentData. Per-entry faults replace or alter answers, goSilentAfter stops all answers after
 * a count of requests, and reads, writes and the hooks let tests watch traffic.
 */
#include "support/FakeSdoDevice.h"

#include "Connection/Enums.h"
#include "Connection/InterfaceCANOpen.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"

#include <algorithm>
#include <stdexcept>

FakeSdoDevice::FakeSdoDevice(std::shared_ptr<FakeCanBusFactory> bus, int nodeId)
    : m_bus(std::move(bus))
    , m_nodeId(nodeId) {
    // The responder keeps this device's pointer, so the device must outlive any send through the
    // factory, and a second device on the same factory replaces it.
    m_bus->responder = [this](const CanFrame& sent) { return answer(sent); };
    // Every device counts its restarts, from 0 unless a test sets the count.
    m_values[{0x2001, 2}] = Stored{dataTypeOf({0x2001, 2}), DeviceValue(qint64(0))};
    // It has run for an hour (its time from start: seconds, minutes, hours, days), and its
    // clock runs on with the fake's.
    m_startedAt = m_bus->now() - 3600;
    // Subindexes 3 to 6 hold seconds, minutes, hours and days; only hours (5) starts at 1,
    // matching the 3600 seconds already run.
    for (std::uint8_t sub = 3; sub <= 6; ++sub)
        m_values[{0x2001, sub}] = Stored{dataTypeOf({0x2001, sub}), DeviceValue(qint64(sub == 5))};
}

void FakeSdoDevice::updateTimeFromStart() {
    // Each row is a divisor and a modulus. Example: 3725 seconds run give 3725 % 60 = 5 seconds,
    // 62 % 60 = 2 minutes, 1 hour and 0 days.
    static constexpr qint64 kPart[4][2] = {{1, 60}, {60, 60}, {3600, 24}, {86400, 65536}};
    const auto ran = qint64(std::max(0.0, m_bus->now() - m_startedAt));
    for (std::uint8_t sub = 3; sub <= 6; ++sub) {
        const auto& part = kPart[sub - 3];
        if (m_values.contains({0x2001, sub}))
            m_values[{0x2001, sub}].value = DeviceValue((ran / part[0]) % part[1]);
    }
}

void FakeSdoDevice::set(const Descriptor& entry, const DeviceValue& value) {
    m_values[entryOf(entry)] = Stored{entry.datatype, value};
}

DeviceValue FakeSdoDevice::value(const Descriptor& entry) const {
    return m_values.value(entryOf(entry)).value;
}

bool FakeSdoDevice::has(const Descriptor& entry) const {
    return m_values.contains(entryOf(entry));
}

void FakeSdoDevice::fault(const Descriptor& entry, Fault fault, std::uint32_t abortCode) {
    m_faults[entryOf(entry)] = Faulty{fault, abortCode};
}

void FakeSdoDevice::clearFaults() {
    m_faults.clear();
}

void FakeSdoDevice::goSilentAfter(int requests) {
    m_silentAfter = requests;
}

void FakeSdoDevice::wake() {
    m_silentAfter = -1;
}

std::vector<FakeCanStep> FakeSdoDevice::answer(const CanFrame& request) {
    // Frames that are not a standard eight-byte data frame to this node's request id get no answer
    // and are not counted.
    if (request.extended || request.remote || request.id != std::uint32_t(0x600 + m_nodeId) ||
        request.data.size() != 8)
        return {};
    ++requests;
    // Example: goSilentAfter(2) answers the next two requests and then none until wake; requests
    // counts the silent ones too.
    if (m_silentAfter == 0)
        return {};
    if (m_silentAfter > 0)
        --m_silentAfter;

    const std::uint8_t command = request.data[0];
    const Entry entry{std::uint16_t(request.data[1] | (request.data[2] << 8)), request.data[3]};
    // The top three bits are the client command: 0x40 starts an upload, 0x60 asks for the next
    // upload segment, 0x20 starts a download.
    switch (command & 0xE0) {
    case 0x40:
        reads << entry;
        if (onRequest)
            onRequest(entry);
        return upload(entry);
    case 0x60:
        // A segment request carries no index, so the hook gets entry 0, 0 and nothing is added to
        // reads.
        if (onRequest)
            onRequest(Entry{0, 0});
        return segment(command);
    case 0x20:
        return download(request, entry);
    default:
        return {};
    }
}

FakeCanStep FakeSdoDevice::reply(std::vector<std::uint8_t> data) const {
    data.resize(8, 0);
    return FakeCanStep::frame(std::uint32_t(0x580 + m_nodeId), std::move(data));
}

FakeCanStep FakeSdoDevice::abortReply(const Entry& entry, std::uint32_t code) const {
    return reply({0x80, std::uint8_t(entry.first), std::uint8_t(entry.first >> 8), entry.second,
                  std::uint8_t(code), std::uint8_t(code >> 8), std::uint8_t(code >> 16),
                  std::uint8_t(code >> 24)});
}

std::vector<FakeCanStep> FakeSdoDevice::upload(const Entry& entry) {
    const Faulty f = m_faults.value(entry);
    switch (f.fault) {
    case Fault::Silent:
        return {};
    case Fault::Refuse:
        return {abortReply(entry, f.abortCode)};
    case Fault::Garbled:
        return {FakeCanStep::frame(std::uint32_t(0x580 + m_nodeId), {0x43, 0x00})};
    case Fault::Undecodable:
        return {FakeCanStep::frame(
            std::uint32_t(0x580 + m_nodeId),
            {0x43, std::uint8_t(entry.first), std::uint8_t(entry.first >> 8), entry.second})};
    case Fault::Broken:
        return {FakeCanStep::otherError("the answer could not be read")};
    case Fault::None:
        break;
    }
    // Faults are checked before existence, so a fault works on an entry that has no value.
    if (!m_values.contains(entry))
        return {abortReply(entry, 0x06020000)}; // object does not exist
    if (entry.first == 0x2001 && entry.second >= 3 && entry.second <= 6)
        updateTimeFromStart();

    const Stored& stored = m_values[entry];
    const std::uint8_t lo = std::uint8_t(entry.first), hi = std::uint8_t(entry.first >> 8);
    // A string starts a segmented upload announcing its Latin-1 byte count; segment then sends the
    // bytes kept in m_segmentData, and each new string upload restarts that buffer.
    if (stored.datatype == DataType::string) {
        const QByteArray bytes = stored.value.toString().toLatin1();
        m_segmentData.assign(bytes.begin(), bytes.end());
        m_segmentOffset = 0;
        const auto size = std::uint32_t(bytes.size());
        return {reply({0x41, lo, hi, entry.second, std::uint8_t(size), std::uint8_t(size >> 8),
                       std::uint8_t(size >> 16), std::uint8_t(size >> 24)})};
    }
    // Types the link does not encode (the 64-bit ones) go out as four bytes of their low word.
    const int packType = dataTypeFromCode(stored.datatype) ? stored.datatype : 7;
    std::optional<InterfaceCANOpen::EncodedValue> encoded;
    try {
        encoded = InterfaceCANOpen::_valueToByteList(stored.value, packType);
    } catch (const std::exception&) {
    }
    // When encoding throws, the value's toInt is cut to its low 32 bits and sent as uint32.
    if (!encoded)
        encoded = InterfaceCANOpen::_valueToByteList(
            DeviceValue(static_cast<long long>(std::uint32_t(stored.value.toInt()))),
            dataTypeCode(DataType::uint32));
    const int length = encoded->length > 0 ? encoded->length : 4;
    // The command's n bits give the unused bytes: a length of 4 gives 0x43, 2 gives 0x4B, 1 gives
    // 0x4F; a length of 0 is sent as 4.
    const auto command = std::uint8_t(0x43 | ((4 - length) << 2));
    return {reply({command, lo, hi, entry.second, encoded->bytes[0], encoded->bytes[1],
                   encoded->bytes[2], encoded->bytes[3]})};
}

std::vector<FakeCanStep> FakeSdoDevice::segment(std::uint8_t command) {
    const std::uint8_t toggle = command & 0x10;
    std::vector<std::uint8_t> data{0};
    std::size_t n = 0;
    while (n < 7 && m_segmentOffset < m_segmentData.size()) {
        data.push_back(m_segmentData[m_segmentOffset++]);
        ++n;
    }
    const bool last = m_segmentOffset >= m_segmentData.size();
    // Example: a 10-byte string gives a first segment of 7 bytes (unused 0, not last) and a second
    // of 3 with unused count 4 and the last bit set; the toggle bit is echoed from the request.
    data[0] = std::uint8_t(toggle | ((7 - n) << 1) | (last ? 1 : 0));
    return {reply(std::move(data))};
}

std::vector<FakeCanStep> FakeSdoDevice::download(const CanFrame& request, const Entry& entry) {
    Write w;
    w.index = entry.first;
    w.subindex = entry.second;
    for (int i = 0; i < 4; ++i)
        w.bytes[std::size_t(i)] = request.data[std::size_t(4 + i)];
    w.length = 4 - ((request.data[0] >> 2) & 0x03);
    // The stored type wins over the dictionary's, so a value a test set with another type is
    // decoded by that type.
    const int datatype = m_values.contains(entry) ? m_values[entry].datatype : dataTypeOf(entry);
    try {
        w.value = InterfaceCANOpen::_byteArrayToValue(w.bytes, datatype);
    } catch (const std::exception&) {
    }
    // If decoding threw, w.value stays at Write's default; the write is recorded and the hooks run
    // before faults apply, so refused and silent writes show too.
    writes << w;
    if (onRequest)
        onRequest(entry);
    if (onWrite)
        onWrite(w);

    const Faulty f = m_faults.value(entry);
    // The reboot word restarts the device, answered or not, and it counts its restarts (uint16,
    // wrapping); one it refuses does not.
    if (entry == Entry{0x2001, 10} && w.value == DeviceValue(qint64(0x72626F74)) &&
        f.fault != Fault::Refuse) {
        // Any fault but Refuse still restarts the device, even Silent or Broken, which send no
        // confirmation; the count wraps from 65535 to 0.
        const Entry count{0x2001, 2};
        const qint64 restarts = m_values.contains(count) ? m_values[count].value.toInt() : 0;
        m_values[count] = Stored{dataTypeOf(count), DeviceValue((restarts + 1) & 0xFFFF)};
        m_startedAt = m_bus->now();
    }
    switch (f.fault) {
    case Fault::Silent:
        return {};
    case Fault::Refuse:
        return {abortReply(entry, f.abortCode)};
    case Fault::Garbled:
        return {FakeCanStep::frame(std::uint32_t(0x580 + m_nodeId), std::vector<std::uint8_t>{})};
    case Fault::Undecodable:
        // A confirmation carries nothing to decode: the write is confirmed as usual.
        break;
    case Fault::Broken:
        return {FakeCanStep::otherError("the answer could not be read")};
    case Fault::None:
        break;
    }
    // Only None and Undecodable store the value and confirm it.
    m_values[entry] = Stored{datatype, w.value};
    return {reply({0x60, std::uint8_t(entry.first), std::uint8_t(entry.first >> 8), entry.second})};
}

int FakeSdoDevice::dataTypeOf(const Entry& entry) {
    // The first matching dictionary entry gives the type; unknown entries fall back to uint32.
    for (const EdsObject& object : eds.objects())
        for (const EdsEntry& e : object.entries)
            if (e.descriptor.index == entry.first && e.descriptor.subindex == entry.second)
                return e.descriptor.datatype;
    return dataTypeCode(DataType::uint32);
}
