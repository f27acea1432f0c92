/*
 * Checks the fixed tables that Data provides against values written out in this test. The tables
 * covered are code tables that map setting texts to device codes, range tables keyed by the same
 * texts, error tables that map messages to register bits, source lists and unit texts. Each slot
 * with a _data partner runs once per row that partner adds, and QtTest fetches the columns by
 * name. Lookups go through find_key_by_value and find_range. The error tables are read through an
 * ErrorOutputModel fed by a ValueModel, so the tests cover both the data and the way it is read.
 */
#include "ValueModels/Data.h"
#include "ValueModels/ErrorOutputModel.h"
#include "ValueModels/ValueModel.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include <iterator>
#include <optional>

// Registering these types lets QtTest data columns carry table pointers and the optional expected
// text. A null table pointer is itself a row value in findKeyByValue_data.
Q_DECLARE_METATYPE(const Data::CodeTable*)
Q_DECLARE_METATYPE(const Data::RangeTable*)
Q_DECLARE_METATYPE(const Data::ErrorTable*)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Collects each row's text in table order, keeping any duplicates and the order for later checks.
QStringList textsOf(const Data::CodeTable& table) {
    QStringList texts;
    for (const auto& row : table)
        texts << row.first;
    return texts;
}

// Codes are read through toInt, so codeTablesHoldDistinctNumbers checks isInt on each code before
// relying on these numbers.
QList<qint64> codesOf(const Data::CodeTable& table) {
    QList<qint64> codes;
    for (const auto& row : table)
        codes << row.second.toInt();
    return codes;
}

// The setting tables as the device's documentation writes them, row by row: text, code and
// measuring range. Kept apart from the program's tables on purpose, so that a changed code, range
// or letter shows up here.
struct TypeRow {
    // UTF-8 bytes, turned into a QString with QString::fromUtf8 wherever they are compared.
    const char* text;
    int code;
    // The bounds are compared as Data::Range(low, high), low first.
    int low;
    int high;
};

// Twenty-one rows in the order the program's table must list them. Codes 13 to 16 have no row, and
// code 21 sits on the third row, so a row's code and its position differ.
const TypeRow resistanceTypeRows[] = {
    {"PT50 (TK 385)", 1, -200, 850},
    {"PT100 (TK 385)", 2, -200, 850},
    {"PT500 (TK 385)", 21, -200, 850},
    {"PT1000 (TK 385)", 3, -200, 850},
    {"П50 (TK 391)", 4, -200, 850},
    {"П100 (TK 391)", 5, -200, 850},
    {"П500 (TK 391)", 22, -200, 850},
    {"П1000 (TK 391)", 6, -200, 850},
    {"М50 (TK 428)", 11, -180, 200},
    {"М100 (TK 428)", 12, -180, 200},
    {"М500 (TK 428)", 19, -180, 200},
    {"М1000 (TK 428)", 20, -180, 200},
    {"CU50 (TK 426)", 7, -50, 200},
    {"CU100 (TK 426)", 8, -50, 200},
    {"CU500 (TK 426)", 17, -50, 200},
    {"CU1000 (TK 426)", 18, -50, 200},
    {"NI100", 9, -60, 180},
    {"NI120", 23, -60, 180},
    {"NI500", 24, -60, 180},
    {"NI1000", 25, -60, 180},
    {"Сопротивление", 10, 0, 5000},
};

// Fifteen rows. The two voltage inputs, codes 12 and 13, come last, after codes 14 and 15. Their
// bounds, ±1500 and ±150, are the range table's numbers and not the volts written in the text.
const TypeRow thermocoupleTypeRows[] = {
    {"TC R", 1, -50, 1768},  {"TC S", 2, -50, 1768},        {"TC B", 3, 0, 1820},
    {"TC J", 4, -210, 1200}, {"TC T", 5, -270, 400},        {"TC K", 6, -270, 1372},
    {"TC N", 7, -270, 1300}, {"TC A-1", 8, 0, 2500},        {"TC A-2", 9, 0, 1800},
    {"TC A-3", 10, 0, 1800}, {"TC L", 11, -200, 800},       {"TC E", 14, -270, 1000},
    {"TC M", 15, -200, 100}, {"U ±1,65V", 12, -1500, 1500}, {"U ±0,15V", 13, -150, 150},
};

// A code table row as "text = code".
QStringList rowsOf(const Data::CodeTable& table) {
    QStringList rows;
    // toText renders the code as the DeviceValue prints it, and typeTablesRowByRow expects exactly
    // what QString::number gives for the int code.
    for (const auto& row : table)
        rows << row.first + QStringLiteral(" = ") + row.second.toText();
    return rows;
}

// An error table row as "text: bits".
QStringList rowsOf(const Data::ErrorTable& table) {
    QStringList rows;
    for (const auto& row : table) {
        QStringList bits;
        // Bits are listed in the row's own order, so a reordered bit list also fails the
        // comparison.
        for (int bit : row.bits)
            bits << QString::number(bit);
        rows << row.message + QStringLiteral(": ") + bits.join(QStringLiteral(", "));
    }
    return rows;
}

} // namespace

// TypeRow needs a metatype to travel as a QList<TypeRow> in a data column.
Q_DECLARE_METATYPE(TypeRow)

class TestData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each slot ending in _data fills the rows that QtTest feeds, one run at a time, to the slot
    // of the same name without the suffix.
    void findKeyByValue_data();
    void findKeyByValue();
    void findRange_data();
    void findRange();
    void codeTablesHoldDistinctNumbers_data();
    void codeTablesHoldDistinctNumbers();
    void everyTypeHasExactlyItsRange_data();
    void everyTypeHasExactlyItsRange();
    void rowOrderIsItemOrder();
    void sourceLists();
    void lookAlikeLettersAndUnits_data();
    void lookAlikeLettersAndUnits();
    void errorTablesMatchRegisters_data();
    void errorTablesMatchRegisters();
    void typeTablesRowByRow_data();
    void typeTablesRowByRow();
    void codeAndErrorTablesRowByRow_data();
    void codeAndErrorTablesRowByRow();
    void unitTexts();
};

void TestData::findKeyByValue_data() {
    QTest::addColumn<const Data::CodeTable*>("table");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<std::optional<QString>>("expected");

    const auto* rtd = &Data::inputThermoresistanceType();
    const auto* tc = &Data::inputThermocoupleType();
    const auto* mode = &Data::inputMode();
    // Wraps a UTF-8 literal as an expected hit, while none stands for an expected miss.
    const auto text = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const std::optional<QString> none;

    // Code 21 is on the third row, so this fails if the lookup treats the code as an index.
    QTest::newRow("code out of row order") << rtd << DeviceValue(21) << text("PT500 (TK 385)");
    QTest::newRow("code without row") << rtd << DeviceValue(13) << none;
    QTest::newRow("code 16 without row") << rtd << DeviceValue(16) << none;
    QTest::newRow("last row") << rtd << DeviceValue(10) << text("Сопротивление");
    QTest::newRow("voltage input") << tc << DeviceValue(12) << text("U ±1,65V");
    // A real that equals a code matches it, while 2.5 below does not. Neither text row below
    // matches, whether it spells the code or holds a row's own text.
    QTest::newRow("real equal to code") << tc << DeviceValue(2.0) << text("TC S");
    QTest::newRow("real not whole") << tc << DeviceValue(2.5) << none;
    QTest::newRow("negative") << tc << DeviceValue(-1) << none;
    QTest::newRow("no value") << tc << DeviceValue() << none;
    QTest::newRow("text spelling a code") << tc << DeviceValue(QStringLiteral("2")) << none;
    QTest::newRow("text of a row") << tc << DeviceValue(QStringLiteral("TC S")) << none;
    // A bool counts as 0 or 1. True finds code 1 in either table, but false finds a row only in
    // the mode table, which has code 0.
    QTest::newRow("true is 1") << tc << DeviceValue(true) << text("TC R");
    QTest::newRow("true in modes") << mode << DeviceValue(true) << text("Термопара");
    QTest::newRow("false in modes") << mode << DeviceValue(false) << text("Термосопротивление");
    QTest::newRow("false without code 0") << tc << DeviceValue(false) << none;
    // A DeviceValue holding a model pointer matches nothing, even in the mode table where code 0
    // exists.
    QTest::newRow("model reference")
        << mode << DeviceValue(static_cast<ValueModel*>(nullptr)) << none;
    // Null here stands for an empty table. findKeyByValue swaps it for a local empty one, so the
    // empty-table case is covered.
    QTest::newRow("empty table") << static_cast<const Data::CodeTable*>(nullptr) << DeviceValue(1)
                                 << none;
}

void TestData::findKeyByValue() {
    QFETCH(const Data::CodeTable*, table);
    QFETCH(DeviceValue, value);
    QFETCH(std::optional<QString>, expected);

    const Data::CodeTable empty;
    QCOMPARE(Data::find_key_by_value(table ? *table : empty, value), expected);
}

void TestData::findRange_data() {
    QTest::addColumn<const Data::RangeTable*>("table");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");

    const auto* rtd = &Data::thermoresistanceRange();
    const auto* tc = &Data::thermocoupleRange();
    // Ranges are found by exact text only. The Latin M look-alike, a decimal point in place of the
    // comma, another table's text and an empty text all miss.
    QTest::newRow("resistance in ohms")
        << rtd << QStringLiteral("Сопротивление") << true << 0 << 5000;
    QTest::newRow("copper") << rtd << QStringLiteral("М1000 (TK 428)") << true << -180 << 200;
    QTest::newRow("nickel") << rtd << QStringLiteral("NI120") << true << -60 << 180;
    QTest::newRow("other table's text") << rtd << QStringLiteral("TC K") << false << 0 << 0;
    QTest::newRow("latin look-alike") << rtd << QStringLiteral("M50 (TK 428)") << false << 0 << 0;
    QTest::newRow("thermocouple") << tc << QStringLiteral("TC K") << true << -270 << 1372;
    QTest::newRow("voltage in millivolts")
        << tc << QStringLiteral("U ±0,15V") << true << -150 << 150;
    QTest::newRow("decimal point instead of comma")
        << tc << QStringLiteral("U ±1.65V") << false << 0 << 0;
    QTest::newRow("empty text") << tc << QString() << false << 0 << 0;
}

void TestData::findRange() {
    QFETCH(const Data::RangeTable*, table);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(int, low);
    QFETCH(int, high);

    // find_range returns an optional. low and high are read only when found is true, so the zeros
    // in the miss rows are never compared.
    const auto range = Data::find_range(*table, text);
    QCOMPARE(range.has_value(), found);
    if (found)
        QCOMPARE(*range, Data::Range(low, high));
}

void TestData::codeTablesHoldDistinctNumbers_data() {
    QTest::addColumn<const Data::CodeTable*>("table");
    QTest::addColumn<QList<qint64>>("codes"); // as a set, ascending

    QTest::newRow("inputMode") << &Data::inputMode() << QList<qint64>{0, 1};
    // The resistance types have no codes 13 to 16.
    QTest::newRow("inputThermoresistanceType")
        << &Data::inputThermoresistanceType()
        << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    QTest::newRow("inputThermocoupleType")
        << &Data::inputThermocoupleType()
        << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    QTest::newRow("inputThermoresistanceScheme")
        << &Data::inputThermoresistanceScheme() << QList<qint64>{2, 3, 4};
}

void TestData::codeTablesHoldDistinctNumbers() {
    QFETCH(const Data::CodeTable*, table);
    QFETCH(QList<qint64>, codes);

    // Checked first because codesOf reads each code with toInt, whatever kind of value it holds.
    for (const auto& row : *table)
        QVERIFY2(row.second.isInt(), qPrintable(row.first));
    const QStringList texts = textsOf(*table);
    // The texts are distinct only when the set built from them is as large as the list.
    QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
    QList<qint64> sorted = codesOf(*table);
    std::sort(sorted.begin(), sorted.end());
    // Each expected list has no repeats, so equality after sorting shows that the codes are
    // distinct and none is missing or extra. For example, an extra scheme row with code 2 would
    // sort to {2, 2, 3, 4} and fail.
    QCOMPARE(sorted, codes);
}

void TestData::everyTypeHasExactlyItsRange_data() {
    QTest::addColumn<const Data::CodeTable*>("types");
    QTest::addColumn<const Data::RangeTable*>("ranges");

    QTest::newRow("resistance thermometers")
        << &Data::inputThermoresistanceType() << &Data::thermoresistanceRange();
    QTest::newRow("thermocouples and voltages")
        << &Data::inputThermocoupleType() << &Data::thermocoupleRange();
}

void TestData::everyTypeHasExactlyItsRange() {
    QFETCH(const Data::CodeTable*, types);
    QFETCH(const Data::RangeTable*, ranges);

    // Equal sizes catch an extra range row that the per-type lookups below would never reach.
    QCOMPARE(ranges->size(), types->size());
    for (const auto& row : *types) {
        const auto range = Data::find_range(*ranges, row.first);
        QVERIFY2(range.has_value(), qPrintable(row.first));
        // Each range must have its lower bound strictly below its upper bound.
        QVERIFY2(range->first < range->second, qPrintable(row.first));
    }
}

void TestData::rowOrderIsItemOrder() {
    const QStringList rtd = textsOf(Data::inputThermoresistanceType());
    // mid(0, 4) pins the first four rows, where PT500 with code 21 sits between the rows with
    // codes 2 and 3.
    QCOMPARE(rtd.size(), 21);
    QCOMPARE(rtd.mid(0, 4),
             (QStringList{"PT50 (TK 385)", "PT100 (TK 385)", "PT500 (TK 385)", "PT1000 (TK 385)"}));
    QCOMPARE(rtd.first(), QStringLiteral("PT50 (TK 385)"));
    QCOMPARE(rtd.last(), QStringLiteral("Сопротивление"));

    // The voltage inputs (codes 12 and 13) come after codes 14 and 15.
    const QList<qint64> tc = codesOf(Data::inputThermocoupleType());
    QCOMPARE(tc, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 12, 13}));
    // mid(11) takes the last four rows, tying their texts to the out-of-order codes checked above.
    QCOMPARE(textsOf(Data::inputThermocoupleType()).mid(11),
             (QStringList{"TC E", "TC M", "U ±1,65V", "U ±0,15V"}));

    QCOMPARE(textsOf(Data::inputMode()), (QStringList{"Термосопротивление", "Термопара"}));
    // The false and true cases of findKeyByValue in the mode table depend on these codes being 0
    // and 1.
    QCOMPARE(codesOf(Data::inputMode()), (QList<qint64>{0, 1}));
    QCOMPARE(textsOf(Data::inputThermoresistanceScheme()),
             (QStringList{"Двухпроводное подключение", "Трёхпроводное подключение",
                          "Четырёхпроводное подключение"}));
    // Scheme codes start at 2, so no scheme row has code 0 or 1.
    QCOMPARE(codesOf(Data::inputThermoresistanceScheme()), (QList<qint64>{2, 3, 4}));
}

void TestData::sourceLists() {
    // The expected lists share these names, so one changed text fails every list that uses it.
    const QString internal = QStringLiteral("Температура встроенного датчика");
    const QString ext1 = QStringLiteral("Температура с внешнего датчика 1-й канал");
    const QString ext2 = QStringLiteral("Температура с внешнего датчика 2-й канал");
    const QString manual1 = QStringLiteral("Ручной ввод 1");
    const QString manual2 = QStringLiteral("Ручной ввод 2");

    // Each input's list offers the other channel's external sensor.
    QCOMPARE(Data::input1ColdThSource(), (QStringList{internal, ext2, manual1, manual2}));
    QCOMPARE(Data::input2ColdThSource(), (QStringList{internal, ext1, manual1, manual2}));
    // The one-channel list has no external-sensor entry.
    QCOMPARE(Data::inputOneChannelColdThSource(), (QStringList{internal, manual1, manual2}));
    // Output 1 offers only channel-1 sensor values, while output 2 offers both channels in the
    // order written.
    QCOMPARE(Data::output1Source(),
             (QStringList{internal, ext1, "Сопротивление внешнего датчика 1-й канал",
                          "ЭДС внешнего датчика 1-й канал", manual1, manual2}));
    QCOMPARE(
        Data::output2Source(),
        (QStringList{internal, ext1, ext2, "Сопротивление внешнего датчика 1-й канал",
                     "Сопротивление внешнего датчика 2-й канал", "ЭДС внешнего датчика 1-й канал",
                     "ЭДС внешнего датчика 2-й канал", manual1, manual2}));
}

void TestData::lookAlikeLettersAndUnits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("codePoint");

    // The indexes below are 0-based row positions in the program's own tables.
    const auto rtd = textsOf(Data::inputThermoresistanceType());
    const auto tc = textsOf(Data::inputThermocoupleType());
    const auto scheme = textsOf(Data::inputThermoresistanceScheme());

    // Rows 5 to 8 begin with the Cyrillic Pe, rows 9 to 12 with the Cyrillic Em.
    for (int row = 4; row < 8; ++row)
        QTest::addRow("Pe row %d", row + 1) << rtd[row] << 0 << 0x041F;
    for (int row = 8; row < 12; ++row)
        QTest::addRow("Em row %d", row + 1) << rtd[row] << 0 << 0x041C;
    QTest::newRow("PT latin P") << rtd[0] << 0 << int('P');
    QTest::newRow("PT latin T") << rtd[0] << 1 << int('T');
    // Position 5 of 'П50 (TK 391)' is the T after the bracket, so the letters after the Cyrillic
    // initial must stay Latin.
    QTest::newRow("TK latin T in Pe row") << rtd[4] << 5 << int('T');
    QTest::newRow("TK latin K in Em row") << rtd[8] << 6 << int('K');
    QTest::newRow("CU latin C") << rtd[12] << 0 << int('C');
    QTest::newRow("NI latin N") << rtd[16] << 0 << int('N');
    QTest::newRow("Resistance Cyrillic Es") << rtd[20] << 0 << 0x0421;
    QTest::newRow("TC latin C") << tc[0] << 1 << int('C');
    QTest::newRow("voltage latin U") << tc[13] << 0 << int('U');
    // In 'U ±1,65V' the plus-minus sign is at position 2, the comma at 4 and the V at 7.
    QTest::newRow("plus-minus") << tc[13] << 2 << 0x00B1;
    QTest::newRow("decimal comma 1,65") << tc[13] << 4 << int(',');
    QTest::newRow("latin V 1,65") << tc[13] << 7 << int('V');
    QTest::newRow("plus-minus 0,15") << tc[14] << 2 << 0x00B1;
    QTest::newRow("decimal comma 0,15") << tc[14] << 4 << int(',');
    // The rows require 0x0451 at position 2 of the three-wire text and at position 5 of the
    // four-wire text, so writing the plain letter fails.
    QTest::newRow("yo three-wire") << scheme[1] << 2 << 0x0451;
    QTest::newRow("yo four-wire") << scheme[2] << 5 << 0x0451;
    // The unit rows check each letter's code point, which catches Latin letters swapped in for
    // Cyrillic ones that look alike.
    QTest::newRow("degree sign") << Data::celsiusUnit() << 0 << 0x00B0;
    QTest::newRow("Cyrillic Es of degrees") << Data::celsiusUnit() << 1 << 0x0421;
    QTest::newRow("ohm O") << Data::ohmUnit() << 0 << 0x041E;
    QTest::newRow("ohm m") << Data::ohmUnit() << 1 << 0x043C;
    QTest::newRow("millivolt m") << Data::millivoltUnit() << 0 << 0x043C;
    QTest::newRow("millivolt Ve") << Data::millivoltUnit() << 1 << 0x0412;
    QTest::newRow("milliampere m") << Data::milliampereUnit() << 0 << 0x043C;
    QTest::newRow("milliampere A") << Data::milliampereUnit() << 1 << 0x0410;
    QTest::newRow("volt Ve") << Data::voltUnit() << 0 << 0x0412;
}

void TestData::lookAlikeLettersAndUnits() {
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, codePoint);

    // Guards the index so that a text shorter than expected fails with the text printed, instead
    // of failing inside at().
    QVERIFY2(position < text.size(), qPrintable(text));
    QCOMPARE(int(text.at(position).unicode()), codePoint);
    // The units are exactly their letters.
    if (text == Data::celsiusUnit() || text == Data::ohmUnit() || text == Data::millivoltUnit() ||
        text == Data::milliampereUnit())
        QCOMPARE(text.size(), 2);
}

void TestData::errorTablesMatchRegisters_data() {
    QTest::addColumn<const Data::ErrorTable*>("table");
    QTest::addColumn<qint64>("registerValue");
    QTest::addColumn<QString>("text");

    const auto* sensor = &Data::sensorState();
    const auto* input = &Data::inputErrors();
    const auto* output = &Data::outputErrors();
    // This is the text the model is expected to show when no bit with a row is set.
    const QString ok = ErrorOutputModel::noErrorText();

    // Register 9 sets bits 0 and 3. sensorState has rows only for bits 0 to 2, so bit 3 is ignored
    // and one message results.
    QTest::newRow("sensor bits 0 and 3") << sensor << qint64(9) << "Повреждение датчика";
    // Register 6 sets bits 1 and 2, which gives two messages joined by a newline in table order.
    QTest::newRow("sensor bits 1 and 2")
        << sensor << qint64(6) << "Выход за нижнюю границу\nВыход за верхнюю границу";
    QTest::newRow("sensor converter bits only") << sensor << qint64(24) << ok;
    QTest::newRow("input bits 0 and 3") << input << qint64(9) << "Аппаратная ошибка АЦП";
    // The input row lists bits 3 and 4. Register 24 sets both, yet the message appears once rather
    // than once per bit.
    QTest::newRow("input bits 3 and 4 once") << input << qint64(24) << "Аппаратная ошибка АЦП";
    QTest::newRow("input bit 4") << input << qint64(16) << "Аппаратная ошибка АЦП";
    QTest::newRow("input sensor bits only") << input << qint64(6) << ok;
    // The output rows start at bit 1, so bit 0 on its own yields the no-error text.
    QTest::newRow("output bit 0 has no row") << output << qint64(1) << ok;
    QTest::newRow("output bits 3 and 4") << output << qint64(24) << "Ошибка CRC\nОшибка связи";
    // Register 63 sets bits 0 to 5. Bits 1 to 5 give all five messages in row order.
    QTest::newRow("output all bits")
        << output << qint64(63)
        << "Превышена температура ЦАП\nОбрыв цепи\nОшибка CRC\nОшибка связи\n"
           "Нет связи (проверьте питание)";
    QTest::newRow("zero") << output << qint64(0) << ok;
}

void TestData::errorTablesMatchRegisters() {
    QFETCH(const Data::ErrorTable*, table);
    QFETCH(qint64, registerValue);
    QFETCH(QString, text);

    ValueModel errorRegister;
    // The model is built before the register holds the value, so the comparison checks that the
    // output follows a change of its source.
    ErrorOutputModel output(&errorRegister, *table);
    errorRegister.setValue(DeviceValue(registerValue));
    QCOMPARE(output.value(), DeviceValue(text));
}

void TestData::typeTablesRowByRow_data() {
    QTest::addColumn<const Data::CodeTable*>("types");
    QTest::addColumn<const Data::RangeTable*>("ranges");
    QTest::addColumn<QList<TypeRow>>("expected");

    QTest::newRow("resistance thermometers")
        << &Data::inputThermoresistanceType() << &Data::thermoresistanceRange()
        << QList<TypeRow>(std::begin(resistanceTypeRows), std::end(resistanceTypeRows));
    QTest::newRow("thermocouples and voltages")
        << &Data::inputThermocoupleType() << &Data::thermocoupleRange()
        << QList<TypeRow>(std::begin(thermocoupleTypeRows), std::end(thermocoupleTypeRows));
}

void TestData::typeTablesRowByRow() {
    QFETCH(const Data::CodeTable*, types);
    QFETCH(const Data::RangeTable*, ranges);
    QFETCH(QList<TypeRow>, expected);

    // Builds 'text = code' the same way rowsOf does, so a single comparison covers text, code and
    // order.
    QStringList expectedRows;
    for (const TypeRow& row : expected)
        expectedRows << QString::fromUtf8(row.text) + QStringLiteral(" = ") +
                            QString::number(row.code);
    QCOMPARE(rowsOf(*types), expectedRows);

    // Looked up by text; the range table holds no other text.
    QCOMPARE(ranges->size(), expected.size());
    for (const TypeRow& row : expected) {
        const QString text = QString::fromUtf8(row.text);
        // Wrapping the expected Range in an optional lets a miss compare unequal instead of being
        // dereferenced.
        QCOMPARE(Data::find_range(*ranges, text), std::optional(Data::Range(row.low, row.high)));
    }
}

void TestData::codeAndErrorTablesRowByRow_data() {
    QTest::addColumn<QStringList>("actual");
    QTest::addColumn<QStringList>("expected");

    // Rows are rendered here in the data slot, so the tables are read while the data is built and
    // the test slot only compares lists.
    QTest::newRow("inputMode") << rowsOf(Data::inputMode())
                               << QStringList{"Термосопротивление = 0", "Термопара = 1"};
    QTest::newRow("inputThermoresistanceScheme")
        << rowsOf(Data::inputThermoresistanceScheme())
        << QStringList{"Двухпроводное подключение = 2", "Трёхпроводное подключение = 3",
                       "Четырёхпроводное подключение = 4"};
    QTest::newRow("sensorState") << rowsOf(Data::sensorState())
                                 << QStringList{"Повреждение датчика: 0",
                                                "Выход за нижнюю границу: 1",
                                                "Выход за верхнюю границу: 2"};
    // One row covers two bits, matching the single message errorTablesMatchRegisters expects for
    // register 24.
    QTest::newRow("inputErrors") << rowsOf(Data::inputErrors())
                                 << QStringList{"Аппаратная ошибка АЦП: 3, 4"};
    QTest::newRow("outputErrors") << rowsOf(Data::outputErrors())
                                  << QStringList{"Превышена температура ЦАП: 1", "Обрыв цепи: 2",
                                                 "Ошибка CRC: 3", "Ошибка связи: 4",
                                                 "Нет связи (проверьте питание): 5"};
}

void TestData::codeAndErrorTablesRowByRow() {
    QFETCH(QStringList, actual);
    QFETCH(QStringList, expected);
    QCOMPARE(actual, expected);
}

void TestData::unitTexts() {
    // The expected units come from UTF-8 literals, and voltUnit is the only single-letter unit.
    QCOMPARE(Data::celsiusUnit(), QString::fromUtf8("°С"));
    QCOMPARE(Data::ohmUnit(), QString::fromUtf8("Ом"));
    QCOMPARE(Data::millivoltUnit(), QString::fromUtf8("мВ"));
    QCOMPARE(Data::milliampereUnit(), QString::fromUtf8("мА"));
    QCOMPARE(Data::voltUnit(), QString::fromUtf8("В"));
}

// Runs TestData under a QCoreApplication, since no GUI is needed.
QTEST_GUILESS_MAIN(TestData)
#include "test_data.moc"
