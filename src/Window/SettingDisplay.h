#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"

#include <QString>

// How the window shows a setting of the settings file by its name: the caption of its place on
// the settings tab, and a value as the tab shows it (a code as its text in the window's lists,
// a number with the field's precision and coefficient) with its unit. An entry the tab does not
// show keeps its name and its plain value. A member of a source pair shows beside its own value
// the meaning the window's list gives the pair.
class SettingDisplay {
public:
    static QString caption(const QString& name);
    // An entry the tab does not show: its name in the device's dictionary, `name` without one.
    static QString caption(const QString& name, const Descriptor& entry);
    // `other`: for a member of a source pair, the other member's value beside it.
    static QString text(const QString& name, const DeviceValue& value,
                        const DeviceValue& other = {});
    static QString unit(const QString& name);
    // The other member of a source pair; empty for any other setting.
    static QString pairName(const QString& name);
};
