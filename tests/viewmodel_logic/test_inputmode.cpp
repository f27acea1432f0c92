// An input's mode and sensor type, as the user switches them in the window: the type list, the
// mode-dependent widgets, the settings of the other mode reverted, input 2 kept in resistance
// mode while input 1 is, and the measuring range taken from the chosen type.
#include "LogicFixture.h"

#include <QTest>

namespace {

const QString kResistance = QStringLiteral("Термосопротивление");
const QString kThermocouple = QStringLiteral("Термопара");

// Each helper picks input 1's widget or model when given 1 and input 2's for any other number, so
// the data rows use only 1 and 2.
QComboBox* modeComboBox(Ui_MainWindow& ui, int input) {
    return input == 1 ? ui.input1Mode_comboBox : ui.input2Mode_comboBox;
}
QComboBox* typeComboBox(Ui_MainWindow& ui, int input) {
    return input == 1 ? ui.input1Type_comboBox : ui.input2Type_comboBox;
}
// The range checks read these bound models and truncate toReal() to int, so the stored value
// -270.0 and the expected -270 compare equal.
ValueModel* minModel(int input) {
    return input == 1 ? RW::input1Min() : RW::input2Min();
}
ValueModel* maxModel(int input) {
    return input == 1 ? RW::input1Max() : RW::input2Max();
}

// "scheme", "cold junction" and "frame" for what the mode-dependent widgets of an input allow.
QString modeWidgets(Ui_MainWindow& ui, int input) {
    // Combo boxes are checked with isEnabled and the frame with isHidden; isHidden reads the
    // widget's own hidden flag, so the check works even when the window itself is never shown.
    QComboBox* scheme = input == 1 ? ui.input1Scheme_comboBox : ui.input2Scheme_comboBox;
    QComboBox* coldTh = input == 1 ? ui.input1ColdTh_comboBox : ui.input2ColdTh_comboBox;
    QWidget* frame = input == 1 ? ui.input1ColdThValue_frame : ui.input2ColdThValue_frame;
    QStringList out;
    if (scheme->isEnabled())
        out << QStringLiteral("scheme");
    if (coldTh->isEnabled())
        out << QStringLiteral("cold junction");
    if (!frame->isHidden())
        out << QStringLiteral("frame");
    // The words are joined in a fixed order, so a thermocouple input gives exactly
    // kThermocoupleWidgets and a resistance input gives kResistanceWidgets; any other mix fails
    // both comparisons.
    return out.join(u", ");
}
// Resistance mode enables only the scheme combo box; thermocouple mode enables the cold junction
// combo box and shows its value frame.
const QString kResistanceWidgets = QStringLiteral("scheme");
const QString kThermocoupleWidgets = QStringLiteral("cold junction, frame");

} // namespace

// Each _data slot fills a table for the test slot of the same name, which QTest runs once per row
// and which reads the columns with QFETCH.
class TestInputMode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void input1ToThermocouple();
    void input1ToResistanceForcesInput2_data();
    void input1ToResistanceForcesInput2();
    void input2AloneChangesOnlyInput2();
    void announcingTheSameModeAgainKeepsTheSelection();
    void choosingTheShownItemAgainSetsTheRange_data();
    void choosingTheShownItemAgainSetsTheRange();
    void typeWithoutRowLogsAndKeepsTheRange_data();
    void typeWithoutRowLogsAndKeepsTheRange();
    void unexpectedModeValues_data();
    void unexpectedModeValues();
    void truthModeCountsAsItsCode_data();
    void truthModeCountsAsItsCode();
    void truthTypeCountsAsItsCode_data();
    void truthTypeCountsAsItsCode();
};

void TestInputMode::input1ToThermocouple() {
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    // From here input 1 shows the resistance type list with PT100 (TK 385) current, and input 2's
    // mode combo box is disabled; the checks below confirm this starting state.
    t.holdResistanceInputs();
    QCOMPARE(LogicFixture::items(ui.input1Type_comboBox),
             LogicFixture::texts(Data::inputThermoresistanceType()));
    QCOMPARE(ui.input1Type_comboBox->currentText(), QStringLiteral("PT100 (TK 385)"));
    QCOMPARE(modeWidgets(ui, 1), kResistanceWidgets);
    QVERIFY(!ui.input2Mode_comboBox->isEnabled());

    // Edits of the resistance-thermometer settings that the switch must discard.
    QVERIFY(chooseItem(ui.input1Type_comboBox, QStringLiteral("PT1000 (TK 385)")));
    QVERIFY(chooseItem(ui.input1Scheme_comboBox, QStringLiteral("Четырёхпроводное подключение")));
    // Both choices reach the models as the codes of the chosen items, so the revert checked below
    // acts on real pending edits.
    QCOMPARE(RW::input1ThermoresistanceType()->value(), DeviceValue(3));
    QCOMPARE(RW::input1ThermoresistanceScheme()->value(), DeviceValue(4));

    // The mode switch is what discards those edits: the type list is refilled, the resistance
    // settings return to their held values, and the range is taken from the thermocouple type.
    QVERIFY(chooseItem(ui.input1Mode_comboBox, kThermocouple));

    QCOMPARE(RW::input1Mode()->value(), DeviceValue(1));
    QCOMPARE(modeWidgets(ui, 1), kThermocoupleWidgets);
    QVERIFY(ui.input2Mode_comboBox->isEnabled());
    // The thermocouple list has 15 rows; items() then compares their texts in order against the
    // table.
    QCOMPARE(ui.input1Type_comboBox->count(), 15);
    QCOMPARE(LogicFixture::items(ui.input1Type_comboBox),
             LogicFixture::texts(Data::inputThermocoupleType()));
    // TC K is the item of the thermocouple type model, which still holds its value; only the
    // settings of the resistance mode were reverted.
    QCOMPARE(ui.input1Type_comboBox->currentText(), QStringLiteral("TC K"));
    QVERIFY(RW::input1ThermoresistanceType()->isDefault());
    // Here the default is the held value 2, not zero, so isDefault and value together show that
    // the edit to 3 was dropped.
    QCOMPARE(RW::input1ThermoresistanceType()->value(), DeviceValue(2));
    QVERIFY(RW::input1ThermoresistanceScheme()->isDefault());
    QCOMPARE(ui.input1Scheme_comboBox->currentText(), QStringLiteral("Трёхпроводное подключение"));
    // The range is the TC K limits, and the line edits show them with one decimal.
    QCOMPARE(RW::input1Min()->value(), DeviceValue(-270));
    QCOMPARE(RW::input1Max()->value(), DeviceValue(1372));
    QCOMPARE(ui.input1Min_lineEdit->text(), QStringLiteral("-270.0"));
    QCOMPARE(ui.input1Max_lineEdit->text(), QStringLiteral("1372.0"));

    // Input 2 is not touched.
    QCOMPARE(RW::input2Mode()->value(), DeviceValue(0));
    // Input 2 keeps resistance mode with no pending edit, because only a switch of input 1 into
    // resistance forces input 2.
    QVERIFY(RW::input2Mode()->isDefault());
    QVERIFY(RW::input2Min()->isDefault());
    QVERIFY(RW::input2Max()->isDefault());

    // The type list now edits the thermocouple type, and the range follows the choice.
    QVERIFY(chooseItem(ui.input1Type_comboBox, QStringLiteral("U ±0,15V")));
    // Code 13 goes only to the thermocouple type model; the resistance type keeps its held 2, and
    // the range moves to -150..150.
    QCOMPARE(RW::input1ThermocoupleType()->value(), DeviceValue(13));
    QCOMPARE(RW::input1ThermoresistanceType()->value(), DeviceValue(2));
    QCOMPARE(RW::input1Min()->value(), DeviceValue(-150));
    QCOMPARE(RW::input1Max()->value(), DeviceValue(150));
}

// The rows give input 2 modes other than 0 as a forced switch finds them: the thermocouple code,
// an unknown code 2 and a text value.
void TestInputMode::input1ToResistanceForcesInput2_data() {
    QTest::addColumn<DeviceValue>("input2Mode");
    QTest::newRow("thermocouple") << DeviceValue(1);
    QTest::newRow("mode 2") << DeviceValue(2);
    QTest::newRow("text") << DeviceValue(QStringLiteral("Термопара"));
}

void TestInputMode::input1ToResistanceForcesInput2() {
    QFETCH(DeviceValue, input2Mode);
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    t.holdResistanceInputs();
    // Input 1 in thermocouple mode is what enables input 2's mode combo box; the forced switch
    // only happens when input 1 goes back to resistance.
    LogicFixture::holds(RW::input1Mode(), DeviceValue(1));
    LogicFixture::holds(RW::input2Mode(), input2Mode);
    QVERIFY(ui.input2Mode_comboBox->isEnabled());
    // The mode is held exactly as given, text included, so the forced switch has to overwrite a
    // value of any kind.
    QCOMPARE(RW::input2Mode()->value(), input2Mode);

    // Edits of input 2's thermocouple settings that the forced switch must discard.
    QVERIFY(chooseItem(ui.input2Type_comboBox, QStringLiteral("TC N")));
    // TC N is stored as code 7, and choosing a manual cold junction source leaves the source index
    // non-default; the switch must revert both.
    QCOMPARE(RW::input2ThermocoupleType()->value(), DeviceValue(7));
    QVERIFY(chooseItem(ui.input2ColdTh_comboBox, QStringLiteral("Ручной ввод 1")));
    QVERIFY(!RW::input2ColdThSourceIndex()->isDefault());

    QVERIFY(chooseItem(ui.input1Mode_comboBox, kResistance));

    // Input 2 is forced to 0 as a pending edit rather than a default, its combo box shows
    // resistance and is locked, and its thermocouple and cold junction settings return to their
    // held values.
    QCOMPARE(RW::input2Mode()->value(), DeviceValue(0));
    QVERIFY(!RW::input2Mode()->isDefault());
    QCOMPARE(ui.input2Mode_comboBox->currentText(), kResistance);
    QVERIFY(!ui.input2Mode_comboBox->isEnabled());
    QCOMPARE(modeWidgets(ui, 2), kResistanceWidgets);
    QCOMPARE(LogicFixture::items(ui.input2Type_comboBox),
             LogicFixture::texts(Data::inputThermoresistanceType()));
    QCOMPARE(ui.input2Type_comboBox->currentText(), QStringLiteral("Сопротивление"));
    QVERIFY(RW::input2ThermocoupleType()->isDefault());
    QVERIFY(RW::input2ColdThSourceIndex()->isDefault());
    QVERIFY(RW::input2ColdThSourceSubIndex()->isDefault());
    QCOMPARE(ui.input2ColdTh_comboBox->currentText(),
             QStringLiteral("Температура встроенного датчика"));

    // Both ranges follow their resistance-thermometer types.
    QCOMPARE(RW::input1Min()->value(), DeviceValue(-200));
    // Each range comes from its own input's resistance type: -200..850 for input 1 and 0..5000 for
    // input 2.
    QCOMPARE(RW::input1Max()->value(), DeviceValue(850));
    QCOMPARE(RW::input2Min()->value(), DeviceValue(0));
    QCOMPARE(RW::input2Max()->value(), DeviceValue(5000));
    QCOMPARE(modeWidgets(ui, 1), kResistanceWidgets);
}

void TestInputMode::input2AloneChangesOnlyInput2() {
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    t.holdResistanceInputs();
    // The held bounds give both inputs a known starting range; input 2's range must change, and
    // input 1's must stay at its default.
    LogicFixture::holds(RW::input1Min(), DeviceValue(-270.0));
    LogicFixture::holds(RW::input1Max(), DeviceValue(1372.0));
    LogicFixture::holds(RW::input2Min(), DeviceValue(-210.0));
    LogicFixture::holds(RW::input2Max(), DeviceValue(1200.0));
    LogicFixture::holds(RW::input1Mode(), DeviceValue(1));
    LogicFixture::holds(RW::input2Mode(), DeviceValue(1));
    // A pending edit of input 1 that only an input-1 switch would discard.
    RW::input1ThermoresistanceScheme()->setValue(DeviceValue(4));

    // Only input 2's combo box is used, so anything that changes on input 1 comes from this
    // choice.
    QVERIFY(chooseItem(ui.input2Mode_comboBox, kResistance));

    // Input 2 becomes resistance, with range 0..5000 taken from its type Сопротивление.
    QCOMPARE(RW::input2Mode()->value(), DeviceValue(0));
    QCOMPARE(modeWidgets(ui, 2), kResistanceWidgets);
    QCOMPARE(ui.input2Type_comboBox->currentText(), QStringLiteral("Сопротивление"));
    QCOMPARE(RW::input2Min()->value(), DeviceValue(0));
    QCOMPARE(RW::input2Max()->value(), DeviceValue(5000));

    // Input 1 is untouched: it keeps mode 1, its thermocouple widgets and type, and its pending
    // scheme edit of 4.
    QCOMPARE(RW::input1Mode()->value(), DeviceValue(1));
    QVERIFY(RW::input1Mode()->isDefault());
    QCOMPARE(modeWidgets(ui, 1), kThermocoupleWidgets);
    // Input 2's mode combo box stays enabled because input 1 is still in thermocouple mode.
    QVERIFY(ui.input2Mode_comboBox->isEnabled());
    QCOMPARE(ui.input1Type_comboBox->currentText(), QStringLiteral("TC K"));
    QCOMPARE(RW::input1ThermoresistanceScheme()->value(), DeviceValue(4));
    QVERIFY(RW::input1Min()->isDefault());
    QVERIFY(RW::input1Max()->isDefault());
}

void TestInputMode::announcingTheSameModeAgainKeepsTheSelection() {
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    t.holdResistanceInputs();
    LogicFixture::holds(RW::input1Mode(), DeviceValue(1));
    QCOMPARE(ui.input1Type_comboBox->currentText(), QStringLiteral("TC K"));
    // This is a pending edit of the resistance type while input 1 is in thermocouple mode, which
    // only a mode announcement would discard.
    RW::input1ThermoresistanceType()->setValue(DeviceValue(5));

    // The model announces every value again after a save, from the worker.
    t.fromWorker([] { Q_EMIT RW::input1Mode()->valueChanged(RW::input1Mode()->value()); });

    // After the repeated announcement the list and the selection stay the same and the
    // thermocouple type keeps 6, yet the resistance type edit is dropped as it would be on a real
    // switch.
    QCOMPARE(LogicFixture::items(ui.input1Type_comboBox),
             LogicFixture::texts(Data::inputThermocoupleType()));
    QCOMPARE(ui.input1Type_comboBox->currentText(), QStringLiteral("TC K"));
    QCOMPARE(RW::input1ThermocoupleType()->value(), DeviceValue(6));
    QVERIFY(RW::input1ThermoresistanceType()->isDefault());
    QCOMPARE(modeWidgets(ui, 1), kThermocoupleWidgets);
}

void TestInputMode::choosingTheShownItemAgainSetsTheRange_data() {
    // onTypeComboBox picks which combo box is chosen again, mode is held on both inputs, and
    // editBounds first types -5 and 5 into all four bound edits so that any range the choice sets
    // stands out from them.
    QTest::addColumn<bool>("onTypeComboBox");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("editBounds");
    // The ranges of input 1 and input 2 afterwards.
    QTest::addColumn<QList<int>>("ranges");

    // In thermocouple mode, choosing either combo box of input 1 sets only input 1's range to the
    // TC K limits; input 2 keeps the typed -5..5.
    QTest::newRow("input 1 mode, thermocouple")
        << false << 1 << 1 << true << QList<int>{-270, 1372, -5, 5};
    QTest::newRow("input 1 type, thermocouple")
        << true << 1 << 1 << true << QList<int>{-270, 1372, -5, 5};
    // Input 2's thermocouple type gives -210..1200, while input 1 keeps the typed bounds.
    QTest::newRow("input 2 mode, thermocouple")
        << false << 2 << 1 << true << QList<int>{-5, 5, -210, 1200};
    QTest::newRow("input 2 type, resistance")
        << true << 2 << 0 << true << QList<int>{-5, 5, 0, 5000};
    // Input 2 follows input 1 into resistance mode, so both ranges are set.
    QTest::newRow("input 1 mode, resistance")
        << false << 1 << 0 << true << QList<int>{-200, 850, 0, 5000};
    // Without typed bounds the expected limits equal the held ones, and the test also requires all
    // four bound models to stay at their defaults.
    QTest::newRow("bounds unchanged") << true << 1 << 0 << false << QList<int>{-200, 850, 0, 5000};
}

void TestInputMode::choosingTheShownItemAgainSetsTheRange() {
    QFETCH(bool, onTypeComboBox);
    QFETCH(int, input);
    QFETCH(int, mode);
    QFETCH(bool, editBounds);
    QFETCH(QList<int>, ranges);
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    t.holdResistanceInputs();
    // Both inputs hold the same mode, so in the resistance rows input 2 already matches input 1
    // and a forced switch has nothing to change.
    LogicFixture::holds(RW::input1Mode(), DeviceValue(mode));
    LogicFixture::holds(RW::input2Mode(), DeviceValue(mode));
    if (editBounds) {
        // Typing goes through the line edits, so the bound models receive the real value -5.0, as
        // the check below confirms.
        for (QLineEdit* bound : {ui.input1Min_lineEdit, ui.input2Min_lineEdit})
            LogicFixture::type(bound, QStringLiteral("-5"));
        for (QLineEdit* bound : {ui.input1Max_lineEdit, ui.input2Max_lineEdit})
            LogicFixture::type(bound, QStringLiteral("5"));
        QCOMPARE(RW::input1Min()->value(), DeviceValue(-5.0));
    }
    // An edit of the other mode's type, which a mode announcement would discard.
    ValueModel* otherType =
        mode == 0
            ? (input == 1 ? RW::input1ThermocoupleType() : RW::input2ThermocoupleType())
            : (input == 1 ? RW::input1ThermoresistanceType() : RW::input2ThermoresistanceType());
    // The value 8 is only checked to survive; if it were lost, the choice would have acted like a
    // mode announcement.
    otherType->setValue(DeviceValue(8));
    // The chosen input's mode is saved so the check below can show that choosing again does not
    // write a new mode.
    const DeviceValue modeBefore = (input == 1 ? RW::input1Mode() : RW::input2Mode())->value();

    QComboBox* comboBox = onTypeComboBox ? typeComboBox(ui, input) : modeComboBox(ui, input);
    // The combo box's current item is chosen again; according to the checks below this only
    // recomputes ranges and leaves the mode and the other mode's type alone.
    LogicFixture::chooseAgain(comboBox);

    QCOMPARE((input == 1 ? RW::input1Mode() : RW::input2Mode())->value(), modeBefore);
    QCOMPARE(otherType->value(), DeviceValue(8));
    // The list holds input 1's min and max, then input 2's, truncated to int so that it matches
    // the integer rows.
    const QList<int> actual{int(minModel(1)->value().toReal()), int(maxModel(1)->value().toReal()),
                            int(minModel(2)->value().toReal()), int(maxModel(2)->value().toReal())};
    QCOMPARE(actual, ranges);
    // Only the untyped row requires the bound models to stay at their defaults.
    if (!editBounds) {
        for (int i : {1, 2}) {
            QVERIFY(minModel(i)->isDefault());
            QVERIFY(maxModel(i)->isDefault());
        }
    }
}

void TestInputMode::typeWithoutRowLogsAndKeepsTheRange_data() {
    QTest::addColumn<bool>("onTypeComboBox");
    QTest::addColumn<int>("input");
    QTest::addColumn<DeviceValue>("mode");
    QTest::addColumn<DeviceValue>("type");
    QTest::addColumn<QString>("line");

    // Code 16 has no row in the thermocouple table, so choosing input 1's mode again logs the
    // miss.
    QTest::newRow("thermocouple code 16")
        << false << 1 << DeviceValue(1) << DeviceValue(16)
        << QStringLiteral("INFO No such input_type_value=16, input=1, mode=1");
    // Code 13 is a thermocouple code but has no row in the resistance table, so input 2 in mode 0
    // misses it.
    QTest::newRow("resistance code 13")
        << true << 2 << DeviceValue(0) << DeviceValue(13)
        << QStringLiteral("INFO No such input_type_value=13, input=2, mode=0");
    // The real value 16.0 is logged with its decimal point, that is, as stored and not converted
    // to an int.
    QTest::newRow("real code") << false << 1 << DeviceValue(1) << DeviceValue(16.0)
                               << QStringLiteral(
                                      "INFO No such input_type_value=16.0, input=1, mode=1");
    // An empty DeviceValue is printed as None in the log.
    QTest::newRow("no type") << false << 2 << DeviceValue(1) << DeviceValue()
                             << QStringLiteral(
                                    "INFO No such input_type_value=None, input=2, mode=1");
    QTest::newRow("text") << false << 1 << DeviceValue(1) << DeviceValue(QStringLiteral("TC K"))
                          << QStringLiteral("INFO No such input_type_value=TC K, input=1, mode=1");
    // Counts as 0, which no thermocouple type has.
    QTest::newRow("false") << false << 1 << DeviceValue(1) << DeviceValue(false)
                           << QStringLiteral(
                                  "INFO No such input_type_value=False, input=1, mode=1");
    // Without a mode value the input still takes the thermocouple side and the log prints
    // mode=None.
    QTest::newRow("no mode") << false << 1 << DeviceValue() << DeviceValue(16)
                             << QStringLiteral(
                                    "INFO No such input_type_value=16, input=1, mode=None");
    QTest::newRow("mode 2") << false << 1 << DeviceValue(2) << DeviceValue(16)
                            << QStringLiteral("INFO No such input_type_value=16, input=1, mode=2");
    // A value of 300 characters is cut to its first 200, followed by an ellipsis and its full
    // length.
    QTest::newRow("a long text, quoted in part")
        << false << 1 << DeviceValue(1) << DeviceValue(QString(300, u't'))
        << QStringLiteral("INFO No such input_type_value=") + QString(200, u't') +
               QStringLiteral("… (300 симв.), input=1, mode=1");
}

void TestInputMode::typeWithoutRowLogsAndKeepsTheRange() {
    QFETCH(bool, onTypeComboBox);
    QFETCH(int, input);
    QFETCH(DeviceValue, mode);
    QFETCH(DeviceValue, type);
    QFETCH(QString, line);
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    t.holdResistanceInputs();
    // Thermocouple type or resistance type as the mode selects; each input alike.
    const bool resistance = mode == DeviceValue(0);
    for (ValueModel* m : resistance ? QList<ValueModel*>{RW::input1ThermoresistanceType(),
                                                         RW::input2ThermoresistanceType()}
                                    : QList<ValueModel*>{RW::input1ThermocoupleType(),
                                                         RW::input2ThermocoupleType()})
        LogicFixture::holds(m, type);
    // Input 1 goes to mode 1 first so that input 2 is free to hold a mode other than 0; the tested
    // input then gets the row's mode, which for input 1 replaces that 1.
    if (!resistance) {
        LogicFixture::holds(RW::input1Mode(), DeviceValue(1));
        LogicFixture::holds(input == 1 ? RW::input1Mode() : RW::input2Mode(), mode);
    }
    // Setup logs are dropped so that only the lines written by the choice are counted.
    t.f.logs.clear();

    QComboBox* comboBox = onTypeComboBox ? typeComboBox(ui, input) : modeComboBox(ui, input);
    LogicFixture::chooseAgain(comboBox);

    QStringList lookups;
    for (const QString& logged : t.f.logs.lines())
        if (logged.contains(QStringLiteral("No such")))
            lookups << logged;
    // Exactly one lookup-miss line must be logged, and every bound keeps its held resistance limit
    // as its default.
    QCOMPARE(lookups, QStringList{line});
    for (int i : {1, 2}) {
        QVERIFY(minModel(i)->isDefault());
        QVERIFY(maxModel(i)->isDefault());
    }
    QCOMPARE(RW::input1Min()->value(), DeviceValue(-200.0));
    QCOMPARE(RW::input2Max()->value(), DeviceValue(5000.0));
}

void TestInputMode::unexpectedModeValues_data() {
    QTest::addColumn<DeviceValue>("mode");
    // What the view shows: only a mode equal to 1 is a thermocouple there.
    QTest::addColumn<bool>("thermocoupleWidgets");

    // true and the real value 1.0 count as 1 for the view, while the text "1", 0.5 and a 64-bit
    // value do not.
    QTest::newRow("mode 2") << DeviceValue(2) << false;
    QTest::newRow("no value") << DeviceValue() << false;
    QTest::newRow("text") << DeviceValue(QStringLiteral("1")) << false;
    QTest::newRow("true") << DeviceValue(true) << true;
    QTest::newRow("real 1.0") << DeviceValue(1.0) << true;
    QTest::newRow("real 0.5") << DeviceValue(0.5) << false;
    // Cut to 32 bits it would read as 1.
    QTest::newRow("2^32 + 1") << DeviceValue(4294967297LL) << false;
}

void TestInputMode::unexpectedModeValues() {
    QFETCH(DeviceValue, mode);
    QFETCH(bool, thermocoupleWidgets);
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    t.holdResistanceInputs();
    // This pending scheme edit shows whether the import takes input 1 out of resistance mode.
    RW::input1ThermoresistanceScheme()->setValue(DeviceValue(4));

    // An import writes whatever the file holds, in the worker.
    t.fromWorker([mode] { RW::input1Mode()->setValue(mode); });

    // The model keeps the raw value; only the window interprets it.
    QCOMPARE(RW::input1Mode()->value(), mode);
    QCOMPARE(modeWidgets(ui, 1), thermocoupleWidgets ? kThermocoupleWidgets : kResistanceWidgets);
    // Input 2's combo box is enabled exactly when the view shows thermocouple widgets, while the
    // type list and the reverts follow the wider rule below.
    QCOMPARE(ui.input2Mode_comboBox->isEnabled(), thermocoupleWidgets);
    // Anything but the number 0 takes the thermocouple side.
    QCOMPARE(LogicFixture::items(ui.input1Type_comboBox),
             LogicFixture::texts(Data::inputThermocoupleType()));
    QCOMPARE(ui.input1Type_comboBox->currentText(), QStringLiteral("TC K"));
    // For every row the scheme edit is discarded and input 2 stays at 0, because none of these
    // values is the number 0.
    QVERIFY(RW::input1ThermoresistanceScheme()->isDefault());
    QCOMPARE(RW::input2Mode()->value(), DeviceValue(0));

    // Choosing the shown mode again sets input 1's range from TC K even for values the view does
    // not show as a thermocouple; input 2's range stays at its default.
    LogicFixture::chooseAgain(ui.input1Mode_comboBox);
    QCOMPARE(RW::input1Min()->value(), DeviceValue(-270));
    QCOMPARE(RW::input1Max()->value(), DeviceValue(1372));
    QVERIFY(RW::input2Min()->isDefault());
}

void TestInputMode::truthModeCountsAsItsCode_data() {
    // before is the opposite of the imported mode and is held on both inputs, so each import is a
    // real switch.
    QTest::addColumn<int>("input");
    QTest::addColumn<bool>("mode");
    // Both inputs' modes before the import.
    QTest::addColumn<int>("before");
    // What input 1 and input 2 show afterwards: the mode item, the current type and the
    // mode-dependent widgets.
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("input2ModeEnabled");
    // The ranges of input 1 and input 2 once the user picks the shown mode again.
    QTest::addColumn<QList<int>>("ranges");

    // Importing false on input 1 switches both inputs to resistance; input 2's combo box locks and
    // both ranges come from resistance types.
    QTest::newRow("input 1 false")
        << 1 << false << 1 << QStringList{kResistance, "PT100 (TK 385)", kResistanceWidgets,
                                          kResistance, "Сопротивление",  kResistanceWidgets}
        << false << QList<int>{-200, 850, 0, 5000};
    // Importing true on input 1 shows a thermocouple with TC K, and input 2 stays resistance with
    // its combo box enabled.
    QTest::newRow("input 1 true") << 1 << true << 0
                                  << QStringList{kThermocouple,        "TC K",
                                                 kThermocoupleWidgets, kResistance,
                                                 "Сопротивление",      kResistanceWidgets}
                                  << true << QList<int>{-270, 1372, 0, 5000};
    // Importing false on input 2 while input 1 holds thermocouple mode changes only input 2.
    QTest::newRow("input 2 false")
        << 2 << false << 1 << QStringList{kThermocouple, "TC K",          kThermocoupleWidgets,
                                          kResistance,   "Сопротивление", kResistanceWidgets}
        << true << QList<int>{-200, 850, 0, 5000};
    // True on input 2 while input 1 holds resistance shows TC J with range -210..1200, yet input
    // 2's combo box stays disabled because input 1 is in resistance mode.
    QTest::newRow("input 2 true")
        << 2 << true << 0 << QStringList{kResistance,   "PT100 (TK 385)", kResistanceWidgets,
                                         kThermocouple, "TC J",           kThermocoupleWidgets}
        << false << QList<int>{-200, 850, -210, 1200};
}

// A settings file may hold true or false for a mode; the window then shows exactly the mode it
// counts as, 1 or 0, and treats it as that mode throughout.
void TestInputMode::truthModeCountsAsItsCode() {
    QFETCH(int, input);
    QFETCH(bool, mode);
    QFETCH(int, before);
    QFETCH(QStringList, shown);
    QFETCH(bool, input2ModeEnabled);
    QFETCH(QList<int>, ranges);
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    t.holdResistanceInputs();
    LogicFixture::holds(RW::input1Mode(), DeviceValue(before));
    LogicFixture::holds(RW::input2Mode(), DeviceValue(before));
    // Pending edits of the settings the new mode does not use.
    ValueModel* discarded =
        mode
            ? (input == 1 ? RW::input1ThermoresistanceScheme() : RW::input2ThermoresistanceScheme())
            : (input == 1 ? RW::input1ThermocoupleType() : RW::input2ThermocoupleType());
    // Thermocouple mode must discard a scheme edit of 4, and resistance mode a thermocouple type
    // edit of 7.
    discarded->setValue(DeviceValue(mode ? 4 : 7));
    t.f.logs.clear();

    // An import writes whatever the file holds, in the worker.
    ValueModel* modeModel = input == 1 ? RW::input1Mode() : RW::input2Mode();
    t.fromWorker([modeModel, mode] { modeModel->setValue(DeviceValue(mode)); });

    // The model keeps the bool as written; only its display and effects count it as 1 or 0.
    QCOMPARE(modeModel->value(), DeviceValue(mode));
    const QStringList actual{ui.input1Mode_comboBox->currentText(),
                             ui.input1Type_comboBox->currentText(),
                             modeWidgets(ui, 1),
                             ui.input2Mode_comboBox->currentText(),
                             ui.input2Type_comboBox->currentText(),
                             modeWidgets(ui, 2)};
    QCOMPARE(actual, shown);
    QComboBox* types = typeComboBox(ui, input);
    QCOMPARE(LogicFixture::items(types),
             LogicFixture::texts(mode ? Data::inputThermocoupleType()
                                      : Data::inputThermoresistanceType()));
    QCOMPARE(ui.input2Mode_comboBox->isEnabled(), input2ModeEnabled);
    QVERIFY(discarded->isDefault());
    if (input == 1 && !mode) {
        // Input 2 follows input 1 into resistance mode, as a pending edit.
        QCOMPARE(RW::input2Mode()->value(), DeviceValue(0));
        QVERIFY(!RW::input2Mode()->isDefault());
        QVERIFY(RW::input2ThermocoupleType()->isDefault());
    } else {
        // In every other case input 2's mode is still the held default when input 1 was imported,
        // and is non-default when input 2 was the imported one.
        QCOMPARE(RW::input2Mode()->isDefault(), input == 1);
    }

    // Choosing the shown mode again takes the range from the type the bool mode selects, and it
    // must log no lookup miss.
    LogicFixture::chooseAgain(modeComboBox(ui, input));
    const QList<int> bounds{int(minModel(1)->value().toReal()), int(maxModel(1)->value().toReal()),
                            int(minModel(2)->value().toReal()), int(maxModel(2)->value().toReal())};
    QCOMPARE(bounds, ranges);
    for (const QString& logged : t.f.logs.lines())
        QVERIFY2(!logged.contains(QStringLiteral("No such")), qPrintable(logged));
}

void TestInputMode::truthTypeCountsAsItsCode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("shown"); // the type item of code 1
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");

    // true counts as code 1, which is PT50 (TK 385) in the resistance table and TC R in the
    // thermocouple table, each with its own limits.
    QTest::newRow("resistance thermometer") << 0 << "PT50 (TK 385)" << -200 << 850;
    QTest::newRow("thermocouple") << 1 << "TC R" << -50 << 1768;
}

// A type of true is code 1 of the mode's table: the type list shows its item and the range
// follows it.
void TestInputMode::truthTypeCountsAsItsCode() {
    QFETCH(int, mode);
    QFETCH(QString, shown);
    QFETCH(int, min);
    QFETCH(int, max);
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    t.holdResistanceInputs();
    // The held mode decides which of input 1's type models the import writes and which table the
    // list shows.
    LogicFixture::holds(RW::input1Mode(), DeviceValue(mode));
    t.f.logs.clear();

    ValueModel* type = mode == 0 ? RW::input1ThermoresistanceType() : RW::input1ThermocoupleType();
    t.fromWorker([type] { type->setValue(DeviceValue(true)); });
    QCOMPARE(ui.input1Type_comboBox->currentText(), shown);

    // Choosing the shown type again takes the range from code 1 without a lookup miss.
    LogicFixture::chooseAgain(ui.input1Type_comboBox);
    QCOMPARE(RW::input1Min()->value(), DeviceValue(min));
    QCOMPARE(RW::input1Max()->value(), DeviceValue(max));
    for (const QString& logged : t.f.logs.lines())
        QVERIFY2(!logged.contains(QStringLiteral("No such")), qPrintable(logged));

    // Picking the mode again sets the same range from the same type.
    LogicFixture::chooseAgain(ui.input1Mode_comboBox);
    // The mode path gives the same limits as the type path, so both resolve true to code 1.
    QCOMPARE(RW::input1Min()->value(), DeviceValue(min));
    QCOMPARE(RW::input1Max()->value(), DeviceValue(max));
}

// A static object registers the class for the test run, and the moc include supplies the Q_OBJECT
// code for a class defined in a .cpp file.
static RegisterTestClass<TestInputMode> registerTestInputMode;
#include "test_inputmode.moc"
