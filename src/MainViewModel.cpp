/*
 * Builds the model, the port listener and the window, connects them to each other and to the log,
 * then moves the model and the listener onto one worker thread and starts it. Every request from
 * the view therefore reaches the model as a queued call. The listener is sent stop when a device
 * connects and start when it disconnects. Shutdown goes through destroy(), which ends the worker's
 * loop with a bounded wait, and then the destructor, which waits without bound if the worker still
 * runs.
 */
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

#include "ui_MainWindow.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

MainViewModel::MainViewModel(const QString& version, const QString& date, Log& log, Setup setup)
    : QObject(nullptr)
    , log(log) {
    // A child of this object, so QObject's destructor deletes it; that runs only after the three
    // unique_ptr members below have been destroyed.
    model_thread = new QThread(this);
    // The setup's bus factory and timing are moved into the model, so the setup passed in is used
    // up here.
    model =
        std::make_unique<MainModel>(log, std::move(setup.busFactory), std::move(setup.modelTiming));
    // Created without a parent, because QObject::moveToThread refuses an object that has one.
    portListener =
        std::make_unique<PortListener>(nullptr, std::move(setup.portEnumerator), setup.scanPeriod);
    view = std::make_unique<MainView>(version, date);

    // The connections are made while all objects are still in the GUI thread. Auto connections
    // choose direct or queued delivery at each emission, so after the move below, signals between
    // the view and the worker objects are queued.
    _connectEventHandlers();
    _bind();
    _bind_logic();

    // The poll and scan timers must be stopped in the thread that runs them; once the worker's
    // loop has ended that thread is only reachable from a direct handler of its end.
    MainModel* workerModel = model.get();
    PortListener* workerListener = portListener.get();
    connect(
        model_thread, &QThread::finished, workerModel,
        [workerModel, workerListener] {
            // findChildren searches recursively by default, so timers owned by the model's
            // children are stopped too.
            for (QTimer* timer : workerModel->findChildren<QTimer*>())
                timer->stop();
            for (QTimer* timer : workerListener->findChildren<QTimer*>())
                timer->stop();
        },
        Qt::DirectConnection);

    // moveToThread also moves the objects' children. Both objects are moved before the thread
    // starts, so the worker handles their events from its first iteration.
    model->moveToThread(model_thread);
    portListener->moveToThread(model_thread);
    model_thread->start();
    // Emitted only after start(), so the listener's start request has a running thread to go to.
    Q_EMIT portListener->start();
    view->show();
}

MainViewModel::~MainViewModel() {
    // The program leaves before this when the worker outlasted the wait of destroy. Anyone else
    // waits here: the model and the listener must not go while the worker may still use them.
    if (model_thread->isRunning()) {
        model_thread->quit();
        // Unbounded wait; it is reached only if destroy() was skipped or its one-second wait ran
        // out.
        model_thread->wait();
    }
}

void MainViewModel::destroy() {
    Q_EMIT portListener->stop();
    // exit(0) ends the worker's event loop and emits QThread::finished in the worker, which runs
    // the timer-stopping handler set up in the constructor.
    model_thread->exit(0);
    // A worker inside a transfer may take longer; the program does not wait for it.
    model_thread->wait(QDeadlineTimer(1000));
}

// Wiring of model, port listener, log and view

void MainViewModel::_connectEventHandlers() {
    MainModel* m = model.get();
    MainView* v = view.get();

    // Log messages may be emitted from the worker thread; with the view as receiver they are
    // delivered in the GUI thread.
    connect(&log, &Log::receivedNewMessage, v, &MainView::on_receivedNewLogMessage);
    connect(portListener.get(), &PortListener::portsChanged, v, &MainView::updatePorts);
    // Each connection state change goes both to this object, which drives the port scan, and to
    // the view, which updates its widgets.
    connect(m, &MainModel::connected, this, &MainViewModel::on_connected);
    connect(m, &MainModel::connected, v, &MainView::on_connected);
    connect(m, &MainModel::disconnected, this, &MainViewModel::on_disconnected);
    connect(m, &MainModel::disconnected, v, &MainView::on_disconnected);
    // Save and reboot block the window with a notice until saveStopped or rebootStopped unblocks
    // it.
    connect(m, &MainModel::saveStarted, v,
            [v] { v->blockWindow(QStringLiteral("Сохранение...")); });
    connect(m, &MainModel::rebootStarted, v,
            [v] { v->blockWindow(QStringLiteral("Перезагрузка...")); });
    connect(m, &MainModel::saveStopped, v, &MainView::unblockWindow);
    connect(m, &MainModel::rebootStopped, v, &MainView::unblockWindow);
    // The save and undo buttons are enabled exactly while the read-write values hold changes not
    // yet written.
    connect(&m->valuesRW, &ReadWriteModels::changesPending, v,
            [v] { v->setEnabledSaveUndoButtons(true); });
    connect(&m->valuesRW, &ReadWriteModels::noPendingChanges, v,
            [v] { v->setEnabledSaveUndoButtons(false); });
    // These slots run in the worker thread, so a long transfer does not hold up the window.
    connect(v, &MainView::connectionRequested, m, &MainModel::on_connectionRequested);
    connect(v, &MainView::disconnectionRequested, m, &MainModel::on_disconnectionRequested);
    connect(v, &MainView::saveRequested, m, &MainModel::saveChanges);
    connect(v, &MainView::undoChangesRequested, m, &MainModel::restoreChanges);
    connect(v, &MainView::restartRequested, m, &MainModel::reboot);
    connect(v, &MainView::restoreSettingsRequested, m, &MainModel::restoreSettings);
    connect(v, &MainView::importRequested, m, &MainModel::importSettings);
    connect(v, &MainView::exportRequested, m, &MainModel::exportSettings);
    connect(m, &MainModel::importSucceeded, v, &MainView::on_importSucceeded);
    connect(m, &MainModel::exportSucceeded, v, &MainView::on_exportSucceeded);
    // The emulation buttons go straight to the model's slots and do not pass through a signal of
    // the view.
    connect(v->ui->startADCErrorEmulation_button, &QPushButton::clicked, m,
            &MainModel::start_adc_error_emulation);
    connect(v->ui->stopADCErrorEmulation_button, &QPushButton::clicked, m,
            &MainModel::stop_adc_error_emulation);
}

void MainViewModel::on_connected() {
    // While a device is connected, the serial ports are not rescanned.
    Q_EMIT portListener->stop();
}

void MainViewModel::on_disconnected(const QString& value) {
    Q_UNUSED(value);
    // The disconnect reason goes unused here; the view's own handler receives it.
    Q_EMIT portListener->start();
}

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
