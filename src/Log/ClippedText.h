#pragma once

#include <QString>

// The most characters of one outside value (from a settings file or the device) that a log
// line quotes.
inline constexpr qsizetype CLIPPED_TEXT_LENGTH = 200;

// The value as a log line quotes it: whole up to CLIPPED_TEXT_LENGTH characters, else its
// first CLIPPED_TEXT_LENGTH characters, "…" and its full length, as in "abc… (1000000 симв.)".
// A long line without a break takes the window seconds to lay out, so no outside value may
// make one. Characters are counted as Unicode code points; a surrogate pair is never split.
// Control characters of what is kept are then shown escaped (see escapedControls).
QString clippedText(const QString& text);

// The text with every character that would act rather than show written as an escape: C0 and
// C1 controls and DEL as "\x1b", the line and paragraph separators, the bidirectional marks,
// embeddings, overrides and isolates and the noncharacters of the Basic Multilingual Plane
// (U+FDD0..U+FDEF, U+FFFE, U+FFFF) as "\u202e". A quoted value can then neither drive the
// terminal that shows the console or the log file, nor break or reorder the line it stands in.
QString escapedControls(const QString& text);
