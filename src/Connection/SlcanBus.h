#pragma once

#include "Connection/CanBus.h"
#include "Connection/SerialLine.h"
#include "Connection/SlcanLineParser.h"
#include "Connection/SlcanTiming.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The CAN bus through an slcan adapter on a serial line. Used by one thread at a time; it
// starts no threads of its own.
class SlcanBus : public CanBus {
public:
    // Opens the serial line, waits the adapter pause, then sets the bit rate and opens the
    // channel without waiting for replies. Throws on any failure; nothing stays open then.
    static std::unique_ptr<SlcanBus> open(const std::string& path, int baudrate, int bitrate,
                                          const SlcanTiming& timing = {});
    ~SlcanBus() override;

    void send(const CanFrame& frame, double timeoutSeconds) override;
    std::optional<CanFrame> recv(double timeoutSeconds) override;
    void discardReceived() override;
    void shutdown() override;
    void closeDirect() override;
    void markShutDown() override;

    bool isOpen() const { return m_line.isOpen(); }

    // The adapter's bit-rate code ('0'..'8'), or nothing for a rate without one.
    static std::optional<char> bitrateCode(int bitrate);
    // The adapter line of a classic frame, CR included. Throws std::invalid_argument for a
    // frame the adapter cannot send that way (flexible data rate, more than 8 bytes, an
    // identifier out of range).
    static std::string frameLine(const CanFrame& frame);

private:
    explicit SlcanBus(const SlcanTiming& timing)
        : m_timing(timing) {}
    void writeLine(std::string_view line, double timeoutSeconds);
    // Notes a reply that is no frame; true when it is the adapter's refusal of the frame sent.
    bool isRefusalOfFrame(const SlcanLineParser::Reply& reply);
    void closeLine();

    SlcanTiming m_timing;
    SerialLine m_line;
    SlcanLineParser m_parser;
    bool m_shutDown = false;
    // A frame went out and the adapter has not refused it: a BEL from now until the input is
    // discarded before the next frame is the refusal of it, once.
    bool m_awaitingFrameReply = false;
    // The frame's acknowledgement ("z", "Z", or a CR no command line may own) came while it
    // waited for its reply: a BEL after it leaves the frame's fate open.
    bool m_frameAcknowledged = false;
    // The frame went with replies to the open sequence still owed: a BEL for it may be one.
    bool m_openReplyMayCome = false;
    // Replies still owed to the open sequence's command lines. They come before any reply to a
    // frame sent after them; an adapter may give fewer, so what has not come once the input is
    // discarded before a frame is taken as never coming. One that comes later still is taken as
    // the frame's: a late BEL among them costs the frame one copy more, never its refusal.
    std::size_t m_openRepliesDue = 0;
};
