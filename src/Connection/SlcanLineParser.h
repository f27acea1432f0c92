#pragma once

#include "Connection/CanBus.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

// Splits what the adapter sends into lines and turns frame lines into frames. Lines end at
// CR; a BEL (the adapter's error reply) ends a line too and is no frame. Acknowledgements
// (an empty line, "z", "Z"), replies to adapter commands and malformed lines are no frames.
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

    // The frame that one line (without its terminator) stands for, or nothing.
    static std::optional<CanFrame> parseLine(std::string_view line);

    // Takes bytes as they came from the line, in any split.
    void push(std::string_view bytes);
    // The oldest frame not yet taken.
    std::optional<CanFrame> next();
    bool hasFrame() const { return !m_frames.empty(); }
    // Characters still to come before the partial line is a whole frame line, CR included, as
    // its kind letter and length digit tell (while the length digit is still to come: the
    // shortest frame of its kind); once the data are in, the CR or the rest of a time stamp.
    // 0 when no line is begun or the line cannot become a frame.
    std::size_t charactersToLineEnd() const;
    // Forgets the partial line and the frames not yet taken.
    void clear();

private:
    void endLine(bool parse);

    std::string m_line;
    bool m_discarding = false;
    std::deque<CanFrame> m_frames;
};
