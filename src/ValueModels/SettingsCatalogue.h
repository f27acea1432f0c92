#pragma once

#include "Values/DeviceValue.h"

#include <QList>
#include <QString>

#include <optional>

class ValueModel;

// What each setting of the settings file is, as the window shows it: its caption, unit, restart
// need, factory value and, for a coded setting, each code with the meaning of the window's list
// and a short Latin identifier to type. A source (cold junction, output) is a pair of entries,
// index and sub-index; its codes are the pair's, given on both members.
class SettingsCatalogue {
public:
    enum class Keeper {
        Device, // the device holds what is written
        Tool,   // every save writes the tool's own value over it
        ReadOnly
    };
    struct Code {
        // The entry's code; for a source, the index, with the sub-index beside it.
        DeviceValue code;
        std::optional<int> subindex;
        QString meaning;
        QString identifier;
    };
    struct Setting {
        QString name;
        ValueModel* model = nullptr;
        QString caption;
        // The unit the window shows, and what a device value is multiplied by to be in it.
        QString unit;
        double scale = 1.0;
        bool needsRestart = false;
        DeviceValue factory;
        Keeper keeper = Keeper::Device;
        DeviceValue kept; // what the tool writes, for Keeper::Tool
        QList<Code> codes;
        // A source: the other member of its pair, and whether this one is the index.
        ValueModel* pairOther = nullptr;
        bool pairIndex = false;
        // An input limit: its unit follows these two settings (mode, and the type it names).
        ValueModel* mode = nullptr;
    };

    static const SettingsCatalogue& instance();

    // The settings file's settings, in its order.
    const QList<Setting>& settings() const { return m_settings; }
    const Setting* find(const QString& name) const;
    const Setting* find(const ValueModel* model) const;

    // The code of a value; for a source, with its pair's other member's value.
    static const Code* codeOf(const Setting& setting, const DeviceValue& value,
                              const DeviceValue& other = {});
    // A code by itself, its meaning or its identifier, case-insensitive, a unique beginning of
    // one enough; nothing, with the reason, for no match or more than one.
    static const Code* match(const Setting& setting, const QString& text, QString* error);
    // An input limit's unit for the mode and type the device holds; the setting's own else.
    static QString unitFor(const Setting& setting);

private:
    SettingsCatalogue();
    QList<Setting> m_settings;
};
