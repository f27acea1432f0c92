#pragma once

#include "Values/DeviceValue.h"
#include "Window/MainViewModelSetup.h"

#include <QList>
#include <QObject>

#include <QString>
#include <functional>

#include <memory>

class CsvRecorder;
class Log;
class MainModel;
class MainView;
class PortListener;
class QThread;
class Trend;
class TrendTab;
class ValueModel;
class ComboBoxBinder;
class ErrorCurrentBinder;
class ErrorOutputModel;
class FirmwareVersionBinder;
class IndexSubindexModel;
class LabelFloatBinder;
class LabelIntBinder;
class LabelIsCalibrated;
class LabelTextBinder;
class LabelTextErrorBinder;
class LinkOpener;
class LineEditFloatBinder;

// The controller: creates the worker thread, the model, the port listener and the window, wires
// them, binds every widget to its value and carries the logic that ties the values together.
// Lives in the GUI thread; reaches the worker only through queued signals.
class MainViewModel : public QObject {
    Q_OBJECT
public:
    using Setup = MainViewModelSetup;

    MainViewModel(const QString& version, const QString& date, Log& log, Setup setup = {});
    ~MainViewModel() override;

    // The longest the end waits for a worker whose request was cut: the transfer in flight
    // ends with its try (a send and the wait for its answer) or a pause of the reboot.
    static constexpr int CUT_WAIT_MS = 3000;

    // Stops the port scan, ends the worker's loop and waits for it at most one second; after a
    // cut, once the worker has taken what was queued for it, and at most CUT_WAIT_MS. Then ends
    // a recording with the row of every poll that ended.
    void destroy();
    // Cuts the held request and any the worker has yet to take, as the program's end after a
    // second termination signal does (see MainModel::cut); `announce` writes the cut's line.
    void cutHeldRequest(const std::function<void()>& announce);

private:
    void _connectEventHandlers();
    void _bind();
    void _bind_logic();
    void _addTrend();

    bool _cut = false;
    LinkOpener* _linkOpener = nullptr;

public Q_SLOTS:
    // Handlers that follow a value model take the value as the model carries it: an import can
    // put any kind of value into a read-write model.
    void on_inputModeChanged(const DeviceValue& mode, int input);
    void on_inputModeActivated(int input);
    void on_inputTypeChanged(int input);
    void on_sourceChanged(ValueModel* model, LabelFloatBinder* labelBinder,
                          LineEditFloatBinder* lineEditBinder);
    void on_outputCurrentChanged(int output, const DeviceValue& value);
    void on_deviceNameChanged(const DeviceValue& name);
    void on_errorChanged(bool isOutput, int channel);
    void on_outputMinMax_or_errorCurrent_changed();
    void on_connected();
    void on_disconnected(const QString& value);

public:
    Log& log;
    QThread* model_thread = nullptr;
    std::unique_ptr<MainModel> model;
    std::unique_ptr<PortListener> portListener;
    std::unique_ptr<MainView> view;
    // Beside the state tab: the measurements over time and their recording, fed by the poll.
    std::unique_ptr<Trend> trend;
    std::unique_ptr<CsvRecorder> recorder;
    TrendTab* trendTab = nullptr; // a page of the view's tab widget

    // Widget bindings (_bind), in the order they are made; that is also the order in which
    // binders hear a shared change. The two type binders are made by the input-mode logic.
    std::unique_ptr<ComboBoxBinder> input1ModeBinder;
    std::unique_ptr<ComboBoxBinder> input2ModeBinder;
    std::unique_ptr<ComboBoxBinder> input1TypeBinder;
    std::unique_ptr<ComboBoxBinder> input2TypeBinder;
    std::unique_ptr<ComboBoxBinder> input1SchemeBinder;
    std::unique_ptr<ComboBoxBinder> input2SchemeBinder;
    std::unique_ptr<LabelFloatBinder> output1ValueBinder;
    std::unique_ptr<LabelFloatBinder> output2ValueBinder;
    std::unique_ptr<LineEditFloatBinder> manualInputColdTh1Binder;
    std::unique_ptr<LineEditFloatBinder> manualInputColdTh2Binder;
    std::unique_ptr<LineEditFloatBinder> manualInputOutputReadings1Binder;
    std::unique_ptr<LineEditFloatBinder> manualInputOutputReadings2Binder;
    std::unique_ptr<LineEditFloatBinder> input1MinBinder;
    std::unique_ptr<LineEditFloatBinder> input1MaxBinder;
    std::unique_ptr<LineEditFloatBinder> input2MinBinder;
    std::unique_ptr<LineEditFloatBinder> input2MaxBinder;
    std::unique_ptr<LineEditFloatBinder> output1MinBinder;
    std::unique_ptr<LineEditFloatBinder> output1MaxBinder;
    std::unique_ptr<LineEditFloatBinder> output2MinBinder;
    std::unique_ptr<LineEditFloatBinder> output2MaxBinder;
    std::unique_ptr<ErrorCurrentBinder> errorInputBinder;
    std::unique_ptr<ErrorCurrentBinder> errorSensorBinder;
    std::unique_ptr<ErrorCurrentBinder> errorMinBinder;
    std::unique_ptr<ErrorCurrentBinder> errorMaxBinder;
    std::unique_ptr<LabelFloatBinder> internalSensorBinder;
    std::unique_ptr<LabelFloatBinder> internalSensor2Binder;
    std::unique_ptr<LabelFloatBinder> externalSensor1TemperatureBinder;
    std::unique_ptr<LabelFloatBinder> externalSensor2TemperatureBinder;
    std::unique_ptr<LabelFloatBinder> externalSensor1ResistanceBinder;
    std::unique_ptr<LabelFloatBinder> externalSensor2ResistanceBinder;
    std::unique_ptr<LabelFloatBinder> externalSensor1EMFBinder;
    std::unique_ptr<LabelFloatBinder> externalSensor2EMFBinder;
    std::unique_ptr<LabelFloatBinder> output1CurrentBinder;
    std::unique_ptr<LabelFloatBinder> output2CurrentBinder;
    std::unique_ptr<LabelFloatBinder> resistCoef1Binder;
    std::unique_ptr<LabelFloatBinder> resistCoef2Binder;
    std::unique_ptr<LabelFloatBinder> voltageCoef1Binder;
    std::unique_ptr<LabelFloatBinder> voltageCoef2Binder;
    std::unique_ptr<LabelIntBinder> dacGain1Binder;
    std::unique_ptr<LabelIntBinder> dacOffset1Binder;
    std::unique_ptr<LabelIntBinder> dacGain2Binder;
    std::unique_ptr<LabelIntBinder> dacOffset2Binder;
    std::unique_ptr<LabelIsCalibrated> isCalibratedBinder;
    std::unique_ptr<FirmwareVersionBinder> softwareVersionBinder;
    std::unique_ptr<LabelTextBinder> deviceNameBinder;

    // Source lists, derived models and their binders (_bind_logic). The lists refer to value
    // models that live as long as the program; the two output lists are locals of _bind_logic.
    QList<ValueModel*> input1ColdThSourceValueModels;
    QList<ValueModel*> input2ColdThSourceValueModels;
    QList<ValueModel*> inputOneChannelColdThSourceValueModels;
    std::unique_ptr<IndexSubindexModel> input1ColdThSourceModel;
    std::unique_ptr<IndexSubindexModel> input2ColdThSourceModel;
    std::unique_ptr<IndexSubindexModel> inputOneChannelColdThSourceModel;
    std::unique_ptr<IndexSubindexModel> output1SourceModel;
    std::unique_ptr<IndexSubindexModel> output2SourceModel;
    std::unique_ptr<ComboBoxBinder> input1ColdThSourceBinder;
    std::unique_ptr<ComboBoxBinder> input2ColdThSourceBinder;
    std::unique_ptr<ComboBoxBinder> output1SourceBinder;
    std::unique_ptr<ComboBoxBinder> output2SourceBinder;
    std::unique_ptr<LabelFloatBinder> input1ColdThSourceValueBinder;
    std::unique_ptr<LabelFloatBinder> input2ColdThSourceValueBinder;
    std::unique_ptr<LabelFloatBinder> output1SourceValueBinder;
    std::unique_ptr<LabelFloatBinder> output2SourceValueBinder;
    std::unique_ptr<ErrorOutputModel> sensor1StateModel;
    std::unique_ptr<ErrorOutputModel> sensor2StateModel;
    std::unique_ptr<ErrorOutputModel> input1ErrorsModel;
    std::unique_ptr<ErrorOutputModel> input2ErrorsModel;
    std::unique_ptr<ErrorOutputModel> output1ErrorsModel;
    std::unique_ptr<ErrorOutputModel> output2ErrorsModel;
    std::unique_ptr<LabelTextErrorBinder> sensor1StateBinder;
    std::unique_ptr<LabelTextErrorBinder> sensor2StateBinder;
    std::unique_ptr<LabelTextErrorBinder> input1ErrorsBinder;
    std::unique_ptr<LabelTextErrorBinder> input2ErrorsBinder;
    std::unique_ptr<LabelTextErrorBinder> output1ErrorsBinder;
    std::unique_ptr<LabelTextErrorBinder> output2ErrorsBinder;
};
