#include "MainView.h"

#include "ui_MainWindow.h"

#include <QFileDialog>
#include <QMessageBox>

MainView::MainView(const QString& version, const QString& date, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui_MainWindow>()) {
    ui->setupUi(this);
    Q_UNUSED(version);
    Q_UNUSED(date);
    _init_controls();
    _connectEventHandlers();
}

MainView::~MainView() = default;

void MainView::_init_controls() {}

void MainView::_connectEventHandlers() {}

// Connection controls and port list

void MainView::on_connected() {}

void MainView::on_disconnected(const QString& msg) { Q_UNUSED(msg); }

void MainView::updatePorts(const SerialPortList& ports) { Q_UNUSED(ports); }

void MainView::_connectButtonClicked() {}

// Save, restore, import and export

void MainView::on_importSucceeded(bool isSuccessful) { Q_UNUSED(isSuccessful); }

void MainView::on_exportSucceeded(bool isSuccessful) { Q_UNUSED(isSuccessful); }

void MainView::blockWindow(const QString& msg) { Q_UNUSED(msg); }

void MainView::unblockWindow() {}

void MainView::setEnabledSaveUndoButtons(bool enabled) { Q_UNUSED(enabled); }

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
    Q_UNUSED(mode);
    Q_UNUSED(input);
}

void MainView::changeIndicators(int output, bool sensorNoError, bool minNoError, bool maxNoError,
                                bool inputNoError, bool outputNoError) {
    Q_UNUSED(output);
    Q_UNUSED(sensorNoError);
    Q_UNUSED(minNoError);
    Q_UNUSED(maxNoError);
    Q_UNUSED(inputNoError);
    Q_UNUSED(outputNoError);
}

void MainView::changeErrorCurrentView(bool isError_Sensor, bool isError_MinLimit,
                                      bool isError_MaxLimit, bool isError_Input) {
    Q_UNUSED(isError_Sensor);
    Q_UNUSED(isError_MinLimit);
    Q_UNUSED(isError_MaxLimit);
    Q_UNUSED(isError_Input);
}

void MainView::changeErrorState(bool isOutput, int channel, bool noError) {
    Q_UNUSED(isOutput);
    Q_UNUSED(channel);
    Q_UNUSED(noError);
}

void MainView::setVisibleSecondChannel(bool visible) { Q_UNUSED(visible); }
