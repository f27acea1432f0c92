/*
 * Builds one JSON object with a rapidjson writer kept behind a pointer, so the header needs no
 * rapidjson. The constructor opens the outer object, and each chained call appends a key, a value
 * or a nested object or array in call order. text() closes the outer object if it is still open
 * and returns the buffer with a line feed. A number's text goes out raw only when it already fits
 * JSON's number grammar; otherwise it is written as a string.
 */
#include "Cli/JsonAnswer.h"

#include "Worker/SettingsFile.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

struct JsonAnswer::Writer {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> json{buffer};
};

namespace {

void writeText(rapidjson::Writer<rapidjson::StringBuffer>& json, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    json.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

} // namespace

JsonAnswer::JsonAnswer()
    : m_writer(std::make_unique<Writer>()) {
    // The outer object is already open, so a caller starts with key().
    m_writer->json.StartObject();
}

JsonAnswer::~JsonAnswer() = default;

JsonAnswer& JsonAnswer::key(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    m_writer->json.Key(utf8.constData(), rapidjson::SizeType(utf8.size()));
    return *this;
}

JsonAnswer& JsonAnswer::string(const QString& text) {
    writeText(m_writer->json, text);
    return *this;
}

JsonAnswer& JsonAnswer::integer(qint64 value) {
    m_writer->json.Int64(value);
    return *this;
}

JsonAnswer& JsonAnswer::boolean(bool value) {
    m_writer->json.Bool(value);
    return *this;
}

JsonAnswer& JsonAnswer::null() {
    m_writer->json.Null();
    return *this;
}

// Examples: "4000.0" and "1e-05" pass, while "nan", "+1", "1." and "01" fail; "01" fails because a
// leading 0 must be followed by '.', 'e' or the end. Empty text fails at the first digit test.
bool JsonAnswer::isJsonNumber(const QByteArray& text) {
    // RFC 8259's number: -? int frac? exp?
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digit = [&](qsizetype at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
    if (i < n && text[i] == '-')
        ++i;
    if (!digit(i))
        return false;
    if (text[i] == '0')
        ++i;
    else
        while (digit(i))
            ++i;
    if (i < n && text[i] == '.') {
        // The point is stepped over before the test, so a fraction needs at least one digit.
        if (!digit(++i))
            return false;
        while (digit(i))
            ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    return i == n;
}

JsonAnswer& JsonAnswer::number(const QByteArray& text) {
    if (isJsonNumber(text))
        m_writer->json.RawValue(text.constData(), size_t(text.size()), rapidjson::kNumberType);
    else
        writeText(m_writer->json, QString::fromLatin1(text));
    return *this;
}

JsonAnswer& JsonAnswer::value(const DeviceValue& value) {
    if (value.isText()) {
        // As the settings file writes a text: without its trailing NULs.
        QString text = value.toString();
        while (text.endsWith(QChar(u'\0')))
            text.chop(1);
        return string(text);
    }
    // A value with no settings-file text is written as null.
    const std::optional<QByteArray> text = SettingsFile::valueText(value);
    if (!text)
        return null();
    if (value.isNumber() && !value.isBool())
        return number(*text);
    // true, false, null: the same tokens in JSON.
    m_writer->json.RawValue(text->constData(), size_t(text->size()),
                            value.isBool() ? rapidjson::kTrueType : rapidjson::kNullType);
    return *this;
}

JsonAnswer& JsonAnswer::beginObject() {
    m_writer->json.StartObject();
    return *this;
}

JsonAnswer& JsonAnswer::endObject() {
    m_writer->json.EndObject();
    return *this;
}

JsonAnswer& JsonAnswer::beginArray() {
    m_writer->json.StartArray();
    return *this;
}

JsonAnswer& JsonAnswer::endArray() {
    m_writer->json.EndArray();
    return *this;
}

QByteArray JsonAnswer::text() {
    // One EndObject is added when the writer is not complete, which closes the outer object only
    // if every nested object and array was closed first. A second call writes nothing more and
    // returns the same text.
    if (!m_writer->json.IsComplete())
        m_writer->json.EndObject();
    return QByteArray(m_writer->buffer.GetString(), qsizetype(m_writer->buffer.GetSize())) + '\n';
}
