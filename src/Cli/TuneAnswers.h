#pragma once

#include "Connection/SerialPortInfo.h"
#include "Trend/CsvRecorder.h"
#include "Values/DeviceValue.h"
#include "Worker/RequestAccount.h"
#include "Worker/SettingsComparison.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// What zelk-tune prints of a command's outcome: text for a person (lines a script can cut
// too), or one JSON object. Both are made here from the same values, so they say the same.
class TuneAnswers {
public:
    static QByteArray ports(const SerialPortList& ports, bool json);
    // name: the device name as read, trailing NULs and all.
    static QByteArray info(const DeviceValue& name, const QString& firmware, int channels,
                           bool json);

    // get: each setting's name and the device's value, in the settings file's form.
    using Setting = std::pair<QString, DeviceValue>;
    static QByteArray settings(const QList<Setting>& settings, bool json);

    // read: one poll's time and its columns; a column with no value (a one-channel device's
    // second channel, a failed read) is left out.
    static QByteArray measured(const QDateTime& time, const QList<CsvRecorder::Field>& fields,
                               bool json);

    // verify: a setting the device holds other than an import of the file leaves it.
    struct Difference {
        QString name;
        DeviceValue file;
        // Nothing for a name the device does not have.
        std::optional<DeviceValue> device;
    };
    static QByteArray differences(const QList<Difference>& differences, bool json);

    // diff: a line per setting that would change (name, device, file or factory value); with
    // `json` every row with its kind, the counts and the status.
    static QByteArray comparison(const SettingsComparison& comparison, bool json);
    // diff's counts for standard error: "changes 1, matches 20, ...".
    static QString comparisonCounts(const SettingsComparison& comparison);

    // export - in a JSON session: the settings file's members as one object under "settings".
    static QByteArray exported(const QList<Setting>& entries);

    // set, import, reboot, restore: the request's account, with the status it ends with and
    // that status's reason.
    static QByteArray account(const RequestAccount& account, int status);
    // A command that ended before any account or answer: its status and why.
    static QByteArray failure(int status, const QString& reason);
};
