/*
 * Builds the texts of the link's errors once, in their constructors, from the entry, the written
 * value, the data type and an abort code. Entries show as "0x" plus upper-case hex index, a colon
 * and the decimal sub-index; a data-type code without a name shows as its number.
 */
#include "Connection/Exceptions.h"

#include "Connection/Enums.h"
#include "Connection/SdoAbortMeanings.h"
#include "Log/ClippedText.h"

#include <algorithm>
#include <charconv>

namespace {

// Upper-case digits, zero-padded on the left to width; digits(0x1234, 16, 8) gives "00001234". 24
// characters hold any 64-bit value in base 10 or 16, the only bases used here.
QString digits(std::uint64_t v, int base, int width = 0) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v, base);
    QString s = QString::fromLatin1(buf, res.ptr - buf).toUpper();
    if (s.size() < width)
        s.prepend(QString(width - s.size(), u'0'));
    return s;
}

QString dataTypeText(int code) {
    if (const auto type = dataTypeFromCode(code)) {
        const std::string_view name = dataTypeName(*type);
        return QString::fromLatin1(name.data(), qsizetype(name.size()));
    }
    // A code without a member shows as its number.
    char buf[16];
    // 16 characters hold any int in decimal, sign included.
    auto res = std::to_chars(buf, buf + sizeof buf, code);
    return QString::fromLatin1(buf, res.ptr - buf);
}

// "0x6403:1=200.0 (real32)": the entry, the written value when there is one, the data type.
QString entryText(const Descriptor& d, const DeviceValue& value) {
    // Index 0x6403, sub-index 1 gives "0x6403:1".
    QString s = QStringLiteral("0x") + digits(d.index, 16) + u':' + digits(d.subindex, 10);
    if (!value.isEmpty())
        s += u'=' + clippedText(value.toText());
    return s + QStringLiteral(" (") + dataTypeText(d.datatype) + u')';
}

} // namespace

CommunicationErrorDetails::CommunicationErrorDetails(const char* prefix,
                                                     const Descriptor& descriptor,
                                                     const DeviceValue& value)
    : m_descriptor(descriptor)
    , m_value(value)
    , m_text((QString::fromUtf8(prefix) + entryText(descriptor, value)).toStdString()) {}

RequestWasNotReceived::RequestWasNotReceived(const Descriptor& descriptor, const DeviceValue& value)
    : m_details("Не удалось отправить запрос: ", descriptor, value) {}

DeviceDidNotResponded::DeviceDidNotResponded(const Descriptor& descriptor, const DeviceValue& value,
                                             std::optional<std::uint32_t> abortCode)
    : m_details("Устройство не ответило на запрос: ", descriptor, value)
    , m_abortCode(abortCode) {
    // Without an abort code m_text stays empty and what() falls back to the shared details text.
    if (abortCode)
        m_text = m_details.text() +
                 (QStringLiteral(" — ") + SdoAbortMeanings::text(*abortCode)).toStdString();
}

// Appends the bus trouble to the whole text of the first error, so an abort's meaning, when there
// was one, comes before it.
DeviceDidNotResponded::DeviceDidNotResponded(const DeviceDidNotResponded& error,
                                             const QString& busTrouble)
    : m_details(error.m_details)
    , m_abortCode(error.m_abortCode)
    , m_text(error.what() + (QStringLiteral(" — ") + busTrouble).toStdString()) {}

UnknownType::UnknownType(const Descriptor& descriptor, const DeviceValue& value)
    : m_details("Попытка чтения или записи неподдерживаемого типа данных: ", descriptor, value) {}

SDOAbortedError::SDOAbortedError(std::uint32_t code)
    : m_code(code) {
    // A linear search of CODES; an unknown code gives its eight hex digits instead, so 0x1234
    // shows as "0x00001234".
    const auto it = std::find_if(CODES.begin(), CODES.end(),
                                 [code](const auto& entry) { return entry.first == code; });
    QString text;
    if (it != CODES.end())
        text = QStringLiteral("Ошибка: ") +
               QString::fromLatin1(it->second.data(), qsizetype(it->second.size()));
    else
        text = QStringLiteral("Код ошибки: 0x") + digits(code, 16, 8);
    m_text = text.toStdString();
}

ValueEncodingError::ValueEncodingError(const DeviceValue& value, int datatype,
                                       const QString& reason)
    : m_value(value)
    , m_datatype(datatype)
    , m_reason(reason) {
    QString s = QStringLiteral("Значение не может быть записано: ");
    // An empty value is left out, so the text goes straight to the data type.
    if (!value.isEmpty())
        s += clippedText(value.toText()) + u' ';
    s += u'(' + dataTypeText(datatype) + QStringLiteral("): ") + reason;
    m_text = s.toStdString();
}

ValueEncodingError::ValueEncodingError(const Descriptor& descriptor, const DeviceValue& value,
                                       const QString& reason)
    : m_descriptor(descriptor)
    , m_value(value)
    , m_datatype(descriptor.datatype)
    , m_reason(reason)
    , m_text((QStringLiteral("Значение не может быть записано: ") + entryText(descriptor, value) +
              QStringLiteral(": ") + reason)
                 .toStdString()) {}

ValueDecodingError::ValueDecodingError(const QString& reason)
    : m_reason(reason)
    , m_text((QStringLiteral("Не удалось разобрать ответ устройства: ") + reason).toStdString()) {}

// An empty value, so the entry shows without "=value".
ValueDecodingError::ValueDecodingError(const Descriptor& descriptor, const QString& reason)
    : m_descriptor(descriptor)
    , m_reason(reason)
    , m_text((QStringLiteral("Не удалось разобрать ответ устройства: ") +
              entryText(descriptor, {}) + QStringLiteral(": ") + reason)
                 .toStdString()) {}

// The closing words depend on sent: the code delivered to the device, or the code that could not
// be sent.
TransferAbortedError::TransferAbortedError(const Descriptor& descriptor, std::uint32_t code,
                                           const QString& reason, bool sent)
    : m_descriptor(descriptor)
    , m_code(code)
    , m_reason(reason)
    , m_sent(sent)
    , m_text((QStringLiteral("Передача прервана: ") + entryText(descriptor, {}) +
              QStringLiteral(": ") + reason +
              (sent ? QStringLiteral(", устройству отправлен код 0x") + digits(code, 16, 8)
                    : QStringLiteral(", код 0x") + digits(code, 16, 8) +
                          QStringLiteral(" устройству отправить не удалось")))
                 .toStdString()) {}
