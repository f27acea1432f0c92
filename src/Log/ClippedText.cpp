#include "Log/ClippedText.h"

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

} // namespace

QString clippedText(const QString& text) {
    if (text.size() <= CLIPPED_TEXT_LENGTH)
        return text;
    const auto [end, points] = codePoints(text, CLIPPED_TEXT_LENGTH);
    if (points <= CLIPPED_TEXT_LENGTH)
        return text; // surrogate pairs: more units than characters
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, points);
    return text.left(end) + QStringLiteral("… (") + QLatin1StringView(digits, res.ptr) +
           QStringLiteral(" симв.)");
}
