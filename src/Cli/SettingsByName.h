#pragma once

#include "Values/DeviceValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ValueModel;

// The device's settings as a script names them: by the settings file's names, each value in the
// file's form and taken as the file's import takes it.
class SettingsByName {
public:
    SettingsByName();

    // The settings file's names, in its order: what `get` reads.
    const QStringList& names() const { return m_names; }
    // The model of a name; nothing for a name the settings file does not have.
    ValueModel* model(const QString& name) const;

    // The names closest to one that is not there, closest first (at most three).
    QStringList nearest(const QString& name) const;
    // The usage error for a name that is not there, with the nearest names offered.
    QString unknownName(const QString& name) const;

    // NAME=VALUE of `set`.
    struct Assignment {
        QString name;
        ValueModel* model = nullptr;
        DeviceValue value;
    };
    struct Assignments {
        QList<Assignment> items;
        // Why the assignments cannot be written, naming the one at fault; empty when they can.
        QString error;
    };
    // Each value as the import takes it from a file, checked against its entry's type: a value
    // the entry cannot hold refuses them all.
    Assignments parseAssignments(const QStringList& operands) const;

    // One JSON value of the settings file (NaN and the infinities allowed), as its reader
    // makes it; nothing for anything else.
    static std::optional<DeviceValue> parseValue(const QString& text);
    // Why the entry cannot hold the value; empty when it can.
    static QString refusal(const ValueModel& model, const DeviceValue& value);
    // Why a real32 entry cannot hold the number within the digits it is shown with (beyond its
    // range, or too small for its precision), naming the nearest value it holds; empty when it
    // can.
    static QString realRefusal(double value);

private:
    // Why an assignment's code is none of its setting's list (a source's with the other half
    // among `all`, where named), naming what is allowed; empty when it is one.
    static QString codeRefusal(const Assignment& a, const QList<Assignment>& all);

    QStringList m_names;
    QList<ValueModel*> m_models;
};
