#pragma once

#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

class ValueModel;

// One value as the device and the window see it: empty, a truth value, an integer, a real,
// a text, or (for source choices) a reference to another value model. An integer beyond the
// 64-bit range (only a settings file brings one) is kept exactly, as its decimal digits, so
// that it compares right and the device link refuses it.
// Equality is our own (see operator==): numbers compare by exact value across kinds,
// NaN equals nothing, texts keep their trailing NULs, references compare by identity.
class DeviceValue {
public:
    enum class Kind { Empty, Bool, Int, Real, Text, Model, BigInt };

    DeviceValue() = default;
    DeviceValue(bool v)
        : m_data(v) {}
    DeviceValue(int v)
        : m_data(std::int64_t(v)) {}
    DeviceValue(unsigned v)
        : m_data(std::int64_t(v)) {}
    DeviceValue(long v)
        : m_data(std::int64_t(v)) {}
    DeviceValue(long long v)
        : m_data(std::int64_t(v)) {}
    DeviceValue(unsigned long v)
        : m_data(std::int64_t(v)) {}
    DeviceValue(unsigned long long v)
        : m_data(std::int64_t(v)) {}
    DeviceValue(double v)
        : m_data(v) {}
    DeviceValue(const QString& v)
        : m_data(v) {}
    DeviceValue(const char*) = delete; // say which encoding: QString::fromLatin1 or fromUtf8
    DeviceValue(ValueModel* v)
        : m_data(v) {}

    // The integer that decimal digits with an optional leading "-" stand for, of any size: an
    // Int where it fits 64 bits, else a BigInt. Nothing for any other text.
    static std::optional<DeviceValue> fromIntegerText(std::string_view text);

    Kind kind() const { return Kind(m_data.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isText() const { return kind() == Kind::Text; }
    bool isModel() const { return kind() == Kind::Model; }
    // An integer beyond the 64-bit range.
    bool isBigInt() const { return kind() == Kind::BigInt; }
    // A truth value, an integer of any size or a real.
    bool isNumber() const { return isBool() || isInt() || isReal() || isBigInt(); }

    // Accessors give a neutral value for another kind; test the kind first.
    bool toBool() const;
    std::int64_t toInt() const; // truth value as 1/0; a real or a BigInt is not converted
    double toReal() const;      // any number as the nearest double; a BigInt beyond them is ±inf
    QString toString() const;   // the text; empty for other kinds
    ValueModel* toModel() const;

    // The value as the device-link error texts show it: integers in decimal, reals by
    // realText, "True"/"False", a text as it stands, nothing for empty.
    QString toText() const;

    friend bool operator==(const DeviceValue& a, const DeviceValue& b);
    friend bool operator!=(const DeviceValue& a, const DeviceValue& b) { return !(a == b); }

    // Numbers by their exact value, across kinds; NaN and anything but a number do not
    // compare (unordered).
    static std::partial_ordering compare(const DeviceValue& a, const DeviceValue& b);

private:
    // Sign and decimal digits (no leading zero) of an integer beyond the 64-bit range.
    struct BigInteger {
        bool negative = false;
        std::string digits;
    };

    std::variant<std::monostate, bool, std::int64_t, double, QString, ValueModel*, BigInteger>
        m_data;
};

// The shortest decimal text that reads back to the same double; whole numbers keep ".0",
// decimal exponents below -4 or from 16 on are written as mantissa, "e", sign and at least two
// digits ("1e-05", "1e+16"). Infinities and NaN give "inf", "-inf" and "nan".
QString realText(double v);

Q_DECLARE_METATYPE(DeviceValue)
