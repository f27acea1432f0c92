#include "Cli/TuneAnswers.h"

#include "Cli/JsonAnswer.h"
#include "Log/ClippedText.h"
#include "Worker/SettingsFile.h"

namespace {

QByteArray valueText(const DeviceValue& value) {
    return SettingsFile::valueText(value).value_or(QByteArrayLiteral("?"));
}

QString withoutTrailingNuls(QString text) {
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

} // namespace

QByteArray TuneAnswers::ports(const SerialPortList& ports, bool json) {
    if (json) {
        JsonAnswer out;
        out.key(QStringLiteral("ports")).beginArray();
        for (const SerialPortInfo& port : ports) {
            out.beginObject().key(QStringLiteral("path")).string(port.device);
            out.key(QStringLiteral("serial"));
            if (port.serialNumber)
                out.string(*port.serialNumber);
            else
                out.null();
            out.endObject();
        }
        out.endArray();
        return out.text();
    }
    QByteArray out;
    for (const SerialPortInfo& port : ports)
        out += escapedControls(port.device).toUtf8() + '\t' +
               escapedControls(port.serialNumber.value_or(QString())).toUtf8() + '\n';
    return out;
}

QByteArray TuneAnswers::info(const DeviceValue& name, const QString& firmware, int channels,
                             bool json) {
    const QString shown = withoutTrailingNuls(name.toString());
    if (json) {
        JsonAnswer out;
        out.key(QStringLiteral("name")).string(shown);
        out.key(QStringLiteral("firmware")).string(firmware);
        out.key(QStringLiteral("channels")).integer(channels);
        return out.text();
    }
    return "name: " + escapedControls(shown).toUtf8() + "\nfirmware: " + firmware.toUtf8() +
           "\nchannels: " + QByteArray::number(channels) + '\n';
}

QByteArray TuneAnswers::settings(const QList<Setting>& settings, bool json) {
    if (json) {
        JsonAnswer out;
        for (const auto& [name, value] : settings)
            out.key(name).value(value);
        return out.text();
    }
    QByteArray out;
    // A text is a JSON string there: its controls escaped, its quotes too.
    for (const auto& [name, value] : settings)
        out += name.toUtf8() + ": " + valueText(value) + '\n';
    return out;
}

QByteArray TuneAnswers::measured(const QDateTime& time, const QList<CsvRecorder::Field>& fields,
                                 bool json) {
    const QByteArray when = CsvRecorder::timeText(time);
    if (json) {
        JsonAnswer out;
        out.key(QStringLiteral("time")).string(QString::fromLatin1(when));
        for (const CsvRecorder::Field& field : fields)
            if (!field.text.isEmpty())
                out.key(QString::fromLatin1(field.name)).number(field.text);
        return out.text();
    }
    QByteArray out = "time: " + when + '\n';
    for (const CsvRecorder::Field& field : fields) {
        if (field.text.isEmpty())
            continue;
        out += field.name + ": " + field.text;
        if (!field.unit.isEmpty())
            out += ' ' + field.unit;
        out += '\n';
    }
    return out;
}

QByteArray TuneAnswers::writtenJson(const QList<Written>& written, int status,
                                    const QString& reason) {
    JsonAnswer out;
    out.key(QStringLiteral("status")).integer(status);
    out.key(QStringLiteral("reason")).string(reason);
    out.key(QStringLiteral("settings")).beginArray();
    for (const Written& w : written) {
        out.beginObject().key(QStringLiteral("name")).string(w.name);
        out.key(QStringLiteral("meant")).value(w.meant);
        out.key(QStringLiteral("held")).value(w.held);
        out.key(QStringLiteral("outcome"))
            .string(w.holds ? QStringLiteral("confirmed") : QStringLiteral("not held"));
        out.endObject();
    }
    out.endArray();
    return out.text();
}

QByteArray TuneAnswers::differences(const QList<Difference>& differences, bool json) {
    if (json) {
        JsonAnswer out;
        out.key(QStringLiteral("status")).integer(differences.isEmpty() ? 0 : 3);
        out.key(QStringLiteral("reason"))
            .string(differences.isEmpty() ? QStringLiteral("the device holds the file")
                                          : QStringLiteral("the device differs from the file"));
        out.key(QStringLiteral("differences")).beginArray();
        for (const Difference& d : differences) {
            out.beginObject().key(QStringLiteral("name")).string(d.name);
            out.key(QStringLiteral("file")).value(d.file);
            out.key(QStringLiteral("device"));
            if (d.device)
                out.value(*d.device);
            else
                out.null();
            out.endObject();
        }
        out.endArray();
        return out.text();
    }
    QByteArray out;
    for (const Difference& d : differences)
        out += escapedControls(d.name).toUtf8() + '\t' + valueText(d.file) + '\t' +
               (d.device ? valueText(*d.device) : QByteArray()) + '\n';
    return out;
}
