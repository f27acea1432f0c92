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
    // A member of the file the import leaves out: a name no setting has, or a NaN (a limit's is
    // left to its pair, which the save skips with a warning of its own). A value the entry
    // cannot hold is not among them: the save tries it and refuses it with an error line.
    struct PassedOver {
        enum class Why { NoSuchSetting, NotANumber };
        QString name;
        DeviceValue value; // as the file holds it; empty for an array or an object
        Why why = Why::NoSuchSetting;
    };

    // Puts each member of the file into the model of its name, as an import does. A model holds
    // no array or object: such a member arrives as no value, which no entry takes, so its write
    // fails in the save like any other value of the wrong kind. A NaN is no setting: it is left
    // out, except in a limit, whose pair the save skips.
    static void apply(const QList<SettingsFile::Member>& members, ReadWriteModels& models);
    // The members of the file an import leaves out, in file order.
    static QList<PassedOver> passedOverMembers(const QList<SettingsFile::Member>& members,
                                               const ReadWriteModels& models);
    // The one warning line that names them; empty when there are none. At most a few are
    // named, the rest counted.
    static QString passedOverText(const QList<PassedOver>& passedOver);
    // What the import's save takes after apply: every model not at its default.
    static QList<ValueModel*> changed(const ReadWriteModels& models);

    // One entry the import writes and the value it leaves there (its last write).
    struct Target {
        QString name; // the settings file's name of the entry, or its index
        Descriptor descriptor;
        DeviceValue value;
    };

    QList<Target> targets;
    QList<PassedOver> passedOver;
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
