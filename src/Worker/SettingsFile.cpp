/*
 * Reads and writes the settings file as one JSON object. On the writing side, encode and
 * appendValue build the exact text from the entries, and write hands those bytes to
 * WholeFileWriter, turning its outcomes into errors and refusal lines. On the reading side, read
 * fetches at most MAX_FILE_BYTES and parse rejects a leading byte-order mark or any NUL, then runs
 * RapidJSON with MemberCollector, which keeps only the top-level members. When RapidJSON reports a
 * number too big, parse rewrites the number tokens with withNumbersRewritten and parses again, and
 * the collector maps the placeholders back to their tokens. forImport then removes deviceName from
 * a successful read.
 */
#include "Worker/SettingsFile.h"

#include "Log/ClippedText.h"
#include "Worker/BoundedFileReader.h"
#include "Worker/WholeFileWriter.h"

#include <QHash>
#include <QStringDecoder>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
// Required on import, yet never taken from the file.
constexpr auto deviceNameKey = u"deviceName";
// Shown on the state tab only: the file never holds it.
constexpr auto firmwareVersionKey = u"firmwareVersion";

// ---- writing ----

void appendText(QByteArray& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Code units one by one: a character above U+FFFF is already its surrogate pair.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                const char escape[] = {
                    '\\',        'u', hex[c >> 12], hex[(c >> 8) & 0xf], hex[(c >> 4) & 0xf],
                    hex[c & 0xf]};
                out.append(escape, sizeof escape);
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

QByteArray numberText(double v) {
    // NaN and the infinities are written as the bare tokens that numberValue maps back and that
    // kParseNanAndInfFlag lets RapidJSON accept.
    if (std::isnan(v))
        return QByteArrayLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QByteArrayLiteral("-Infinity") : QByteArrayLiteral("Infinity");
    return realText(v).toLatin1();
}

QString withoutTrailingNuls(QString text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QChar(u'\0'))
        --n;
    text.truncate(n);
    return text;
}

// False for a value that has no form in the file.
bool appendValue(QByteArray& out, const DeviceValue& value) {
    // Model is the only kind with no file form, and it makes encode and valueText give nothing
    // rather than partial text.
    switch (value.kind()) {
    case DeviceValue::Kind::Empty:
        out += "null";
        return true;
    case DeviceValue::Kind::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case DeviceValue::Kind::Int: {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, value.toInt());
        out.append(buf, res.ptr - buf);
        return true;
    }
    case DeviceValue::Kind::Real:
        out += numberText(value.toReal());
        return true;
    case DeviceValue::Kind::BigInt:
        // The big integer goes out as its own bare text. On reading, it takes the number-too-big
        // path in parse and comes back as a BigInt.
        out += value.toText().toLatin1();
        return true;
    case DeviceValue::Kind::Text:
        appendText(out, withoutTrailingNuls(value.toString()));
        return true;
    case DeviceValue::Kind::Model:
        return false;
    }
    return false;
}

// ---- reading ----

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumberToken(std::string_view t) {
    // Walks the grammar above with one index. "-0.5e+3" reaches the end and passes. In "01", the
    // leading 0 ends the integer part at index 1, so the function fails. "1." and "1e" fail
    // because their digits() finds none.
    size_t i = 0;
    const auto digits = [&] {
        const size_t start = i;
        while (i < t.size() && isDigit(t[i]))
            ++i;
        return i > start;
    };
    if (i < t.size() && t[i] == '-')
        ++i;
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (i < t.size() && t[i] >= '1' && t[i] <= '9')
        digits();
    else
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == t.size();
}

// A valid number token whose value lies beyond the double range: an infinity when it is too
// large, a zero when too small, with the token's sign.
double beyondRange(std::string_view t) {
    // Only reached after from_chars has reported the token out of range, so the size depends only
    // on where its first significant digit lands.
    const bool negative = t.front() == '-';
    const size_t mantissaStart = negative ? 1 : 0;
    // Without an exponent, find_first_of gives npos and the min turns it into the token's length.
    const size_t mantissaEnd = std::min(t.find_first_of("eE"), t.size());
    const std::string_view mantissa = t.substr(mantissaStart, mantissaEnd - mantissaStart);
    const auto intDigits = static_cast<long long>(std::min(mantissa.find('.'), mantissa.size()));

    // Decimal exponent of the first significant digit, before the token's own exponent.
    std::optional<long long> lead;
    long long k = 0;
    for (const char c : mantissa) {
        if (c == '.')
            continue;
        if (c != '0') {
            // For example, in "0.00012", intDigits is 1 and four zeros precede the 1, so lead is
            // 1-1-4 = -4. With e-400 the sum is -404, which gives zero. For "12e400", lead is 1
            // and the sum is 401, which gives infinity.
            lead = intDigits - 1 - k;
            break;
        }
        ++k;
    }

    long long exponent = 0;
    if (mantissaEnd < t.size()) {
        size_t i = mantissaEnd + 1;
        const bool expNegative = t[i] == '-';
        if (t[i] == '+' || t[i] == '-')
            ++i;
        for (; i < t.size(); ++i) // saturates far beyond any double exponent
            exponent = std::min(exponent * 10 + (t[i] - '0'), 1'000'000'000'000LL);
        if (expNegative)
            exponent = -exponent;
    }

    // When every mantissa digit is zero, as in 0e400, lead stays empty and the result is a signed
    // zero.
    const double size =
        lead && *lead + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -size : size;
}

// A number token as the file's reader takes it: an integer token stays an integer of whatever
// size, any other number is a double; nothing for a token that is not a number of the file.
std::optional<DeviceValue> numberValue(std::string_view t) {
    // These three tokens are matched before the grammar check, which would reject them.
    if (t == "NaN")
        return DeviceValue(std::numeric_limits<double>::quiet_NaN());
    if (t == "Infinity")
        return DeviceValue(std::numeric_limits<double>::infinity());
    if (t == "-Infinity")
        return DeviceValue(-std::numeric_limits<double>::infinity());
    if (!isNumberToken(t))
        return std::nullopt;
    const char* const begin = t.data();
    const char* const end = begin + t.size();
    // A token without '.', 'e' or 'E' is an integer and is never narrowed to a double, however
    // many digits it has.
    if (t.find_first_of(".eE") == std::string_view::npos)
        return DeviceValue::fromIntegerText(t);
    double d = 0.0;
    const auto res = std::from_chars(begin, end, d);
    // For example, "1e400" overflows in from_chars and becomes +infinity through beyondRange
    // rather than being refused.
    if (res.ec == std::errc::result_out_of_range)
        d = beyondRange(t);
    else if (res.ec != std::errc() || res.ptr != end)
        return std::nullopt;
    return DeviceValue(d);
}

bool isNumberChar(char c) {
    // A whole run of these characters is taken as one token. A run that is no number, such as
    // "1-2" or the 'e' that ends true, is copied unchanged for RapidJSON to judge.
    return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// RapidJSON refuses some numbers that the file allows (1e400, 0e400, integers of hundreds of
// digits). Writing every real number token in its shortest form, infinities as the bare tokens,
// makes them acceptable and keeps their values; strings are copied as they stand. An integer
// beyond 64 bits becomes "0E" and its position in `integers`, which holds its token: no other
// token of the rewritten text has a capital E.
QByteArray withNumbersRewritten(const QByteArray& bytes, std::vector<std::string>& integers) {
    QByteArray out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    bool inString = false;
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes.at(i);
        // Inside a string a backslash copies the next byte with it, so an escaped quote does not
        // end the string, and no digits in the string are touched.
        if (inString) {
            out += c;
            ++i;
            if (c == '\\' && i < n)
                out += bytes.at(i++);
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
            ++i;
        } else if (isNumberChar(c)) {
            qsizetype j = i;
            while (j < n && isNumberChar(bytes.at(j)))
                ++j;
            const std::string_view token(bytes.constData() + i, size_t(j - i));
            const auto value = numberValue(token);
            // A real is rewritten in its shortest form, so "1e400" becomes the bare token
            // Infinity, which RapidJSON accepts.
            if (value && value->isReal()) {
                out += numberText(value->toReal());
            } else if (value && value->isBigInt()) {
                char index[24];
                const auto res = std::to_chars(index, index + sizeof index, integers.size());
                out += "0E";
                out.append(index, res.ptr - index);
                integers.emplace_back(token);
            } else {
                out.append(token.data(), qsizetype(token.size()));
            }
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Collects the top-level object's members; nested values are only walked through.
class MemberCollector : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MemberCollector> {
public:
    // The integers pointer is null on the first parse. On the reparse it points at the caller's
    // vector, which must outlive the collector and is not owned by it.
    explicit MemberCollector(const std::vector<std::string>* integers)
        : m_integers(integers) {}

    QList<SettingsFile::Member> members;
    bool rootIsObject = false;
    QString refusal; // set when this handler stopped the parse

    bool Null() { return plain(DeviceValue()); }
    bool Bool(bool b) { return plain(DeviceValue(b)); }
    // Because kParseNumbersAsStringsFlag is set, every number, including NaN and the infinities,
    // arrives here as its raw text. That text goes through the same numberValue as
    // withNumbersRewritten.
    bool RawNumber(const char* str, rapidjson::SizeType length, bool) {
        std::string_view token(str, length);
        // A "0E" token only comes from the rewrite, since every real token of the rewritten text
        // has its other form, and its digits index integers.
        if (m_integers && token.starts_with("0E")) {
            std::size_t index = 0;
            std::from_chars(token.data() + 2, token.data() + token.size(), index);
            if (index < m_integers->size())
                token = (*m_integers)[index];
        }
        const auto value = numberValue(token);
        if (!value) {
            refusal = QStringLiteral("not a number: ") + QString::fromLatin1(str, length);
            return false;
        }
        return plain(*value);
    }
    bool String(const char* str, rapidjson::SizeType length, bool) {
        QString text;
        if (!decode(str, length, text))
            return false;
        return plain(DeviceValue(text));
    }
    // Only keys of the root object are kept. Keys of nested objects are decoded, so their encoding
    // is still checked, and then dropped.
    bool Key(const char* str, rapidjson::SizeType length, bool) {
        QString key;
        if (!decode(str, length, key))
            return false;
        if (m_depth == 1)
            m_key = key;
        return true;
    }
    bool StartObject() { return start(SettingsFile::Member::Shape::Object); }
    bool EndObject(rapidjson::SizeType) {
        --m_depth;
        return true;
    }
    bool StartArray() { return start(SettingsFile::Member::Shape::Array); }
    bool EndArray(rapidjson::SizeType) {
        --m_depth;
        return true;
    }

private:
    bool decode(const char* str, rapidjson::SizeType length, QString& text) {
        // The input bytes are validated, so an encoded surrogate can only come from a \u
        // escape of a lone low surrogate, which has no text form.
        for (rapidjson::SizeType i = 0; i + 1 < length; ++i) {
            if (static_cast<unsigned char>(str[i]) == 0xED &&
                static_cast<unsigned char>(str[i + 1]) >= 0xA0) {
                refusal = QStringLiteral("a string holds a lone surrogate");
                return false;
            }
        }
        // Not QString::fromUtf8, which drops a leading U+FEFF: a key or text that begins with
        // one must read back as it was written.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        text = utf8.decode(QByteArrayView(str, length));
        return true;
    }

    // m_depth counts the containers open right now. At depth 0 the root's shape is recorded. A
    // container directly in the root is stored with its shape and an empty value, and its contents
    // are walked at depth 2 and up without being stored.
    bool start(SettingsFile::Member::Shape shape) {
        if (m_depth == 0)
            rootIsObject = shape == SettingsFile::Member::Shape::Object;
        else if (m_depth == 1 && rootIsObject)
            store({m_key, DeviceValue(), shape});
        ++m_depth;
        return true;
    }

    // Scalars deeper than the root's members, and a scalar that is itself the root, store nothing.
    // A scalar root leaves rootIsObject false, which runParser then reports.
    bool plain(const DeviceValue& value) {
        if (m_depth == 1 && rootIsObject)
            store({m_key, value, SettingsFile::Member::Shape::Plain});
        return true;
    }

    // As a dictionary does: a repeated key keeps its first place and takes the later value.
    void store(SettingsFile::Member member) {
        // For example, {"a":1,"b":2,"a":3} gives the members a=3 and b=2, in that order.
        const auto found = m_index.constFind(member.name);
        if (found != m_index.constEnd()) {
            members[*found] = std::move(member);
        } else {
            m_index.insert(member.name, members.size());
            members.append(std::move(member));
        }
    }

    const std::vector<std::string>* m_integers;
    int m_depth = 0;
    QString m_key;
    // Maps each member name to its position in members, which is what lets store keep a repeated
    // key in its first place.
    QHash<QString, qsizetype> m_index;
};

struct ParseOutcome {
    SettingsFile::ReadResult result;
    // Set only for RapidJSON's number-too-big error, which is the one error that parse retries
    // after rewriting.
    bool numberTooBig = false;
};

// `integers`: the tokens that withNumbersRewritten replaced, when the bytes are its result.
ParseOutcome runParser(const QByteArray& bytes,
                       const std::vector<std::string>* integers = nullptr) {
    // The iterative parse does not recurse on deep nesting. Validating the encoding means decode
    // only ever sees well-formed UTF-8. Numbers-as-strings routes every number to RawNumber.
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
        rapidjson::kParseNanAndInfFlag | rapidjson::kParseNumbersAsStringsFlag;
    MemberCollector collector(integers);
    rapidjson::Reader reader;
    // Bounded by the size: on a multi-byte character cut off at the end, the encoding check
    // reads on past a terminating NUL.
    rapidjson::MemoryStream stream(bytes.constData(), size_t(bytes.size()));
    const rapidjson::ParseResult parsed = reader.Parse<flags>(stream, collector);

    ParseOutcome outcome;
    if (parsed.IsError()) {
        outcome.numberTooBig = parsed.Code() == rapidjson::kParseErrorNumberTooBig;
        // kParseErrorTermination means a handler returned false. The collector's own reason is
        // then more telling than RapidJSON's generic text.
        QString reason =
            parsed.Code() == rapidjson::kParseErrorTermination && !collector.refusal.isEmpty()
                ? collector.refusal
                : QString::fromUtf8(rapidjson::GetParseError_En(parsed.Code()));
        char offset[24];
        const auto res = std::to_chars(offset, offset + sizeof offset, parsed.Offset());
        // For example, "not JSON: <reason> (byte 12)", where 12 is RapidJSON's offset into the
        // bytes it parsed, which may be the rewritten bytes.
        outcome.result.error = QStringLiteral("not JSON: ") + reason + QStringLiteral(" (byte ") +
                               QString::fromLatin1(offset, res.ptr - offset) + QLatin1Char(')');
        return outcome;
    }
    // Input such as [1] or 5 is valid JSON but is still refused here.
    if (!collector.rootIsObject) {
        outcome.result.error = QStringLiteral("the top-level value is not an object");
        return outcome;
    }
    outcome.result.ok = true;
    outcome.result.members = std::move(collector.members);
    return outcome;
}

SettingsFile::ReadResult failure(const QString& reason) {
    SettingsFile::ReadResult result;
    result.error = reason;
    return result;
}

SettingsFile::ReadResult refused(const QString& reason, const QString& line) {
    SettingsFile::ReadResult result = failure(reason);
    result.refusal = line;
    return result;
}

} // namespace

std::optional<QByteArray> SettingsFile::valueText(const DeviceValue& value) {
    QByteArray out;
    if (!appendValue(out, value))
        return std::nullopt;
    return out;
}

bool SettingsFile::writesMember(const QString& name) {
    return name != QStringView(firmwareVersionKey);
}

std::optional<QByteArray> SettingsFile::encode(const QList<Entry>& entries) {
    // Entries ("a", 1) and ("b", true) give {, then a line "    \"a\": 1," and a line "    \"b\":
    // true", then } with no final line feed. No writable entries give {}.
    QByteArray out = "{";
    bool first = true;
    for (const auto& [name, value] : entries) {
        if (!writesMember(name))
            continue;
        out += first ? "\n    " : ",\n    ";
        first = false;
        appendText(out, name);
        out += ": ";
        // A single unencodable value abandons the whole object, so write never sees partial text.
        if (!appendValue(out, value))
            return std::nullopt;
    }
    out += first ? "}" : "\n}";
    return out;
}

SettingsFile::WriteResult SettingsFile::write(const QString& filePath, const QList<Entry>& entries,
                                              const WholeFileWriter::SystemCalls& calls) {
    WriteResult result;
    const auto bytes = encode(entries);
    if (!bytes) {
        result.error = QStringLiteral("a value has no form in the file");
        return result;
    }
    const WholeFileWriter::Result file =
        WholeFileWriter::write(filePath, *bytes, MAX_FILE_BYTES, calls);
    // Only the refused outcomes carry a refusal line. A plain failure carries the writer's error
    // text.
    switch (file.outcome) {
    case WholeFileWriter::Outcome::Written:
        result.ok = true;
        break;
    case WholeFileWriter::Outcome::NotRegularFile:
        result.error = QStringLiteral("not a regular file");
        result.refusal =
            QStringLiteral("Файл настроек не является обычным файлом: ") + clippedText(filePath);
        break;
    case WholeFileWriter::Outcome::TooLargeToKeep:
        result.error = QStringLiteral("larger than 1 MiB, and no new file may replace it");
        result.refusal =
            QStringLiteral("Файл настроек больше 1 МиБ, а заменить его новым файлом нельзя: ") +
            clippedText(filePath);
        break;
    case WholeFileWriter::Outcome::Failed:
        result.error = QStringLiteral("cannot write the file: ") + file.error;
        break;
    }
    return result;
}

SettingsFile::ReadResult SettingsFile::parse(const QByteArray& bytes) {
    // Both checks come before RapidJSON, so their errors name the exact cause instead of a parse
    // error at some offset.
    if (bytes.startsWith(byteOrderMark))
        return failure(QStringLiteral("not JSON: the file begins with a byte-order mark"));
    if (bytes.contains('\0'))
        return failure(QStringLiteral("not JSON: the file holds a NUL byte"));
    ParseOutcome outcome = runParser(bytes);
    // The retry's outcome replaces the first one whole, its error included. Numbers too big and
    // not integers are made parseable by the rewrite as well.
    if (outcome.numberTooBig) {
        std::vector<std::string> integers;
        const QByteArray rewritten = withNumbersRewritten(bytes, integers);
        outcome = runParser(rewritten, &integers);
    }
    return outcome.result;
}

SettingsFile::ReadResult SettingsFile::read(const QString& filePath) {
    // The read stops at MAX_FILE_BYTES, so a larger file is refused as TooLarge before parse sees
    // any of its bytes.
    const BoundedFileReader::Result file = BoundedFileReader::read(filePath, MAX_FILE_BYTES);
    switch (file.outcome) {
    case BoundedFileReader::Outcome::Read:
        return parse(file.bytes);
    case BoundedFileReader::Outcome::CannotOpen:
        return failure(QStringLiteral("cannot open the file: ") + file.error);
    case BoundedFileReader::Outcome::ReadFailed:
        return failure(QStringLiteral("cannot read the file: ") + file.error);
    case BoundedFileReader::Outcome::NotRegularFile:
        return refused(QStringLiteral("not a regular file"),
                       QStringLiteral("Файл настроек не является обычным файлом: ") +
                           clippedText(filePath));
    case BoundedFileReader::Outcome::TooLarge:
        return refused(QStringLiteral("larger than 1 MiB"),
                       QStringLiteral("Файл настроек больше 1 МиБ: ") + clippedText(filePath));
    }
    // Reached only by an outcome value outside the listed cases.
    return failure(QStringLiteral("cannot read the file"));
}

SettingsFile::ReadResult SettingsFile::forImport(ReadResult content) {
    if (!content.ok)
        return content;
    // Because store merges repeated keys, at most one deviceName member exists, so erasing the one
    // that is found removes it completely.
    const auto found =
        std::find_if(content.members.cbegin(), content.members.cend(),
                     [](const Member& m) { return m.name == QStringView(deviceNameKey); });
    if (found == content.members.cend())
        return failure(QStringLiteral("the object has no deviceName member"));
    content.members.erase(found);
    return content;
}

SettingsFile::ReadResult SettingsFile::readForImport(const QString& filePath) {
    return forImport(read(filePath));
}
