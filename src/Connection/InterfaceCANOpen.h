#pragma once

#include "Connection/CanBus.h"
#include "Connection/Descriptor.h"
#include "Connection/SdoTiming.h"
#include "Values/DeviceValue.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class Log;

// CANopen SDO client for one node behind the serial-line CAN adapter: expedited and segmented
// upload, expedited download of 1-, 2- and 4-byte entries, and the reboot command. Blocking, no
// thread of its own; only one thread may use an instance.
class InterfaceCANOpen {
public:
    // The four value bytes of a write and how many of them the entry counts.
    struct EncodedValue {
        std::array<std::uint8_t, 4> bytes{};
        int length = 0;
        friend bool operator==(const EncodedValue&, const EncodedValue&) = default;
    };

    // What one answer frame says, judged by its first byte alone.
    struct SdoResponse {
        enum class Kind { Failure, Data, Size, Confirmation, Aborted };
        Kind kind = Kind::Failure;
        std::vector<std::uint8_t> data; // Data
        std::uint32_t size = 0;         // Size
        std::uint32_t abortCode = 0;    // Aborted
    };

    // The longest upload taken, far above the dictionary's longest text (the device name). The
    // size comes from the device, and every 7 bytes cost a request and an answer on the line.
    static constexpr std::uint32_t MAX_UPLOAD_SIZE = 4096;

    InterfaceCANOpen(int node_id, int baudrate, int bitrate, Log& log,
                     std::shared_ptr<CanBusFactory> factory = defaultCanBusFactory(),
                     SdoTiming timing = {});
    ~InterfaceCANOpen();
    InterfaceCANOpen(const InterfaceCANOpen&) = delete;
    InterfaceCANOpen& operator=(const InterfaceCANOpen&) = delete;

    bool isConnected() const { return bus != nullptr; }
    // Opens the adapter link (shutting down a present one first); false when it cannot.
    bool connect(const QString& serial_port);
    void disconnect();
    // Empty when not connected.
    DeviceValue getData(const Descriptor& descriptor);
    void setData(const Descriptor& descriptor, const DeviceValue& value,
                 bool isRebootCommand = false);
    // Sends the command word without awaiting an answer, then closes the port directly.
    void sendRebootCommand(const Descriptor& descriptor, std::int64_t command);

    // Pure codecs, also used by the fuzzers.
    // Empty when the data type is not written; ValueEncodingError when the type cannot take the
    // value.
    static std::optional<EncodedValue> _valueToByteList(const DeviceValue& value, int datatype);
    // Empty when the data type is not read; ValueDecodingError when the bytes do not fit it.
    static DeviceValue _byteArrayToValue(std::span<const std::uint8_t> array, int datatype);
    // ValueDecodingError for a frame too short for what its first byte announces.
    static SdoResponse classifyAnswer(const CanFrame& frame);
    // What the frame answers to a request for the entry, or nothing when it names another entry.
    // Upload answers, confirmations and aborts name theirs in bytes 1-3 (ValueDecodingError when
    // the frame is too short for them); segment answers name none and are taken.
    static std::optional<SdoResponse> classifyAnswerFor(const CanFrame& frame, std::uint16_t index,
                                                        std::uint8_t subindex);

private:
    bool _send_sdo_request(const std::array<std::uint8_t, 8>& request);
    // The answer about the entry in flight: Failure, Data, Size or Confirmation; an abort is
    // logged and yields Failure.
    SdoResponse _read_sdo_response(std::uint16_t index, std::uint8_t subindex);
    DeviceValue _upload(const Descriptor& descriptor);

    int node_id;
    int baudrate;
    int bitrate;
    Log& log;
    std::shared_ptr<CanBusFactory> factory;
    SdoTiming timing;
    std::uint32_t SEND_SDO_ID;    // the device answers on it
    std::uint32_t RECEIVE_SDO_ID; // the device takes requests on it
    std::unique_ptr<CanBus> bus;
};
