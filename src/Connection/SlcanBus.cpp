#include "Connection/SlcanBus.h"

#include "Connection/SlcanBusFactory.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace {

constexpr const char* kWriteError = "Could not write to serial device";
constexpr const char* kReadError = "Could not read from serial device";
constexpr const char* kCloseError = "Could not close serial socket";
constexpr const char* kRefusedError =
    "Could not write to serial device: the adapter refused the frame";

constexpr std::size_t kReadChunk = 256;
// Reads of what waits in the port before a frame goes out; past them it is flushed unread.
constexpr std::size_t kDiscardReadsBound = 16;

SerialLine::Clock::time_point deadlineAfter(double seconds) {
    const auto now = SerialLine::Clock::now();
    if (!(seconds > 0))
        return now;
    return now + std::chrono::duration_cast<SerialLine::Clock::duration>(
                     std::chrono::duration<double>(seconds));
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kDigits[(value >> shift) & 0xF]);
}

} // namespace

std::optional<char> SlcanBus::bitrateCode(int bitrate) {
    switch (bitrate) {
    case 10000:
        return '0';
    case 20000:
        return '1';
    case 50000:
        return '2';
    case 100000:
        return '3';
    case 125000:
        return '4';
    case 250000:
        return '5';
    case 500000:
        return '6';
    case 800000:
        return '7';
    case 1000000:
        return '8';
    default:
        return std::nullopt;
    }
}

std::string SlcanBus::frameLine(const CanFrame& frame) {
    if (frame.fd)
        throw std::invalid_argument("the adapter line takes classic frames only");
    if (frame.data.size() > 8)
        throw std::invalid_argument("a classic frame holds at most 8 data bytes");
    if (frame.id > (frame.extended ? 0x1FFFFFFFu : 0x7FFu))
        throw std::invalid_argument("CAN identifier out of range");

    std::string line;
    line.reserve(1 + 8 + 1 + 16 + 1);
    if (frame.remote)
        line.push_back(frame.extended ? 'R' : 'r');
    else
        line.push_back(frame.extended ? 'T' : 't');
    appendHex(line, frame.id, frame.extended ? 8 : 3);
    line.push_back(static_cast<char>('0' + frame.data.size()));
    if (!frame.remote) {
        for (std::uint8_t byte : frame.data)
            appendHex(line, byte, 2);
    }
    line.push_back('\r');
    return line;
}

std::unique_ptr<SlcanBus> SlcanBus::open(const std::string& path, int baudrate, int bitrate,
                                         const SlcanTiming& timing) {
    const auto code = bitrateCode(bitrate);
    if (!code)
        throw std::invalid_argument("no adapter code for the CAN bit rate " +
                                    std::to_string(bitrate));
    std::unique_ptr<SlcanBus> bus(new SlcanBus(timing));
    bus->m_line.open(path, baudrate);
    try {
        bus->m_timing.sleep(bus->m_timing.adapterPause);
        const std::string bitrateLine{'S', *code};
        for (std::string_view line :
             {std::string_view("C"), std::string_view(bitrateLine), std::string_view(),
              std::string_view("O"), std::string_view("O")}) {
            bus->writeLine(line, bus->m_timing.commandTimeout);
            ++bus->m_openRepliesDue;
        }
    } catch (...) {
        // A half-opened link is released quietly: the caller never saw it.
        bus->m_shutDown = true;
        bus->m_line.close();
        throw;
    }
    return bus;
}

SlcanBus::~SlcanBus() {
    if (m_shutDown || !m_line.isOpen())
        return; // the line member releases a descriptor that is still held
    try {
        shutdown();
    } catch (...) {
        // Discarding a link reports nothing; the descriptor is released below regardless.
    }
}

void SlcanBus::writeLine(std::string_view line, double timeoutSeconds) {
    const auto deadline = deadlineAfter(timeoutSeconds);
    std::string text(line);
    text.push_back('\r');
    if (!m_line.write(text.data(), text.size(), deadline))
        throw CanOperationError(kWriteError);
}

void SlcanBus::send(const CanFrame& frame, double timeoutSeconds) {
    const std::string line = frameLine(frame);
    if (!m_line.write(line.data(), line.size(), deadlineAfter(timeoutSeconds)))
        throw CanOperationError(kWriteError);
    m_awaitingFrameReply = true;
    m_frameAcknowledged = false;
}

std::optional<CanFrame> SlcanBus::recv(double timeoutSeconds) {
    const auto deadline = deadlineAfter(timeoutSeconds);
    std::array<char, kReadChunk> buffer;
    bool readOnce = false;
    // The last read took all there was: the rest of the line is still on its way.
    bool caughtUp = false;
    // When the characters read so far were in, at the latest.
    SerialLine::Clock::time_point lastIn{};
    for (;;) {
        if (auto reply = m_parser.nextReply()) {
            if (reply->kind == SlcanLineParser::Reply::Kind::Frame) {
                watched(reply->frame);
                return std::move(reply->frame);
            }
            if (isRefusalOfFrame(*reply))
                throw CanTransmitRefused(kRefusedError, m_frameAcknowledged,
                                         std::exchange(m_openReplyMayCome, false));
            continue;
        }
        // A flood of lines that are no frames must not hold the caller past the time-out.
        if (readOnce && SerialLine::Clock::now() >= deadline)
            return std::nullopt;
        readOnce = true;
        if (!m_line.isOpen())
            throw CanOperationError(kReadError);
        // A UART hands over one character at a time: sleep until the rest of the line is in
        // rather than waking for each of its characters.
        std::size_t awaited = 0;
        if (caughtUp && m_timing.wholeLineReads) {
            awaited = m_parser.charactersToLineEnd();
            m_line.waitForCharacters(awaited, lastIn, deadline);
        }
        // After the wait the characters are normally there: take them without polling first.
        auto count = awaited > 0 ? m_line.readAvailable(buffer.data(), buffer.size())
                                 : std::optional<std::size_t>(0);
        if (count == std::size_t{0})
            count = m_line.read(buffer.data(), buffer.size(), deadline);
        if (!count)
            throw CanOperationError(kReadError);
        if (*count == 0)
            return std::nullopt;
        m_parser.push(std::string_view(buffer.data(), *count));
        caughtUp = *count < buffer.size();
        // All that was awaited came: at the line's pace it was in by the time planned, so the
        // next wait is planned from there and late wake-ups do not add up. Otherwise the
        // characters are in by now.
        const auto now = SerialLine::Clock::now();
        lastIn = awaited > 0 && *count >= awaited
                     ? std::min(lastIn + m_line.characterTime() *
                                             static_cast<SerialLine::Clock::rep>(*count),
                                now)
                     : now;
    }
}

bool SlcanBus::isRefusalOfFrame(const SlcanLineParser::Reply& reply) {
    // The adapter answers each line once, in order: the open sequence's replies come first.
    if (m_openRepliesDue > 0) {
        --m_openRepliesDue;
        return false;
    }
    // A BEL while the frame waits for its reply refuses it, whatever came before the BEL: an
    // acknowledgement may be its own, a late one of the frame before or of the open sequence.
    // One BEL refuses it once; with no frame waiting it is stray.
    if (!m_awaitingFrameReply)
        return false;
    if (reply.kind != SlcanLineParser::Reply::Kind::Refused) {
        // A frame's own acknowledgement: "z", "Z", or the CR some adapters send for a frame.
        // An empty line may answer a command line (the open sequence's, late) as well, so it
        // says nothing of the frame while such replies may still come.
        m_frameAcknowledged =
            m_frameAcknowledged || reply.kind == SlcanLineParser::Reply::Kind::FrameAcknowledged ||
            (reply.kind == SlcanLineParser::Reply::Kind::Acknowledged && !m_openReplyMayCome);
        return false;
    }
    m_awaitingFrameReply = false;
    return true;
}

void SlcanBus::discardReceived() {
    // What waits in the port is read and passed over rather than flushed, so that the replies
    // to our commands among it are counted; a flood beyond the bound is flushed unread.
    const auto passOver = [this] {
        while (auto reply = m_parser.nextReply()) {
            if (reply->kind != SlcanLineParser::Reply::Kind::Frame)
                isRefusalOfFrame(*reply);
            else
                watched(reply->frame);
        }
    };
    passOver();
    std::array<char, kReadChunk> buffer;
    for (std::size_t read = 0; m_line.isOpen() && m_line.bytesWaiting() > 0; ++read) {
        if (read == kDiscardReadsBound) {
            m_line.discardInput();
            break;
        }
        const auto count = m_line.readAvailable(buffer.data(), buffer.size());
        if (!count || *count == 0)
            break; // a failed line tells its next read
        m_parser.push(std::string_view(buffer.data(), *count));
        passOver();
    }
    // The end of a line begun before the frame goes is no acknowledgement of the frame.
    m_parser.passOver();
    m_awaitingFrameReply = false;
    // A frame is about to go out: what the open sequence was owed and has not come never will.
    m_openReplyMayCome = m_openRepliesDue > 0;
    m_openRepliesDue = 0;
}

void SlcanBus::closeLine() {
    m_line.drain(deadlineAfter(m_timing.drainTimeout));
    m_parser.clear();
    if (!m_line.close())
        throw CanOperationError(kCloseError);
}

void SlcanBus::shutdown() {
    if (m_shutDown)
        return;
    if (!m_line.isOpen()) {
        m_shutDown = true;
        return;
    }
    writeLine("C", m_timing.commandTimeout); // on failure the port stays open
    m_shutDown = true;
    closeLine();
}

void SlcanBus::closeDirect() {
    if (!m_line.isOpen())
        return;
    closeLine();
}

void SlcanBus::markShutDown() {
    m_shutDown = true;
}
