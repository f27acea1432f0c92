#include "Connection/SlcanLineParser.h"

#include <array>
#include <utility>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kBell = '\a';

// No adapter line begins with a control byte or a byte above ASCII: noise on the line, or
// what an adapter sends as it powers up.
bool canBeginLine(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F;
}

// The letters of the classic frames the link takes; none of them is a hex digit, so inside a
// frame line one can only begin the next line.
bool beginsFrameLine(char c) {
    return c == 't' || c == 'T' || c == 'r' || c == 'R';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of a run of hex digits; nothing when any character is not one.
std::optional<std::uint32_t> hexNumber(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

// Data lengths of the flexible-data-rate length codes.
constexpr std::array<std::size_t, 16> kFdLengths = {0, 1,  2,  3,  4,  5,  6,  7,
                                                    8, 12, 16, 20, 24, 32, 48, 64};

struct FrameKind {
    bool extended = false;
    bool remote = false;
    bool fd = false;
};

// The kind of frame a line's first letter stands for; nothing for any other line.
std::optional<FrameKind> kindOf(char letter) {
    switch (letter) {
    case 't':
        return FrameKind{};
    case 'T':
    case 'x':
        return FrameKind{true, false, false};
    case 'r':
        return FrameKind{false, true, false};
    case 'R':
        return FrameKind{true, true, false};
    case 'd':
    case 'b':
        return FrameKind{false, false, true};
    case 'D':
    case 'B':
        return FrameKind{true, false, true};
    default:
        return std::nullopt;
    }
}

// The data bytes the length character gives: a digit up to 8, or a length code for fd frames.
std::optional<std::size_t> dataLength(char lengthChar, bool fd) {
    if (fd) {
        const int code = hexDigit(lengthChar);
        if (code < 0)
            return std::nullopt;
        return kFdLengths[static_cast<std::size_t>(code)];
    }
    if (lengthChar < '0' || lengthChar > '8')
        return std::nullopt;
    return static_cast<std::size_t>(lengthChar - '0');
}

} // namespace

std::optional<CanFrame> SlcanLineParser::parseLine(std::string_view line) {
    if (line.empty())
        return std::nullopt;
    const auto kind = kindOf(line.front());
    if (!kind)
        return std::nullopt; // acknowledgements and command replies
    CanFrame frame;
    frame.extended = kind->extended;
    frame.remote = kind->remote;
    frame.fd = kind->fd;

    const std::size_t idDigits = frame.extended ? 8 : 3;
    if (line.size() < 1 + idDigits + 1)
        return std::nullopt;
    const auto id = hexNumber(line.substr(1, idDigits));
    if (!id || *id > (frame.extended ? 0x1FFFFFFFu : 0x7FFu))
        return std::nullopt;
    frame.id = *id;

    const auto length = dataLength(line[1 + idDigits], frame.fd);
    if (!length)
        return std::nullopt;

    const std::size_t dataStart = 1 + idDigits + 1;
    const std::size_t dataEnd = dataStart + (frame.remote ? 0 : 2 * *length);
    if (line.size() != dataEnd) {
        if (line.size() != dataEnd + timeStampLength || !hexNumber(line.substr(dataEnd)))
            return std::nullopt;
    }
    if (frame.remote)
        return frame;
    frame.data.reserve(*length);
    for (std::size_t i = 0; i < *length; ++i) {
        const auto byte = hexNumber(line.substr(dataStart + 2 * i, 2));
        if (!byte)
            return std::nullopt;
        frame.data.push_back(static_cast<std::uint8_t>(*byte));
    }
    return frame;
}

std::size_t SlcanLineParser::charactersToLineEnd() const {
    if (m_discarding || m_line.empty())
        return 0;
    const auto kind = kindOf(m_line.front());
    if (!kind)
        return 0;
    const std::size_t header = 1 + (kind->extended ? 8 : 3) + 1;
    const std::size_t size = m_line.size();
    if (size < header)
        return header + 1 - size;
    const auto length = dataLength(m_line[header - 1], kind->fd);
    if (!length)
        return 0;
    const std::size_t dataEnd = header + (kind->remote ? 0 : 2 * *length);
    if (size <= dataEnd)
        return dataEnd + 1 - size;
    if (size <= dataEnd + timeStampLength)
        return dataEnd + timeStampLength + 1 - size;
    return 0;
}

void SlcanLineParser::push(std::string_view bytes) {
    for (char c : bytes) {
        const bool afterCarriageReturn = std::exchange(m_afterCarriageReturn, false);
        if (c == kCarriageReturn) {
            endLine();
            m_afterCarriageReturn = true;
        } else if (c == kLineFeed) {
            if (!afterCarriageReturn)
                endLine();
        } else if (c == kBell) {
            // An error reply: whatever came before it on the line is void.
            m_line.clear();
            m_discarding = false;
            m_replies.push_back(Reply{Reply::Kind::Refused, {}});
        } else if (m_line.empty() && !m_discarding && !canBeginLine(c)) {
            continue;
        } else if (beginsFrameLine(c) && (m_discarding || !m_line.empty())) {
            // The line before lost its end: it is dropped, the frame line begins here.
            m_line.assign(1, c);
            m_discarding = false;
        } else if (m_discarding) {
            continue;
        } else if (m_line.size() >= maxLineLength) {
            m_line.clear();
            m_discarding = true;
        } else {
            m_line.push_back(c);
        }
    }
}

void SlcanLineParser::endLine() {
    if (!m_discarding) {
        if (m_line.empty())
            m_replies.push_back(Reply{Reply::Kind::Acknowledged, {}});
        else if (m_line == "z" || m_line == "Z")
            m_replies.push_back(Reply{Reply::Kind::FrameAcknowledged, {}});
        else if (auto frame = parseLine(m_line))
            m_replies.push_back(Reply{Reply::Kind::Frame, std::move(*frame)});
    }
    m_line.clear();
    m_discarding = false;
}

std::optional<SlcanLineParser::Reply> SlcanLineParser::nextReply() {
    if (m_replies.empty())
        return std::nullopt;
    Reply reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

std::optional<CanFrame> SlcanLineParser::next() {
    while (auto reply = nextReply()) {
        if (reply->kind == Reply::Kind::Frame)
            return std::move(reply->frame);
    }
    return std::nullopt;
}

void SlcanLineParser::clear() {
    m_line.clear();
    m_discarding = false;
    m_afterCarriageReturn = false;
    m_replies.clear();
}

void SlcanLineParser::passOver() {
    m_discarding = m_discarding || !m_line.empty();
    m_line.clear();
    m_replies.clear();
}
