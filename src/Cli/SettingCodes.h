#pragma once

#include "Values/DeviceValue.h"

#include <QList>
#include <QString>

#include <optional>

class ValueModel;

// What a setting may hold beyond its entry's type, as the window offers it: the codes of the
// sensor types, modes, schemes and signal ranges, and the entries a source may name. The
// command line checks every value against them before the port is opened.
class SettingCodes {
public:
    // The codes the setting takes; nothing for a setting that is no code.
    static std::optional<QList<qint64>> codes(const ValueModel* model);

    // A source's two settings and the entries the window offers for it.
    struct Source {
        ValueModel* index;
        ValueModel* subindex;
        QList<const ValueModel*> entries;
    };
    static const QList<Source>& sources();

    // Why the values named cannot stand (a code outside its list, a source that names no
    // offered entry, a forced output range other than the one kept), naming what is allowed;
    // empty when they can. `value` gives the value named for a model, or nothing.
    static QString refusal(const ValueModel* model, const DeviceValue& value,
                           const std::optional<DeviceValue>& pairedValue);

    // Why a real32 entry cannot hold the number within the digits it is shown with (beyond
    // its range, or too small for its precision), naming the nearest value it holds; empty
    // when it can.
    static QString realRefusal(double value);
};
