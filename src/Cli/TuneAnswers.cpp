/*
 * Turns each command's outcome into what zelk-tune prints. The answer takes one of two forms built
 * from the same arguments: a JSON object assembled key by key through JsonAnswer, or lines of
 * text, tab-separated where a script may cut them. Values use SettingsFile's text form, with "?"
 * for one it cannot write. Device and port texts such as names, serials and descriptions pass
 * through escapedControls before entering a text line. Every function is static and keeps no state
 * between calls.
 */
#include "Cli/TuneAnswers.h"

#include "Cli/AccountOutput.h"
#include "Cli/JsonAnswer.h"
#include "Cli/TuneStatus.h"
#include "Connection/SdoAbortMeanings.h"
#include "Log/ClippedText.h"
#include "Worker/SettingsFile.h"

namespace {

QByteArray valueText(const DeviceValue& value) {
    return SettingsFile::valueText(value).value_or(QByteArrayLiteral("?"));
}

// Every trailing NUL is dropped: "AB\0\0" becomes "AB", and a name made only of NULs becomes
// empty. A NUL inside the text stays.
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
            // A missing serial and an empty description are both JSON null, so a script tests for
            // absence the same way for both.
            if (port.serialNumber)
                out.string(*port.serialNumber);
            else
                out.null();
            out.key(QStringLiteral("description"));
            if (port.description.isEmpty())
                out.null();
            else
                out.string(port.description);
            out.endObject();
        }
        out.endArray();
        return out.text();
    }
    QByteArray out;
    // Each text line has the path, the serial (an empty column when there is none) and, only when
    // present, the description as a third column.
    for (const SerialPortInfo& port : ports)
        out += escapedControls(port.device).toUtf8() + '\t' +
               escapedControls(port.serialNumber.value_or(QString())).toUtf8() +
               (port.description.isEmpty() ? QByteArray()
                                           : '\t' + escapedControls(port.description).toUtf8()) +
               '\n';
    return out;
}

QByteArray TuneAnswers::info(const DeviceValue& name, const QString& firmware, int channels,
                             bool json) {
    // Both forms show the name with its trailing NULs cut. The firmware is written as given,
    // unescaped, in the text form.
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
        // The JSON object's keys are the setting names, in list order.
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

QByteArray TuneAnswers::exported(const QList<Setting>& entries) {
    JsonAnswer out;
    out.key(QStringLiteral("settings")).beginObject();
    for (const auto& [name, value] : entries)
        if (SettingsFile::writesMember(name))
            out.key(name).value(value);
    out.endObject();
    return out.text();
}

QByteArray TuneAnswers::measured(const QDateTime& time, const QList<CsvRecorder::Field>& fields,
                                 bool json) {
    const QByteArray when = CsvRecorder::timeText(time);
    if (json) {
        JsonAnswer out;
        out.key(QStringLiteral("time")).string(QString::fromLatin1(when));
        // A field with empty text is left out of both forms. In JSON, its text is written as a
        // number exactly as it stands, without being parsed.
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

QByteArray TuneAnswers::differences(const QList<Difference>& differences, bool json) {
    if (json) {
        JsonAnswer out;
        // The status is HELD with no differences and DIFFERENCES otherwise, so the status alone
        // answers verify.
        out.key(QStringLiteral("status"))
            .integer(differences.isEmpty() ? TuneStatus::HELD : TuneStatus::DIFFERENCES);
        out.key(QStringLiteral("reason"))
            .string(differences.isEmpty() ? QStringLiteral("the device holds the file")
                                          : QStringLiteral("the device differs from the file"));
        out.key(QStringLiteral("differences")).beginArray();
        for (const Difference& d : differences) {
            out.beginObject().key(QStringLiteral("name")).string(d.name);
            out.key(QStringLiteral("file")).value(d.file);
            out.key(QStringLiteral("device"));
            // A name the device lacks gives a null device value in JSON and an empty third column
            // in text.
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

QByteArray TuneAnswers::comparison(const SettingsComparison& comparison, bool json) {
    using Kind = SettingsComparison::Kind;
    const bool factory = comparison.source == SettingsComparison::Source::Factory;
    if (json) {
        JsonAnswer out;
        out.key(QStringLiteral("status")).integer(comparison.differs() ? 3 : 0);
        out.key(QStringLiteral("reason"))
            .string(comparison.differs() ? QStringLiteral("the device differs")
                                         : QStringLiteral("nothing differs"));
        out.key(QStringLiteral("source"))
            .string(factory ? QStringLiteral("factory") : QStringLiteral("file"));
        // The file key appears only when comparing with a file. The wanted value's key names the
        // source, either "factory" or "file".
        if (!factory)
            out.key(QStringLiteral("file")).string(comparison.file);
        out.key(QStringLiteral("counts")).beginObject();
        const auto counts = comparison.counts();
        // There is one count per kind, in kind order, keyed by the kind's word, with zeros
        // included.
        for (int k = 0; k < SettingsComparison::kindCount; ++k)
            out.key(SettingsComparison::kindWord(Kind(k))).integer(counts[k]);
        out.endObject();
        out.key(QStringLiteral("rows")).beginArray();
        for (const SettingsComparison::Row& row : comparison.rows) {
            out.beginObject().key(QStringLiteral("name")).string(row.name);
            out.key(QStringLiteral("kind")).string(SettingsComparison::kindWord(row.kind));
            out.key(QStringLiteral("device"));
            if (row.device.isEmpty())
                out.null();
            else
                out.value(row.device);
            out.key(factory ? QStringLiteral("factory") : QStringLiteral("file"));
            if (row.wanted.isEmpty())
                out.null();
            else
                out.value(row.wanted);
            // A reason is given only when it is not empty and the row's kind is neither Changes
            // nor Matches.
            if (!row.reason.isEmpty() && row.kind != Kind::Changes && row.kind != Kind::Matches)
                out.key(QStringLiteral("reason")).string(row.reason);
            out.endObject();
        }
        out.endArray();
        return out.text();
    }
    QByteArray out;
    // Text lists only the rows that change: the name, the device value and the wanted value.
    for (const SettingsComparison::Row& row : comparison.rows)
        if (row.kind == Kind::Changes)
            out += escapedControls(row.name).toUtf8() + '\t' + valueText(row.device) + '\t' +
                   valueText(row.wanted) + '\n';
    return out;
}

QString TuneAnswers::comparisonCounts(const SettingsComparison& comparison) {
    const auto counts = comparison.counts();
    QStringList parts;
    // Every kind appears in kind order, even with a count of zero.
    for (int k = 0; k < SettingsComparison::kindCount; ++k)
        parts.append(SettingsComparison::kindWord(SettingsComparison::Kind(k)) + u' ' +
                     QString::number(counts[k]));
    return parts.join(QStringLiteral(", "));
}

namespace {

// NotDone, and any value the switch does not list, reads "not done".
QString readAgainWord(RequestAccount::ReadAgain readAgain) {
    switch (readAgain) {
    case RequestAccount::ReadAgain::Whole:
        return QStringLiteral("whole");
    case RequestAccount::ReadAgain::Partial:
        return QStringLiteral("partial");
    case RequestAccount::ReadAgain::NotDone:
        break;
    }
    return QStringLiteral("not done");
}

} // namespace

// The account exists only in JSON. Its reason comes from AccountOutput for the given status, so
// the same account can read differently under another status.
QByteArray TuneAnswers::account(const RequestAccount& account, int status) {
    JsonAnswer out;
    out.key(QStringLiteral("status")).integer(status);
    out.key(QStringLiteral("reason")).string(AccountOutput::reason(account, status));
    out.key(QStringLiteral("settings")).beginArray();
    for (const RequestAccount::Setting& s : account.settings) {
        out.beginObject();
        out.key(QStringLiteral("name")).string(s.name);
        out.key(QStringLiteral("outcome")).string(AccountOutput::outcomeWord(s));
        out.key(QStringLiteral("meant")).value(s.meant);
        out.key(QStringLiteral("held")).value(AccountOutput::held(s));
        // The abort code is "0x" plus eight lower-case, zero-padded hex digits: 26 gives
        // "0x0000001a". Its meaning is written beside it.
        if (s.abortCode) {
            out.key(QStringLiteral("abortCode"))
                .string(QStringLiteral("0x%1").arg(*s.abortCode, 8, 16, QLatin1Char('0')));
            out.key(QStringLiteral("abort")).string(SdoAbortMeanings::text(*s.abortCode));
        }
        if (!s.reason.isEmpty())
            out.key(QStringLiteral("why")).string(s.reason);
        out.endObject();
    }
    out.endArray();
    out.key(QStringLiteral("skipped")).beginArray();
    // Each skipped pair gives both values asked for and both values the device held.
    for (const RequestAccount::SkippedPair& pair : account.skipped) {
        out.beginObject();
        out.key(QStringLiteral("minimum")).string(pair.minimum);
        out.key(QStringLiteral("maximum")).string(pair.maximum);
        out.key(QStringLiteral("minimumValue")).value(pair.minimumValue);
        out.key(QStringLiteral("maximumValue")).value(pair.maximumValue);
        out.key(QStringLiteral("minimumHeld")).value(pair.minimumHeld);
        out.key(QStringLiteral("maximumHeld")).value(pair.maximumHeld);
        out.endObject();
    }
    out.endArray();
    // The reboot and read-again words and the two flags are present in every account.
    out.key(QStringLiteral("reboot")).string(RequestAccount::rebootWord(account.reboot));
    out.key(QStringLiteral("readAgain")).string(readAgainWord(account.readAgain));
    out.key(QStringLiteral("linkLost")).boolean(account.linkLost);
    out.key(QStringLiteral("cut")).boolean(account.cut);
    return out.text();
}

// Only the status and the reason, the same two keys that account and differences open with.
QByteArray TuneAnswers::failure(int status, const QString& reason) {
    JsonAnswer out;
    out.key(QStringLiteral("status")).integer(status);
    out.key(QStringLiteral("reason")).string(reason);
    return out.text();
}
