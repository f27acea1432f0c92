#pragma once

#include "Binders/ErrorCurrentBinder.h"
#include "ValueModels/Data.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Window/MainView.h"
#include "Window/MainViewModel.h"
#include "support/UserActions.h"
#include "support/ViewModelFixture.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QStringList>
#include <QTest>

#include <functional>
#include <vector>

// Each test class of this executable registers itself; main runs them all.
using TestRunner = std::function<int(int, char**)>;
std::vector<TestRunner>& logicTestClasses();

template <class T> struct RegisterTestClass {
    RegisterTestClass() {
        logicTestClasses().push_back([](int argc, char** argv) {
            T test;
            return QTest::qExec(&test, argc, argv);
        });
    }
};

using RW = ReadWriteModels;
using R = ReadOnlyModels;

// The whole view model, not connected: the test plays the device by writing the shared models,
// in the GUI thread (what the handlers see directly) or in the worker (what arrives queued, as
// readings do).
struct LogicFixture {
    MainViewModel& vm() { return *f.viewModel; }
    MainView& view() { return f.view(); }
    Ui_MainWindow& ui() { return f.ui(); }

    // A value read from the device as its own, in the GUI thread.
    static void holds(ValueModel* model, const DeviceValue& value) {
        model->setDefaultValue(value);
    }

    // Runs fn in the worker, then delivers what it announced to the GUI thread.
    template <typename Fn> void fromWorker(Fn fn) {
        f.inWorker(fn);
        QCoreApplication::processEvents();
    }
    // A reading of the poll: written in the worker, announced queued.
    void reads(ValueModel* model, const DeviceValue& value) {
        fromWorker([model, value] { model->setDefaultValue(value); });
    }

    // A typical device with both inputs on resistance thermometers: input 1 a PT100 on three
    // wires, input 2 a plain resistance on two; thermocouple types TC K and TC J stored.
    void holdResistanceInputs() {
        holds(RW::input1ThermoresistanceType(), DeviceValue(2));
        holds(RW::input2ThermoresistanceType(), DeviceValue(10));
        holds(RW::input1ThermocoupleType(), DeviceValue(6));
        holds(RW::input2ThermocoupleType(), DeviceValue(4));
        holds(RW::input1ThermoresistanceScheme(), DeviceValue(3));
        holds(RW::input2ThermoresistanceScheme(), DeviceValue(2));
        const Descriptor internal = R::internalSensorTemperature()->descriptor();
        for (ValueModel* index : {RW::input1ColdThSourceIndex(), RW::input2ColdThSourceIndex()})
            holds(index, DeviceValue(int(internal.index)));
        for (ValueModel* sub : {RW::input1ColdThSourceSubIndex(), RW::input2ColdThSourceSubIndex()})
            holds(sub, DeviceValue(int(internal.subindex)));
        holds(RW::input1Min(), DeviceValue(-200.0));
        holds(RW::input1Max(), DeviceValue(850.0));
        holds(RW::input2Min(), DeviceValue(0.0));
        holds(RW::input2Max(), DeviceValue(5000.0));
        holds(RW::input1Mode(), DeviceValue(0));
        holds(RW::input2Mode(), DeviceValue(0));
    }

    // The device's four error currents (sensor, lower limit, upper limit, input), microamperes.
    static void holdErrorCurrents(int sensor, int min, int max, int input) {
        holds(RW::errorSensorValue(), DeviceValue(sensor));
        holds(RW::errorMinLimitValue(), DeviceValue(min));
        holds(RW::errorMaxLimitValue(), DeviceValue(max));
        holds(RW::errorInputValue(), DeviceValue(input));
    }

    // The user picks the item already shown.
    static void chooseAgain(QComboBox* comboBox) {
        Q_EMIT comboBox->activated(comboBox->currentIndex());
    }

    // The user replaces the text and finishes with Return.
    static void type(QLineEdit* lineEdit, const QString& text) {
        lineEdit->setFocus();
        lineEdit->selectAll();
        QTest::keyClick(lineEdit, Qt::Key_Backspace);
        QTest::keyClicks(lineEdit, text);
        QTest::keyClick(lineEdit, Qt::Key_Return);
    }

    static QStringList items(const QComboBox* comboBox) {
        QStringList out;
        for (int i = 0; i < comboBox->count(); ++i)
            out << comboBox->itemText(i);
        return out;
    }
    static QStringList texts(const Data::CodeTable& table) {
        QStringList out;
        for (const auto& row : table)
            out << row.first;
        return out;
    }

    // The four indicators of an output, sensor to input: G green, R red, - no picture yet.
    QString indicators(int output) {
        if (view().greenCircle.isNull() || view().redCircle.isNull())
            return QStringLiteral("no built-in images");
        Ui_MainWindow& u = ui();
        const QList<QLabel*> labels =
            output == 1 ? QList<QLabel*>{u.sensor1Indicator_label, u.min1Indicator_label,
                                         u.max1Indicator_label, u.input1Indicator_label}
                        : QList<QLabel*>{u.sensor2Indicator_label, u.min2Indicator_label,
                                         u.max2Indicator_label, u.input2Indicator_label};
        QString out;
        for (QLabel* label : labels) {
            const qint64 key = label->pixmap().cacheKey();
            out += key == view().greenCircle.cacheKey() ? u'G'
                   : key == view().redCircle.cacheKey() ? u'R'
                                                        : u'-';
        }
        return out;
    }

    static bool isRed(const QWidget* widget, QPalette::ColorRole role = QPalette::WindowText) {
        return widget->palette().color(role) == QColor(Qt::red);
    }
    // An input's caption, or an output's caption and its current reading, all red or all not;
    // "mixed" when they differ.
    QString caption(bool isOutput, int channel) {
        Ui_MainWindow& u = ui();
        QList<QLabel*> labels;
        if (!isOutput)
            labels = {channel == 1 ? u.label_input1 : u.label_input2};
        else if (channel == 1)
            labels = {u.label_output1, u.output1RealValue_label};
        else
            labels = {u.label_output2, u.output2RealValue_label};
        int red = 0;
        for (QLabel* label : labels)
            red += isRed(label) ? 1 : 0;
        return red == 0               ? QStringLiteral("normal")
               : red == labels.size() ? QStringLiteral("red")
                                      : QStringLiteral("mixed");
    }

    ViewModelFixture f;
};
