/*
 * Main window that builds its Ui_MainWindow widgets and sets their state from values passed in by
 * the caller. The channel methods choose widgets by the number 1 or 2, and any other number
 * changes nothing. Indicator pixmaps come from greenCircle and redCircle, and label colours from
 * defaultPalette and redPalette. setVisibleSecondChannel shows or hides the second channel's
 * containers as one group.
 */
#include "MainView.h"

#include "ui_MainWindow.h"

#include <QFileDialog>
#include <QMessageBox>

// ui owns the generated form and is created before setupUi fills it.
MainView::MainView(const QString& version, const QString& date, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_MainWindow>()) {
    // setupUi creates every widget reached through ui, so it precedes every later step.
    ui->setupUi(this);
    Q_UNUSED(version);
    Q_UNUSED(date);
    _init_controls();
    _connectEventHandlers();
}

// Defaulted here, where ui_MainWindow.h makes Ui_MainWindow a complete type, which the
// unique_ptr's deleter needs.
MainView::~MainView() = default;

void MainView::_init_controls() {}

void MainView::_connectEventHandlers() {}

// Connection controls and port list

void MainView::on_connected() {}

void MainView::on_disconnected(const QString& msg) {
    Q_UNUSED(msg);
}

void MainView::updatePorts(const SerialPortList& ports) {
    Q_UNUSED(ports);
}

void MainView::_connectButtonClicked() {}

// Save, restore, import and export

void MainView::on_importSucceeded(bool isSuccessful) {
    Q_UNUSED(isSuccessful);
}

void MainView::on_exportSucceeded(bool isSuccessful) {
    Q_UNUSED(isSuccessful);
}

void MainView::blockWindow(const QString& msg) {
    Q_UNUSED(msg);
}

void MainView::unblockWindow() {}

void MainView::setEnabledSaveUndoButtons(bool enabled) {
    Q_UNUSED(enabled);
}

void MainView::_restoreSettingsButtonClicked() {}

void MainView::_importButtonClicked() {}

void MainView::_exportButtonClicked() {}

// Log pane

void MainView::on_receivedNewLogMessage(const QString& message, Status status) {
    Q_UNUSED(message);
    Q_UNUSED(status);
}

// Channel state display and second-channel visibility

void MainView::changeInputMode(int mode, int input) {
    // Only a thermocouple (mode 1) has a cold junction; every other mode is wired by scheme.
    const bool enabled = mode == 1;
    // For input 1 the second channel's mode box is also enabled only while the first input is a
    // thermocouple; input 2 has no such link. Example: mode 1 on input 1 disables the scheme box,
    // enables the cold-junction box and the second mode box, and shows the value frame.
    if (input == 1) {
        ui->input1Scheme_comboBox->setEnabled(!enabled);
        ui->input1ColdTh_comboBox->setEnabled(enabled);
        ui->input1ColdThValue_frame->setVisible(enabled);
        ui->input2Mode_comboBox->setEnabled(enabled);
    } else if (input == 2) {
        ui->input2Scheme_comboBox->setEnabled(!enabled);
        ui->input2ColdTh_comboBox->setEnabled(enabled);
        // The inner frame only: the outer one follows the second-channel switch.
        ui->input2ColdThValue_frame->setVisible(enabled);
    }
}

// output picks the channel's row of labels; each flag shows a green circle when true and a red one
// when false.
void MainView::changeIndicators(int output, bool sensorNoError, bool minNoError, bool maxNoError,
                                bool inputNoError, bool outputNoError) {
    Q_UNUSED(outputNoError); // the window has no indicator for the output itself
    const QPixmap& sensor = sensorNoError ? greenCircle : redCircle;
    const QPixmap& min = minNoError ? greenCircle : redCircle;
    const QPixmap& max = maxNoError ? greenCircle : redCircle;
    const QPixmap& in = inputNoError ? greenCircle : redCircle;
    if (output == 1) {
        ui->sensor1Indicator_label->setPixmap(sensor);
        ui->min1Indicator_label->setPixmap(min);
        ui->max1Indicator_label->setPixmap(max);
        ui->input1Indicator_label->setPixmap(in);
    } else if (output == 2) {
        ui->sensor2Indicator_label->setPixmap(sensor);
        ui->min2Indicator_label->setPixmap(min);
        ui->max2Indicator_label->setPixmap(max);
        ui->input2Indicator_label->setPixmap(in);
    }
}

void MainView::changeErrorCurrentView(bool isError_Sensor, bool isError_MinLimit,
                                      bool isError_MaxLimit, bool isError_Input) {
    // The same warning goes to each field whose flag is set.
    const QString warning = QStringLiteral("Ток ошибки не должен входить в диапазон измерений");
    // An empty text removes a tool tip shown before.
    ui->errorSensor_lineEdit->setToolTip(isError_Sensor ? warning : QString());
    ui->errorMin_lineEdit->setToolTip(isError_MinLimit ? warning : QString());
    ui->errorMax_lineEdit->setToolTip(isError_MaxLimit ? warning : QString());
    ui->errorInput_lineEdit->setToolTip(isError_Input ? warning : QString());
}

// An input channel changes only its label; an output channel changes its label and its real-value
// label. A channel other than 1 or 2 leaves the list empty, so nothing changes.
void MainView::changeErrorState(bool isOutput, int channel, bool noError) {
    QList<QLabel*> labels;
    if (!isOutput) {
        if (channel == 1)
            labels = {ui->label_input1};
        else if (channel == 2)
            labels = {ui->label_input2};
    } else {
        if (channel == 1)
            labels = {ui->label_output1, ui->output1RealValue_label};
        else if (channel == 2)
            labels = {ui->label_output2, ui->output2RealValue_label};
    }
    // A palette rather than a style sheet, so the window's own colours can come back.
    const QPalette& palette = noError ? defaultPalette : redPalette;
    for (QLabel* label : labels)
        label->setPalette(palette);
}

void MainView::setVisibleSecondChannel(bool visible) {
    // Containers are switched, never the widgets inside them: those keep visibility rules of
    // their own and take effect again once their container is shown.
    QWidget* const secondChannel[] = {
        // inputs
        ui->label_input2,
        ui->input2Mode_comboBox,
        ui->input2Type_comboBox,
        ui->input2Scheme_comboBox,
        ui->input2ColdTh_comboBox,
        ui->input2ColdThValue_outer_frame,
        // outputs
        ui->label_output2,
        ui->output2Source_comboBox,
        ui->output2Readings_frame,
        ui->label_25,
        ui->output2RealValue_label,
        // limits
        ui->input2Min_lineEdit,
        ui->input2Max_lineEdit,
        ui->output2Min_lineEdit,
        ui->output2Max_lineEdit,
        ui->label_channel2_3,
        ui->label_channel2_min,
        ui->label_channel2_max,
        ui->label_channel2_separator,
        ui->minMax2_line0,
        ui->minMax2_line1,
        ui->minMax2_line2,
        ui->minMax2_line3,
        ui->minMax2_line4,
        // error indicators
        ui->label_channel2,
        ui->line_18,
        ui->line_19,
        ui->sensor2Indicator_label,
        ui->min2Indicator_label,
        ui->max2Indicator_label,
        ui->input2Indicator_label,
        // measurements
        ui->label_channel2_2,
        ui->internalSensorTemperature2_label,
        ui->externalSensor2Temperature_label,
        ui->externalSensor2Resistance_label,
        ui->externalSensor2EMF_label,
        ui->output2Current_label,
        ui->externalSensor2State_label,
        // errors
        ui->label_channel2_errors,
        ui->input2Error_label,
        ui->output2Error_label,
        // calibration coefficients
        ui->label_channel2_calib,
        ui->inputCalibrationCoef2_label,
        ui->inputCalibrationCoef4_label,
        // DAC coefficients
        ui->label_channel2_adc,
        ui->dacCalibrationCoef3_label,
        ui->dacCalibrationCoef4_label,
    };
    // The same flag goes to every entry. The outer cold-junction frame here and the inner one in
    // changeInputMode must both be visible for the second channel's value to show.
    for (QWidget* widget : secondChannel)
        widget->setVisible(visible);
}
