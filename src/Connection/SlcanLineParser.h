#pragma once

#include "Connection/CanBus.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// Splits what the adapter sends into lines and turns frame lines into frames. Lines end at CR
// or LF (CR LF is one end, as an empty line says nothing); a BEL (the adapter's error reply: a
// frame it did not take) ends a line too and is reported as a refusal. Acknowledgements (an
// empty line, "z", "Z"), replies to adapter commands and malformed lines are no frames. Bytes
// that cannot begin a line (control bytes, bytes above ASCII) are passed over before one, and
// a frame letter that comes inside a line begins a new one: the line whose end was lost is
// dropped, not the frame after it.
// An adapter with time stamps switched on (kept across power cycles by many) ends each frame
// line with four more hex digits; the frame is the same and the stamp is not used.
// A line longer than maxLineLength is dropped up to the next terminator. Pure logic: no I/O.
class SlcanLineParser {
public:
    // Hex digits of the time stamp that may end a frame line.
    static constexpr std::size_t timeStampLength = 4;
    // The longest valid line: "D", 8 identifier digits, the length digit, 64 bytes in hex and
    // the time stamp.
    static constexpr std::size_t maxLineLength = 1 + 8 + 1 + 2 * 64 + timeStampLength;

    // What one line says: a frame; an empty line, the adapter's acknowledgement of a command
    // (some adapters acknowledge a frame so too); "z" or "Z", its acknowledgement of a frame sent;
    // or its error reply (a BEL), which refuses the command or frame it answers.
    struct Reply {
        enum class Kind { Frame, Acknowledged, FrameAcknowledged, Refused };
        Kind kind = Kind::Frame;
        CanFrame frame; // Frame
    };

    // The frame that one line (without its terminator) stands for, or nothing.
    static std::optional<CanFrame> parseLine(std::string_view line);

    // Takes bytes as they came from the line, in any split.
    void push(std::string_view bytes);
    // The oldest reply not yet taken.
    std::optional<Reply> nextReply();
    // The oldest frame not yet taken; the other replies before it are dropped.
    std::optional<CanFrame> next();
    bool hasFrame() const { return !m_replies.empty(); }
    // Characters still to come before the partial line is a whole frame line, CR included, as
    // its kind letter and length digit tell (while the length digit is still to come: the
    // shortest frame of its kind); once the data are in, the CR or the rest of a time stamp.
    // 0 when no line is begun or the line cannot become a frame.
    std::size_t charactersToLineEnd() const;
    // Forgets the partial line and the replies not yet taken.
    void clear();
    // Forgets the replies not yet taken; the rest of a line begun is dropped as it comes, so
    // that its end is taken for no reply of its own.
    void passOver();

private:
    void endLine();

    std::string m_line;
    bool m_discarding = false;
    bool m_afterCarriageReturn = false; // a line feed now ends no line of its own
    std::deque<Reply> m_replies;
};
