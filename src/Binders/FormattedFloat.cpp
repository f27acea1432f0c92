#include "Binders/FormattedFloat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace {

// A finite decimal number: (-1)^negative × digits × 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits; // ASCII digits, at least one
    long long exponent = 0;
};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// [+-]? ( [0-9]+ ([.][0-9]*)? | [.][0-9]+ ), the whole text.
std::optional<Decimal> parseDecimal(QStringView text) {
    Decimal d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        d.negative = text[i] == u'-';
        ++i;
    }
    qsizetype intDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++intDigits)
        d.digits += char(text[i].unicode());
    qsizetype fracDigits = 0;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i, ++fracDigits)
            d.digits += char(text[i].unicode());
    }
    // Rejects trailing characters and any text with no digit at all, such as "", "-" or ".".
    if (i != text.size() || intDigits + fracDigits == 0)
        return std::nullopt;
    // Each fraction digit lowers the scale by one place: "12.50" gives digits "1250" and exponent
    // -2.
    d.exponent = -static_cast<long long>(fracDigits);
    return d;
}

// The double nearest to the decimal, with overflow to infinity and underflow to zero.
double toDouble(const Decimal& d) {
    const double zero = d.negative ? -0.0 : 0.0;
    const auto first = d.digits.find_first_not_of('0');
    if (first == std::string::npos)
        return zero;
    const auto last = d.digits.find_last_not_of('0');
    std::string s = d.digits.substr(first, last - first + 1);
    // Leading zeros are dropped, and trailing zeros move into the exponent. Digits "001200" with
    // exponent -2 give s "12": first 2, last 3, exponent -2 + (6-1-3) = 0, so the text 12e0 is 12.
    // Its order is 2 + 0 = 2, that is 0.12 × 10^2.
    const long long exponent = d.exponent + static_cast<long long>(d.digits.size() - 1 - last);
    // The value is 0.s × 10^order; far outside the double range nothing needs parsing.
    const long long order = static_cast<long long>(s.size()) + exponent;
    const double inf = std::numeric_limits<double>::infinity();
    // Beyond ±400 the value lies far past the largest double or below the smallest subnormal, so
    // the result is fixed without parsing.
    if (order > 400)
        return d.negative ? -inf : inf;
    if (order < -400)
        return zero;
    s += 'e';
    s += std::to_string(exponent);
    double v = 0.0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars leaves v untouched when out of range, so the order picks the overflow or
    // underflow result.
    if (res.ec == std::errc::result_out_of_range)
        v = order > 0 ? inf : 0.0;
    return d.negative ? -v : v;
}

std::optional<double> readSpecial(QStringView text) {
    if (text == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == u"inf")
        return std::numeric_limits<double>::infinity();
    if (text == u"-inf")
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

// Beyond the longest exact decimal of a halfway point between two doubles (767 significant
// digits), a sticky digit settles the rounding exactly.
constexpr int QuotientDigits = 800;

} // namespace

QString formatted_float(double value, int decimals, bool no_end_zero) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (decimals < 0)
        decimals = 0;

    // 309 integer digits at most, a sign, the point and the fraction.
    std::string s(size_t(320) + size_t(decimals), '\0');
    const auto res =
        std::to_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed, decimals);
    s.resize(size_t(res.ptr - s.data()));
    // Puts a minus sign on any value whose sign bit is set, negative zero included, when to_chars
    // did not write one.
    if (std::signbit(value) && s[0] != '-')
        s.insert(0, 1, '-');
    // With no fraction a bare point is appended so that the trimming below stops at it. 12 with
    // decimals 0 gives "12." and then "12.0", or "12" with no_end_zero.
    if (decimals == 0)
        s += '.';

    // The point always stops the loop, so integer zeros stay. 2.500 with 3 decimals becomes "2.5",
    // and 2.000 becomes "2." then "2.0".
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') {
        if (no_end_zero)
            s.pop_back();
        else
            s += '0';
    }
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

std::optional<double> readNumberText(QStringView text) {
    if (auto special = readSpecial(text))
        return special;
    const auto d = parseDecimal(text);
    if (!d)
        return std::nullopt;
    return toDouble(*d);
}

std::optional<double> deviceUnitsFromText(QStringView text, double coefficient) {
    const auto d = parseDecimal(text);
    // Special texts, an unreadable text and a zero or non-finite coefficient take the plain double
    // path. readNumberText still rejects whatever parseDecimal rejected.
    if (!d || !std::isfinite(coefficient) || coefficient == 0.0) {
        const auto v = readNumberText(text);
        if (!v)
            return std::nullopt;
        return *v / coefficient;
    }

    // The coefficient's shortest decimal form, "d.ddde±x": C × 10^ce.
    char buf[40];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(coefficient), std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::uint64_t c = 0;
    int mantissaDigits = 0;
    for (size_t i = 0; i < ePos; ++i) {
        if (sci[i] == '.')
            continue;
        c = c * 10 + std::uint64_t(sci[i] - '0');
        ++mantissaDigits;
    }
    int sciExponent = 0;
    const char* expBegin = sci.data() + ePos + 1;
    if (*expBegin == '+')
        ++expBegin;
    std::from_chars(expBegin, sci.data() + sci.size(), sciExponent);
    // Coefficient 0.001 prints as "1e-03", so c is 1, with one mantissa digit, and ce is -3.
    // Coefficient 2.5 prints "2.5e+00", so c is 25 and ce is -1.
    const long long ce = sciExponent - (mantissaDigits - 1);

    // digits / C by long division; C has at most 17 digits, so the remainder times ten fits.
    Decimal q;
    // The quotient is negative when exactly one of the text and the coefficient is.
    q.negative = d->negative != std::signbit(coefficient);
    q.exponent = d->exponent - ce;
    std::uint64_t rem = 0;
    int significant = 0;
    auto next = [&](int digit) {
        rem = rem * 10 + std::uint64_t(digit);
        const auto qd = rem / c;
        rem %= c;
        // Leading zero quotient digits do not count toward QuotientDigits.
        if (qd != 0 || significant > 0)
            ++significant;
        q.digits += char('0' + qd);
    };
    for (char ch : d->digits)
        next(ch - '0');
    // Each further digit comes from a zero appended to the dividend, one decimal place further
    // right. "4.001" over 0.001 divides "4001" by 1, with exponent -3 - (-3) = 0, leaving no
    // remainder, so the result is exactly 4001.
    while (rem != 0 && significant < QuotientDigits) {
        next(0);
        --q.exponent;
    }
    // A remainder left after the limit becomes a trailing 1, below every digit that can change the
    // rounding.
    if (rem != 0) {
        q.digits += '1';
        --q.exponent;
    }
    return toDouble(q);
}
