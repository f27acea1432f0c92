#include "Connection/SlcanLineParser.h"

#include <array>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kBell = '\a';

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

} // namespace

std::optional<CanFrame> SlcanLineParser::parseLine(std::string_view line) {
    if (line.empty())
        return std::nullopt;
    CanFrame frame;
    switch (line.front()) {
    case 't':
        break;
    case 'T':
    case 'x':
        frame.extended = true;
        break;
    case 'r':
        frame.remote = true;
        break;
    case 'R':
        frame.remote = frame.extended = true;
        break;
    case 'd':
    case 'b':
        frame.fd = true;
        break;
    case 'D':
    case 'B':
        frame.fd = frame.extended = true;
        break;
    default:
        return std::nullopt; // acknowledgements and command replies
    }

    const std::size_t idDigits = frame.extended ? 8 : 3;
    if (line.size() < 1 + idDigits + 1)
        return std::nullopt;
    const auto id = hexNumber(line.substr(1, idDigits));
    if (!id || *id > (frame.extended ? 0x1FFFFFFFu : 0x7FFu))
        return std::nullopt;
    frame.id = *id;

    const char lengthChar = line[1 + idDigits];
    std::size_t length = 0;
    if (frame.fd) {
        const int code = hexDigit(lengthChar);
        if (code < 0)
            return std::nullopt;
        length = kFdLengths[static_cast<std::size_t>(code)];
    } else {
        if (lengthChar < '0' || lengthChar > '8')
            return std::nullopt;
        length = static_cast<std::size_t>(lengthChar - '0');
    }

    const std::size_t dataStart = 1 + idDigits + 1;
    const std::size_t dataEnd = dataStart + (frame.remote ? 0 : 2 * length);
    if (line.size() != dataEnd) {
        if (line.size() != dataEnd + timeStampLength || !hexNumber(line.substr(dataEnd)))
            return std::nullopt;
    }
    if (frame.remote)
        return frame;
    frame.data.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = hexNumber(line.substr(dataStart + 2 * i, 2));
        if (!byte)
            return std::nullopt;
        frame.data.push_back(static_cast<std::uint8_t>(*byte));
    }
    return frame;
}

void SlcanLineParser::push(std::string_view bytes) {
    for (char c : bytes) {
        if (c == kCarriageReturn) {
            endLine(true);
        } else if (c == kBell) {
            endLine(false); // an error reply: whatever came before it on the line is void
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

void SlcanLineParser::endLine(bool parse) {
    if (parse && !m_discarding) {
        if (auto frame = parseLine(m_line))
            m_frames.push_back(std::move(*frame));
    }
    m_line.clear();
    m_discarding = false;
}

std::optional<CanFrame> SlcanLineParser::next() {
    if (m_frames.empty())
        return std::nullopt;
    CanFrame frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

void SlcanLineParser::clear() {
    m_line.clear();
    m_discarding = false;
    m_frames.clear();
}
