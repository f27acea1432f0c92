#pragma once

#include "Connection/CanBus.h"
#include "Connection/Descriptor.h"
#include "Connection/Exceptions.h"
#include "Connection/PortOpenFailure.h"
#include "Connection/SdoTiming.h"
#include "Values/DeviceValue.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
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
        // Data: of an expedited answer the bytes after the entry, of a segment the bytes it
        // announces.
        std::vector<std::uint8_t> data;
        bool last = false;      // Data of a segment: no more segments follow
        std::uint32_t size = 0; // Size
        // Size: false when the device leaves the size open. Data of an expedited answer: the
        // device said how many bytes hold data.
        bool sizeIndicated = true;
        // Data of an expedited answer: the bytes it says hold data (4 when it says nothing).
        std::size_t expeditedBytes = 4;
        std::uint32_t abortCode = 0; // Aborted; also Failure when the device aborted it
        // Failure: the device aborted the transfer itself.
        bool abortedByDevice = false;
        // Failure of a segment request: segment answers of the other toggle came meanwhile.
        bool otherToggleSeen = false;
        // Failure of a segment request: the device aborted for its toggle the copy of the
        // segment request before, which reached it after the first had been answered.
        bool copyAborted = false;
    };

    // The request an answer is awaited for: an initiate upload or a download of its entry, or an
    // upload segment request of that entry's upload asking for the segment with its toggle bit.
    struct InFlight {
        enum class Kind { Upload, Download, Segment };
        InFlight(Kind kind_, std::uint16_t index_, std::uint8_t subindex_, std::uint8_t toggle_ = 0,
                 std::optional<std::uint32_t> remaining_ = {})
            : kind(kind_)
            , index(index_)
            , subindex(subindex_)
            , toggle(toggle_)
            , remaining(remaining_) {}
        Kind kind = Kind::Upload;
        std::uint16_t index = 0;
        std::uint8_t subindex = 0;
        std::uint8_t toggle = 0; // Segment: 0 or TOGGLE_BIT
        // Segment: the bytes still to come of the announced size; none when no size was given.
        std::optional<std::uint32_t> remaining;
    };

    // The bytes of an expedited answer that hold a value of this type; those after them are
    // padding, whatever they hold.
    static std::size_t expeditedValueBytes(int datatype);

    // The longest upload taken, far above the dictionary's longest text (the device name, 24
    // bytes on a real device). The size comes from the device, and every 7 bytes cost a request
    // and an answer on the line: 37 segments, some 5 s at 4800 baud.
    static constexpr std::uint32_t MAX_UPLOAD_SIZE = 256;

    InterfaceCANOpen(int node_id, int baudrate, int bitrate, Log& log,
                     std::shared_ptr<CanBusFactory> factory = defaultCanBusFactory(),
                     SdoTiming timing = {});
    ~InterfaceCANOpen();
    InterfaceCANOpen(const InterfaceCANOpen&) = delete;
    InterfaceCANOpen& operator=(const InterfaceCANOpen&) = delete;

    bool isConnected() const { return bus != nullptr; }
    // Opens the adapter link (shutting down a present one first); false when it cannot, and
    // openFailure() then tells why. What the last link learned of the adapter and the device
    // is forgotten.
    bool connect(const QString& serial_port);
    // Opens the link again after the reboot command, to the same adapter: what was learned of
    // it (its lying BELLs, the device's answer times) and a boot-up heard since the command are
    // kept.
    bool reopen(const QString& serial_port);
    // The node's boot-up message came since the last connect opened the link, or since the
    // reboot command went.
    bool bootUpSeen() const { return _bootUpSeen; }
    static constexpr std::uint32_t BOOT_UP_ID_BASE = 0x700;
    // Why the last connect failed; empty after one that succeeded.
    const std::optional<PortOpenFailure>& openFailure() const { return _openFailure; }
    void disconnect();
    // Empty when not connected.
    DeviceValue getData(const Descriptor& descriptor);
    void setData(const Descriptor& descriptor, const DeviceValue& value,
                 bool isRebootCommand = false);
    // Sends the command word once, listens a while for its confirmation, then closes the port
    // directly. Only a frame that could not be written throws (RequestWasNotReceived): one
    // whose fate the adapter leaves open is the device's to show.
    void sendRebootCommand(const Descriptor& descriptor, std::int64_t command);
    // How long an answer of this device to a request of this kind may take, learned from its
    // answers since the connect: the slowest seen with a margin, at most the SDO time-out (a
    // try) unless one took longer, and a try while none is known. A kind not answered yet
    // waits at least a try, or with `anyKind` as long as the slowest answer of any kind.
    double answerTime(InFlight::Kind kind, bool anyKind = false) const;
    // Once `cut` holds true (set from any thread), no frame is sent any more and the wait for
    // an answer ends with the try under way: the request fails as from a silent device.
    void setCut(const std::atomic<bool>* cut) { _cut = cut; }

    // Pure codecs, also used by the fuzzers.
    // Empty when the data type is not written; ValueEncodingError when the type cannot take the
    // value.
    static std::optional<EncodedValue> _valueToByteList(const DeviceValue& value, int datatype);
    // Empty when the data type is not read; ValueDecodingError when the bytes do not fit it.
    static DeviceValue _byteArrayToValue(std::span<const std::uint8_t> array, int datatype);
    // ValueDecodingError for a frame too short for what its first byte announces (a size, an
    // abort code, the data bytes of a segment).
    static SdoResponse classifyAnswer(const CanFrame& frame);
    // What the frame answers to the request in flight, or nothing when it is no answer to it.
    // Each request takes only its own kind of answer, or an abort: an initiate upload an upload
    // answer, a download a confirmation, a segment request a segment answer with its toggle bit,
    // so an answer the adapter repeated is passed over even when it names the same entry.
    // Upload answers, confirmations and aborts name their entry in bytes 1-3 and are taken about
    // the entry in flight only. A remote, flexible-data-rate or empty frame, one too short for
    // the entry, the size, the abort code or the segment data it announces, and a specifier no
    // request of ours is answered with (0x20, 0xA0, 0xC0, 0xE0) are no answer either. A segment
    // cut to fewer bytes than it announces is the answer only when they complete the size.
    static std::optional<SdoResponse> classifyAnswerFor(const CanFrame& frame,
                                                        const InFlight& request);

private:
    static constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

    // The send tries of one request, shared by the sends of a frame the adapter refused.
    struct SendTries {
        int left = SdoTiming::MAX_RETRIES;
        std::optional<CanOperationError> lastError;
    };

    // The copies of the request in flight that went out so far.
    struct Copies {
        int sent = 0;
        int refused = 0;
        double sentAt = 0.0; // when the latest went
        // When the earliest copy whose answer may still come went: an answer is timed from
        // there, as it may be that copy's. A copy whose answer was awaited in vain drops out.
        double answerableSince = 0.0;
        bool awaitedInVain = false; // the latest copy's answer was awaited and did not come
        bool last = false;          // no send try is left after the latest
        // Segment: the request before went more than once, so the device may answer a copy of
        // it for its toggle.
        bool afterCopiedSegment = false;
    };

    // Answers that copies of a request answered already may still bring, until when.
    struct OwedAnswers {
        InFlight request;
        int count = 0;
        double until = 0.0;
    };

    // Waits and tries end by the deadline (on the timing's clock): false when every try failed
    // or the time ran out. What the link received before the frame goes out is passed over;
    // `again`: a copy of a refused frame, whose pause the link spent listening for its answer,
    // goes at once and keeps what came in since the first copy.
    bool _send_sdo_request(const std::array<std::uint8_t, 8>& request, SendTries& tries,
                           double deadline = kNoDeadline, bool again = false);
    // The answer to the request in flight: Failure, Data, Size or Confirmation; an abort is
    // logged and yields Failure, and so does the deadline. The adapter's refusal of the frame,
    // when no answer came by the time the frame is to go again, is handed to `refusal`.
    SdoResponse _read_sdo_response(const InFlight& request, double deadline,
                                   std::optional<CanOperationError>& refusal, Copies& copies);
    // After the adapter refused the request's latest copy: hands each frame received until
    // the next copy may go to `take` until it takes one. False when none was taken, a read
    // failed or the request was cut.
    bool _listenAfterRefusal(const InFlight& request, Copies& copies, bool afterAcknowledgement,
                             double deadline, const std::function<bool(const CanFrame&)>& take);
    // Sends the request and reads its answer; a frame the adapter refused is sent again within
    // the send tries, and the whole ends within the tries' bound. Nothing when it could not be
    // sent. `copiesSent` gets the copies that went.
    std::optional<SdoResponse> _transfer(const std::array<std::uint8_t, 8>& request,
                                         const InFlight& inFlight, double deadline = kNoDeadline,
                                         bool afterCopiedSegment = false,
                                         int* copiesSent = nullptr);
    // Before a request that an answer owed to copies of the last one could answer (the same
    // kind about the same entry), reads until they came or can come no more.
    void _waitOutOwedAnswers(const InFlight& next);
    // A frame passed over that answers copies of the last request counts against what it owes.
    void _noteOwedAnswer(const CanFrame& frame);
    // Throws the error, with the bus's trouble when it is silence on a troubled bus.
    [[noreturn]] void _throwWithBusTrouble(const DeviceDidNotResponded& error) const;
    DeviceValue _upload(const Descriptor& descriptor);
    // One upload from its initiate request on; nothing when it is to be begun again.
    std::optional<DeviceValue> _uploadOnce(const Descriptor& descriptor, double deadline,
                                           bool again);
    // Tells the device that its upload of the entry is over (one try, no answer awaited), and
    // logs why beside the caller's error, and whether the adapter took the frame.
    void _abortUpload(const Descriptor& descriptor, std::uint32_t code, const QString& reason);

    bool _open(const QString& serial_port);
    void _noteAnswerTime(InFlight::Kind kind, double seconds);

    int node_id;
    int baudrate;
    int bitrate;
    Log& log;
    std::shared_ptr<CanBusFactory> factory;
    std::optional<PortOpenFailure> _openFailure;
    SdoTiming timing;
    std::uint32_t SEND_SDO_ID;    // the device answers on it
    std::uint32_t RECEIVE_SDO_ID; // the device takes requests on it
    std::unique_ptr<CanBus> bus;
    const std::atomic<bool>* _cut = nullptr;
    // An answer came to a request every copy of which the adapter had refused: it sends BELLs
    // for frames that reach the device, and none of its refusals is believed any more.
    bool _refusalsDoubted = false;
    std::optional<OwedAnswers> _owed;
    bool _bootUpSeen = false;
    // s from a copy's send to its answer, the slowest seen, by request kind; below 0: none yet.
    std::array<double, 3> _slowestAnswer{-1.0, -1.0, -1.0};

    bool _isCut() const { return _cut && _cut->load(); }
};
