#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The window text of a number: fixed point with `decimals` digits after ".", rounded from the
// exact binary value (a tie goes to the even digit), then trailing zeros dropped; a bare point
// becomes ".0", or is dropped with no_end_zero. Negative values keep their sign even when they
// round to zero ("-0.0"). NaN and the infinities give "nan", "inf" and "-inf". The same text in
// every locale. A decimals below 1 rounds to whole numbers.
QString formatted_float(double value, int decimals = 3, bool no_end_zero = false);

// Reads what a number field may hold: an optional sign, then digits with an optional point and
// more digits, or a point and digits; or "nan", "inf", "-inf". A magnitude beyond the double
// range reads as an infinity with the text's sign, one below the smallest double as a signed
// zero. Nothing for any other text (the empty text and a lone sign included).
std::optional<double> readNumberText(QStringView text);

// The device value that a finished field text names, when the field shows the device value
// times `coefficient`. The quotient text / coefficient is worked out exactly on the decimal
// digits, the coefficient taken as its shortest decimal form (0.001 is one thousandth), and
// rounded once to the nearest double: "4.001" with 0.001 gives exactly 4001.0, where dividing
// the two doubles gives 4001.0000000000005. With coefficient 1.0 it is readNumberText.
// "nan" and the infinities, and a zero or non-finite coefficient, fall back to plain division.
// Nothing when the text does not read.
std::optional<double> deviceUnitsFromText(QStringView text, double coefficient);
