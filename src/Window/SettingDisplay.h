#pragma once

#include "Values/DeviceValue.h"

#include <QString>

// How the window shows a setting of the settings file by its name: the caption of its place on
// the settings tab, and a value as the tab shows it (a code as its text in the window's lists,
// a number with the field's precision and coefficient) with its unit. An entry the tab does not
// show keeps its name and its plain value.
class SettingDisplay {
public:
    static QString caption(const QString& name);
    static QString text(const QString& name, const DeviceValue& value);
    static QString unit(const QString& name);
};
