/*
 * Holds fixed tables that device values and shown texts are translated through. Each table is a
 * function-local static, built once on its first call from UTF-16 literals and returned by
 * reference for the rest of the run. CodeTables pair a shown text with the device's code,
 * RangeTables pair the same texts with a range, and ErrorTables name error-word bits. The
 * *SourceModels lists give the models behind the source texts, position by position.
 * find_key_by_value and find_range search these tables linearly.
 */
#include "ValueModels/Data.h"

#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"

namespace Data {

namespace {

// Builds a table of text and DeviceValue pairs from literals, reserving the whole size first. The
// rows keep the literals' order, which a lookup's first match follows.
CodeTable codeTable(std::initializer_list<QPair<const char16_t*, int>> rows) {
    CodeTable table;
    table.reserve(qsizetype(rows.size()));
    for (const auto& row : rows)
        table.append({QString::fromUtf16(row.first), DeviceValue(row.second)});
    return table;
}

// As codeTable, but the second item of each row is a Range kept as given.
RangeTable rangeTable(std::initializer_list<QPair<const char16_t*, Range>> rows) {
    RangeTable table;
    table.reserve(qsizetype(rows.size()));
    for (const auto& row : rows)
        table.append({QString::fromUtf16(row.first), row.second});
    return table;
}

QStringList textList(std::initializer_list<const char16_t*> texts) {
    QStringList list;
    list.reserve(qsizetype(texts.size()));
    for (const auto* text : texts)
        list.append(QString::fromUtf16(text));
    return list;
}

} // namespace

const CodeTable& inputMode() {
    // Built once, on the first call; C++ makes that first initialisation run once even when
    // threads race to it.
    static const CodeTable table = codeTable({
        {u"Термосопротивление", 0},
        {u"Термопара", 1},
    });
    return table;
}

const CodeTable& inputThermoresistanceType() {
    // The codes are not in row order and leave gaps (13 to 16 are absent), so a code is looked up
    // by searching the rows, not by index.
    static const CodeTable table = codeTable({
        {u"PT50 (TK 385)", 1},    {u"PT100 (TK 385)", 2}, {u"PT500 (TK 385)", 21},
        {u"PT1000 (TK 385)", 3},  {u"П50 (TK 391)", 4},   {u"П100 (TK 391)", 5},
        {u"П500 (TK 391)", 22},   {u"П1000 (TK 391)", 6}, {u"М50 (TK 428)", 11},
        {u"М100 (TK 428)", 12},   {u"М500 (TK 428)", 19}, {u"М1000 (TK 428)", 20},
        {u"CU50 (TK 426)", 7},    {u"CU100 (TK 426)", 8}, {u"CU500 (TK 426)", 17},
        {u"CU1000 (TK 426)", 18}, {u"NI100", 9},          {u"NI120", 23},
        {u"NI500", 24},           {u"NI1000", 25},        {u"Сопротивление", 10},
    });
    return table;
}

const RangeTable& thermoresistanceRange() {
    // Its texts are those of inputThermoresistanceType, so find_range can take a text that
    // find_key_by_value found there. A type added to one table needs a row in the other.
    static const RangeTable table = rangeTable({
        {u"PT50 (TK 385)", {-200, 850}},  {u"PT100 (TK 385)", {-200, 850}},
        {u"PT500 (TK 385)", {-200, 850}}, {u"PT1000 (TK 385)", {-200, 850}},
        {u"П50 (TK 391)", {-200, 850}},   {u"П100 (TK 391)", {-200, 850}},
        {u"П500 (TK 391)", {-200, 850}},  {u"П1000 (TK 391)", {-200, 850}},
        {u"М50 (TK 428)", {-180, 200}},   {u"М100 (TK 428)", {-180, 200}},
        {u"М500 (TK 428)", {-180, 200}},  {u"М1000 (TK 428)", {-180, 200}},
        {u"CU50 (TK 426)", {-50, 200}},   {u"CU100 (TK 426)", {-50, 200}},
        {u"CU500 (TK 426)", {-50, 200}},  {u"CU1000 (TK 426)", {-50, 200}},
        {u"NI100", {-60, 180}},           {u"NI120", {-60, 180}},
        {u"NI500", {-60, 180}},           {u"NI1000", {-60, 180}},
        {u"Сопротивление", {0, 5000}},
    });
    return table;
}

const CodeTable& inputThermocoupleType() {
    // The two voltage rows hold codes 12 and 13 but sit after 14 and 15: the table keeps row
    // order, not code order.
    static const CodeTable table = codeTable({
        {u"TC R", 1},
        {u"TC S", 2},
        {u"TC B", 3},
        {u"TC J", 4},
        {u"TC T", 5},
        {u"TC K", 6},
        {u"TC N", 7},
        {u"TC A-1", 8},
        {u"TC A-2", 9},
        {u"TC A-3", 10},
        {u"TC L", 11},
        {u"TC E", 14},
        {u"TC M", 15},
        {u"U ±1,65V", 12},
        {u"U ±0,15V", 13},
    });
    return table;
}

const RangeTable& thermocoupleRange() {
    // Keyed by the texts of inputThermocoupleType, one row for each of its fifteen.
    static const RangeTable table = rangeTable({
        {u"TC R", {-50, 1768}},
        {u"TC S", {-50, 1768}},
        {u"TC B", {0, 1820}},
        {u"TC J", {-210, 1200}},
        {u"TC T", {-270, 400}},
        {u"TC K", {-270, 1372}},
        {u"TC N", {-270, 1300}},
        {u"TC A-1", {0, 2500}},
        {u"TC A-2", {0, 1800}},
        {u"TC A-3", {0, 1800}},
        {u"TC L", {-200, 800}},
        {u"TC E", {-270, 1000}},
        {u"TC M", {-200, 100}},
        {u"U ±1,65V", {-1500, 1500}},
        {u"U ±0,15V", {-150, 150}},
    });
    return table;
}

const CodeTable& inputThermoresistanceScheme() {
    static const CodeTable table = codeTable({
        {u"Двухпроводное подключение", 2},
        {u"Трёхпроводное подключение", 3},
        {u"Четырёхпроводное подключение", 4},
    });
    return table;
}

const QStringList& input1ColdThSource() {
    // Four texts, in the order of the models input1ColdThSourceModels() returns; the two lists
    // change together.
    static const QStringList list = textList({
        u"Температура встроенного датчика",
        u"Температура с внешнего датчика 2-й канал",
        u"Ручной ввод 1",
        u"Ручной ввод 2",
    });
    return list;
}

const QStringList& input2ColdThSource() {
    // As for input 1, but with the other external sensor in second place, matching
    // input2ColdThSourceModels().
    static const QStringList list = textList({
        u"Температура встроенного датчика",
        u"Температура с внешнего датчика 1-й канал",
        u"Ручной ввод 1",
        u"Ручной ввод 2",
    });
    return list;
}

const QStringList& inputOneChannelColdThSource() {
    // Three texts for a one-channel device, with no external sensor among them, matching
    // inputOneChannelColdThSourceModels().
    static const QStringList list = textList({
        u"Температура встроенного датчика",
        u"Ручной ввод 1",
        u"Ручной ввод 2",
    });
    return list;
}

const QStringList& output1Source() {
    // Six texts matching output1SourceModels() position by position.
    static const QStringList list = textList({
        u"Температура встроенного датчика",
        u"Температура с внешнего датчика 1-й канал",
        u"Сопротивление внешнего датчика 1-й канал",
        u"ЭДС внешнего датчика 1-й канал",
        u"Ручной ввод 1",
        u"Ручной ввод 2",
    });
    return list;
}

const QStringList& output2Source() {
    // Nine texts matching output2SourceModels() position by position: both sensors' temperatures,
    // then their resistances and EMFs, then the manual inputs.
    static const QStringList list = textList({
        u"Температура встроенного датчика",
        u"Температура с внешнего датчика 1-й канал",
        u"Температура с внешнего датчика 2-й канал",
        u"Сопротивление внешнего датчика 1-й канал",
        u"Сопротивление внешнего датчика 2-й канал",
        u"ЭДС внешнего датчика 1-й канал",
        u"ЭДС внешнего датчика 2-й канал",
        u"Ручной ввод 1",
        u"Ручной ввод 2",
    });
    return list;
}

const ErrorTable& sensorState() {
    // Each row names the bits of the error word that raise its message. Bits 0 to 2 here, with 3
    // and 4 in inputErrors, make up the five bits of Trend::INPUT_FAULT_BITS.
    static const ErrorTable table = {
        {QStringLiteral("Повреждение датчика"), {0}},
        {QStringLiteral("Выход за нижнюю границу"), {1}},
        {QStringLiteral("Выход за верхнюю границу"), {2}},
    };
    return table;
}

const ErrorTable& inputErrors() {
    // One message for either of bits 3 and 4.
    static const ErrorTable table = {
        {QStringLiteral("Аппаратная ошибка АЦП"), {3, 4}},
    };
    return table;
}

const ErrorTable& outputErrors() {
    // Bit 0 of the output register raises no message.
    static const ErrorTable table = {
        {QStringLiteral("Превышена температура ЦАП"), {1}},
        {QStringLiteral("Обрыв цепи"), {2}},
        {QStringLiteral("Ошибка CRC"), {3}},
        {QStringLiteral("Ошибка связи"), {4}},
        {QStringLiteral("Нет связи (проверьте питание)"), {5}},
    };
    return table;
}

QString celsiusUnit() {
    return QStringLiteral("°С");
}
QString ohmUnit() {
    return QStringLiteral("Ом");
}
QString millivoltUnit() {
    return QStringLiteral("мВ");
}
QString milliampereUnit() {
    return QStringLiteral("мА");
}
QString voltUnit() {
    return QStringLiteral("В");
}

std::optional<QString> find_key_by_value(const CodeTable& dictionary, const DeviceValue& value) {
    // Only numbers name a code; a text that spells one does not.
    if (!value.isNumber())
        return std::nullopt;
    // The loop returns the first row whose code equals the value, so a duplicate code names only
    // its earlier text; no match gives nullopt.
    for (const auto& row : dictionary) {
        if (row.second == value)
            return row.first;
    }
    return std::nullopt;
}

std::optional<Range> find_range(const RangeTable& table, const QString& text) {
    // Exact QString comparison where the first row wins; a text found in no row gives nullopt.
    for (const auto& row : table) {
        if (row.first == text)
            return row.second;
    }
    return std::nullopt;
}

QList<ValueModel*> input1ColdThSourceModels() {
    using R = ReadOnlyModels;
    using RW = ReadWriteModels;
    // The models come as pointers from ReadOnlyModels and ReadWriteModels, and the list itself is
    // built anew on every call.
    return {R::internalSensorTemperature(), R::externalSensor2Temperature(), RW::manualInput1(),
            RW::manualInput2()};
}

QList<ValueModel*> input2ColdThSourceModels() {
    using R = ReadOnlyModels;
    using RW = ReadWriteModels;
    return {R::internalSensorTemperature(), R::externalSensor1Temperature(), RW::manualInput1(),
            RW::manualInput2()};
}

QList<ValueModel*> inputOneChannelColdThSourceModels() {
    return {ReadOnlyModels::internalSensorTemperature(), ReadWriteModels::manualInput1(),
            ReadWriteModels::manualInput2()};
}

QList<ValueModel*> output1SourceModels() {
    using R = ReadOnlyModels;
    using RW = ReadWriteModels;
    return {R::internalSensorTemperature(),
            R::externalSensor1Temperature(),
            R::externalSensor1Resistance(),
            R::externalSensor1EMF(),
            RW::manualInput1(),
            RW::manualInput2()};
}

QList<ValueModel*> output2SourceModels() {
    using R = ReadOnlyModels;
    using RW = ReadWriteModels;
    return {R::internalSensorTemperature(),
            R::externalSensor1Temperature(),
            R::externalSensor2Temperature(),
            R::externalSensor1Resistance(),
            R::externalSensor2Resistance(),
            R::externalSensor1EMF(),
            R::externalSensor2EMF(),
            RW::manualInput1(),
            RW::manualInput2()};
}

} // namespace Data
