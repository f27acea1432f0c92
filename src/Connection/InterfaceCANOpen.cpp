#include "Connection/InterfaceCANOpen.h"

#include "Connection/CanInterfaceOpenError.h"
#include "Connection/SerialLine.h"

#include "Connection/Constants.h"
#include "Connection/Enums.h"
#include "Connection/Exceptions.h"
#include "Log/Log.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

using namespace Constants;

namespace {

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

struct IntegerRange {
    int length;
    std::int64_t min;
    std::int64_t max;
};

// The entry length and value range of the integer types we write; empty for other codes.
std::optional<IntegerRange> integerRange(int datatype) {
    using L = std::numeric_limits<std::int32_t>;
    if (datatype == DataType::boolean)
        return IntegerRange{1, 0, 1};
    if (datatype == DataType::int8)
        return IntegerRange{1, -128, 127};
    if (datatype == DataType::uint8)
        return IntegerRange{1, 0, 255};
    if (datatype == DataType::int16)
        return IntegerRange{2, -32768, 32767};
    if (datatype == DataType::uint16)
        return IntegerRange{2, 0, 65535};
    if (datatype == DataType::int32)
        return IntegerRange{4, L::min(), L::max()};
    if (datatype == DataType::uint32)
        return IntegerRange{4, 0, std::numeric_limits<std::uint32_t>::max()};
    return std::nullopt;
}

// CiA 301 abort codes the client sends when it gives an upload up.
constexpr std::uint32_t kAbortToggle = 0x05030000;      // toggle bit not alternated
constexpr std::uint32_t kAbortTimeout = 0x05040000;     // SDO protocol timed out
constexpr std::uint32_t kAbortOutOfMemory = 0x05040005; // out of memory: more than we take

// The device's abort code, when an abort ended the transfer.
std::optional<std::uint32_t> deviceAbort(const InterfaceCANOpen::SdoResponse& answer) {
    if (!answer.abortedByDevice)
        return std::nullopt;
    return answer.abortCode;
}

// What an answer time learned is stretched by before a frame of open fate is given up.
constexpr double kAnswerTimeMargin = 0.5;
constexpr double kMinAnswerTimeMargin = 0.1;

// Bit 0 of a segment answer: the device has sent the last segment of the upload.
constexpr std::uint8_t kNoMoreSegments = 0x01;

// The data bytes a segment answer announces: bits 1-3 of its first byte count the bytes at its
// end that hold none.
std::size_t announcedSegmentBytes(std::uint8_t b) {
    return 7 - ((b >> 1) & 0x07);
}

QString byteCount(std::uint64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return QString::fromLatin1(digits, end - digits);
}

// "1 байт", "2 байта", "5 байт": the count with the word's form for it.
QString bytesWord(std::uint64_t n) {
    const std::uint64_t tens = n % 100;
    const std::uint64_t ones = n % 10;
    if (tens < 11 || tens > 14) {
        if (ones == 1)
            return byteCount(n) + QStringLiteral(" байт");
        if (ones >= 2 && ones <= 4)
            return byteCount(n) + QStringLiteral(" байта");
    }
    return byteCount(n) + QStringLiteral(" байт");
}

bool isFourByteNumber(int datatype) {
    return datatype == DataType::int8 || datatype == DataType::int16 ||
           datatype == DataType::int32 || datatype == DataType::uint8 ||
           datatype == DataType::uint16 || datatype == DataType::uint32 ||
           datatype == DataType::real32;
}

bool isUnsigned(int datatype) {
    return datatype == DataType::uint8 || datatype == DataType::uint16 ||
           datatype == DataType::uint32;
}

// The bytes a number of this type holds on the bus.
std::size_t typeBytes(int datatype) {
    if (datatype == DataType::int8 || datatype == DataType::uint8)
        return 1;
    if (datatype == DataType::int16 || datatype == DataType::uint16)
        return 2;
    return 4;
}

// The value of an expedited answer from the bytes its type holds; a 1- or 2-byte number is
// widened to the four bytes the decoder takes. A device that says how many bytes it sends
// (n, with s set) may send fewer than four: an unsigned value then lacks its high bytes, which
// are zero, and a signed one is widened by its sign; fewer bytes than a signed or real type
// holds are no value. A truth value, a text or a type we do not read gets what the frame holds,
// up to the type's bytes.
template <typename Decode>
DeviceValue decodeExpedited(const InterfaceCANOpen::SdoResponse& answer, int datatype,
                            Decode decode) {
    const std::vector<std::uint8_t>& data = answer.data;
    const std::size_t width = InterfaceCANOpen::expeditedValueBytes(datatype);
    if (!isFourByteNumber(datatype))
        return decode(std::span<const std::uint8_t>(data).first(std::min(data.size(), width)));
    const bool unsignedType = isUnsigned(datatype);
    // A frame cut short of the bytes it says it holds is read by the type's bytes, as one that
    // says nothing.
    const bool fewerSaid =
        answer.sizeIndicated && data.size() >= answer.expeditedBytes && data.size() < 4;
    const std::size_t needed = !fewerSaid ? width : unsignedType ? 0 : typeBytes(datatype);
    if (data.size() < needed)
        throw ValueDecodingError(QStringLiteral("нужно ") + bytesWord(needed) +
                                 QStringLiteral(" данных, получено ") + byteCount(data.size()));
    const std::size_t taken = std::min(data.size(), fewerSaid && !unsignedType ? 4 : width);
    const bool negative = fewerSaid && !unsignedType && taken > 0 && (data[taken - 1] & 0x80);
    std::array<std::uint8_t, 4> value{};
    value.fill(negative ? 0xFF : 0x00);
    std::copy_n(data.begin(), taken, value.begin());
    return decode(value);
}

// A segment answer whose toggle bit is not the one asked for.
bool isSegmentOfOtherToggle(const CanFrame& frame, std::uint8_t toggle) {
    return !frame.remote && !frame.fd && !frame.data.empty() &&
           (frame.data[0] & CCS_MASK) == RESPONSE_SEGMENT_UPLOAD &&
           (frame.data[0] & TOGGLE_BIT) != toggle;
}

// Doubles from here on round to infinity as single precision; below it they round to at most
// the largest finite float.
constexpr double singleOverflow = 0x1.ffffffp127;

} // namespace

InterfaceCANOpen::InterfaceCANOpen(int node_id_, int baudrate_, int bitrate_, Log& log_,
                                   std::shared_ptr<CanBusFactory> factory_, SdoTiming timing_)
    : node_id(node_id_)
    , baudrate(baudrate_)
    , bitrate(bitrate_)
    , log(log_)
    , factory(factory_ ? std::move(factory_) : defaultCanBusFactory())
    , timing(std::move(timing_))
    , SEND_SDO_ID(0x580 + std::uint32_t(node_id_))
    , RECEIVE_SDO_ID(0x600 + std::uint32_t(node_id_)) {}

InterfaceCANOpen::~InterfaceCANOpen() {
    try {
        disconnect();
    } catch (...) {
        // Nothing can be done about a failing adapter at this point.
    }
}

bool InterfaceCANOpen::connect(const QString& serial_port) {
    disconnect();
    // A new link: what the last one's adapter showed of its BELLs, and how fast its device
    // answered, is not known of this one.
    _refusalsDoubted = false;
    _slowestAnswer.fill(-1.0);
    _bootUpSeen = false;
    return _open(serial_port);
}

bool InterfaceCANOpen::reopen(const QString& serial_port) {
    disconnect();
    return _open(serial_port);
}

bool InterfaceCANOpen::_open(const QString& serial_port) {
    _openFailure.reset();
    _owed.reset();
    try {
        bus = factory->open(serial_port, baudrate, bitrate);
    } catch (const std::exception& e) {
        bus.reset();
        log.exception(e);
        const auto* lineError = dynamic_cast<const SerialLineError*>(&e);
        const auto* interfaceError = dynamic_cast<const CanInterfaceOpenError*>(&e);
        if (lineError && lineError->failure()) {
            _openFailure = *lineError->failure();
        } else if (interfaceError) {
            _openFailure = interfaceError->failure();
        } else {
            _openFailure = PortOpenFailure{};
            _openFailure->port = serial_port;
            _openFailure->systemText = QString::fromUtf8(e.what());
        }
        return false;
    }
    if (bus) {
        // The node's CiA 301 boot-up message: one byte 0 on 0x700 plus the node.
        bus->setFrameWatch([this](const CanFrame& frame) {
            if (!frame.extended && !frame.remote &&
                frame.id == BOOT_UP_ID_BASE + std::uint32_t(node_id) && frame.data.size() == 1 &&
                frame.data[0] == 0)
                _bootUpSeen = true;
        });
        bus->setTroubleWatch(
            [this](CanBusTrouble trouble) { log.error(canBusTroubleText(trouble)); });
    }
    return bus != nullptr;
}

void InterfaceCANOpen::disconnect() {
    if (!bus)
        return;
    // The link is dropped whatever happens below.
    const std::unique_ptr<CanBus> link = std::move(bus);
    try {
        link->shutdown();
    } catch (const CanOperationError&) {
        // The adapter is gone: close the port without a word to it.
        link->closeDirect();
        link->markShutDown();
    }
}

DeviceValue InterfaceCANOpen::getData(const Descriptor& descriptor) {
    if (!bus)
        return {};
    try {
        return _upload(descriptor);
    } catch (const DeviceDidNotResponded& e) {
        _throwWithBusTrouble(e);
    } catch (const ValueDecodingError& e) {
        if (e.descriptor().present)
            throw;
        throw ValueDecodingError(descriptor, e.reason());
    }
}

std::size_t InterfaceCANOpen::expeditedValueBytes(int datatype) {
    if (datatype == DataType::uint8 || datatype == DataType::boolean)
        return 1;
    if (datatype == DataType::uint16)
        return 2;
    return 4;
}

double InterfaceCANOpen::answerTime(InFlight::Kind kind, bool anyKind) const {
    // Half as long again, and at least a tenth of a second more, for a loaded host, and the
    // line time of an answer queued behind other nodes' frames; within a try, unless the
    // device was seen to take longer.
    const auto stretched = [this](double slowest) {
        const double margin = std::max(slowest * kAnswerTimeMargin, kMinAnswerTimeMargin) +
                              timing.answerWait(baudrate);
        return slowest >= timing.responseTimeout
                   ? slowest + margin
                   : std::min(slowest + margin, timing.responseTimeout);
    };
    const double own = _slowestAnswer[std::size_t(kind)];
    if (own >= 0)
        return stretched(own);
    const double any = *std::max_element(_slowestAnswer.begin(), _slowestAnswer.end());
    if (any < 0)
        return timing.responseTimeout;
    // A kind not answered yet may take longer than the others: a try, unless told otherwise.
    return anyKind ? stretched(any) : std::max(timing.responseTimeout, stretched(any));
}

void InterfaceCANOpen::_noteAnswerTime(InFlight::Kind kind, double seconds) {
    double& slowest = _slowestAnswer[std::size_t(kind)];
    slowest = std::max(slowest, std::max(seconds, 0.0));
}

DeviceValue InterfaceCANOpen::_upload(const Descriptor& descriptor) {
    // The whole upload ends by this time, however late the device sends each segment.
    const double deadline = timing.now() + timing.maxUploadTime;
    // A device that aborted a copy of a segment request for its toggle has ended the upload
    // for nothing the link did wrong: it is begun once more.
    for (int begun = 0;; ++begun) {
        if (auto value = _uploadOnce(descriptor, deadline, begun > 0))
            return std::move(*value);
    }
}

std::optional<DeviceValue> InterfaceCANOpen::_uploadOnce(const Descriptor& descriptor,
                                                         double deadline, bool again) {
    const std::uint16_t index = descriptor.index;
    const std::uint8_t subindex = descriptor.subindex;
    const int datatype = descriptor.datatype;

    const auto decode = [&](std::span<const std::uint8_t> bytes) {
        DeviceValue value = _byteArrayToValue(bytes, datatype);
        if (value.isEmpty())
            throw UnknownType(descriptor);
        return value;
    };
    const auto refuseSize = [&](const QString& what) {
        throw ValueDecodingError(descriptor, what + QStringLiteral(", больше допустимого"));
    };

    const std::array<std::uint8_t, 8> request{
        REQUEST_UPLOAD, std::uint8_t(index & 0xFF), std::uint8_t(index >> 8), subindex, 0, 0, 0, 0};
    const std::optional<SdoResponse> answer =
        _transfer(request, {InFlight::Kind::Upload, index, subindex}, deadline);
    if (!answer)
        throw RequestWasNotReceived(descriptor);
    if (answer->kind == SdoResponse::Kind::Data)
        return decodeExpedited(*answer, datatype, decode);
    if (answer->kind != SdoResponse::Kind::Size)
        throw DeviceDidNotResponded(descriptor, {}, deviceAbort(*answer));

    // Segmented upload. The size comes from the device: a larger one than any entry holds would
    // keep the link busy for minutes, so it is refused before the first segment. Without a size
    // the same bound holds for what comes. An upload given up while the device still takes
    // part in it is aborted at the device, so that it does not hold it open.
    const bool sized = answer->sizeIndicated;
    const auto tooLong = [&](const QString& what) {
        _abortUpload(descriptor, kAbortOutOfMemory, QStringLiteral("данных больше допустимого"));
        refuseSize(what);
    };
    if (sized && answer->size > MAX_UPLOAD_SIZE)
        tooLong(QStringLiteral("объявлен размер ") + byteCount(answer->size) +
                QStringLiteral(" байт"));
    std::vector<std::uint8_t> joined;
    std::uint8_t toggle = 0;
    int copies = 1;
    // The device ends the upload with its no-more-segments bit; one that never sets it has
    // given all it announced once the size is in.
    for (bool last = false; !last && !(sized && joined.size() >= answer->size);) {
        const std::array<std::uint8_t, 8> segmentRequest{
            std::uint8_t(REQUEST_SEGMENT_UPLOAD | toggle), 0, 0, 0, 0, 0, 0, 0};
        InFlight segmentInFlight{InFlight::Kind::Segment, index, subindex, toggle};
        if (sized)
            segmentInFlight.remaining = answer->size - std::uint32_t(joined.size());
        const std::optional<SdoResponse> segment =
            _transfer(segmentRequest, segmentInFlight, deadline, copies > 1, &copies);
        if (segment && segment->copyAborted && !again)
            return std::nullopt;
        if (!segment) {
            // Out of time is a device too slow to finish, not a line that takes nothing.
            if (timing.now() >= deadline) {
                _abortUpload(descriptor, kAbortTimeout,
                             QStringLiteral("устройство не передало данные до конца"));
                throw DeviceDidNotResponded(descriptor);
            }
            throw RequestWasNotReceived(descriptor);
        }
        if (segment->kind != SdoResponse::Kind::Data) {
            if (segment->otherToggleSeen)
                _abortUpload(descriptor, kAbortToggle,
                             QStringLiteral("бит переключения в ответах не тот, что в запросе"));
            else if (!segment->abortedByDevice)
                _abortUpload(descriptor, kAbortTimeout,
                             QStringLiteral("устройство не передало данные до конца"));
            throw DeviceDidNotResponded(descriptor, {}, deviceAbort(*segment));
        }
        joined.insert(joined.end(), segment->data.begin(), segment->data.end());
        if (!sized && joined.size() > MAX_UPLOAD_SIZE) {
            const QString what =
                QStringLiteral("получено ") + byteCount(joined.size()) + QStringLiteral(" байт");
            // With its last segment the device has ended the upload: nothing is left to abort.
            if (segment->last)
                refuseSize(what);
            tooLong(what);
        }
        last = segment->last;
        toggle ^= TOGGLE_BIT;
    }
    // Fewer bytes than announced are at best a part of the device's value: none is taken.
    if (sized && joined.size() < answer->size)
        throw ValueDecodingError(descriptor,
                                 QStringLiteral("получено ") + byteCount(joined.size()) +
                                     QStringLiteral(" байт из ") + byteCount(answer->size));
    if (sized)
        joined.resize(answer->size);
    return decode(joined);
}

void InterfaceCANOpen::_abortUpload(const Descriptor& descriptor, std::uint32_t code,
                                    const QString& reason) {
    const std::array<std::uint8_t, 8> request{REQUEST_ABORTED,
                                              std::uint8_t(descriptor.index & 0xFF),
                                              std::uint8_t(descriptor.index >> 8),
                                              descriptor.subindex,
                                              std::uint8_t(code),
                                              std::uint8_t(code >> 8),
                                              std::uint8_t(code >> 16),
                                              std::uint8_t(code >> 24)};
    // The device answers an abort with nothing; a failed send has been logged. The adapter's
    // refusal comes once the frame's line is through, within the wait for an answer line.
    SendTries tries{1, {}};
    bool sent = _send_sdo_request(request, tries);
    const double end = timing.now() + timing.answerWait(baudrate);
    for (double left = end - timing.now(); sent && left > 0 && !_isCut();
         left = end - timing.now()) {
        try {
            if (!bus->recv(left))
                break;
        } catch (const CanTransmitRefused&) {
            sent = false;
        } catch (const CanOperationError&) {
            break; // the frame went out; what the line does now the next request tells
        }
    }
    log.exception(TransferAbortedError(descriptor, code, reason, sent));
}

void InterfaceCANOpen::setData(const Descriptor& descriptor, const DeviceValue& value,
                               bool isRebootCommand) {
    if (!bus)
        throw RequestWasNotReceived(descriptor, value);
    const std::uint16_t index = descriptor.index;
    const std::uint8_t subindex = descriptor.subindex;

    std::optional<EncodedValue> encoded;
    try {
        encoded = _valueToByteList(value, descriptor.datatype);
    } catch (const ValueEncodingError& e) {
        throw ValueEncodingError(descriptor, value, e.reason());
    }
    if (!encoded)
        throw UnknownType(descriptor);

    const std::uint8_t command =
        REQUEST_DOWNLOAD | std::uint8_t((4 - encoded->length) << 2) | EXPEDITED | SIZE_SPECIFIED;
    const std::array<std::uint8_t, 8> request{
        command,           std::uint8_t(index & 0xFF), std::uint8_t(index >> 8), subindex,
        encoded->bytes[0], encoded->bytes[1],          encoded->bytes[2],        encoded->bytes[3]};

    if (isRebootCommand) {
        // The frame goes once: a device that restarts on the first copy would take a second
        // for a new command. Its confirmation is listened for a try; a BELL or silence leaves
        // its fate open, for the device to show after the reopen. A late confirmation is
        // dropped when the port opens again.
        SendTries tries{1, {}};
        if (!_send_sdo_request(request, tries)) {
            bus->closeDirect();
            bus.reset();
            throw RequestWasNotReceived(descriptor, value);
        }
        _bootUpSeen = false;
        const InFlight inFlight{InFlight::Kind::Download, index, subindex};
        const double end = timing.now() + timing.responseTimeout;
        for (double left = end - timing.now(); left > 0 && !_isCut(); left = end - timing.now()) {
            std::optional<CanFrame> frame;
            try {
                frame = bus->recv(left);
            } catch (const CanTransmitRefused&) {
                continue; // its fate is open: the confirmation may come all the same
            } catch (const CanOperationError&) {
                break;
            }
            if (!frame || (!frame->extended && frame->id == SEND_SDO_ID &&
                           classifyAnswerFor(*frame, inFlight)))
                break;
        }
        bus->closeDirect();
        bus.reset();
        return;
    }

    const std::optional<SdoResponse> answer =
        _transfer(request, {InFlight::Kind::Download, index, subindex});
    if (!answer || answer->kind != SdoResponse::Kind::Confirmation)
        _throwWithBusTrouble(
            DeviceDidNotResponded(descriptor, value, answer ? deviceAbort(*answer) : std::nullopt));
}

void InterfaceCANOpen::_throwWithBusTrouble(const DeviceDidNotResponded& error) const {
    // Silence on a bus the interface reports trouble with is most likely that trouble.
    if (!error.abortCode() && bus)
        if (const std::optional<CanBusTrouble> trouble = bus->trouble())
            throw DeviceDidNotResponded(error, canBusTroubleText(*trouble));
    throw error;
}

void InterfaceCANOpen::sendRebootCommand(const Descriptor& descriptor, std::int64_t command) {
    setData(descriptor, DeviceValue(command), true);
}

bool InterfaceCANOpen::_send_sdo_request(const std::array<std::uint8_t, 8>& request,
                                         SendTries& tries, double deadline, bool again) {
    CanFrame frame;
    frame.id = RECEIVE_SDO_ID;
    frame.data.assign(request.begin(), request.end());

    while (tries.left > 0) {
        --tries.left;
        // A copy of a refused frame has had its pause while the link listened for the answer,
        // and what came in since the first copy may answer it.
        const bool listened = std::exchange(again, false);
        if (!listened)
            timing.sleep(timing.pauseBeforeSend);
        const double timeout = std::min(timing.responseTimeout, deadline - timing.now());
        if (!(timeout > 0) || _isCut())
            break;
        try {
            // Whatever came in until now, a repeat landing in the pause among it, answers an
            // earlier frame.
            if (!listened)
                bus->discardReceived();
            bus->send(frame, timeout);
            return true;
        } catch (const CanOperationError& e) {
            tries.lastError = e;
        }
    }
    if (tries.lastError)
        log.exception(*tries.lastError);
    return false;
}

std::optional<InterfaceCANOpen::SdoResponse>
InterfaceCANOpen::_transfer(const std::array<std::uint8_t, 8>& request, const InFlight& inFlight,
                            double deadline, bool afterCopiedSegment, int* copiesSent) {
    _waitOutOwedAnswers(inFlight);
    SendTries tries{timing.maxRetries, {}};
    // Refused or not, the request ends within its tries.
    deadline = std::min(deadline, timing.now() + timing.requestBound());
    Copies copies;
    copies.afterCopiedSegment = afterCopiedSegment;
    bool again = false;
    for (;;) {
        if (!_send_sdo_request(request, tries, deadline, again))
            return std::nullopt;
        ++copies.sent;
        copies.sentAt = timing.now();
        if (copies.sent == 1 || std::exchange(copies.awaitedInVain, false))
            copies.answerableSince = copies.sentAt;
        copies.last = tries.left == 0;
        if (copiesSent)
            *copiesSent = copies.sent;
        std::optional<CanOperationError> refusal;
        SdoResponse response = _read_sdo_response(inFlight, deadline, refusal, copies);
        if (!refusal) {
            // One copy's answer was taken; the others may still bring theirs.
            if (copies.sent > 1 && inFlight.kind != InFlight::Kind::Segment)
                _owed =
                    OwedAnswers{inFlight, copies.sent - 1, copies.sentAt + timing.responseTimeout};
            return response;
        }
        // Refused and no answer came: the frame never reached the bus, a failed send try like
        // any other.
        tries.lastError = std::move(refusal);
        again = true;
    }
}

void InterfaceCANOpen::_waitOutOwedAnswers(const InFlight& next) {
    if (!_owed)
        return;
    if (timing.now() >= _owed->until) {
        _owed.reset();
        return;
    }
    const InFlight& owing = _owed->request;
    if (owing.kind != next.kind || owing.index != next.index || owing.subindex != next.subindex)
        return;
    // The same answer would confirm either: what comes until the copies' answers are all in, or
    // could no longer come, is theirs.
    const OwedAnswers owed = *std::exchange(_owed, std::nullopt);
    int left = owed.count;
    for (double wait = owed.until - timing.now(); left > 0 && wait > 0 && !_isCut();
         wait = owed.until - timing.now()) {
        std::optional<CanFrame> frame;
        try {
            frame = bus->recv(wait);
        } catch (const CanTransmitRefused&) {
            continue; // a late reply to the last frame; the next is yet to go
        } catch (const CanOperationError&) {
            return; // the request tells
        }
        if (!frame)
            return;
        if (!frame->extended && frame->id == SEND_SDO_ID && classifyAnswerFor(*frame, owing))
            --left;
    }
}

void InterfaceCANOpen::_noteOwedAnswer(const CanFrame& frame) {
    if (!_owed || frame.extended || frame.id != SEND_SDO_ID ||
        !classifyAnswerFor(frame, _owed->request))
        return;
    if (--_owed->count <= 0)
        _owed.reset();
}

bool InterfaceCANOpen::_listenAfterRefusal(const InFlight& request, Copies& copies,
                                           bool afterAcknowledgement, double deadline,
                                           const std::function<bool(const CanFrame&)>& take) {
    const double start = timing.now();
    const bool segment = request.kind == InFlight::Kind::Segment;
    // A BELL after the adapter took the frame, or from an adapter seen to send BELLs for frames
    // that went, leaves the frame's fate open: its answer may come as late as this device's
    // answers come, and no copy goes before, as a copy would reach the device while that
    // answer is on its way. A segment request is never sent twice: whatever the adapter said,
    // its copy waits as long, an answer time of any kind standing in for the first segment's.
    // The last copy's answer is awaited for a try before the request fails. Each wait is on
    // the clock alone: what other nodes send meanwhile neither lengthens nor shortens it.
    const bool fateOpen = afterAcknowledgement || _refusalsDoubted;
    double endAt = start + timing.pauseBeforeSend;
    if (copies.last) {
        endAt = copies.sentAt + timing.responseTimeout;
    } else if (fateOpen || segment) {
        double answerEnd = copies.sentAt + answerTime(request.kind, !fateOpen);
        // A segment request the adapter refused in truth has its copy reach a device whose
        // SDO server waits a try from its last answer, an answer's and a copy's line and the
        // pause before it allowed for.
        if (!fateOpen)
            answerEnd = std::min(answerEnd, copies.sentAt + timing.responseTimeout -
                                                timing.pauseBeforeSend -
                                                3 * SdoTiming::ANSWER_LINE_CHARACTERS *
                                                    SdoTiming::characterTime(baudrate));
        endAt = std::max(endAt, answerEnd);
    }
    const auto end = [&] { return std::min(endAt, deadline); };
    for (double left = end() - timing.now(); left > 0 && !_isCut(); left = end() - timing.now()) {
        std::optional<CanFrame> frame;
        try {
            frame = bus->recv(left);
        } catch (const CanTransmitRefused&) {
            continue; // the frame is refused already
        } catch (const CanOperationError&) {
            return false; // the copy that goes next tells
        }
        if (frame && take(*frame))
            return true;
    }
    copies.awaitedInVain = fateOpen || segment;
    return false;
}

InterfaceCANOpen::SdoResponse
InterfaceCANOpen::_read_sdo_response(const InFlight& request, double deadline,
                                     std::optional<CanOperationError>& refusal, Copies& copies) {
    std::optional<CanOperationError> lastError;
    std::optional<SdoResponse> response;
    bool otherToggle = false;
    const bool segment = request.kind == InFlight::Kind::Segment;
    // Frames of other senders, and frames that answer no request in flight (a late one to an
    // earlier request, a repeated answer, a stray specifier, a frame too short to be one, a
    // flexible-data-rate frame), are passed over.
    const auto take = [&](const CanFrame& frame) {
        if (frame.extended || frame.id != SEND_SDO_ID)
            return false;
        response = classifyAnswerFor(frame, request);
        if (response) {
            _noteAnswerTime(request.kind, timing.now() - copies.answerableSince);
            return true;
        }
        _noteOwedAnswer(frame);
        if (segment && isSegmentOfOtherToggle(frame, request.toggle))
            otherToggle = true;
        return false;
    };
    for (int attempt = 0; attempt < timing.maxRetries && !response; ++attempt) {
        if (attempt > 0 && _isCut())
            break;
        const double start = timing.now();
        const double tryEnd = std::min(start + timing.responseTimeout, deadline);
        const double first = std::min(timing.responseTimeout, deadline - start);
        if (!(first > 0))
            break; // the transfer is out of time: no answer, as from a silent device
        try {
            // Frames passed over do not end the try; wait on for what is left of it.
            for (double left = first; left > 0; left = tryEnd - timing.now()) {
                std::optional<CanFrame> frame;
                try {
                    frame = bus->recv(left);
                } catch (const CanTransmitRefused& e) {
                    // The frame most likely never reached the device. Its answer, should it
                    // come all the same, is taken until the frame goes again.
                    ++copies.refused;
                    if (_listenAfterRefusal(request, copies, e.afterAcknowledgement(), deadline,
                                            take)) {
                        // Every copy refused, and an answer came: the adapter's BELLs lie
                        // (unless this one may have been a late reply to its open sequence).
                        if (copies.refused == copies.sent && !e.mayAnswerCommand())
                            _refusalsDoubted = true;
                        break;
                    }
                    refusal = e;
                    return {};
                }
                if (!frame || take(*frame))
                    break;
            }
        } catch (const CanOperationError& e) {
            lastError = e;
        }
    }
    if (!response) {
        if (lastError)
            log.exception(*lastError);
        SdoResponse none;
        none.otherToggleSeen = otherToggle;
        return none;
    }
    if (response->kind == SdoResponse::Kind::Aborted) {
        log.exception(SDOAbortedError(response->abortCode));
        SdoResponse aborted;
        aborted.abortedByDevice = true;
        // The copy of the segment request before reached the device after the first had been
        // answered: its abort is that copy's answer, not this request's.
        aborted.copyAborted = copies.afterCopiedSegment && response->abortCode == kAbortToggle;
        aborted.abortCode = response->abortCode;
        return aborted;
    }
    return std::move(*response);
}

std::optional<InterfaceCANOpen::SdoResponse>
InterfaceCANOpen::classifyAnswerFor(const CanFrame& frame, const InFlight& request) {
    using Request = InFlight::Kind;
    const std::vector<std::uint8_t>& d = frame.data;
    // Only classic data frames carry SDO answers; a flexible-data-rate one is no answer even
    // with a classic length.
    if (frame.remote || frame.fd || d.empty())
        return std::nullopt;
    const auto aboutEntry = [&] {
        return d.size() >= 4 && d[1] == std::uint8_t(request.index & 0xFF) &&
               d[2] == std::uint8_t(request.index >> 8) && d[3] == request.subindex;
    };
    const std::uint8_t b = d[0];
    switch (b & CCS_MASK) {
    case RESPONSE_SEGMENT_UPLOAD: {
        if (request.kind != Request::Segment || (b & TOGGLE_BIT) != request.toggle)
            return std::nullopt;
        const std::size_t held = std::min<std::size_t>(d.size(), 8) - 1;
        if (held >= announcedSegmentBytes(b))
            break;
        // Cut to its data: the last segment, when what it holds completes the size; without a
        // size, when its end bit says it is the last.
        if (held == 0 || (request.remaining ? held < *request.remaining : !(b & kNoMoreSegments)))
            return std::nullopt;
        SdoResponse r;
        r.kind = SdoResponse::Kind::Data;
        r.data.assign(d.begin() + 1, d.begin() + 1 + std::ptrdiff_t(held));
        r.last = b & kNoMoreSegments;
        return r;
    }
    case RESPONSE_UPLOAD: {
        const bool announcesSize = !(b & E_MASK) && (b & S_MASK);
        if (request.kind != Request::Upload || !aboutEntry() || (announcesSize && d.size() < 8))
            return std::nullopt;
        break;
    }
    case RESPONSE_DOWNLOAD:
        if (request.kind != Request::Download || !aboutEntry())
            return std::nullopt;
        break;
    case RESPONSE_ABORTED:
        if (!aboutEntry() || d.size() < 8)
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    return classifyAnswer(frame);
}

InterfaceCANOpen::SdoResponse InterfaceCANOpen::classifyAnswer(const CanFrame& frame) {
    const std::vector<std::uint8_t>& d = frame.data;
    if (d.empty())
        throw ValueDecodingError(QStringLiteral("пустой кадр"));
    // Only classic-frame bytes count; a segment holds the data bytes its n announces, the
    // toggle bit is looked at only by classifyAnswerFor.
    const auto bytes = [&](std::size_t from, std::size_t count = 8) {
        const std::size_t end = std::min<std::size_t>({d.size(), 8, from + count});
        return from < end ? std::vector<std::uint8_t>(d.begin() + from, d.begin() + end)
                          : std::vector<std::uint8_t>{};
    };
    const auto fullFrame = [&](const char* what) {
        if (d.size() < 8)
            throw ValueDecodingError(QStringLiteral("кадр короче 8 байт, нет ") +
                                     QString::fromUtf8(what));
    };

    const std::uint8_t b = d[0];
    SdoResponse r;
    switch (b & CCS_MASK) {
    case RESPONSE_SEGMENT_UPLOAD:
        if (d.size() < 1 + announcedSegmentBytes(b))
            throw ValueDecodingError(QStringLiteral("кадр короче данных, объявленных в сегменте"));
        r.kind = SdoResponse::Kind::Data;
        r.data = bytes(1, announcedSegmentBytes(b));
        r.last = b & kNoMoreSegments;
        break;
    case RESPONSE_UPLOAD: {
        const bool e = (b & E_MASK) >> 1;
        const bool s = b & S_MASK;
        if (e) {
            // With the size indicated, n counts the four bytes that hold no data.
            r.kind = SdoResponse::Kind::Data;
            r.sizeIndicated = s;
            r.expeditedBytes = s ? 4 - ((b >> 2) & 0x03) : 4;
            r.data = bytes(4, r.expeditedBytes);
        } else if (s) {
            fullFrame("размера");
            r.kind = SdoResponse::Kind::Size;
            r.size = littleEndian32(d.data() + 4);
        } else {
            // A segmented upload whose size the device leaves open.
            r.kind = SdoResponse::Kind::Size;
            r.sizeIndicated = false;
        }
        break;
    }
    case RESPONSE_DOWNLOAD:
        r.kind = SdoResponse::Kind::Confirmation;
        break;
    case RESPONSE_ABORTED:
        fullFrame("кода ошибки");
        r.kind = SdoResponse::Kind::Aborted;
        r.abortCode = littleEndian32(d.data() + 4);
        break;
    default:
        break;
    }
    return r;
}

std::optional<InterfaceCANOpen::EncodedValue>
InterfaceCANOpen::_valueToByteList(const DeviceValue& value, int datatype) {
    std::uint32_t bits = 0;
    EncodedValue out;
    if (const auto range = integerRange(datatype)) {
        if (value.isBigInt())
            throw ValueEncodingError(value, datatype,
                                     QStringLiteral("значение вне диапазона типа"));
        if (!value.isBool() && !value.isInt())
            throw ValueEncodingError(value, datatype, QStringLiteral("значение не целое число"));
        const std::int64_t v = value.toInt();
        if (v < range->min || v > range->max)
            throw ValueEncodingError(value, datatype,
                                     QStringLiteral("значение вне диапазона типа"));
        bits = std::uint32_t(v); // two's complement for negative values
        out.length = range->length;
    } else if (datatype == DataType::real32) {
        if (!value.isNumber())
            throw ValueEncodingError(value, datatype, QStringLiteral("значение не число"));
        const double d = value.toReal();
        // Only a real may be an infinity: an integer that has no double is out of range.
        if (std::fabs(d) >= singleOverflow && (std::isfinite(d) || value.isBigInt()))
            throw ValueEncodingError(value, datatype,
                                     QStringLiteral("значение вне диапазона одинарной точности"));
        bits = std::bit_cast<std::uint32_t>(static_cast<float>(d));
        out.length = 4;
    } else {
        return std::nullopt;
    }
    for (int i = 0; i < 4; ++i)
        out.bytes[size_t(i)] = std::uint8_t(bits >> (8 * i));
    return out;
}

DeviceValue InterfaceCANOpen::_byteArrayToValue(std::span<const std::uint8_t> array, int datatype) {
    if (datatype == DataType::boolean) {
        if (array.empty())
            throw ValueDecodingError(QStringLiteral("нет данных для логического значения"));
        return DeviceValue(array[0] != 0);
    }
    if (datatype == DataType::string)
        return DeviceValue(QString::fromLatin1(reinterpret_cast<const char*>(array.data()),
                                               qsizetype(array.size())));
    if (!isFourByteNumber(datatype))
        return {};

    if (array.size() != 4) {
        char count[24];
        auto res = std::to_chars(count, count + sizeof count, array.size());
        throw ValueDecodingError(QStringLiteral("нужно 4 байта данных, получено ") +
                                 QString::fromLatin1(count, res.ptr - count));
    }
    const std::uint32_t u = littleEndian32(array.data());
    if (datatype == DataType::real32)
        return DeviceValue(double(std::bit_cast<float>(u)));
    if (datatype == DataType::int8 || datatype == DataType::int16 || datatype == DataType::int32)
        return DeviceValue(int(std::int32_t(u)));
    return DeviceValue(u);
}
