/*
 * Checks number text against the pattern, then requires it to equal formatted_float's text for a
 * number within min and max. fixup clamps the number into range and rewrites it that way, using
 * the fallback when the text reads as no number.
 */
#include "Binders/CustomDoubleValidator.h"

#include "Binders/FormattedFloat.h"

namespace {

// The in-range value nearest zero: min 2, max 5 gives 2; min -5, max -2 gives -2.
double fallbackFor(double min, double max) {
    if (0.0 < min)
        return min;
    if (0.0 > max)
        return max;
    return 0.0;
}

} // namespace

CustomDoubleValidator::CustomDoubleValidator(double min, double max, int decimals)
    : QValidator(nullptr)
    , m_min(min)
    , m_max(max)
    , m_decimals(decimals)
    , m_fallbackValue(fallbackFor(min, max))
    // Anchored on the whole text: a "$" alone would also match before a final line feed.
    , m_regex(QRegularExpression::anchoredPattern(
          QStringLiteral("[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)"))) {}

QValidator::State CustomDoubleValidator::validate(QString& input, int& /*pos*/) const {
    if (input.isEmpty() || input == u"-")
        return Intermediate; // so that a negative number can be started
    if (!m_regex.match(input).hasMatch())
        return Invalid;
    const double number = readNumberText(input).value_or(m_fallbackValue);
    // A matching text that differs from formatted_float's text for its number stays Intermediate,
    // so typing can go on and fixup settles it.
    if (input != formatted_float(number, m_decimals))
        return Intermediate;
    if (m_min <= number && number <= m_max)
        return Acceptable;
    return Intermediate;
}

void CustomDoubleValidator::fixup(QString& input) const {
    const auto read = readNumberText(input);
    if (!read) {
        input = formatted_float(m_fallbackValue, m_decimals);
        return;
    }
    double number = *read;
    if (number < m_min)
        number = m_min;
    else if (number > m_max)
        number = m_max;
    input = formatted_float(number, m_decimals);
}
