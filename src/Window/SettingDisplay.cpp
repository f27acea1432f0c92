/*
 * Turns a settings-file name and value into the settings tab's text. A fixed table gives each
 * shown setting its caption and a form, and ownText() formats the value by that form, falling back
 * to the plain value when the value does not fit it. text() adds the pair's meaning from
 * SettingsCatalogue for a member of a source pair. Names not in the table keep their clipped name,
 * or the dictionary's, and their plain value.
 */
#include "Window/SettingDisplay.h"

#include "Binders/FormattedFloat.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "Log/ClippedText.h"
#include "ValueModels/Data.h"
#include "ValueModels/DeviceIdentity.h"
#include "ValueModels/SettingsCatalogue.h"

#include <QList>

namespace {

// How ownText() writes a value: as is, as a code's text, as a number times the coefficient, as hex
// of at least four digits, as the one known output range, or as a firmware version.
enum class Form { Plain, Code, Number, Hex, Range, Firmware };

struct Shown {
    const char16_t* name;
    const char16_t* caption;
    Form form;
    // Used by Form::Code only: returns the table whose key for the value is the text shown.
    const Data::CodeTable* (*codes)() = nullptr;
    // Applied by Form::Number only: a stored 4000 times 0.001 is shown as 4.
    double coefficient = 1.0;
    // Makes unit() return the milliampere unit; every other setting has none.
    bool milliamperes = false;
};

const Data::CodeTable* modes() {
    return &Data::inputMode();
}
const Data::CodeTable* resistanceTypes() {
    return &Data::inputThermoresistanceType();
}
const Data::CodeTable* thermocoupleTypes() {
    return &Data::inputThermocoupleType();
}
const Data::CodeTable* schemes() {
    return &Data::inputThermoresistanceScheme();
}

// In the order of the settings file.
const QList<Shown>& shown() {
    // Built once, on the first call; find() scans it in order, so a name listed twice would always
    // get its first row.
    static const QList<Shown> table{
        {u"input1Mode", u"Вход 1: режим", Form::Code, modes},
        {u"input1ThermoresistanceType", u"Вход 1: тип термосопротивления", Form::Code,
         resistanceTypes},
        {u"input1ThermocoupleType", u"Вход 1: тип термопары", Form::Code, thermocoupleTypes},
        {u"input1ThermoresistanceScheme", u"Вход 1: схема", Form::Code, schemes},
        {u"input1ColdThSourceIndex", u"Вход 1: источник компенсации, индекс", Form::Hex},
        {u"input1ColdThSourceSubIndex", u"Вход 1: источник компенсации, подындекс", Form::Plain},
        {u"input2Mode", u"Вход 2: режим", Form::Code, modes},
        {u"input2ThermoresistanceType", u"Вход 2: тип термосопротивления", Form::Code,
         resistanceTypes},
        {u"input2ThermocoupleType", u"Вход 2: тип термопары", Form::Code, thermocoupleTypes},
        {u"input2ThermoresistanceScheme", u"Вход 2: схема", Form::Code, schemes},
        {u"input2ColdThSourceIndex", u"Вход 2: источник компенсации, индекс", Form::Hex},
        {u"input2ColdThSourceSubIndex", u"Вход 2: источник компенсации, подындекс", Form::Plain},
        {u"output1SourceIndex", u"Выход 1: источник, индекс", Form::Hex},
        {u"output1SourceSubIndex", u"Выход 1: источник, подындекс", Form::Plain},
        {u"output1SignalRange", u"Выход 1: диапазон выходного сигнала", Form::Range},
        {u"output2SourceIndex", u"Выход 2: источник, индекс", Form::Hex},
        {u"output2SourceSubIndex", u"Выход 2: источник, подындекс", Form::Plain},
        {u"output2SignalRange", u"Выход 2: диапазон выходного сигнала", Form::Range},
        {u"manualInput1", u"Ручной ввод 1", Form::Number},
        {u"manualInput2", u"Ручной ввод 2", Form::Number},
        {u"input1Min", u"Вход 1: минимум", Form::Number},
        {u"input1Max", u"Вход 1: максимум", Form::Number},
        {u"input2Min", u"Вход 2: минимум", Form::Number},
        {u"input2Max", u"Вход 2: максимум", Form::Number},
        {u"output1Min", u"Выход 1: минимум", Form::Number, nullptr, 0.001, true},
        {u"output1Max", u"Выход 1: максимум", Form::Number, nullptr, 0.001, true},
        {u"output2Min", u"Выход 2: минимум", Form::Number, nullptr, 0.001, true},
        {u"output2Max", u"Выход 2: максимум", Form::Number, nullptr, 0.001, true},
        {u"errorSensorValue", u"Ток ошибки: отсутствие/повреждение датчика", Form::Number, nullptr,
         0.001, true},
        {u"errorMinLimitValue", u"Ток ошибки: переход через нижний предел", Form::Number, nullptr,
         0.001, true},
        {u"errorMaxLimitValue", u"Ток ошибки: переход через верхний предел", Form::Number, nullptr,
         0.001, true},
        {u"errorInputValue", u"Ток ошибки: ошибки входа", Form::Number, nullptr, 0.001, true},
        {u"deviceName", u"Название устройства", Form::Plain},
        {u"firmwareVersion", u"Версия системного ПО", Form::Firmware},
    };
    return table;
}

const Shown* find(const QString& name) {
    for (const Shown& s : shown())
        if (name == QStringView(s.name))
            return &s;
    return nullptr;
}

QString plain(const DeviceValue& value) {
    // A real uses the field's float format; any other value is shown as text.
    if (value.isReal())
        return formatted_float(value.toReal());
    // Outside text: clipped, its controls shown escaped.
    return clippedText(value.isText() ? value.toString() : value.toText());
}

QString ownText(const QString& name, const DeviceValue& value) {
    // An empty value shows as nothing, whatever the form, and text() then adds no pair meaning
    // either.
    if (value.isEmpty())
        return {};
    const Shown* s = find(name);
    if (!s)
        return plain(value);
    switch (s->form) {
    case Form::Plain:
        break;
    case Form::Code:
        // A code not in the table falls through to the plain value.
        if (const auto text = Data::find_key_by_value(*s->codes(), value))
            return *text;
        break;
    case Form::Number:
        if (value.isNumber())
            return formatted_float(value.toReal() * s->coefficient);
        break;
    case Form::Hex:
        // Negative or non-integer values fall through to plain; the padding never cuts, so 26
        // gives 0x001A and 0x12345 stays five digits.
        if (value.isInt() && value.toInt() >= 0)
            return QStringLiteral("0x") +
                   QString::number(value.toInt(), 16).toUpper().rightJustified(4, u'0');
        break;
    case Form::Range:
        // The one range the tab shows.
        if (value.isInt() && value.toInt() == 2)
            return QStringLiteral("0-24 мА");
        break;
    case Form::Firmware:
        if (value.isInt())
            return DeviceIdentity::firmwareVersionText(value);
        break;
    }
    return plain(value);
}

} // namespace

QString SettingDisplay::caption(const QString& name) {
    const Shown* s = find(name);
    return s ? QString::fromUtf16(s->caption) : clippedText(name);
}

QString SettingDisplay::caption(const QString& name, const Descriptor& entry) {
    // Names the tab shows keep its caption even when the dictionary has the entry.
    if (find(name))
        return caption(name);
    const auto text = [](std::string_view v) {
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    };
    // Looks for the dictionary entry with the same descriptor, and the first match wins; a plain
    // object, or an entry whose name already begins with its record's name, shows the entry name
    // alone, otherwise the record's name and a colon come first.
    for (const EdsObject& o : eds.objects())
        for (const EdsEntry& e : o.entries)
            if (e.descriptor.sameEntry(entry))
                // "Error Currents 5" needs no "Error Currents: " before it.
                return !o.isRecord || e.name.starts_with(o.name)
                           ? text(e.name)
                           : text(o.name) + QStringLiteral(": ") + text(e.name);
    // No entry matched: the clipped name.
    return clippedText(name);
}

QString SettingDisplay::pairName(const QString& name) {
    const SettingsCatalogue::Setting* s = SettingsCatalogue::instance().find(name);
    // Empty when the name is not in the catalogue, has no pair, or its pair's name is not found
    // there.
    const SettingsCatalogue::Setting* other =
        s && s->pairOther ? SettingsCatalogue::instance().find(s->pairOther) : nullptr;
    return other ? other->name : QString();
}

QString SettingDisplay::text(const QString& name, const DeviceValue& value,
                             const DeviceValue& other) {
    QString shown = ownText(name, value);
    const SettingsCatalogue::Setting* s = SettingsCatalogue::instance().find(name);
    // The meaning is added only to a non-empty text of a catalogued pair member; codeOf gets both
    // values because the meaning rests on the two together, and no match adds nothing.
    if (shown.isEmpty() || !s || !s->pairOther)
        return shown;
    // Half a pair names nothing by itself: the meaning is the whole pair's.
    if (const SettingsCatalogue::Code* code = SettingsCatalogue::codeOf(*s, value, other))
        shown += QStringLiteral(" (") + code->meaning + u')';
    return shown;
}

QString SettingDisplay::unit(const QString& name) {
    const Shown* s = find(name);
    return s && s->milliamperes ? Data::milliampereUnit() : QString();
}
