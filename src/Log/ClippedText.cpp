#include "Log/ClippedText.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// Where the first `count` code points of text end, in UTF-16 units, and how many code points
// the whole text holds.
std::pair<qsizetype, qsizetype> codePoints(const QString& text, qsizetype count) {
    qsizetype end = text.size();
    qsizetype points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (points == count)
            end = i;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++points;
    }
    return {end, points};
}

bool actsRatherThanShows(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C ||
           // Noncharacters: Qt's text document takes U+FDD0 and U+FDD1 as frame marks.
           (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF;
}

void appendEscape(QString& out, char16_t c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const int width = c < 0x100 ? 2 : 4;
    out += c < 0x100 ? QStringLiteral("\\x") : QStringLiteral("\\u");
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4)
        out += QChar(kDigits[(c >> shift) & 0xF]);
}

} // namespace

QString escapedControls(const QString& text) {
    // Every character escaped is a single UTF-16 unit, so a surrogate pair passes unchanged.
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return actsRatherThanShows(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        if (actsRatherThanShows(c.unicode()))
            appendEscape(out, c.unicode());
        else
            out += c;
    }
    return out;
}

QString clippedText(const QString& text) {
    // The cut counts the value's own characters; the escapes come after it.
    if (text.size() <= CLIPPED_TEXT_LENGTH)
        return escapedControls(text);
    const auto [end, points] = codePoints(text, CLIPPED_TEXT_LENGTH);
    if (points <= CLIPPED_TEXT_LENGTH)
        return escapedControls(text); // surrogate pairs: more units than characters
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, points);
    return escapedControls(text.left(end)) + QStringLiteral("… (") +
           QLatin1StringView(digits, res.ptr) + QStringLiteral(" симв.)");
}
