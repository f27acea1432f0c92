/*
 * Exercises the bindings between a main-window form and its device value models through a
 * ViewModelFixture that is rebuilt for every test slot and data row. Device values are written
 * with readFromDevice in the fixture's worker thread and are checked only after queued delivery to
 * the GUI thread. User edits go through QTest key clicks and chooseItem, after which the test
 * inspects model values and pending(), the list of changed read-write models. Each data-driven
 * test pairs a _data slot that builds rows with a slot that fetches them. Widgets are looked up by
 * object name, so a renamed form widget stops the run at widget().
 */
#include "Binders/ComboBoxBinder.h"
#include "Binders/CustomDoubleValidator.h"
#include "Binders/LabelFloatBinder.h"
#include "Binders/LineEditFloatBinder.h"
#include "ValueModels/Data.h"
#include "ValueModels/IndexSubindexModel.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "support/SecondChannelWidgets.h"
#include "support/UserActions.h"
#include "support/ViewModelFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

#include <limits>
#include <memory>

using R = ReadOnlyModels;
using RW = ReadWriteModels;

// Registers ValueModel* with Qt's meta-type system so the data tables can declare it as a column
// type and QFETCH can read it back.
Q_DECLARE_METATYPE(ValueModel*)

namespace {

// Upper bound for every QTRY_* wait. Those macros keep processing events and retrying until the
// check passes, so a passing check usually returns long before this.
constexpr int waitMs = 5000;

// Returns the combo box's item texts in display order, so a whole list can be compared with one
// QCOMPARE. An empty combo box gives an empty list.
QStringList items(const QComboBox* comboBox) {
    QStringList list;
    for (int i = 0; i < comboBox->count(); ++i)
        list << comboBox->itemText(i);
    return list;
}

// Takes the text half of each code-table row, in table order, to match what a combo box filled
// from that table should show.
QStringList texts(const Data::CodeTable& table) {
    QStringList list;
    for (const auto& row : table)
        list << row.first;
    return list;
}

// Colour checks read only the style sheet text, so a label with an empty style sheet counts as
// neither green nor red.
bool isGreen(const QLabel* label) {
    return label->styleSheet().contains(QLatin1String("green"));
}
bool isRed(const QLabel* label) {
    return label->styleSheet().contains(QLatin1String("red"));
}

} // namespace

// QTest runs each private slot below as a test, calling init before it and cleanup after it, once
// for every data row.
class TestViewModelBindings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void combosAfterBinding();
    void fieldsAndLabelsAfterBinding();
    // Each _data slot only declares columns and adds rows; QTest then runs the slot of the same
    // name once per row.
    void readingShown_data();
    void readingShown();
    void editStored_data();
    void editStored();
    void manualFieldsWaitForSource();
    void pickedSourceWritesPair();
    void storedPairSelectsSource();
    void sourcePlaceShowsKind_data();
    void sourcePlaceShowsKind();
    void sourcePlaceSwitchesBack();
    void sharedSourceFollowedEverywhere();
    void errorTexts_data();
    void errorTexts();
    void deviceName_data();
    void deviceName();
    void deviceNameRebindsOnEveryName();
    void oneChannelChoiceReachesSourceDisplay();

private:
    // Finds a form widget of type W by object name anywhere under the view. A missing name calls
    // qFatal, which ends the whole test run instead of failing only the current test.
    template <typename W> W* widget(const QString& name) {
        W* w = f->view().findChild<W*>(name);
        if (!w)
            qFatal("no widget %s", qPrintable(name));
        return w;
    }
    // As the model stores a reading or a setting read from the device: in the worker thread.
    void readFromDevice(ValueModel* model, const DeviceValue& value) {
        // inWorker runs the lambda in the fixture's worker thread. The model pointer and value are
        // captured by copy, so the lambda never refers to this call's parameters.
        f->inWorker([model, value] { model->setDefaultValue(value); });
    }
    // As a user replaces a field's text and presses Return.
    static void type(QLineEdit* lineEdit, const QString& text) {
        // Focus comes first so the key clicks reach this field. Ctrl+A then Delete clears whatever
        // the binder showed, keyClicks types the new text, and Return ends the edit. editStored
        // checks the model as soon as this returns.
        lineEdit->setFocus();
        QTest::keyClick(lineEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(lineEdit, Qt::Key_Delete);
        QTest::keyClicks(lineEdit, text);
        QTest::keyClick(lineEdit, Qt::Key_Return);
    }
    // Whether the view's own switch hides the second channel; it leaves every widget shown.
    QList<ValueModel*> pending() { return f->model().valuesRW.changedModels(); }

    // Owned here, replaced by init for every slot and row, and reset in cleanup, which destroys
    // the view and its binders.
    std::unique_ptr<ViewModelFixture> f;
};

// Builds a fresh fixture before every slot and data row, so each test starts from a newly bound
// view.
void TestViewModelBindings::init() {
    f = std::make_unique<ViewModelFixture>();
}

// Destroys the fixture after each slot, before the next init builds another.
void TestViewModelBindings::cleanup() {
    f.reset();
}

void TestViewModelBindings::combosAfterBinding() {
    Ui_MainWindow& ui = f->ui();

    // Both inputs show the thermoresistance mode and the two-wire scheme even though their models
    // are still empty, as checked further down.
    for (QComboBox* mode : {ui.input1Mode_comboBox, ui.input2Mode_comboBox}) {
        QCOMPARE(items(mode), texts(Data::inputMode()));
        QCOMPARE(mode->currentText(), QStringLiteral("Термосопротивление"));
    }
    for (QComboBox* scheme : {ui.input1Scheme_comboBox, ui.input2Scheme_comboBox}) {
        QCOMPARE(items(scheme), texts(Data::inputThermoresistanceScheme()));
        QCOMPARE(scheme->currentText(), QStringLiteral("Двухпроводное подключение"));
    }
    // The input-mode logic gives the type combo boxes their binder.
    QCOMPARE(ui.input1Type_comboBox->count(), 0);
    QCOMPARE(ui.input2Type_comboBox->count(), 0);
    // No type binder exists yet, which is why the type lists above are empty.
    QVERIFY(!f->viewModel->input1TypeBinder);
    QVERIFY(!f->viewModel->input2TypeBinder);

    // Before a device name arrives input 1 offers the two-channel list.
    QCOMPARE(items(ui.input1ColdTh_comboBox), Data::input1ColdThSource());
    QCOMPARE(items(ui.input2ColdTh_comboBox), Data::input2ColdThSource());
    QCOMPARE(items(ui.output1Source_comboBox), Data::output1Source());
    QCOMPARE(items(ui.output2Source_comboBox), Data::output2Source());
    // Every source list starts on the internal-sensor item, even though no index pair has been
    // read.
    for (QComboBox* source : {ui.input1ColdTh_comboBox, ui.input2ColdTh_comboBox,
                              ui.output1Source_comboBox, ui.output2Source_comboBox})
        QCOMPARE(source->currentText(), QStringLiteral("Температура встроенного датчика"));

    // Filling and selecting wrote nothing.
    for (ValueModel* m :
         {RW::input1Mode(), RW::input2Mode(), RW::input1ThermoresistanceScheme(),
          RW::input2ThermoresistanceScheme(), RW::input1ColdThSourceIndex(),
          RW::input1ColdThSourceSubIndex(), RW::output2SourceIndex(), RW::output2SourceSubIndex()})
        QVERIFY(m->value().isEmpty());
    // The combined index/subindex models stay empty too, so selecting an item while filling must
    // not feed back into them.
    for (IndexSubindexModel* source :
         {f->viewModel->input1ColdThSourceModel.get(), f->viewModel->input2ColdThSourceModel.get(),
          f->viewModel->inputOneChannelColdThSourceModel.get(),
          f->viewModel->output1SourceModel.get(), f->viewModel->output2SourceModel.get()})
        QVERIFY(source->value().isEmpty());
    // Lets any queued notifications run before pending() is read, so a late write would still show
    // up here.
    QCoreApplication::processEvents();
    QVERIFY(pending().isEmpty());
}

void TestViewModelBindings::fieldsAndLabelsAfterBinding() {
    Ui_MainWindow& ui = f->ui();

    // Expected validator settings for one numeric field.
    struct Bounds {
        QLineEdit* lineEdit;
        double min;
        double max;
        int decimals;
    };
    // Input range fields accept the full double range. Output and error fields are limited to
    // 0..24. All of them use three decimals.
    const double lowest = std::numeric_limits<double>::lowest();
    const double largest = std::numeric_limits<double>::max();
    for (const Bounds& b : {
             Bounds{ui.input1Min_lineEdit, lowest, largest, 3},
             Bounds{ui.input1Max_lineEdit, lowest, largest, 3},
             Bounds{ui.input2Min_lineEdit, lowest, largest, 3},
             Bounds{ui.input2Max_lineEdit, lowest, largest, 3},
             Bounds{ui.output1Min_lineEdit, 0.0, 24.0, 3},
             Bounds{ui.output1Max_lineEdit, 0.0, 24.0, 3},
             Bounds{ui.output2Min_lineEdit, 0.0, 24.0, 3},
             Bounds{ui.output2Max_lineEdit, 0.0, 24.0, 3},
             Bounds{ui.errorInput_lineEdit, 0.0, 24.0, 3},
             Bounds{ui.errorSensor_lineEdit, 0.0, 24.0, 3},
             Bounds{ui.errorMin_lineEdit, 0.0, 24.0, 3},
             Bounds{ui.errorMax_lineEdit, 0.0, 24.0, 3},
         }) {
        const QByteArray name = b.lineEdit->objectName().toUtf8();
        // qobject_cast yields null unless the field carries a CustomDoubleValidator; QVERIFY2 then
        // reports the field's object name.
        const auto* validator = qobject_cast<const CustomDoubleValidator*>(b.lineEdit->validator());
        QVERIFY2(validator, name);
        QCOMPARE(validator->min(), b.min);
        QCOMPARE(validator->max(), b.max);
        QCOMPARE(validator->decimals(), b.decimals);
        // No value has been read yet, so every bounded field is blank.
        QVERIFY2(b.lineEdit->text().isEmpty(), name);
    }

    // The manual-input fields stay as the form makes them until a manual source is chosen.
    for (QLineEdit* manual : {ui.input1ColdThValue_lineEdit, ui.input2ColdThValue_lineEdit,
                              ui.output1Readings_lineEdit, ui.output2Readings_lineEdit}) {
        QVERIFY(!manual->validator());
        QVERIFY(manual->text().isEmpty());
        QVERIFY(!manual->isHidden());
    }
    for (QLabel* sourceValue : {ui.input1ColdThValue_label, ui.input2ColdThValue_label,
                                ui.output1Readings_label, ui.output2Readings_label}) {
        QVERIFY(!sourceValue->isHidden());
        QVERIFY(!f->viewModel->input1ColdThSourceValueBinder->model());
    }

    // Reading labels start with no text and no style until a value arrives.
    for (QLabel* reading :
         {ui.output1RealValue_label, ui.output2RealValue_label, ui.internalSensorTemperature_label,
          ui.internalSensorTemperature2_label, ui.externalSensor1Temperature_label,
          ui.externalSensor2Resistance_label, ui.externalSensor1EMF_label, ui.output2Current_label,
          ui.inputCalibrationCoef4_label, ui.dacCalibrationCoef1_label, ui.adcStatus_label,
          ui.firmwareVersion_label, ui.deviceName_label}) {
        QVERIFY2(reading->text().isEmpty(), qPrintable(reading->objectName()));
        QVERIFY2(reading->styleSheet().isEmpty(), qPrintable(reading->objectName()));
    }

    // Until a register is read its error labels show the no-error text.
    for (QLabel* error :
         {ui.externalSensor1State_label, ui.externalSensor2State_label, ui.input1Error_label,
          ui.input2Error_label, ui.output1Error_label, ui.output2Error_label}) {
        QCOMPARE(error->text(), QStringLiteral("ОК"));
        QVERIFY2(isGreen(error), qPrintable(error->objectName()));
    }
}

// Each row writes one value to one model, names every widget that must show it, and gives the
// exact text expected on each.
void TestViewModelBindings::readingShown_data() {
    QTest::addColumn<ValueModel*>("model");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QStringList>("widgets");
    QTest::addColumn<QString>("text");

    // The two current labels of an output follow the same model, so one write is checked on both.
    const QStringList output1 = {"output1RealValue_label", "output1Current_label"};
    const QStringList output2 = {"output2RealValue_label", "output2Current_label"};
    const QStringList internal = {"internalSensorTemperature_label",
                                  "internalSensorTemperature2_label"};

    // Currents arrive scaled by 1000 and labels drop trailing zeros. For example, 4000 shows as 4
    // мА and 12345 shows as 12.345 мА.
    QTest::newRow("output 1 current whole")
        << R::output1Current() << DeviceValue(4000.0) << output1 << QStringLiteral("4 мА");
    QTest::newRow("output 1 current")
        << R::output1Current() << DeviceValue(12345.0) << output1 << QStringLiteral("12.345 мА");
    QTest::newRow("output 2 current")
        << R::output2Current() << DeviceValue(8250.0) << output2 << QStringLiteral("8.25 мА");
    // One temperature model drives two labels at once.
    QTest::newRow("internal temperature on both labels")
        << R::internalSensorTemperature() << DeviceValue(25.0) << internal
        << QStringLiteral("25 °С");
    QTest::newRow("external 1 temperature")
        << R::externalSensor1Temperature() << DeviceValue(100.125)
        << QStringList{"externalSensor1Temperature_label"} << QStringLiteral("100.125 °С");
    QTest::newRow("external 2 temperature negative")
        << R::externalSensor2Temperature() << DeviceValue(-12.5)
        << QStringList{"externalSensor2Temperature_label"} << QStringLiteral("-12.5 °С");
    QTest::newRow("external 1 resistance")
        << R::externalSensor1Resistance() << DeviceValue(108.5)
        << QStringList{"externalSensor1Resistance_label"} << QStringLiteral("108.5 Ом");
    QTest::newRow("external 2 resistance")
        << R::externalSensor2Resistance() << DeviceValue(99.75)
        << QStringList{"externalSensor2Resistance_label"} << QStringLiteral("99.75 Ом");
    QTest::newRow("external 1 emf")
        << R::externalSensor1EMF() << DeviceValue(1.25) << QStringList{"externalSensor1EMF_label"}
        << QStringLiteral("1.25 мВ");
    QTest::newRow("external 2 emf")
        << R::externalSensor2EMF() << DeviceValue(-0.5) << QStringList{"externalSensor2EMF_label"}
        << QStringLiteral("-0.5 мВ");
    QTest::newRow("resistance coefficient 1")
        << R::inputCalibCoef1() << DeviceValue(1.5) << QStringList{"inputCalibrationCoef1_label"}
        << QStringLiteral("1.5 Ом");
    QTest::newRow("resistance coefficient 2")
        << R::inputCalibCoef2() << DeviceValue(0.999) << QStringList{"inputCalibrationCoef2_label"}
        << QStringLiteral("0.999 Ом");
    QTest::newRow("voltage coefficient 1")
        << R::inputCalibCoef3() << DeviceValue(2.5) << QStringList{"inputCalibrationCoef3_label"}
        << QStringLiteral("2.5 В");
    QTest::newRow("voltage coefficient 2")
        << R::inputCalibCoef4() << DeviceValue(1.0) << QStringList{"inputCalibrationCoef4_label"}
        << QStringLiteral("1 В");
    // The DAC coefficient rows expect the plain integer, with no unit and no scaling.
    QTest::newRow("dac gain 1") << R::dacCalibCoef1() << DeviceValue(7)
                                << QStringList{"dacCalibrationCoef1_label"} << QStringLiteral("7");
    QTest::newRow("dac offset 1") << R::dacCalibCoef2() << DeviceValue(200)
                                  << QStringList{"dacCalibrationCoef2_label"}
                                  << QStringLiteral("200");
    QTest::newRow("dac gain 2") << R::dacCalibCoef3() << DeviceValue(0)
                                << QStringList{"dacCalibrationCoef3_label"} << QStringLiteral("0");
    QTest::newRow("dac offset 2") << R::dacCalibCoef4() << DeviceValue(255)
                                  << QStringList{"dacCalibrationCoef4_label"}
                                  << QStringLiteral("255");
    // An integer flag of 1 is shown as the calibrated-status text.
    QTest::newRow("calibrated") << R::adcIsCalibrated() << DeviceValue(1)
                                << QStringList{"adcStatus_label"}
                                << QStringLiteral("АЦП Откалиброван");
    QTest::newRow("firmware version")
        << RW::firmwareVersion() << DeviceValue(1020304) << QStringList{"firmwareVersion_label"}
        << QStringLiteral("10.2.03.04");
    // The stored name carries trailing NUL characters that the label leaves out.
    QTest::newRow("device name without its NULs")
        << RW::deviceName() << DeviceValue(QStringLiteral("ZELK-01QX\0\0"))
        << QStringList{"deviceName_label"} << QStringLiteral("ZELK-01QX");
    // Line edits always show at least one decimal. With the same division by 1000 as the current
    // labels, the output range 4000 becomes 4.0 and 20500 becomes 20.5.
    QTest::newRow("output 1 range low")
        << RW::output1Min() << DeviceValue(4000.0) << QStringList{"output1Min_lineEdit"}
        << QStringLiteral("4.0");
    QTest::newRow("output 2 range high")
        << RW::output2Max() << DeviceValue(20500.0) << QStringList{"output2Max_lineEdit"}
        << QStringLiteral("20.5");
    // Error currents are integer values with the same scaling: 1000 shows as 1.0 and 21625 shows
    // as 21.625.
    QTest::newRow("error current") << RW::errorSensorValue() << DeviceValue(1000)
                                   << QStringList{"errorSensor_lineEdit"} << QStringLiteral("1.0");
    QTest::newRow("error current with decimals")
        << RW::errorMaxLimitValue() << DeviceValue(21625) << QStringList{"errorMax_lineEdit"}
        << QStringLiteral("21.625");
    // Input ranges are shown as stored, without scaling, still with at least one decimal.
    QTest::newRow("input range unscaled")
        << RW::input1Min() << DeviceValue(-200.0) << QStringList{"input1Min_lineEdit"}
        << QStringLiteral("-200.0");
    QTest::newRow("input 2 range high")
        << RW::input2Max() << DeviceValue(1768.0) << QStringList{"input2Max_lineEdit"}
        << QStringLiteral("1768.0");
    // Combo boxes select the table row whose code matches the value: mode 1 and scheme 4 pick
    // their named rows.
    QTest::newRow("mode") << RW::input2Mode() << DeviceValue(1)
                          << QStringList{"input2Mode_comboBox"} << QStringLiteral("Термопара");
    QTest::newRow("scheme") << RW::input1ThermoresistanceScheme() << DeviceValue(4)
                            << QStringList{"input1Scheme_comboBox"}
                            << QStringLiteral("Четырёхпроводное подключение");
    // A code the table lacks leaves the shown row as it was.
    QTest::newRow("scheme code without row")
        << RW::input2ThermoresistanceScheme() << DeviceValue(7)
        << QStringList{"input2Scheme_comboBox"} << QStringLiteral("Двухпроводное подключение");
    QTest::newRow("mode code without row")
        << RW::input1Mode() << DeviceValue(5) << QStringList{"input1Mode_comboBox"}
        << QStringLiteral("Термосопротивление");
}

// Device values are written in the worker and reach the widgets queued, in the GUI thread.
void TestViewModelBindings::readingShown() {
    QFETCH(ValueModel*, model);
    QFETCH(DeviceValue, value);
    QFETCH(QStringList, widgets);
    QFETCH(QString, text);

    // Reads the visible text of whichever of the three widget kinds the name refers to, so one row
    // can mix labels, line edits and combo boxes.
    const auto shown = [this](const QString& name) {
        QWidget* w = widget<QWidget>(name);
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text();
        if (auto* lineEdit = qobject_cast<QLineEdit*>(w))
            return lineEdit->text();
        return qobject_cast<QComboBox*>(w)->currentText();
    };
    // Texts are captured before the write, so the next check can show that the write alone has not
    // changed any widget yet.
    QStringList before;
    for (const QString& name : widgets)
        before << shown(name);

    readFromDevice(model, value);
    // Nothing ran in the worker on the widgets' behalf: the change waits in the GUI queue.
    for (qsizetype i = 0; i < widgets.size(); ++i)
        QCOMPARE(shown(widgets[i]), before[i]);

    // QTRY_COMPARE processes events while it waits, which is what lets the queued updates reach
    // the widgets.
    for (const QString& name : widgets)
        QTRY_COMPARE_WITH_TIMEOUT(shown(name), text, waitMs);
    // Values read from the device must not mark any read-write model as changed.
    QVERIFY(pending().isEmpty());
}

// Each row gives the field, the model behind it, and a value read first so the field has text. It
// then gives what the user types, what the field shows after Return, and the value stored, whose
// kind is checked too.
void TestViewModelBindings::editStored_data() {
    QTest::addColumn<QString>("lineEdit");
    QTest::addColumn<ValueModel*>("model");
    QTest::addColumn<DeviceValue>("deviceValue");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<DeviceValue>("stored");

    // Output ranges store the typed milliamperes times 1000 as doubles, so typing 4.5 stores
    // 4500.0.
    QTest::newRow("output range in milliamperes")
        << "output1Min_lineEdit" << RW::output1Min() << DeviceValue(4000.0) << "4.5"
        << "4.5" << DeviceValue(4500.0);
    // Typing 25 into a field bounded at 24 shows 24.0 and stores 24000.0, the bound itself.
    QTest::newRow("output range above bound")
        << "output1Max_lineEdit" << RW::output1Max() << DeviceValue(20000.0) << "25"
        << "24.0" << DeviceValue(24000.0);
    QTest::newRow("output 2 range")
        << "output2Min_lineEdit" << RW::output2Min() << DeviceValue(4000.0) << "0.5"
        << "0.5" << DeviceValue(500.0);
    // Error currents are stored as integers: typing 3.5 stores 3500, and typing 30, past the
    // bound, stores 24000.
    QTest::newRow("error current whole microamperes")
        << "errorSensor_lineEdit" << RW::errorSensorValue() << DeviceValue(1000) << "3.5"
        << "3.5" << DeviceValue(3500);
    QTest::newRow("error current above bound")
        << "errorInput_lineEdit" << RW::errorInputValue() << DeviceValue(22000) << "30"
        << "24.0" << DeviceValue(24000);
    QTest::newRow("error current whole milliamperes")
        << "errorMin_lineEdit" << RW::errorMinLimitValue() << DeviceValue(3600) << "2"
        << "2.0" << DeviceValue(2000);
    // Input ranges store the typed number unscaled and as a double, even far beyond the output
    // bounds.
    QTest::newRow("input range negative")
        << "input1Min_lineEdit" << RW::input1Min() << DeviceValue(0.0) << "-250000.5"
        << "-250000.5" << DeviceValue(-250000.5);
    QTest::newRow("input range large")
        << "input2Max_lineEdit" << RW::input2Max() << DeviceValue(850.0) << "123456789"
        << "123456789.0" << DeviceValue(123456789.0);
    QTest::newRow("input range unscaled")
        << "input1Max_lineEdit" << RW::input1Max() << DeviceValue(850.0) << "1200.25"
        << "1200.25" << DeviceValue(1200.25);
}

void TestViewModelBindings::editStored() {
    QFETCH(QString, lineEdit);
    QFETCH(ValueModel*, model);
    QFETCH(DeviceValue, deviceValue);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(DeviceValue, stored);

    QLineEdit* field = widget<QLineEdit>(lineEdit);
    // The field first gets a device value, so the edit replaces existing text as it would after a
    // real read.
    readFromDevice(model, deviceValue);
    QTRY_VERIFY_WITH_TIMEOUT(!field->text().isEmpty(), waitMs);

    type(field, typed);
    // These checks run right after type returns, with no event processing in between.
    QCOMPARE(field->text(), shown);
    QCOMPARE(model->value(), stored);
    // The kind is compared separately, so error currents must stay integers and ranges must stay
    // doubles.
    QCOMPARE(model->value().kind(), stored.kind());
    // Exactly this one model, and no other, is now reported as changed.
    QCOMPARE(pending(), QList<ValueModel*>{model});
}

void TestViewModelBindings::manualFieldsWaitForSource() {
    Ui_MainWindow& ui = f->ui();
    // Typing into the four manual fields before any manual source is chosen must leave both
    // manual-input models empty and nothing pending.
    for (QLineEdit* manual : {ui.input1ColdThValue_lineEdit, ui.input2ColdThValue_lineEdit,
                              ui.output1Readings_lineEdit, ui.output2Readings_lineEdit})
        type(manual, QStringLiteral("12.5"));
    QVERIFY(RW::manualInput1()->value().isEmpty());
    QVERIFY(RW::manualInput2()->value().isEmpty());
    QVERIFY(pending().isEmpty());
}

void TestViewModelBindings::pickedSourceWritesPair() {
    Ui_MainWindow& ui = f->ui();
    // Index 0x6403 with subindex 2, read as two separate writes, selects the channel-1 external
    // temperature item.
    readFromDevice(RW::output1SourceIndex(), 0x6403);
    readFromDevice(RW::output1SourceSubIndex(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(ui.output1Source_comboBox->currentText(),
                              QStringLiteral("Температура с внешнего датчика 1-й канал"), waitMs);
    QVERIFY(pending().isEmpty());

    // chooseItem acts as a user picking the item. The combined model takes the manual-input model
    // as its value and writes it out as index 0x3223 with subindex 4.
    QVERIFY(chooseItem(ui.output1Source_comboBox, QStringLiteral("Ручной ввод 2")));
    QCOMPARE(f->viewModel->output1SourceModel->value(), DeviceValue(RW::manualInput2()));
    QCOMPARE(RW::output1SourceIndex()->value(), DeviceValue(0x3223));
    QCOMPARE(RW::output1SourceSubIndex()->value(), DeviceValue(4));
    // Both halves of the pair are pending and nothing else is. A set comparison ignores the order
    // in which they were marked.
    const QList<ValueModel*> edited = pending();
    QCOMPARE(QSet<ValueModel*>(edited.begin(), edited.end()),
             (QSet<ValueModel*>{RW::output1SourceIndex(), RW::output1SourceSubIndex()}));
    QCOMPARE(ui.output1Source_comboBox->currentText(), QStringLiteral("Ручной ввод 2"));
    // A manual choice hides the reading label and shows the field, bound to the chosen manual
    // model.
    QVERIFY(ui.output1Readings_label->isHidden());
    QVERIFY(!ui.output1Readings_lineEdit->isHidden());
    QCOMPARE(f->viewModel->manualInputOutputReadings1Binder->model(), RW::manualInput2());
    // The other places are untouched.
    QVERIFY(RW::output2SourceIndex()->value().isEmpty());
    QVERIFY(!f->viewModel->manualInputOutputReadings2Binder->model());
}

void TestViewModelBindings::storedPairSelectsSource() {
    Ui_MainWindow& ui = f->ui();
    MainViewModel& vm = *f->viewModel;
    // Subindex 1 under 0x6403 names the internal temperature, which both the two-channel and the
    // one-channel models accept.
    readFromDevice(RW::input1ColdThSourceIndex(), 0x6403);
    readFromDevice(RW::input1ColdThSourceSubIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(vm.input1ColdThSourceModel->value(),
                              DeviceValue(R::internalSensorTemperature()), waitMs);
    QCOMPARE(vm.inputOneChannelColdThSourceModel->value(),
             DeviceValue(R::internalSensorTemperature()));

    // Channel 2's external sensor is only in the two-channel list.
    readFromDevice(RW::input1ColdThSourceSubIndex(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(vm.input1ColdThSourceModel->value(),
                              DeviceValue(R::externalSensor2Temperature()), waitMs);
    QCOMPARE(ui.input1ColdTh_comboBox->currentText(),
             QStringLiteral("Температура с внешнего датчика 2-й канал"));
    // The one-channel model keeps its previous value because its list has no channel-2 sensor.
    QCOMPARE(vm.inputOneChannelColdThSourceModel->value(),
             DeviceValue(R::internalSensorTemperature()));
    // The value label now follows the chosen reading, and the manual field is hidden.
    QCOMPARE(vm.input1ColdThSourceValueBinder->model(), R::externalSensor2Temperature());
    QVERIFY(!ui.input1ColdThValue_label->isHidden());
    QVERIFY(ui.input1ColdThValue_lineEdit->isHidden());
    QVERIFY(pending().isEmpty());

    // A pair that names no source of the list leaves the choice as it was.
    readFromDevice(RW::input1ColdThSourceSubIndex(), 9);
    // settle is used here instead of a QTRY wait because the expected outcome is no change, and a
    // retry loop cannot tell no change from a slow one.
    f->settle();
    QCOMPARE(vm.input1ColdThSourceModel->value(), DeviceValue(R::externalSensor2Temperature()));
    QCOMPARE(ui.input1ColdTh_comboBox->currentText(),
             QStringLiteral("Температура с внешнего датчика 2-й канал"));
}

// Each row names the three widgets of one source place, the item to choose, and the model behind
// it. It also gives a value read into that model beforehand, whether the item is a manual input,
// and the text then shown.
void TestViewModelBindings::sourcePlaceShowsKind_data() {
    QTest::addColumn<QString>("comboBox");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("lineEdit");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<ValueModel*>("source");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("shown");

    const QString in1[] = {"input1ColdTh_comboBox", "input1ColdThValue_label",
                           "input1ColdThValue_lineEdit"};
    const QString in2[] = {"input2ColdTh_comboBox", "input2ColdThValue_label",
                           "input2ColdThValue_lineEdit"};
    const QString out1[] = {"output1Source_comboBox", "output1Readings_label",
                            "output1Readings_lineEdit"};
    const QString out2[] = {"output2Source_comboBox", "output2Readings_label",
                            "output2Readings_lineEdit"};

    // Manual values show in the field with at least one decimal, like range fields. Readings show
    // in the label with their unit and trailing zeros dropped.
    QTest::newRow("input 1 manual") << in1[0] << in1[1] << in1[2] << "Ручной ввод 1"
                                    << RW::manualInput1() << DeviceValue(21.5) << true << "21.5";
    QTest::newRow("input 1 external 2")
        << in1[0] << in1[1] << in1[2] << "Температура с внешнего датчика 2-й канал"
        << R::externalSensor2Temperature() << DeviceValue(25.0) << false << "25 °С";
    QTest::newRow("input 2 external 1")
        << in2[0] << in2[1] << in2[2] << "Температура с внешнего датчика 1-й канал"
        << R::externalSensor1Temperature() << DeviceValue(-3.25) << false << "-3.25 °С";
    QTest::newRow("input 2 manual") << in2[0] << in2[1] << in2[2] << "Ручной ввод 2"
                                    << RW::manualInput2() << DeviceValue(-40.0) << true << "-40.0";
    QTest::newRow("output 1 resistance")
        << out1[0] << out1[1] << out1[2] << "Сопротивление внешнего датчика 1-й канал"
        << R::externalSensor1Resistance() << DeviceValue(108.5) << false << "108.5 Ом";
    QTest::newRow("output 1 emf") << out1[0] << out1[1] << out1[2]
                                  << "ЭДС внешнего датчика 1-й канал" << R::externalSensor1EMF()
                                  << DeviceValue(12.0) << false << "12 мВ";
    QTest::newRow("output 2 internal")
        << out2[0] << out2[1] << out2[2] << "Температура с внешнего датчика 2-й канал"
        << R::externalSensor2Temperature() << DeviceValue(25.0) << false << "25 °С";
    QTest::newRow("output 2 resistance 2")
        << out2[0] << out2[1] << out2[2] << "Сопротивление внешнего датчика 2-й канал"
        << R::externalSensor2Resistance() << DeviceValue(1000.125) << false << "1000.125 Ом";
    QTest::newRow("output 2 emf 2")
        << out2[0] << out2[1] << out2[2] << "ЭДС внешнего датчика 2-й канал"
        << R::externalSensor2EMF() << DeviceValue(-0.75) << false << "-0.75 мВ";
    QTest::newRow("output 2 manual 1") << out2[0] << out2[1] << out2[2] << "Ручной ввод 1"
                                       << RW::manualInput1() << DeviceValue(7.0) << true << "7.0";
}

// The place shows the label for a reading and the field for a manual input, bound to the
// chosen model, whichever item was shown before.
void TestViewModelBindings::sourcePlaceShowsKind() {
    QFETCH(QString, comboBox);
    QFETCH(QString, label);
    QFETCH(QString, lineEdit);
    QFETCH(QString, choice);
    QFETCH(ValueModel*, source);
    QFETCH(DeviceValue, value);
    QFETCH(bool, manual);
    QFETCH(QString, shown);

    QComboBox* combo = widget<QComboBox>(comboBox);
    QLabel* place = widget<QLabel>(label);
    QLineEdit* field = widget<QLineEdit>(lineEdit);
    // The source gets its value before the choice, so the test shows the text appears at binding
    // time and not only on a later change.
    readFromDevice(source, value);
    f->settle();

    QVERIFY(chooseItem(combo, choice));
    // Exactly one of the label and the field is visible, chosen by the manual flag.
    QCOMPARE(place->isHidden(), manual);
    QCOMPARE(field->isHidden(), !manual);
    QCOMPARE(manual ? field->text() : place->text(), shown);

    if (manual) {
        // Typed as held, with no practical bounds.
        const auto* validator = qobject_cast<const CustomDoubleValidator*>(field->validator());
        QVERIFY(validator);
        QCOMPARE(validator->min(), std::numeric_limits<double>::lowest());
        QCOMPARE(validator->max(), std::numeric_limits<double>::max());
        // Typing into the newly bound field writes straight to the chosen manual model.
        type(field, QStringLiteral("-1234.5"));
        QCOMPARE(source->value(), DeviceValue(-1234.5));
    } else {
        // The label follows later readings.
        readFromDevice(source, DeviceValue(value.toReal() + 1.0));
        QTRY_VERIFY_WITH_TIMEOUT(place->text() != shown, waitMs);
        // Only the unit suffix from the first space onward is compared, since the number has
        // changed; for 108.5 Ом that suffix is " Ом".
        QVERIFY(place->text().endsWith(shown.mid(shown.indexOf(QLatin1Char(' ')))));
    }
}

void TestViewModelBindings::sourcePlaceSwitchesBack() {
    Ui_MainWindow& ui = f->ui();
    MainViewModel& vm = *f->viewModel;
    // Both sources get values first, so each switch below has text to show.
    readFromDevice(RW::manualInput1(), 5.0);
    readFromDevice(R::internalSensorTemperature(), 23.5);
    f->settle();

    QVERIFY(chooseItem(ui.input2ColdTh_comboBox, QStringLiteral("Ручной ввод 1")));
    // The manual value is shown with one decimal: 5.0.
    QCOMPARE(ui.input2ColdThValue_lineEdit->text(), QStringLiteral("5.0"));

    // From one manual input to the other: the field stays and is rebound, empty while the
    // second has no value.
    QVERIFY(chooseItem(ui.input2ColdTh_comboBox, QStringLiteral("Ручной ввод 2")));
    QVERIFY(!ui.input2ColdThValue_lineEdit->isHidden());
    QVERIFY(ui.input2ColdThValue_lineEdit->text().isEmpty());
    QCOMPARE(vm.manualInputColdTh2Binder->model(), RW::manualInput2());

    // To a reading: the label shows it; the field's binder keeps its manual input.
    QVERIFY(
        chooseItem(ui.input2ColdTh_comboBox, QStringLiteral("Температура встроенного датчика")));
    QVERIFY(!ui.input2ColdThValue_label->isHidden());
    QVERIFY(ui.input2ColdThValue_lineEdit->isHidden());
    QCOMPARE(ui.input2ColdThValue_label->text(), QStringLiteral("23.5 °С"));
    QCOMPARE(vm.manualInputColdTh2Binder->model(), RW::manualInput2());

    // Back to a manual input: the label's binder keeps following its reading behind it.
    QVERIFY(chooseItem(ui.input2ColdTh_comboBox, QStringLiteral("Ручной ввод 1")));
    QVERIFY(ui.input2ColdThValue_label->isHidden());
    QCOMPARE(ui.input2ColdThValue_lineEdit->text(), QStringLiteral("5.0"));
    // While hidden, the label's binder still takes updates: 24.0 then shows as 24 °С once the
    // label is visible or not.
    QCOMPARE(vm.input2ColdThSourceValueBinder->model(), R::internalSensorTemperature());
    readFromDevice(R::internalSensorTemperature(), 24.0);
    QTRY_COMPARE_WITH_TIMEOUT(ui.input2ColdThValue_label->text(), QStringLiteral("24 °С"), waitMs);
}

void TestViewModelBindings::sharedSourceFollowedEverywhere() {
    Ui_MainWindow& ui = f->ui();
    // Both places choose the same manual input, so typing in one field must show in the other.
    QVERIFY(chooseItem(ui.output1Source_comboBox, QStringLiteral("Ручной ввод 1")));
    QVERIFY(chooseItem(ui.input2ColdTh_comboBox, QStringLiteral("Ручной ввод 1")));

    type(ui.output1Readings_lineEdit, QStringLiteral("42.5"));
    QCOMPARE(RW::manualInput1()->value(), DeviceValue(42.5));
    QCOMPARE(ui.input2ColdThValue_lineEdit->text(), QStringLiteral("42.5"));

    // Readings likewise: two places on one reading follow it independently.
    QVERIFY(
        chooseItem(ui.output2Source_comboBox, QStringLiteral("ЭДС внешнего датчика 1-й канал")));
    QVERIFY(
        chooseItem(ui.output1Source_comboBox, QStringLiteral("ЭДС внешнего датчика 1-й канал")));
    // One write reaches both source labels and the sensor's own label.
    readFromDevice(R::externalSensor1EMF(), 3.5);
    // Waiting on one label is enough; the other two are compared straight after, once the same
    // events have been processed.
    QTRY_COMPARE_WITH_TIMEOUT(ui.output1Readings_label->text(), QStringLiteral("3.5 мВ"), waitMs);
    QCOMPARE(ui.output2Readings_label->text(), QStringLiteral("3.5 мВ"));
    QCOMPARE(ui.externalSensor1EMF_label->text(), QStringLiteral("3.5 мВ"));
}

// Each row sets one error register to one value and checks the text and colour of one label.
// Several values appear twice with different labels, showing that one register feeds both a
// sensor-state label and an error label.
void TestViewModelBindings::errorTexts_data() {
    QTest::addColumn<ValueModel*>("errorRegister");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    const QString ok = QStringLiteral("ОК");
    // Where several faults apply, the texts are joined by newlines, as in the two-limit and the
    // CRC rows.
    QTest::newRow("9: sensor damaged")
        << R::input1Errors() << qint64(9) << "externalSensor1State_label"
        << "Повреждение датчика";
    QTest::newRow("9: converter fault") << R::input1Errors() << qint64(9) << "input1Error_label"
                                        << "Аппаратная ошибка АЦП";
    QTest::newRow("6: both limits")
        << R::input2Errors() << qint64(6) << "externalSensor2State_label"
        << "Выход за нижнюю границу\nВыход за верхнюю границу";
    QTest::newRow("6: converter fine")
        << R::input2Errors() << qint64(6) << "input2Error_label" << ok;
    QTest::newRow("24: input 1 converter") << R::input1Errors() << qint64(24) << "input1Error_label"
                                           << "Аппаратная ошибка АЦП";
    QTest::newRow("24: sensor fine")
        << R::input1Errors() << qint64(24) << "externalSensor1State_label" << ok;
    QTest::newRow("24: output 1") << R::output1Errors() << qint64(24) << "output1Error_label"
                                  << "Ошибка CRC\nОшибка связи";
    QTest::newRow("24: output 2") << R::output2Errors() << qint64(24) << "output2Error_label"
                                  << "Ошибка CRC\nОшибка связи";
    // Value 1 on an output register yields the no-error text.
    QTest::newRow("1: output bit 0 only")
        << R::output1Errors() << qint64(1) << "output1Error_label" << ok;
    QTest::newRow("32: no supply") << R::output2Errors() << qint64(32) << "output2Error_label"
                                   << "Нет связи (проверьте питание)";
    QTest::newRow("0: sensor 2") << R::input2Errors() << qint64(0) << "externalSensor2State_label"
                                 << ok;
    QTest::newRow("0: output 2") << R::output2Errors() << qint64(0) << "output2Error_label" << ok;
}

void TestViewModelBindings::errorTexts() {
    QFETCH(ValueModel*, errorRegister);
    QFETCH(qint64, value);
    QFETCH(QString, label);
    QFETCH(QString, text);

    QLabel* errorLabel = widget<QLabel>(label);
    // A fault first, so that every row sees its label change.
    readFromDevice(errorRegister, DeviceValue(qint64(0x3f)));
    QTRY_VERIFY_WITH_TIMEOUT(isRed(errorLabel), waitMs);

    readFromDevice(errorRegister, DeviceValue(value));
    QTRY_COMPARE_WITH_TIMEOUT(errorLabel->text(), text, waitMs);
    // Green goes with the OK text and red with any fault text, never both at once.
    const bool noError = text == QStringLiteral("ОК");
    QCOMPARE(isGreen(errorLabel), noError);
    QCOMPARE(isRed(errorLabel), !noError);
}

// Taken together, the rows accept a name that starts with the two-channel model code, whatever
// follows. They reject a different start, other case, a shorter name, or an empty one.
void TestViewModelBindings::deviceName_data() {
    QTest::addColumn<DeviceValue>("name");
    QTest::addColumn<bool>("twoChannels");

    QTest::newRow("two-channel model") << DeviceValue(QStringLiteral("ZELK-02QX")) << true;
    // fromLatin1 with an explicit length keeps the embedded NULs that a C-string length would cut
    // off.
    QTest::newRow("trailing NULs") << DeviceValue(QString::fromLatin1("ZELK-02QX\0\0", 11)) << true;
    QTest::newRow("longer model code") << DeviceValue(QStringLiteral("ZELK-02QXA")) << true;
    QTest::newRow("leading blank") << DeviceValue(QStringLiteral(" ZELK-02QX")) << false;
    QTest::newRow("leading NUL") << DeviceValue(QString::fromLatin1("\0ZELK-02QX", 10)) << false;
    QTest::newRow("other case") << DeviceValue(QStringLiteral("zelk-02qx")) << false;
    QTest::newRow("shorter than the prefix") << DeviceValue(QStringLiteral("ZELK-02Q")) << false;
    QTest::newRow("one-channel model") << DeviceValue(QStringLiteral("ZELK-01QX")) << false;
    // An empty name selects the one-channel layout.
    QTest::newRow("empty") << DeviceValue(QString()) << false;
}

void TestViewModelBindings::deviceName() {
    QFETCH(DeviceValue, name);
    QFETCH(bool, twoChannels);

    Ui_MainWindow& ui = f->ui();
    MainViewModel& vm = *f->viewModel;
    // Start from the other layout, so that every row shows a switch.
    readFromDevice(RW::deviceName(), DeviceValue(twoChannels ? QStringLiteral("ZELK-01QX")
                                                             : QStringLiteral("ZELK-02QX")));
    QTRY_COMPARE_WITH_TIMEOUT(ui.input1ColdTh_comboBox->count(), twoChannels ? 3 : 4, waitMs);

    readFromDevice(RW::deviceName(), name);
    f->settle();
    QCOMPARE(items(ui.input1ColdTh_comboBox),
             twoChannels ? Data::input1ColdThSource() : Data::inputOneChannelColdThSource());
    // The shared source binder points at whichever combined model matches the list it filled.
    QCOMPARE(vm.input1ColdThSourceBinder->model(), twoChannels
                                                       ? vm.input1ColdThSourceModel.get()
                                                       : vm.inputOneChannelColdThSourceModel.get());
    // The other source lists do not depend on the channel count.
    QCOMPARE(items(ui.input2ColdTh_comboBox), Data::input2ColdThSource());
    QCOMPARE(items(ui.output2Source_comboBox), Data::output2Source());

    // Collects the hidden state of every second-channel widget, in the order secondChannelWidgets
    // lists them.
    const auto hiddenFlags = [this] {
        QList<bool> hidden;
        for (const QString& widgetName : secondChannelWidgets())
            hidden << widget<QWidget>(widgetName)->isHidden();
        return hidden;
    };
    const QList<bool> afterName = hiddenFlags();
    // The first channel stays.
    for (const char* first : {"label_input1", "input1Mode_comboBox", "output1Source_comboBox",
                              "internalSensorTemperature_label", "output1Error_label"})
        QVERIFY2(!widget<QWidget>(QLatin1String(first))->isHidden(), first);

    // A name going back to no value changes nothing.
    f->inWorker([] { RW::deviceName()->resetValues(); });
    f->settle();
    QCOMPARE(hiddenFlags(), afterName);
    QCOMPARE(items(ui.input1ColdTh_comboBox),
             twoChannels ? Data::input1ColdThSource() : Data::inputOneChannelColdThSource());

    // Every second-channel widget is hidden exactly when the one-channel layout was chosen.
    for (qsizetype i = 0; i < afterName.size(); ++i)
        QVERIFY2(afterName[i] == !twoChannels, qPrintable(secondChannelWidgets()[i]));
}

void TestViewModelBindings::deviceNameRebindsOnEveryName() {
    Ui_MainWindow& ui = f->ui();
    // 0x6403 with subindex 3 selects the channel-2 external sensor, which only the two-channel
    // list offers.
    readFromDevice(RW::input1ColdThSourceIndex(), 0x6403);
    readFromDevice(RW::input1ColdThSourceSubIndex(), 3);
    readFromDevice(RW::deviceName(), QStringLiteral("ZELK-02QX"));
    f->settle();
    QCOMPARE(ui.input1ColdTh_comboBox->currentText(),
             QStringLiteral("Температура с внешнего датчика 2-й канал"));

    // A one-channel device whose stored choice its list lacks shows the first item.
    readFromDevice(RW::deviceName(), QStringLiteral("ZELK-01QX"));
    f->settle();
    QCOMPARE(items(ui.input1ColdTh_comboBox), Data::inputOneChannelColdThSource());
    QCOMPARE(ui.input1ColdTh_comboBox->currentText(),
             QStringLiteral("Температура встроенного датчика"));
    // Falling back to the first item only changes the display; nothing is written back to the
    // models.
    QVERIFY(pending().isEmpty());

    // Later changes of the bound model show through the rebound binder.
    readFromDevice(RW::input1ColdThSourceIndex(), 0x3223);
    readFromDevice(RW::input1ColdThSourceSubIndex(), 4);
    f->settle();
    QCOMPARE(ui.input1ColdTh_comboBox->currentText(), QStringLiteral("Ручной ввод 2"));

    // The same count again still empties and refills the combo box with the current choice.
    bool emptied = false;
    // QComboBox reports index -1 through currentIndexChanged when it is cleared, so any negative
    // index shows the list was emptied before it was refilled.
    auto watch = connect(ui.input1ColdTh_comboBox, &QComboBox::currentIndexChanged, this,
                         [&](int index) { emptied = emptied || index < 0; });
    // A different name that still picks the one-channel layout; the refill must keep the stored
    // choice.
    readFromDevice(RW::deviceName(), QStringLiteral("ZELK-01QX2"));
    f->settle();
    // Disconnecting before the checks means the lambda, which holds the local flag by reference,
    // cannot run after this function returns.
    disconnect(watch);
    QVERIFY(emptied);
    QCOMPARE(items(ui.input1ColdTh_comboBox), Data::inputOneChannelColdThSource());
    QCOMPARE(ui.input1ColdTh_comboBox->currentText(), QStringLiteral("Ручной ввод 2"));
    QVERIFY(pending().isEmpty());
}

void TestViewModelBindings::oneChannelChoiceReachesSourceDisplay() {
    Ui_MainWindow& ui = f->ui();
    MainViewModel& vm = *f->viewModel;
    readFromDevice(RW::deviceName(), QStringLiteral("ZELK-01QX"));
    f->settle();
    // Three items means the one-channel list is in place.
    QCOMPARE(ui.input1ColdTh_comboBox->count(), 3);

    // Picked through the one-channel model; the two-channel model shares its entries.
    QVERIFY(chooseItem(ui.input1ColdTh_comboBox, QStringLiteral("Ручной ввод 1")));
    QCOMPARE(vm.inputOneChannelColdThSourceModel->value(), DeviceValue(RW::manualInput1()));
    QCOMPARE(vm.input1ColdThSourceModel->value(), DeviceValue(RW::manualInput1()));
    // Picking manual input 1 writes index 0x3223 with subindex 3, where manual input 2 wrote
    // subindex 4 in pickedSourceWritesPair.
    QCOMPARE(RW::input1ColdThSourceIndex()->value(), DeviceValue(0x3223));
    QCOMPARE(RW::input1ColdThSourceSubIndex()->value(), DeviceValue(3));
    QVERIFY(ui.input1ColdThValue_label->isHidden());
    QVERIFY(!ui.input1ColdThValue_lineEdit->isHidden());
    // As with the two-channel list, a manual choice hides the label and binds the field to the
    // chosen manual model.
    QCOMPARE(vm.manualInputColdTh1Binder->model(), RW::manualInput1());
}

int main(int argc, char** argv) {
    // A QApplication, not a QCoreApplication, because the fixture builds real widgets.
    QApplication app(argc, argv);
    TestViewModelBindings test;
    // qExec runs the private slots in declaration order and takes the command line, so single
    // tests or rows can be picked.
    return QTest::qExec(&test, argc, argv);
}

#include "test_viewmodel_bindings.moc"
