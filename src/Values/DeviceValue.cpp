/*
 * Implements conversions, text forms, equality and ordering for the variant device value, which
 * holds nothing, a bool, a 64-bit integer, a double, text, a model pointer, or an integer beyond
 * 64 bits kept as a sign and decimal digits. fromIntegerText creates the big form only when
 * from_chars overflows, and comparison orders big values by digit count and digits against each
 * other and by sign against anything within 64 bits. Integers and doubles are compared exactly
 * rather than through conversion.
 */
#include "Values/DeviceValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Orders two magnitudes written as decimal digits without leading zeros.
std::strong_ordering compareDigits(std::string_view a, std::string_view b) {
    // Without leading zeros, more digits means a larger magnitude: 99 < 100 by length, 123 < 129
    // by digits.
    if (a.size() != b.size())
        return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

// Exact comparison of an integer with a double, without rounding either.
bool intEqualsReal(std::int64_t i, double d) {
    // A fraction or NaN cannot equal an integer, so 2.5 fails here.
    if (std::isnan(d) || std::trunc(d) != d)
        return false;
    // 2^63 is exactly representable; anything at or beyond it cannot equal an int64.
    if (d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        return false;
    // Within range the cast is exact, so the double 2^53 and the integer 2^53+1 stay unequal
    // instead of rounding together.
    return std::int64_t(d) == i;
}

} // namespace

// Accepts an optional leading "-" and then only ASCII digits; "+", spaces, "-" alone or empty text
// give nothing.
std::optional<DeviceValue> DeviceValue::fromIntegerText(std::string_view text) {
    const bool negative = text.starts_with('-');
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t small = 0;
    // Parses the whole text including the sign, so -9223372036854775808 still fits in int64.
    const auto res = std::from_chars(text.data(), text.data() + text.size(), small);
    if (res.ec == std::errc() && res.ptr == text.data() + text.size())
        return DeviceValue(small);
    // Beyond 64 bits, so not zero: some digit is not.
    digits.remove_prefix(digits.find_first_not_of('0'));
    // The digits, now without leading zeros, are stored so compareDigits can order by length.
    DeviceValue big;
    big.m_data = BigInteger{negative, std::string(digits)};
    return big;
}

bool DeviceValue::toBool() const {
    // A big value is never zero, so it is true.
    if (std::holds_alternative<BigInteger>(m_data))
        return true;
    if (auto p = std::get_if<bool>(&m_data))
        return *p;
    if (auto p = std::get_if<std::int64_t>(&m_data))
        return *p != 0;
    if (auto p = std::get_if<double>(&m_data))
        return *p != 0.0;
    return false;
}

// Doubles, big values, text and models give 0 here; operator== and compare check the kind before
// calling it.
std::int64_t DeviceValue::toInt() const {
    if (auto p = std::get_if<bool>(&m_data))
        return *p ? 1 : 0;
    if (auto p = std::get_if<std::int64_t>(&m_data))
        return *p;
    return 0;
}

double DeviceValue::toReal() const {
    if (auto p = std::get_if<double>(&m_data))
        return *p;
    if (auto p = std::get_if<std::int64_t>(&m_data))
        return double(*p);
    if (auto p = std::get_if<bool>(&m_data))
        return *p ? 1.0 : 0.0;
    if (auto p = std::get_if<BigInteger>(&m_data)) {
        const std::string text = (p->negative ? "-" : "") + p->digits;
        double d = 0.0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), d);
        // A magnitude past the double range becomes an infinity of its sign.
        if (res.ec == std::errc::result_out_of_range)
            return p->negative ? -HUGE_VAL : HUGE_VAL;
        return d;
    }
    return 0.0;
}

QString DeviceValue::toString() const {
    if (auto p = std::get_if<QString>(&m_data))
        return *p;
    return {};
}

ValueModel* DeviceValue::toModel() const {
    if (auto p = std::get_if<ValueModel*>(&m_data))
        return *p;
    return nullptr;
}

QString DeviceValue::toText() const {
    switch (kind()) {
    case Kind::Empty:
        return {};
    case Kind::Bool:
        return toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Int: {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, toInt());
        return QString::fromLatin1(buf, res.ptr - buf);
    }
    case Kind::Real:
        return realText(toReal());
    case Kind::Text:
        return toString();
    case Kind::BigInt: {
        const BigInteger& big = std::get<BigInteger>(m_data);
        const std::string text = (big.negative ? "-" : "") + big.digits;
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    // A model prints as "0x" and its address in hexadecimal.
    case Kind::Model: {
        char buf[24] = {'0', 'x'};
        auto res = std::to_chars(buf + 2, buf + sizeof buf,
                                 reinterpret_cast<std::uintptr_t>(toModel()), 16);
        return QString::fromLatin1(buf, res.ptr - buf);
    }
    }
    return {};
}

bool operator==(const DeviceValue& a, const DeviceValue& b) {
    using K = DeviceValue::Kind;
    const K ka = a.kind(), kb = b.kind();
    // Empty equals only Empty.
    if (ka == K::Empty || kb == K::Empty)
        return ka == kb;
    // Any big operand goes through compare, which never finds a big value equal to one within 64
    // bits.
    if (ka == K::BigInt || kb == K::BigInt)
        return DeviceValue::compare(a, b) == 0;
    if (a.isNumber() && b.isNumber()) {
        if (ka == K::Real && kb == K::Real)
            return a.toReal() == b.toReal(); // NaN != NaN
        if (ka == K::Real)
            return intEqualsReal(b.toInt(), a.toReal());
        if (kb == K::Real)
            return intEqualsReal(a.toInt(), b.toReal());
        return a.toInt() == b.toInt();
    }
    if (ka == K::Text && kb == K::Text)
        return a.toString() == b.toString();
    if (ka == K::Model && kb == K::Model)
        return a.toModel() == b.toModel();
    return false;
}

// Only numbers are ordered; text, models and empty are unordered. A mixed case with the big value
// second is swapped and its result reversed with 0 <=> ..., so below this point a is the big one.
std::partial_ordering DeviceValue::compare(const DeviceValue& a, const DeviceValue& b) {
    if (!a.isNumber() || !b.isNumber())
        return std::partial_ordering::unordered;
    if (!a.isBigInt() && !b.isBigInt()) {
        if (!a.isReal() && !b.isReal())
            return a.toInt() <=> b.toInt();
        return a.toReal() <=> b.toReal();
    }
    if (!a.isBigInt())
        return 0 <=> compare(b, a);

    const BigInteger& x = std::get<BigInteger>(a.m_data);
    const auto byMagnitude = [&x](const BigInteger& y) -> std::partial_ordering {
        if (x.negative != y.negative)
            return x.negative ? std::partial_ordering::less : std::partial_ordering::greater;
        const std::strong_ordering magnitude = compareDigits(x.digits, y.digits);
        return x.negative ? 0 <=> magnitude : magnitude <=> 0;
    };
    if (const auto y = std::get_if<BigInteger>(&b.m_data))
        return byMagnitude(*y);
    if (b.isReal()) {
        const double d = b.toReal();
        if (std::isnan(d))
            return std::partial_ordering::unordered;
        if (std::isinf(d))
            return d > 0 ? std::partial_ordering::less : std::partial_ordering::greater;
        // Doubles this large are whole numbers; their exact digits decide.
        if (std::fabs(d) >= 9223372036854775808.0) {
            // Fixed notation with no decimals prints the double's exact integer value; the largest
            // double has 309 digits, within the buffer.
            char buf[400];
            const auto res =
                std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::fixed, 0);
            return byMagnitude(BigInteger{d < 0, std::string(buf, res.ptr)});
        }
    }
    // Everything else lies within the 64-bit range, which x is beyond.
    return x.negative ? std::partial_ordering::less : std::partial_ordering::greater;
}

// Scientific form below 1e-4 or at 1e16 and above, otherwise positional with at least one decimal.
QString realText(double v) {
    if (std::isnan(v))
        return QStringLiteral("nan");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Shortest round-trip digits in scientific form: "d.ddde±x".
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    std::string s(sci, res.ptr);
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const auto ePos = s.find('e');
    std::string mantissa = s.substr(0, ePos);
    int exponent = 0;
    const char* expText = s.data() + ePos + 1;
    if (*expText == '+')
        ++expText;
    std::from_chars(expText, s.data() + s.size(), exponent);
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    std::string out;
    // 1e20 gives "1e+20" and 1.5e-7 gives "1.5e-07", the exponent padded to two digits.
    if (exponent < -4 || exponent >= 16) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int absExp = exponent < 0 ? -exponent : exponent;
        if (absExp < 10)
            out += '0';
        out += std::to_string(absExp);
    } else if (exponent < 0) {
        // 0.00125 has exponent -3: two zeros after the point, then the digits "125".
        out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const size_t intDigits = size_t(exponent) + 1;
        // 100 has digits "1" and three integer places, giving "100.0"; 1234.5 splits "12345" after
        // four digits into "1234.5".
        if (digits.size() <= intDigits) {
            out = digits + std::string(intDigits - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, intDigits) + '.' + digits.substr(intDigits);
        }
    }
    if (negative)
        out.insert(0, 1, '-');
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}
