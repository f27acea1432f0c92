#include "Window/MainViewModel.h"

#include "Binders/ComboBoxBinder.h"
#include "Binders/ErrorCurrentBinder.h"
#include "Binders/FirmwareVersionBinder.h"
#include "Binders/LabelFloatBinder.h"
#include "Binders/LabelIntBinder.h"
#include "Binders/LabelIsCalibrated.h"
#include "Binders/LabelTextBinder.h"
#include "Binders/LabelTextErrorBinder.h"
#include "Binders/LineEditFloatBinder.h"
#include "Log/ClippedText.h"
#include "Log/Log.h"
#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"
#include "ValueModels/Data.h"
#include "ValueModels/DeviceIdentity.h"
#include "ValueModels/ErrorOutputModel.h"
#include "ValueModels/IndexSubindexModel.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Window/LinkOpener.h"
#include "Window/MainView.h"
#include "Window/TrendTab.h"
#include "Worker/MainModel.h"
#include "Worker/PortListener.h"
#include "ui_MainWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// A source combo box's data map: the n-th text names the n-th value model.
ComboBoxBinder::DataMap sourceMap(const QStringList& texts, const QList<ValueModel*>& models) {
    ComboBoxBinder::DataMap map;
    map.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size() && i < models.size(); ++i)
        map.append({texts.at(i), DeviceValue(models.at(i))});
    return map;
}

} // namespace

MainViewModel::MainViewModel(const QString& version, const QString& date, Log& log, Setup setup)
    : QObject(nullptr)
    , log(log) {
    model_thread = new QThread(this);
    model = std::make_unique<MainModel>(log, std::move(setup.busFactory),
                                        std::move(setup.modelTiming), std::move(setup.exportCalls));
    portListener =
        std::make_unique<PortListener>(nullptr, std::move(setup.portEnumerator), setup.scanPeriod);
    view = std::make_unique<MainView>(version, date);
    _linkOpener = new LinkOpener(std::move(setup.linkOpener), this);

    _connectEventHandlers();
    _bind();
    _bind_logic();
    _addTrend();
    if (!setup.openRecording.isEmpty() && trendTab->openRecording(setup.openRecording))
        view->ui->tabWidget->setCurrentWidget(trendTab);

    // The poll and scan timers must be stopped in the thread that runs them; once the worker's
    // loop has ended that thread is only reachable from a direct handler of its end.
    MainModel* workerModel = model.get();
    PortListener* workerListener = portListener.get();
    connect(
        model_thread, &QThread::finished, workerModel,
        [workerModel, workerListener] {
            for (QTimer* timer : workerModel->findChildren<QTimer*>())
                timer->stop();
            for (QTimer* timer : workerListener->findChildren<QTimer*>())
                timer->stop();
        },
        Qt::DirectConnection);

    model->moveToThread(model_thread);
    portListener->moveToThread(model_thread);
    model_thread->start();
    Q_EMIT portListener->start();
    view->show();
}

MainViewModel::~MainViewModel() {
    // The program leaves before this when the worker outlasted the wait of destroy. Anyone else
    // waits here: the model and the listener must not go while the worker may still use them.
    if (model_thread->isRunning()) {
        model_thread->quit();
        model_thread->wait();
    }
}

void MainViewModel::destroy() {
    Q_EMIT portListener->stop();
    if (_cut) {
        // Queued behind what the window asked before: a cut request the worker has not yet
        // begun still logs that the device got nothing of it.
        QThread* thread = model_thread;
        QMetaObject::invokeMethod(
            model.get(), [thread] { thread->exit(0); }, Qt::QueuedConnection);
        model_thread->wait(QDeadlineTimer(CUT_WAIT_MS));
    } else {
        model_thread->exit(0);
        // A worker inside a transfer may take longer; the program does not wait for it.
        model_thread->wait(QDeadlineTimer(1000));
    }
    // Every poll that ended has its row in the file, also one whose news is still on its way.
    QCoreApplication::sendPostedEvents(recorder.get(), QEvent::MetaCall);
    recorder->stop();
}

void MainViewModel::_addTrend() {
    MainModel* m = model.get();
    QTabWidget* tabs = view->ui->tabWidget;
    trend = std::make_unique<Trend>(m->valuesR.values());
    recorder = std::make_unique<CsvRecorder>(log, m->valuesR.values());
    trendTab = new TrendTab(*trend, *recorder, &log);
    const int at = tabs->indexOf(view->ui->status_tab) + 1;
    tabs->insertTab(at, trendTab, QStringLiteral("Тренд"));
    tabs->setTabVisible(at, false);

    connect(m, &MainModel::polled, trend.get(), &Trend::addPoll);
    connect(m, &MainModel::polled, recorder.get(), &CsvRecorder::addPoll);
    // A new link, and the device back after a reboot, begin a new section of the lines.
    connect(m, &MainModel::connected, trend.get(), &Trend::startSection);
    connect(m, &MainModel::rebootStarted, trend.get(), &Trend::startSection);
    // Shown and hidden with the state tab, and shown while it shows an opened recording.
    const auto showTab = [this, tabs] {
        tabs->setTabVisible(tabs->indexOf(trendTab), trendTab->isConnected() ||
                                                         trendTab->showsRecording() ||
                                                         trendTab->isOpening());
    };
    connect(m, &MainModel::connected, trendTab, [this, showTab] {
        trendTab->setConnected(true);
        showTab();
    });
    connect(m, &MainModel::disconnected, trendTab, [this, showTab] {
        recorder->stop();
        trendTab->setConnected(false);
        showTab();
    });
    connect(trendTab, &TrendTab::shownTrendChanged, trendTab, showTab);
    connect(trendTab, &TrendTab::openingChanged, trendTab, showTab);
    connect(m->valuesRW.deviceName(), &ValueModel::valueChanged, trendTab,
            [this](const DeviceValue& name) {
                trend->setTwoChannels(DeviceIdentity::isTwoChannelName(name));
                recorder->setTwoChannels(DeviceIdentity::isTwoChannelName(name));
                trendTab->setDeviceName(name.toText());
            });
}

void MainViewModel::cutHeldRequest(const std::function<void()>& announce) {
    _cut = true;
    model->cut(announce);
}

// Wiring of model, port listener, log and view

void MainViewModel::_connectEventHandlers() {
    MainModel* m = model.get();
    MainView* v = view.get();

    connect(&log, &Log::receivedNewMessage, v, &MainView::on_receivedNewLogMessage);
    connect(portListener.get(), &PortListener::portsChanged, v, &MainView::updatePorts);
    connect(m, &MainModel::connected, this, &MainViewModel::on_connected);
    connect(m, &MainModel::connected, v, &MainView::on_connected);
    connect(m, &MainModel::disconnected, this, &MainViewModel::on_disconnected);
    connect(m, &MainModel::disconnected, v, &MainView::on_disconnected);
    // The cause stands in the pane right after the line of the failed connect.
    connect(m, &MainModel::portOpenFailed, v, [v](const QString& explanation) {
        v->on_receivedNewLogMessage(explanation, Status::ERROR);
    });
    connect(m, &MainModel::saveStarted, v,
            [v] { v->blockWindow(QStringLiteral("Сохранение...")); });
    connect(m, &MainModel::rebootStarted, v,
            [v] { v->blockWindow(QStringLiteral("Перезагрузка...")); });
    connect(m, &MainModel::saveStopped, v, &MainView::on_saveStopped);
    connect(m, &MainModel::rebootStopped, v, &MainView::on_rebootStopped);
    connect(m, &MainModel::undoStopped, v, &MainView::on_undoStopped);
    connect(&m->valuesRW, &ReadWriteModels::changesPending, v,
            [v] { v->setEnabledSaveUndoButtons(true); });
    connect(&m->valuesRW, &ReadWriteModels::noPendingChanges, v,
            [v] { v->setEnabledSaveUndoButtons(false); });
    connect(v, &MainView::connectionRequested, m, &MainModel::on_connectionRequested);
    connect(v, &MainView::disconnectionRequested, m, &MainModel::on_disconnectionRequested);
    connect(v, &MainView::saveRequested, m, &MainModel::saveChanges);
    connect(v, &MainView::undoChangesRequested, m, &MainModel::restoreChanges);
    connect(v, &MainView::restartRequested, m, &MainModel::reboot);
    connect(v, &MainView::restoreSettingsRequested, m, &MainModel::restoreSettings);
    // The pane and the day file name the file of each import and export, whatever comes of it.
    connect(v, &MainView::importRequested, this, [this](const QString& file) {
        log.info(QStringLiteral("Импорт настроек из файла ") + clippedText(file));
    });
    connect(v, &MainView::exportRequested, this, [this](const QString& file) {
        log.info(QStringLiteral("Экспорт настроек в файл ") + clippedText(file));
    });
    connect(v, &MainView::importRequested, m, &MainModel::importSettings);
    connect(v, &MainView::compareRequested, m, &MainModel::compareSettings);
    connect(v, &MainView::compareWriteRequested, m, &MainModel::writeCompared);
    connect(m, &MainModel::compared, v, &MainView::on_compared);
    connect(m, &MainModel::compareRefreshed, v, &MainView::on_compareRefreshed);
    connect(m, &MainModel::compareWritten, v, &MainView::on_compareWritten);
    connect(v, &MainView::exportRequested, m, &MainModel::exportSettings);
    // The import's box, and a warning for a request that did not wholly take, from the
    // request's account.
    connect(m, &MainModel::requestEnded, v, &MainView::on_requestEnded);
    connect(m, &MainModel::exportSucceeded, v, &MainView::on_exportSucceeded);
    connect(v->ui->startADCErrorEmulation_button, &QPushButton::clicked, m,
            &MainModel::start_adc_error_emulation);
    connect(v->ui->stopADCErrorEmulation_button, &QPushButton::clicked, m,
            &MainModel::stop_adc_error_emulation);

    // The manual's link is opened here rather than by the label, so that a desktop without a
    // browser, or whose opener fails, is told in the log pane and, as the pane may be folded,
    // in a box over the window where the click was.
    v->ui->openManual_label->setOpenExternalLinks(false);
    connect(v->ui->openManual_label, &QLabel::linkActivated, _linkOpener,
            [this](const QString& link) { _linkOpener->open(QUrl(link)); });
    connect(_linkOpener, &LinkOpener::failed, this, [this](const QUrl& url, const QString& cause) {
        log.error(QStringLiteral("Не удалось открыть ссылку: ") + clippedText(url.toString()) +
                  QStringLiteral(" (") + cause + QStringLiteral(")"));
        view->showLinkFailure(url.toString(), cause);
    });
}

void MainViewModel::on_connected() {
    Q_EMIT portListener->stop();
}

void MainViewModel::on_disconnected(const QString& value) {
    Q_UNUSED(value);
    Q_EMIT portListener->start();
}

// Widget bindings

void MainViewModel::_bind() {
    Ui_MainWindow& ui = *view->ui;
    ReadOnlyModels& r = model->valuesR;
    ReadWriteModels& rw = model->valuesRW;
    const QString celsius = Data::celsiusUnit();
    const QString ohm = Data::ohmUnit();
    const QString millivolt = Data::millivoltUnit();
    const QString milliampere = Data::milliampereUnit();
    const QString volt = Data::voltUnit();

    input1ModeBinder = std::make_unique<ComboBoxBinder>(ui.input1Mode_comboBox, rw.input1Mode(),
                                                        Data::inputMode());
    input2ModeBinder = std::make_unique<ComboBoxBinder>(ui.input2Mode_comboBox, rw.input2Mode(),
                                                        Data::inputMode());
    // The type combo boxes get their binder from the input-mode logic.
    input1TypeBinder.reset();
    input2TypeBinder.reset();
    input1SchemeBinder = std::make_unique<ComboBoxBinder>(ui.input1Scheme_comboBox,
                                                          rw.input1ThermoresistanceScheme(),
                                                          Data::inputThermoresistanceScheme());
    input2SchemeBinder = std::make_unique<ComboBoxBinder>(ui.input2Scheme_comboBox,
                                                          rw.input2ThermoresistanceScheme(),
                                                          Data::inputThermoresistanceScheme());
    output1ValueBinder = std::make_unique<LabelFloatBinder>(ui.output1RealValue_label,
                                                            r.output1Current(), 0.001, milliampere);
    output2ValueBinder = std::make_unique<LabelFloatBinder>(ui.output2RealValue_label,
                                                            r.output2Current(), 0.001, milliampere);
    // Bound by the source display once a manual input is chosen.
    manualInputColdTh1Binder = std::make_unique<LineEditFloatBinder>(ui.input1ColdThValue_lineEdit);
    manualInputColdTh2Binder = std::make_unique<LineEditFloatBinder>(ui.input2ColdThValue_lineEdit);
    manualInputOutputReadings1Binder =
        std::make_unique<LineEditFloatBinder>(ui.output1Readings_lineEdit);
    manualInputOutputReadings2Binder =
        std::make_unique<LineEditFloatBinder>(ui.output2Readings_lineEdit);
    input1MinBinder = std::make_unique<LineEditFloatBinder>(ui.input1Min_lineEdit, rw.input1Min());
    input1MaxBinder = std::make_unique<LineEditFloatBinder>(ui.input1Max_lineEdit, rw.input1Max());
    input2MinBinder = std::make_unique<LineEditFloatBinder>(ui.input2Min_lineEdit, rw.input2Min());
    input2MaxBinder = std::make_unique<LineEditFloatBinder>(ui.input2Max_lineEdit, rw.input2Max());
    // Output ranges are held in microamperes and edited in milliamperes.
    output1MinBinder = std::make_unique<LineEditFloatBinder>(ui.output1Min_lineEdit,
                                                             rw.output1Min(), 0.001, 0.0, 24.0);
    output1MaxBinder = std::make_unique<LineEditFloatBinder>(ui.output1Max_lineEdit,
                                                             rw.output1Max(), 0.001, 0.0, 24.0);
    output2MinBinder = std::make_unique<LineEditFloatBinder>(ui.output2Min_lineEdit,
                                                             rw.output2Min(), 0.001, 0.0, 24.0);
    output2MaxBinder = std::make_unique<LineEditFloatBinder>(ui.output2Max_lineEdit,
                                                             rw.output2Max(), 0.001, 0.0, 24.0);
    errorInputBinder =
        std::make_unique<ErrorCurrentBinder>(ui.errorInput_lineEdit, rw.errorInputValue());
    errorSensorBinder =
        std::make_unique<ErrorCurrentBinder>(ui.errorSensor_lineEdit, rw.errorSensorValue());
    errorMinBinder =
        std::make_unique<ErrorCurrentBinder>(ui.errorMin_lineEdit, rw.errorMinLimitValue());
    errorMaxBinder =
        std::make_unique<ErrorCurrentBinder>(ui.errorMax_lineEdit, rw.errorMaxLimitValue());
    internalSensorBinder = std::make_unique<LabelFloatBinder>(
        ui.internalSensorTemperature_label, r.internalSensorTemperature(), 1.0, celsius);
    internalSensor2Binder = std::make_unique<LabelFloatBinder>(
        ui.internalSensorTemperature2_label, r.internalSensorTemperature(), 1.0, celsius);
    externalSensor1TemperatureBinder = std::make_unique<LabelFloatBinder>(
        ui.externalSensor1Temperature_label, r.externalSensor1Temperature(), 1.0, celsius);
    externalSensor2TemperatureBinder = std::make_unique<LabelFloatBinder>(
        ui.externalSensor2Temperature_label, r.externalSensor2Temperature(), 1.0, celsius);
    externalSensor1ResistanceBinder = std::make_unique<LabelFloatBinder>(
        ui.externalSensor1Resistance_label, r.externalSensor1Resistance(), 1.0, ohm);
    externalSensor2ResistanceBinder = std::make_unique<LabelFloatBinder>(
        ui.externalSensor2Resistance_label, r.externalSensor2Resistance(), 1.0, ohm);
    externalSensor1EMFBinder = std::make_unique<LabelFloatBinder>(
        ui.externalSensor1EMF_label, r.externalSensor1EMF(), 1.0, millivolt);
    externalSensor2EMFBinder = std::make_unique<LabelFloatBinder>(
        ui.externalSensor2EMF_label, r.externalSensor2EMF(), 1.0, millivolt);
    output1CurrentBinder = std::make_unique<LabelFloatBinder>(
        ui.output1Current_label, r.output1Current(), 0.001, milliampere);
    output2CurrentBinder = std::make_unique<LabelFloatBinder>(
        ui.output2Current_label, r.output2Current(), 0.001, milliampere);
    resistCoef1Binder = std::make_unique<LabelFloatBinder>(ui.inputCalibrationCoef1_label,
                                                           r.inputCalibCoef1(), 1.0, ohm);
    resistCoef2Binder = std::make_unique<LabelFloatBinder>(ui.inputCalibrationCoef2_label,
                                                           r.inputCalibCoef2(), 1.0, ohm);
    voltageCoef1Binder = std::make_unique<LabelFloatBinder>(ui.inputCalibrationCoef3_label,
                                                            r.inputCalibCoef3(), 1.0, volt);
    voltageCoef2Binder = std::make_unique<LabelFloatBinder>(ui.inputCalibrationCoef4_label,
                                                            r.inputCalibCoef4(), 1.0, volt);
    dacGain1Binder =
        std::make_unique<LabelIntBinder>(ui.dacCalibrationCoef1_label, r.dacCalibCoef1());
    dacOffset1Binder =
        std::make_unique<LabelIntBinder>(ui.dacCalibrationCoef2_label, r.dacCalibCoef2());
    dacGain2Binder =
        std::make_unique<LabelIntBinder>(ui.dacCalibrationCoef3_label, r.dacCalibCoef3());
    dacOffset2Binder =
        std::make_unique<LabelIntBinder>(ui.dacCalibrationCoef4_label, r.dacCalibCoef4());
    isCalibratedBinder =
        std::make_unique<LabelIsCalibrated>(ui.adcStatus_label, r.adcIsCalibrated());
    softwareVersionBinder =
        std::make_unique<FirmwareVersionBinder>(ui.firmwareVersion_label, rw.firmwareVersion());
    deviceNameBinder = std::make_unique<LabelTextBinder>(ui.deviceName_label, rw.deviceName());
}

// Derived models and logic connections

void MainViewModel::_bind_logic() {
    Ui_MainWindow& ui = *view->ui;
    ReadOnlyModels& r = model->valuesR;
    ReadWriteModels& rw = model->valuesRW;

    // Receivers of one notification run in the order they were connected: the change tracking
    // and the binders of _bind come first, then what follows here, in this order.
    connect(rw.input1Mode(), &ValueModel::valueChanged, this,
            [this](const DeviceValue& mode) { on_inputModeChanged(mode, 1); });
    connect(rw.input2Mode(), &ValueModel::valueChanged, this,
            [this](const DeviceValue& mode) { on_inputModeChanged(mode, 2); });
    connect(ui.input1Mode_comboBox, &QComboBox::activated, this,
            [this] { on_inputModeActivated(1); });
    connect(ui.input1Type_comboBox, &QComboBox::activated, this,
            [this] { on_inputTypeChanged(1); });
    connect(ui.input2Mode_comboBox, &QComboBox::activated, this,
            [this] { on_inputModeActivated(2); });
    connect(ui.input2Type_comboBox, &QComboBox::activated, this,
            [this] { on_inputTypeChanged(2); });
    connect(rw.deviceName(), &ValueModel::valueChanged, this, &MainViewModel::on_deviceNameChanged);
    // A register's handler runs before the error-output models made below hear the register.
    connect(r.input1Errors(), &ValueModel::valueChanged, this,
            [this] { on_errorChanged(false, 1); });
    connect(r.input2Errors(), &ValueModel::valueChanged, this,
            [this] { on_errorChanged(false, 2); });
    connect(r.output1Errors(), &ValueModel::valueChanged, this,
            [this] { on_errorChanged(true, 1); });
    connect(r.output2Errors(), &ValueModel::valueChanged, this,
            [this] { on_errorChanged(true, 2); });
    connect(r.output1Current(), &ValueModel::valueChanged, this,
            [this] { on_errorChanged(true, 1); });
    connect(r.output2Current(), &ValueModel::valueChanged, this,
            [this] { on_errorChanged(true, 2); });

    input1ColdThSourceValueModels = Data::input1ColdThSourceModels();
    input2ColdThSourceValueModels = Data::input2ColdThSourceModels();
    inputOneChannelColdThSourceValueModels = Data::inputOneChannelColdThSourceModels();
    // Only the source models below read these two; they keep no reference to them.
    const QList<ValueModel*> output1SourceValueModels = Data::output1SourceModels();
    const QList<ValueModel*> output2SourceValueModels = Data::output2SourceModels();

    input1ColdThSourceModel = std::make_unique<IndexSubindexModel>(rw.input1ColdThSourceIndex(),
                                                                   rw.input1ColdThSourceSubIndex(),
                                                                   input1ColdThSourceValueModels);
    input2ColdThSourceModel = std::make_unique<IndexSubindexModel>(rw.input2ColdThSourceIndex(),
                                                                   rw.input2ColdThSourceSubIndex(),
                                                                   input2ColdThSourceValueModels);
    // Input 1's choice as a one-channel device offers it; same two entries as above.
    inputOneChannelColdThSourceModel = std::make_unique<IndexSubindexModel>(
        rw.input1ColdThSourceIndex(), rw.input1ColdThSourceSubIndex(),
        inputOneChannelColdThSourceValueModels);
    output1SourceModel = std::make_unique<IndexSubindexModel>(
        rw.output1SourceIndex(), rw.output1SourceSubIndex(), output1SourceValueModels);
    output2SourceModel = std::make_unique<IndexSubindexModel>(
        rw.output2SourceIndex(), rw.output2SourceSubIndex(), output2SourceValueModels);

    input1ColdThSourceBinder = std::make_unique<ComboBoxBinder>(
        ui.input1ColdTh_comboBox, input1ColdThSourceModel.get(),
        sourceMap(Data::input1ColdThSource(), input1ColdThSourceValueModels));
    input2ColdThSourceBinder = std::make_unique<ComboBoxBinder>(
        ui.input2ColdTh_comboBox, input2ColdThSourceModel.get(),
        sourceMap(Data::input2ColdThSource(), input2ColdThSourceValueModels));
    output1SourceBinder = std::make_unique<ComboBoxBinder>(
        ui.output1Source_comboBox, output1SourceModel.get(),
        sourceMap(Data::output1Source(), output1SourceValueModels));
    output2SourceBinder = std::make_unique<ComboBoxBinder>(
        ui.output2Source_comboBox, output2SourceModel.get(),
        sourceMap(Data::output2Source(), output2SourceValueModels));

    // Label alone: the source display binds each to the chosen reading.
    input1ColdThSourceValueBinder = std::make_unique<LabelFloatBinder>(ui.input1ColdThValue_label);
    input2ColdThSourceValueBinder = std::make_unique<LabelFloatBinder>(ui.input2ColdThValue_label);
    output1SourceValueBinder = std::make_unique<LabelFloatBinder>(ui.output1Readings_label);
    output2SourceValueBinder = std::make_unique<LabelFloatBinder>(ui.output2Readings_label);

    connect(input1ColdThSourceModel.get(), &ValueModel::valueChanged, this,
            [this](const DeviceValue& source) {
                on_sourceChanged(source.toModel(), input1ColdThSourceValueBinder.get(),
                                 manualInputColdTh1Binder.get());
            });
    connect(input2ColdThSourceModel.get(), &ValueModel::valueChanged, this,
            [this](const DeviceValue& source) {
                on_sourceChanged(source.toModel(), input2ColdThSourceValueBinder.get(),
                                 manualInputColdTh2Binder.get());
            });
    connect(output1SourceModel.get(), &ValueModel::valueChanged, this,
            [this](const DeviceValue& source) {
                on_sourceChanged(source.toModel(), output1SourceValueBinder.get(),
                                 manualInputOutputReadings1Binder.get());
            });
    connect(output2SourceModel.get(), &ValueModel::valueChanged, this,
            [this](const DeviceValue& source) {
                on_sourceChanged(source.toModel(), output2SourceValueBinder.get(),
                                 manualInputOutputReadings2Binder.get());
            });
    connect(r.output1Current(), &ValueModel::valueChanged, this,
            [this](const DeviceValue& current) { on_outputCurrentChanged(1, current); });
    connect(r.output2Current(), &ValueModel::valueChanged, this,
            [this](const DeviceValue& current) { on_outputCurrentChanged(2, current); });

    // Bits 0 to 2 of an input register tell the sensor's state, bits 3 and 4 the converter's.
    sensor1StateModel = std::make_unique<ErrorOutputModel>(r.input1Errors(), Data::sensorState());
    sensor2StateModel = std::make_unique<ErrorOutputModel>(r.input2Errors(), Data::sensorState());
    input1ErrorsModel = std::make_unique<ErrorOutputModel>(r.input1Errors(), Data::inputErrors());
    input2ErrorsModel = std::make_unique<ErrorOutputModel>(r.input2Errors(), Data::inputErrors());
    output1ErrorsModel =
        std::make_unique<ErrorOutputModel>(r.output1Errors(), Data::outputErrors());
    output2ErrorsModel =
        std::make_unique<ErrorOutputModel>(r.output2Errors(), Data::outputErrors());

    sensor1StateBinder = std::make_unique<LabelTextErrorBinder>(ui.externalSensor1State_label,
                                                                sensor1StateModel.get());
    sensor2StateBinder = std::make_unique<LabelTextErrorBinder>(ui.externalSensor2State_label,
                                                                sensor2StateModel.get());
    input1ErrorsBinder =
        std::make_unique<LabelTextErrorBinder>(ui.input1Error_label, input1ErrorsModel.get());
    input2ErrorsBinder =
        std::make_unique<LabelTextErrorBinder>(ui.input2Error_label, input2ErrorsModel.get());
    output1ErrorsBinder =
        std::make_unique<LabelTextErrorBinder>(ui.output1Error_label, output1ErrorsModel.get());
    output2ErrorsBinder =
        std::make_unique<LabelTextErrorBinder>(ui.output2Error_label, output2ErrorsModel.get());

    for (ValueModel* rangeOrCurrent :
         {rw.output1Min(), rw.output1Max(), rw.output2Min(), rw.output2Max(), rw.errorSensorValue(),
          rw.errorMinLimitValue(), rw.errorMaxLimitValue(), rw.errorInputValue()})
        connect(rangeOrCurrent, &ValueModel::valueChanged, this,
                &MainViewModel::on_outputMinMax_or_errorCurrent_changed);
}

// Source display

void MainViewModel::on_sourceChanged(ValueModel* model, LabelFloatBinder* labelBinder,
                                     LineEditFloatBinder* lineEditBinder) {
    // A source model only ever announces one of its own list.
    if (!model || !labelBinder || !lineEditBinder)
        return;
    const ReadOnlyModels& r = this->model->valuesR;
    const ReadWriteModels& rw = this->model->valuesRW;

    if (model == rw.manualInput1() || model == rw.manualInput2()) {
        labelBinder->label()->setVisible(false);
        lineEditBinder->lineEdit()->setVisible(true);
        // Typed as it is held: coefficient 1 and no practical bounds.
        lineEditBinder->rebind(model);
        return;
    }

    QString unit;
    if (model == r.internalSensorTemperature() || model == r.externalSensor1Temperature() ||
        model == r.externalSensor2Temperature())
        unit = Data::celsiusUnit();
    else if (model == r.externalSensor1Resistance() || model == r.externalSensor2Resistance())
        unit = Data::ohmUnit();
    else if (model == r.externalSensor1EMF() || model == r.externalSensor2EMF())
        unit = Data::millivoltUnit();

    labelBinder->label()->setVisible(true);
    lineEditBinder->lineEdit()->setVisible(false);
    labelBinder->rebind(model, 1.0, unit);
}

// Second-channel switch

void MainViewModel::on_deviceNameChanged(const DeviceValue& name) {
    if (name.isEmpty())
        return;
    const bool hasTwoChannels = DeviceIdentity::isTwoChannelName(name);
    view->setVisibleSecondChannel(hasTwoChannels);
    // Rebound on every name, so the combo box always shows the bound model's current choice.
    if (hasTwoChannels)
        input1ColdThSourceBinder->rebind(
            input1ColdThSourceModel.get(),
            sourceMap(Data::input1ColdThSource(), input1ColdThSourceValueModels));
    else
        input1ColdThSourceBinder->rebind(
            inputOneChannelColdThSourceModel.get(),
            sourceMap(Data::inputOneChannelColdThSource(), inputOneChannelColdThSourceValueModels));
}

// Input mode and sensor-type logic

namespace {

// The value models that one input's logic reads and writes; input 1, or input 2 for any other
// number.
struct InputModels {
    ValueModel* mode;
    ValueModel* resistanceType;
    ValueModel* thermocoupleType;
    ValueModel* scheme;
    ValueModel* coldThSourceIndex;
    ValueModel* coldThSourceSubIndex;
    ValueModel* min;
    ValueModel* max;
};

InputModels inputModels(int input) {
    using RW = ReadWriteModels;
    if (input == 1)
        return {RW::input1Mode(),
                RW::input1ThermoresistanceType(),
                RW::input1ThermocoupleType(),
                RW::input1ThermoresistanceScheme(),
                RW::input1ColdThSourceIndex(),
                RW::input1ColdThSourceSubIndex(),
                RW::input1Min(),
                RW::input1Max()};
    return {RW::input2Mode(),
            RW::input2ThermoresistanceType(),
            RW::input2ThermocoupleType(),
            RW::input2ThermoresistanceScheme(),
            RW::input2ColdThSourceIndex(),
            RW::input2ColdThSourceSubIndex(),
            RW::input2Min(),
            RW::input2Max()};
}

// Only the number 0 is resistance-thermometer mode, a truth value counting as 1 or 0, as in
// every comparison of device values; every other value, no value or a text included, takes the
// thermocouple side.
bool isResistanceMode(const DeviceValue& mode) {
    return mode.isNumber() && mode == DeviceValue(0);
}

// The mode as the view's integer code. Anything that is not a whole number within int becomes
// a code the view never takes for thermocouple mode: a plain narrowing would turn 2^32 + 1 into 1.
int viewModeCode(const DeviceValue& mode) {
    constexpr int noModeCode = -1;
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    if (mode.isBool())
        return int(mode.toInt());
    if (mode.isInt()) {
        const std::int64_t v = mode.toInt();
        return v >= lowest && v <= highest ? int(v) : noModeCode;
    }
    if (mode.isReal()) {
        const double v = mode.toReal();
        return std::trunc(v) == v && v >= lowest && v <= highest ? int(v) : noModeCode;
    }
    return noModeCode;
}

// How the log lines show a value: "None" for no value.
QString logText(const DeviceValue& value) {
    return value.isEmpty() ? QStringLiteral("None") : clippedText(value.toText());
}

} // namespace

void MainViewModel::on_inputModeChanged(const DeviceValue& mode, int input) {
    view->changeInputMode(viewModeCode(mode), input);
    if (input != 1 && input != 2)
        return;

    const InputModels models = inputModels(input);
    const bool resistance = isResistanceMode(mode);

    QComboBox* typeComboBox =
        input == 1 ? view->ui->input1Type_comboBox : view->ui->input2Type_comboBox;
    std::unique_ptr<ComboBoxBinder>& typeBinder = input == 1 ? input1TypeBinder : input2TypeBinder;
    ValueModel* typeModel = resistance ? models.resistanceType : models.thermocoupleType;
    const ComboBoxBinder::DataMap& typeTable =
        resistance ? Data::inputThermoresistanceType() : Data::inputThermocoupleType();
    if (!typeBinder)
        typeBinder = std::make_unique<ComboBoxBinder>(typeComboBox, typeModel, typeTable);
    else
        typeBinder->rebind(typeModel, typeTable);

    // The other mode's settings go back to the device's values, so a save never writes them.
    if (resistance) {
        models.thermocoupleType->restoreDefault();
        models.coldThSourceIndex->restoreDefault();
        models.coldThSourceSubIndex->restoreDefault();
    } else {
        models.resistanceType->restoreDefault();
        models.scheme->restoreDefault();
    }

    // Input 2 can be a thermocouple only while input 1 is one. A change runs this handler for
    // input 2 at once, inside this call.
    if (input == 1 && resistance)
        ReadWriteModels::input2Mode()->setValue(DeviceValue(0));
}

void MainViewModel::on_inputModeActivated(int input) {
    const DeviceValue mode = inputModels(input).mode->value();
    if (input == 1 && isResistanceMode(mode)) {
        // Input 2 has just been forced into resistance-thermometer mode too.
        on_inputTypeChanged(1);
        on_inputTypeChanged(2);
    } else {
        on_inputTypeChanged(input);
    }
}

void MainViewModel::on_inputTypeChanged(int input) {
    const InputModels models = inputModels(input);
    const DeviceValue mode = models.mode->value();
    const bool resistance = isResistanceMode(mode);
    const DeviceValue typeValue =
        (resistance ? models.resistanceType : models.thermocoupleType)->value();
    const DeviceValue inputNumber(input);

    const std::optional<QString> key = Data::find_key_by_value(
        resistance ? Data::inputThermoresistanceType() : Data::inputThermocoupleType(), typeValue);
    if (!key) {
        log.info(QStringLiteral("No such input_type_value=") + logText(typeValue) +
                 QStringLiteral(", input=") + inputNumber.toText() + QStringLiteral(", mode=") +
                 logText(mode));
        return;
    }

    const std::optional<Data::Range> range = Data::find_range(
        resistance ? Data::thermoresistanceRange() : Data::thermocoupleRange(), *key);
    if (!range) {
        log.info(QStringLiteral("No such type_key=") + *key + QStringLiteral(", input=") +
                 inputNumber.toText() + QStringLiteral(", mode=") + logText(mode));
        return;
    }

    // Whole numbers: a bound equal to the device's real is no change and no pending edit.
    models.min->setValue(DeviceValue(range->first));
    models.max->setValue(DeviceValue(range->second));
}

// Error indication and error currents

namespace {

// The four error currents, in the order every handler and view call takes them: sensor, lower
// limit, upper limit, input.
std::array<ValueModel*, 4> errorCurrents() {
    using RW = ReadWriteModels;
    return {RW::errorSensorValue(), RW::errorMinLimitValue(), RW::errorMaxLimitValue(),
            RW::errorInputValue()};
}

// Readings and the device's error currents are integers or reals; a truth value, a text or no
// value is not compared for closeness.
bool isComparable(const DeviceValue& value) {
    return value.isInt() || value.isReal();
}

// Relative closeness of 1e-9 and no absolute tolerance: NaN is close to nothing, an infinity only
// to itself. Nothing when either side is not comparable.
std::optional<bool> isClose(const DeviceValue& a, const DeviceValue& b) {
    if (!isComparable(a) || !isComparable(b))
        return std::nullopt;
    constexpr double relTol = 1e-9;
    const double x = a.toReal();
    const double y = b.toReal();
    if (x == y)
        return true;
    if (std::isinf(x) || std::isinf(y))
        return false;
    const double diff = std::fabs(x - y);
    return diff <= std::fabs(relTol * y) || diff <= std::fabs(relTol * x);
}

// i <= d and d <= i without rounding the integer to a double.
constexpr double twoPow63 = 9223372036854775808.0;
bool intLessOrEqualReal(std::int64_t i, double d) {
    if (std::isnan(d))
        return false;
    if (d >= twoPow63)
        return true;
    if (d < -twoPow63)
        return false;
    return i <= std::int64_t(std::floor(d));
}
bool realLessOrEqualInt(double d, std::int64_t i) {
    if (std::isnan(d))
        return false;
    if (d >= twoPow63)
        return false;
    if (d < -twoPow63)
        return true;
    return std::int64_t(std::ceil(d)) <= i;
}

// A current or a range end: an integer, a real, or an integer beyond 64 bits, which only a
// settings file brings.
bool isRangeNumber(const DeviceValue& value) {
    return value.isInt() || value.isReal() || value.isBigInt();
}

// Two range numbers, exactly: an integer beyond 64 bits lies beyond every other number but a
// larger real.
bool lessOrEqual(const DeviceValue& a, const DeviceValue& b) {
    if (a.isBigInt() || b.isBigInt())
        return DeviceValue::compare(a, b) <= 0;
    if (a.isInt() && b.isInt())
        return a.toInt() <= b.toInt();
    if (a.isReal() && b.isReal())
        return a.toReal() <= b.toReal();
    if (a.isInt())
        return intLessOrEqualReal(a.toInt(), b.toReal());
    return realLessOrEqualInt(a.toReal(), b.toInt());
}

// Both ends belong to the range; a range whose lower end lies above its upper end holds nothing.
bool inRange(const DeviceValue& min, const DeviceValue& value, const DeviceValue& max) {
    return lessOrEqual(min, value) && lessOrEqual(value, max);
}

bool isZero(const DeviceValue& value) {
    return (value.isInt() && value.toInt() == 0) || (value.isReal() && value.toReal() == 0.0);
}

} // namespace

void MainViewModel::on_outputCurrentChanged(int output, const DeviceValue& value) {
    if (value.isEmpty())
        return;

    // The device's error currents: an edit counts only once it is saved and read back.
    std::array<bool, 4> noError{};
    const auto currents = errorCurrents();
    for (std::size_t i = 0; i < currents.size(); ++i) {
        const std::optional<bool> close = isClose(value, currents[i]->defaultValue());
        if (!close)
            return;
        noError[i] = !*close;
    }
    view->changeIndicators(output, noError[0], noError[1], noError[2], noError[3], true);
}

void MainViewModel::on_errorChanged(bool isOutput, int channel) {
    using R = ReadOnlyModels;
    bool noError = true;
    if (!isOutput) {
        // Every bit counts, and an unread register is an error too.
        const DeviceValue errors = (channel == 1 ? R::input1Errors() : R::input2Errors())->value();
        if (!isZero(errors))
            noError = false;
    } else {
        const DeviceValue current =
            (channel == 1 ? R::output1Current() : R::output2Current())->value();
        for (ValueModel* errorCurrent : errorCurrents()) {
            const std::optional<bool> close = isClose(current, errorCurrent->defaultValue());
            if (!close)
                return;
            if (*close) {
                noError = false;
                break;
            }
        }
        // Bits 1 to 5 are the named output faults; bit 0 and the upper bits mean nothing here.
        const DeviceValue errors =
            (channel == 1 ? R::output1Errors() : R::output2Errors())->value();
        if (errors.isInt()) {
            for (int bitIndex = 1; bitIndex <= 5; ++bitIndex) {
                if (((errors.toInt() >> bitIndex) & 1) == 1) {
                    noError = false;
                    break;
                }
            }
        }
    }
    view->changeErrorState(isOutput, channel, noError);
}

void MainViewModel::on_outputMinMax_or_errorCurrent_changed() {
    using RW = ReadWriteModels;
    // The values as edited: the warning follows the user's input before it is saved.
    const DeviceValue output1Min = RW::output1Min()->value();
    const DeviceValue output1Max = RW::output1Max()->value();
    const DeviceValue output2Min = RW::output2Min()->value();
    const DeviceValue output2Max = RW::output2Max()->value();
    std::array<DeviceValue, 4> currents;
    const auto currentModels = errorCurrents();
    for (std::size_t i = 0; i < currents.size(); ++i)
        currents[i] = currentModels[i]->value();

    for (const DeviceValue* v : {&output1Min, &output1Max, &output2Min, &output2Max})
        if (!isRangeNumber(*v))
            return;
    for (const DeviceValue& v : currents)
        if (!isRangeNumber(v))
            return;

    const bool twoChannels = DeviceIdentity::isTwoChannelName(RW::deviceName()->value());
    std::array<bool, 4> isError{};
    for (std::size_t i = 0; i < currents.size(); ++i) {
        isError[i] = inRange(output1Min, currents[i], output1Max) ||
                     (twoChannels && inRange(output2Min, currents[i], output2Max));
    }

    errorSensorBinder->set_current_error(isError[0]);
    errorMinBinder->set_current_error(isError[1]);
    errorMaxBinder->set_current_error(isError[2]);
    errorInputBinder->set_current_error(isError[3]);
    view->changeErrorCurrentView(isError[0], isError[1], isError[2], isError[3]);
}
