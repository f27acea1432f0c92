#pragma once

#include "Cli/SettingsByName.h"
#include "Worker/SettingsFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class MainModel;
class ValueModel;

// zelk-tune's commands on settings by name, and the dry runs, on a model linked to the device;
// each runs in the model's worker thread.
class SettingsCommand {
public:
    struct Outcome {
        int status = 0;
        QByteArray output;
    };

    // The models `get` reads for these names (all the settings file's without a name).
    // With `meanings`, also what a value's meaning or unit is read from.
    static QList<ValueModel*> modelsOf(const SettingsByName& settings, const QStringList& names,
                                       bool meanings = true);
    // get: the device's values of the names (all without a name); without `raw`, a code with
    // its meaning and a value with its unit.
    static Outcome get(const SettingsByName& settings, const QStringList& names, bool json,
                       bool raw = false);
    // settings: what each named setting is (all without a name); no device needed.
    static QByteArray catalogue(const QStringList& names, bool json);

    // What a save of the values prepareSet put in writes, nothing written: the writes in
    // order and whether the device restarts after them. The models get their read values back.
    static Outcome dryRun(MainModel& model, bool json);
    // Puts the values into the models for the save; the reason nothing can be written (a limit
    // pair that would not hold its minimum below its maximum), with the models as read, or
    // empty.
    static QString prepareSet(MainModel& model,
                              const QList<SettingsByName::Assignment>& assignments);
    // The same for an import of a settings file's members.
    static Outcome dryRunImport(MainModel& model, const QList<SettingsFile::Member>& members,
                                bool json);
};
