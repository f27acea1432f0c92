/*
 * Builds, once per program, the catalogue of settings-file entries from a table of rows keyed by
 * the shared read-write models, then answers lookups on it. The constructor walks the container's
 * models in its name order and copies each matching row's caption, unit, scale, code list and pair
 * or mode link into a Setting, taking restart need and factory value from the model. Code lists
 * come from Data's tables of meaning and code, or, for sources, from Data's captions beside the
 * descriptors of the models they name, each given a typed identifier from a fixed table. codeOf
 * turns a device value back into a code, match turns typed text into one, and unitFor picks an
 * input limit's unit from the device's mode and type.
 */
#include "ValueModels/SettingsCatalogue.h"

#include "ValueModels/Data.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"

#include <QHash>

namespace {

using RW = ReadWriteModels;

// Every save leaves both outputs on this range code (the window shows only "0-24 мА").
constexpr int keptOutputRange = 2;

// What a user types for a meaning: short, Latin, unique within its list.
const QHash<QString, QString>& identifiers() {
    // Built on the first call and kept for the program; value() gives an empty QString for a
    // meaning not listed here, so such a code can be chosen only by its meaning.
    static const QHash<QString, QString> table = {
        {QStringLiteral("Термосопротивление"), QStringLiteral("rtd")},
        {QStringLiteral("Термопара"), QStringLiteral("tc")},
        {QStringLiteral("PT50 (TK 385)"), QStringLiteral("pt50")},
        {QStringLiteral("PT100 (TK 385)"), QStringLiteral("pt100")},
        {QStringLiteral("PT500 (TK 385)"), QStringLiteral("pt500")},
        {QStringLiteral("PT1000 (TK 385)"), QStringLiteral("pt1000")},
        {QStringLiteral("П50 (TK 391)"), QStringLiteral("p50")},
        {QStringLiteral("П100 (TK 391)"), QStringLiteral("p100")},
        {QStringLiteral("П500 (TK 391)"), QStringLiteral("p500")},
        {QStringLiteral("П1000 (TK 391)"), QStringLiteral("p1000")},
        {QStringLiteral("М50 (TK 428)"), QStringLiteral("m50")},
        {QStringLiteral("М100 (TK 428)"), QStringLiteral("m100")},
        {QStringLiteral("М500 (TK 428)"), QStringLiteral("m500")},
        {QStringLiteral("М1000 (TK 428)"), QStringLiteral("m1000")},
        {QStringLiteral("CU50 (TK 426)"), QStringLiteral("cu50")},
        {QStringLiteral("CU100 (TK 426)"), QStringLiteral("cu100")},
        {QStringLiteral("CU500 (TK 426)"), QStringLiteral("cu500")},
        {QStringLiteral("CU1000 (TK 426)"), QStringLiteral("cu1000")},
        {QStringLiteral("NI100"), QStringLiteral("ni100")},
        {QStringLiteral("NI120"), QStringLiteral("ni120")},
        {QStringLiteral("NI500"), QStringLiteral("ni500")},
        {QStringLiteral("NI1000"), QStringLiteral("ni1000")},
        {QStringLiteral("Сопротивление"), QStringLiteral("ohm")},
        {QStringLiteral("TC R"), QStringLiteral("r")},
        {QStringLiteral("TC S"), QStringLiteral("s")},
        {QStringLiteral("TC B"), QStringLiteral("b")},
        {QStringLiteral("TC J"), QStringLiteral("j")},
        {QStringLiteral("TC T"), QStringLiteral("t")},
        {QStringLiteral("TC K"), QStringLiteral("k")},
        {QStringLiteral("TC N"), QStringLiteral("n")},
        {QStringLiteral("TC A-1"), QStringLiteral("a1")},
        {QStringLiteral("TC A-2"), QStringLiteral("a2")},
        {QStringLiteral("TC A-3"), QStringLiteral("a3")},
        {QStringLiteral("TC L"), QStringLiteral("l")},
        {QStringLiteral("TC E"), QStringLiteral("e")},
        {QStringLiteral("TC M"), QStringLiteral("m")},
        {QStringLiteral("U ±1,65V"), QStringLiteral("u1.65v")},
        {QStringLiteral("U ±0,15V"), QStringLiteral("u0.15v")},
        {QStringLiteral("Двухпроводное подключение"), QStringLiteral("2wire")},
        {QStringLiteral("Трёхпроводное подключение"), QStringLiteral("3wire")},
        {QStringLiteral("Четырёхпроводное подключение"), QStringLiteral("4wire")},
        {QStringLiteral("4-20 мА"), QStringLiteral("4-20ma")},
        {QStringLiteral("0-20 мА"), QStringLiteral("0-20ma")},
        {QStringLiteral("0-24 мА"), QStringLiteral("0-24ma")},
        {QStringLiteral("Температура встроенного датчика"), QStringLiteral("internal")},
        {QStringLiteral("Температура с внешнего датчика 1-й канал"), QStringLiteral("external1")},
        {QStringLiteral("Температура с внешнего датчика 2-й канал"), QStringLiteral("external2")},
        {QStringLiteral("Сопротивление внешнего датчика 1-й канал"), QStringLiteral("resistance1")},
        {QStringLiteral("Сопротивление внешнего датчика 2-й канал"), QStringLiteral("resistance2")},
        {QStringLiteral("ЭДС внешнего датчика 1-й канал"), QStringLiteral("emf1")},
        {QStringLiteral("ЭДС внешнего датчика 2-й канал"), QStringLiteral("emf2")},
        {QStringLiteral("Ручной ввод 1"), QStringLiteral("manual1")},
        {QStringLiteral("Ручной ввод 2"), QStringLiteral("manual2")},
    };
    return table;
}

// Gives codes without a sub-index, in the table's iteration order; the identifier is looked up by
// the meaning text, so a meaning gets one only if it is spelled exactly as in identifiers().
QList<SettingsCatalogue::Code> codes(const Data::CodeTable& table) {
    QList<SettingsCatalogue::Code> out;
    for (const auto& [meaning, code] : table)
        out.append({code, std::nullopt, meaning, identifiers().value(meaning)});
    return out;
}

// A source's list: the window's texts beside the entries of the readings they name.
QList<SettingsCatalogue::Code> sources(const QStringList& texts, const QList<ValueModel*>& models) {
    // Pairs the i-th text with the i-th model and stops at the shorter list. The code is the
    // model's descriptor index and the sub-index its descriptor subindex, which is what codeOf
    // compares for pair codes.
    QList<SettingsCatalogue::Code> out;
    for (qsizetype i = 0; i < texts.size() && i < models.size(); ++i)
        out.append({DeviceValue(qint64(models[i]->descriptor().index)),
                    int(models[i]->descriptor().subindex), texts[i],
                    identifiers().value(texts[i])});
    return out;
}

// Codes 0, 1 and 2 in the window's order; the last is keptOutputRange, so the value a save writes
// is one of the listed codes.
Data::CodeTable outputRanges() {
    return {{QStringLiteral("4-20 мА"), DeviceValue(0)},
            {QStringLiteral("0-20 мА"), DeviceValue(1)},
            {QStringLiteral("0-24 мА"), DeviceValue(keptOutputRange)}};
}

QString input(int n) {
    return QStringLiteral("Вход ") + QString::number(n) + QStringLiteral(": ");
}
QString output(int n) {
    return QStringLiteral("Выход ") + QString::number(n) + QStringLiteral(": ");
}
QString limits(int n) {
    return QStringLiteral("Мин/Макс, канал ") + QString::number(n) + QStringLiteral(": ");
}
// Takes a UTF-16 literal so the rows can pass u"..." text directly.
QString errorCurrent(const char16_t* text) {
    return QStringLiteral("Ток ошибки, мА: ") + QString::fromUtf16(text);
}

} // namespace

// A function-local static: C++ constructs it once even if threads race on the first call, and it
// is never rebuilt, so pointers from find, codeOf and match stay valid for the program's life.
const SettingsCatalogue& SettingsCatalogue::instance() {
    static const SettingsCatalogue catalogue;
    return catalogue;
}

SettingsCatalogue::SettingsCatalogue() {
    const QList<ValueModel*> cold1 = Data::input1ColdThSourceModels();
    const QList<ValueModel*> cold2 = Data::input2ColdThSourceModels();
    const QList<ValueModel*> source1 = Data::output1SourceModels();
    const QList<ValueModel*> source2 = Data::output2SourceModels();
    const QString coldJunction = QStringLiteral("Источник компенсации холодного спая");
    const QString milliampere = Data::milliampereUnit();

    // Fields left out take these defaults, so a plain row is just model and caption. Aggregate
    // initialisation fills fields in order, which is why source and limit rows spell out codes,
    // unit and scale before reaching pairOther, pairIndex or mode.
    struct Row {
        ValueModel* model;
        QString caption;
        QList<Code> codes = {};
        QString unit = {};
        double scale = 1.0;
        ValueModel* pairOther = nullptr;
        bool pairIndex = false;
        ValueModel* mode = nullptr;
    };
    // Source pairs: the index row sets pairIndex and points at its sub-index model, the sub-index
    // row points back and leaves pairIndex false; both carry the same code list, so either can be
    // decoded with the other's value. Current rows use scale 0.001, so a stored 4000 shows as 4 in
    // milliamperes.
    const QList<Row> rows = {
        {RW::input1Mode(), input(1) + QStringLiteral("Режим"), codes(Data::inputMode())},
        {RW::input1ThermoresistanceType(), input(1) + QStringLiteral("Тип"),
         codes(Data::inputThermoresistanceType())},
        {RW::input1ThermocoupleType(), input(1) + QStringLiteral("Тип"),
         codes(Data::inputThermocoupleType())},
        {RW::input1ThermoresistanceScheme(), input(1) + QStringLiteral("Схема"),
         codes(Data::inputThermoresistanceScheme())},
        {RW::input1ColdThSourceIndex(),
         input(1) + coldJunction,
         sources(Data::input1ColdThSource(), cold1),
         {},
         1.0,
         RW::input1ColdThSourceSubIndex(),
         true},
        {RW::input1ColdThSourceSubIndex(),
         input(1) + coldJunction,
         sources(Data::input1ColdThSource(), cold1),
         {},
         1.0,
         RW::input1ColdThSourceIndex()},
        {RW::input2Mode(), input(2) + QStringLiteral("Режим"), codes(Data::inputMode())},
        {RW::input2ThermoresistanceType(), input(2) + QStringLiteral("Тип"),
         codes(Data::inputThermoresistanceType())},
        {RW::input2ThermocoupleType(), input(2) + QStringLiteral("Тип"),
         codes(Data::inputThermocoupleType())},
        {RW::input2ThermoresistanceScheme(), input(2) + QStringLiteral("Схема"),
         codes(Data::inputThermoresistanceScheme())},
        {RW::input2ColdThSourceIndex(),
         input(2) + coldJunction,
         sources(Data::input2ColdThSource(), cold2),
         {},
         1.0,
         RW::input2ColdThSourceSubIndex(),
         true},
        {RW::input2ColdThSourceSubIndex(),
         input(2) + coldJunction,
         sources(Data::input2ColdThSource(), cold2),
         {},
         1.0,
         RW::input2ColdThSourceIndex()},
        {RW::output1SourceIndex(),
         output(1) + QStringLiteral("Источник"),
         sources(Data::output1Source(), source1),
         {},
         1.0,
         RW::output1SourceSubIndex(),
         true},
        {RW::output1SourceSubIndex(),
         output(1) + QStringLiteral("Источник"),
         sources(Data::output1Source(), source1),
         {},
         1.0,
         RW::output1SourceIndex()},
        {RW::output1SignalRange(), output(1) + QStringLiteral("Диапазон выходного сигнала"),
         codes(outputRanges())},
        {RW::output2SourceIndex(),
         output(2) + QStringLiteral("Источник"),
         sources(Data::output2Source(), source2),
         {},
         1.0,
         RW::output2SourceSubIndex(),
         true},
        {RW::output2SourceSubIndex(),
         output(2) + QStringLiteral("Источник"),
         sources(Data::output2Source(), source2),
         {},
         1.0,
         RW::output2SourceIndex()},
        {RW::output2SignalRange(), output(2) + QStringLiteral("Диапазон выходного сигнала"),
         codes(outputRanges())},
        {RW::manualInput1(), QStringLiteral("Ручной ввод 1")},
        {RW::manualInput2(), QStringLiteral("Ручной ввод 2")},
        {RW::input1Min(),
         limits(1) + QStringLiteral("Вход, Минимум"),
         {},
         Data::celsiusUnit(),
         1.0,
         nullptr,
         false,
         RW::input1Mode()},
        {RW::input1Max(),
         limits(1) + QStringLiteral("Вход, Максимум"),
         {},
         Data::celsiusUnit(),
         1.0,
         nullptr,
         false,
         RW::input1Mode()},
        {RW::input2Min(),
         limits(2) + QStringLiteral("Вход, Минимум"),
         {},
         Data::celsiusUnit(),
         1.0,
         nullptr,
         false,
         RW::input2Mode()},
        {RW::input2Max(),
         limits(2) + QStringLiteral("Вход, Максимум"),
         {},
         Data::celsiusUnit(),
         1.0,
         nullptr,
         false,
         RW::input2Mode()},
        // Held in microamperes, shown in milliamperes.
        {RW::output1Min(),
         limits(1) + QStringLiteral("Выход, мА, Минимум"),
         {},
         milliampere,
         0.001},
        {RW::output1Max(),
         limits(1) + QStringLiteral("Выход, мА, Максимум"),
         {},
         milliampere,
         0.001},
        {RW::output2Min(),
         limits(2) + QStringLiteral("Выход, мА, Минимум"),
         {},
         milliampere,
         0.001},
        {RW::output2Max(),
         limits(2) + QStringLiteral("Выход, мА, Максимум"),
         {},
         milliampere,
         0.001},
        {RW::errorSensorValue(),
         errorCurrent(u"Отсутствие/повреждение датчика"),
         {},
         milliampere,
         0.001},
        {RW::errorMinLimitValue(),
         errorCurrent(u"Переход через нижний предел"),
         {},
         milliampere,
         0.001},
        {RW::errorMaxLimitValue(),
         errorCurrent(u"Переход через верхний предел"),
         {},
         milliampere,
         0.001},
        {RW::errorInputValue(), errorCurrent(u"Ошибка АЦП"), {}, milliampere, 0.001},
        {RW::deviceName(), QString()},
    };

    // The settings file's names and order are the container's.
    const ReadWriteModels container;
    // The outer loop fixes the catalogue's order as the container's name order; a model with no
    // row, or one the container leaves out, gets no Setting, and a model matched by two rows would
    // get two.
    for (qsizetype i = 0; i < container.values().size(); ++i) {
        ValueModel* model = container.values()[i];
        for (const Row& row : rows) {
            if (row.model != model)
                continue;
            Setting s;
            s.name = container.names()[i];
            s.model = model;
            s.caption = row.caption;
            s.unit = row.unit;
            s.scale = row.scale;
            s.needsRestart = model->needsRestart();
            // The factory value is whatever the model holds as the device's value when the
            // catalogue is first built; it is not refreshed later.
            s.factory = model->descriptor().defaultValue();
            s.codes = row.codes;
            s.pairOther = row.pairOther;
            s.pairIndex = row.pairIndex;
            s.mode = row.mode;
            // The device name can be shown but not written; each save overwrites both signal
            // ranges with keptOutputRange, matching the one range the window offers.
            if (model == RW::deviceName())
                s.keeper = Keeper::ReadOnly;
            if (model == RW::output1SignalRange() || model == RW::output2SignalRange()) {
                s.keeper = Keeper::Tool;
                s.kept = DeviceValue(keptOutputRange);
            }
            m_settings.append(s);
        }
    }
}

// Linear search returning the first setting with this name, as a pointer into m_settings that
// stays valid because the list never changes after construction.
const SettingsCatalogue::Setting* SettingsCatalogue::find(const QString& name) const {
    for (const Setting& s : m_settings)
        if (s.name == name)
            return &s;
    return nullptr;
}

const SettingsCatalogue::Setting* SettingsCatalogue::find(const ValueModel* model) const {
    for (const Setting& s : m_settings)
        if (s.model == model)
            return &s;
    return nullptr;
}

// Returns the first code that fits. A plain code matches value alone; a pair code needs both
// halves, with value as the index on the index entry and as the sub-index on the other. For a code
// with index 5 and sub-index 2, the index entry matches value 5 with other 2, the sub-index entry
// value 2 with other 5.
const SettingsCatalogue::Code* SettingsCatalogue::codeOf(const Setting& setting,
                                                         const DeviceValue& value,
                                                         const DeviceValue& other) {
    // Empty, text and model values never name a code; a pair code also fails when other is left
    // empty, since an empty value equals only another empty one.
    if (!value.isNumber())
        return nullptr;
    for (const Code& c : setting.codes) {
        if (!c.subindex) {
            if (c.code == value)
                return &c;
            continue;
        }
        const DeviceValue& index = setting.pairIndex ? value : other;
        const DeviceValue& subindex = setting.pairIndex ? other : value;
        if (c.code == index && DeviceValue(qint64(*c.subindex)) == subindex)
            return &c;
    }
    return nullptr;
}

const SettingsCatalogue::Code* SettingsCatalogue::match(const Setting& setting, const QString& text,
                                                        QString* error) {
    // Surrounding spaces are dropped before the empty check, so all-blank text is rejected too.
    const QString typed = text.trimmed();
    // Stores the reason only when the caller gave somewhere to put it, and yields nullptr.
    const auto fail = [&](const QString& why) -> const Code* {
        if (error)
            *error = why;
        return nullptr;
    };
    if (setting.codes.isEmpty())
        return fail(setting.name + QStringLiteral(" has no list of meanings"));
    if (typed.isEmpty())
        return fail(QStringLiteral("an empty text names no meaning"));
    // Whole words first: "pt100" is not a beginning of "pt1000" here.
    for (const Code& c : setting.codes)
        if (c.meaning.compare(typed, Qt::CaseInsensitive) == 0 ||
            c.identifier.compare(typed, Qt::CaseInsensitive) == 0)
            return &c;
    // Second pass on beginnings of meaning or identifier; a code matching on both is added once.
    // With pt100 and pt1000 both listed, "pt1" finds two and fails, while "pt100" was already
    // taken whole in the first pass.
    QList<const Code*> found;
    for (const Code& c : setting.codes)
        if (c.meaning.startsWith(typed, Qt::CaseInsensitive) ||
            c.identifier.startsWith(typed, Qt::CaseInsensitive))
            found.append(&c);
    if (found.size() == 1)
        return found.first();
    if (found.isEmpty())
        return fail(QStringLiteral("no meaning of ") + setting.name +
                    QStringLiteral(" begins so; see zelk-tune settings ") + setting.name);
    // The error lists the candidates by identifier so one of them can be typed whole.
    QStringList names;
    for (const Code* c : found)
        names.append(c->identifier);
    return fail(QStringLiteral("more than one meaning of ") + setting.name +
                QStringLiteral(" begins so: ") + names.join(QStringLiteral(", ")));
}

QString SettingsCatalogue::unitFor(const Setting& setting) {
    // Only input-limit rows carry a mode; every other setting keeps its row unit.
    if (!setting.mode)
        return setting.unit;
    const bool two = setting.mode == RW::input2Mode();
    // Reads the device's held value, not a pending edit, so the unit follows what the device last
    // reported.
    const DeviceValue mode = setting.mode->defaultValue();
    // Mode 0 consults the same input's thermoresistance type and mode 1 its thermocouple type.
    // Only the plain resistance meaning switches to ohms, and a thermocouple meaning starting with
    // "U" switches to millivolts.
    if (mode == DeviceValue(0)) {
        ValueModel* type =
            two ? RW::input2ThermoresistanceType() : RW::input1ThermoresistanceType();
        if (Data::find_key_by_value(Data::inputThermoresistanceType(), type->defaultValue()) ==
            QStringLiteral("Сопротивление"))
            return Data::ohmUnit();
    } else if (mode == DeviceValue(1)) {
        ValueModel* type = two ? RW::input2ThermocoupleType() : RW::input1ThermocoupleType();
        const std::optional<QString> text =
            Data::find_key_by_value(Data::inputThermocoupleType(), type->defaultValue());
        if (text && text->startsWith(u'U'))
            return Data::millivoltUnit();
    }
    // Any other mode or type, or a value missing from the table, falls back to the row's unit,
    // Celsius for input limits.
    return setting.unit;
}
