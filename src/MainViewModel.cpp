#include "MainViewModel.h"

#include "Binders/ComboBoxBinder.h"
#include "Binders/ErrorCurrentBinder.h"
#include "Binders/FirmwareVersionBinder.h"
#include "Binders/LabelFloatBinder.h"
#include "Binders/LabelIntBinder.h"
#include "Binders/LabelIsCalibrated.h"
#include "Binders/LabelTextBinder.h"
#include "Binders/LabelTextErrorBinder.h"
#include "Binders/LineEditFloatBinder.h"
#include "ErrorOutputModel.h"
#include "IndexSubindexModel.h"
#include "Log/Log.h"
#include "MainModel.h"
#include "MainView.h"
#include "PortListener.h"
#include "ValueModel.h"

#include <QThread>

MainViewModel::MainViewModel(const QString& version, const QString& date, Log& log)
    : QObject(nullptr), log(log) {
    Q_UNUSED(version);
    Q_UNUSED(date);
}

MainViewModel::~MainViewModel() = default;

void MainViewModel::destroy() {}

// Wiring of model, port listener, log and view

void MainViewModel::_connectEventHandlers() {}

void MainViewModel::on_connected() {}

void MainViewModel::on_disconnected(const QString& value) { Q_UNUSED(value); }

// Widget bindings

void MainViewModel::_bind() {}

// Derived models and logic connections

void MainViewModel::_bind_logic() {}

// Source display

void MainViewModel::on_sourceChanged(ValueModel* model, LabelFloatBinder* labelBinder,
                                     LineEditFloatBinder* lineEditBinder) {
    Q_UNUSED(model);
    Q_UNUSED(labelBinder);
    Q_UNUSED(lineEditBinder);
}

// Second-channel switch

void MainViewModel::on_deviceNameChanged(const DeviceValue& name) { Q_UNUSED(name); }

// Input mode and sensor-type logic

void MainViewModel::on_inputModeChanged(const DeviceValue& mode, int input) {
    Q_UNUSED(mode);
    Q_UNUSED(input);
}

void MainViewModel::on_inputModeActivated(int input) { Q_UNUSED(input); }

void MainViewModel::on_inputTypeChanged(int input) { Q_UNUSED(input); }

// Error indication and error currents

void MainViewModel::on_outputCurrentChanged(int output, const DeviceValue& value) {
    Q_UNUSED(output);
    Q_UNUSED(value);
}

void MainViewModel::on_errorChanged(bool isOutput, int channel) {
    Q_UNUSED(isOutput);
    Q_UNUSED(channel);
}

void MainViewModel::on_outputMinMax_or_errorCurrent_changed() {}
