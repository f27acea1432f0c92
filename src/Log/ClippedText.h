#pragma once

#include <QString>

// The most characters of one outside value (from a settings file or the device) that a log
// line quotes.
inline constexpr qsizetype CLIPPED_TEXT_LENGTH = 200;

// The value as a log line quotes it: whole up to CLIPPED_TEXT_LENGTH characters, else its
// first CLIPPED_TEXT_LENGTH characters, "…" and its full length, as in "abc… (1000000 симв.)".
// A long line without a break takes the window seconds to lay out, so no outside value may
// make one. Characters are counted as Unicode code points; a surrogate pair is never split.
QString clippedText(const QString& text);
