#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"
#include "Worker/SaveWriteList.h"
#include "Worker/SettingsFile.h"

#include <QList>
#include <QString>

class ReadWriteModels;
class ValueModel;

// What an import of a settings file does to the read-write models and what it then writes to
// the device whose settings they hold as their defaults: the window's import, and the command
// line's import and verify, take it from here alike.
class ImportPlan {
public:
    // Puts each member of the file into the model of its name, as an import does. A model holds
    // no array or object: such a member arrives as no value, which no entry takes, so its write
    // fails in the save like any other value of the wrong kind.
    static void apply(const QList<SettingsFile::Member>& members, ReadWriteModels& models);
    // What the import's save takes after apply: every model not at its default.
    static QList<ValueModel*> changed(const ReadWriteModels& models);

    // One entry the import writes and the value it leaves there (its last write).
    struct Target {
        QString name; // the settings file's name of the entry, or its index
        Descriptor descriptor;
        DeviceValue value;
    };

    QList<Target> targets;
    // Limit pairs the save leaves on the device as they are.
    QList<SaveWriteList::SkippedPair> skipped;

    // The plan of an import of these members; the models' values are left as they were.
    static ImportPlan build(const QList<SettingsFile::Member>& members, ReadWriteModels& models);

    // Whether the device's value of the entry is what a write of `target` leaves there: the
    // same bytes in the entry's type (a real in a real32 entry is what it rounds to), or, for
    // what the link does not encode, equal values.
    static bool holds(const Descriptor& entry, const DeviceValue& device,
                      const DeviceValue& target);

    // The file's name of the model that stands for the entry, or its index ("0x2001:10").
    static QString entryName(const Descriptor& entry, const ReadWriteModels& models);
};
