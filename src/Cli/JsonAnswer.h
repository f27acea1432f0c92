#pragma once

#include "Values/DeviceValue.h"

#include <QByteArray>
#include <QString>

#include <memory>

// One JSON object for a script, on one line, its members in the order given. Strings are
// escaped whatever they hold (device and file text is data); a number keeps the digits its text
// form has, so the two read the same; a value JSON has no number for (an infinity, NaN) is the
// settings file's token as a string.
class JsonAnswer {
public:
    JsonAnswer();
    ~JsonAnswer();
    JsonAnswer(const JsonAnswer&) = delete;
    JsonAnswer& operator=(const JsonAnswer&) = delete;

    // The next member's name, inside an object.
    JsonAnswer& key(const QString& name);
    JsonAnswer& string(const QString& text);
    JsonAnswer& integer(qint64 value);
    JsonAnswer& boolean(bool value);
    JsonAnswer& null();
    // A number's text as our other outputs write it ("4000.0", "1e-05", "nan").
    JsonAnswer& number(const QByteArray& text);
    // A setting's value in the settings file's form: a number, a string, true/false or null.
    JsonAnswer& value(const DeviceValue& value);
    JsonAnswer& beginObject();
    JsonAnswer& endObject();
    JsonAnswer& beginArray();
    JsonAnswer& endArray();

    // The whole object with a line feed; the answer is finished by it.
    QByteArray text();

    // Whether the text is a JSON number as it stands.
    static bool isJsonNumber(const QByteArray& text);

private:
    struct Writer;
    std::unique_ptr<Writer> m_writer;
};
