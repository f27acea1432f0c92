#pragma once

#include "DeviceValue.h"

#include <QObject>
#include <QString>

#include <memory>

class Log;
class MainModel;
class MainView;
class PortListener;
class QThread;
class ValueModel;
class LabelFloatBinder;
class LineEditFloatBinder;

// The controller: creates the worker thread, the model, the port listener and the window, wires
// them, binds every widget to its value and carries the logic that ties the values together.
// Lives in the GUI thread; reaches the worker only through queued signals.
class MainViewModel : public QObject {
    Q_OBJECT
public:
    MainViewModel(const QString& version, const QString& date, Log& log);
    ~MainViewModel() override;

    // Stops the port scan, ends the worker's loop and waits for it at most one second.
    void destroy();

private:
    void _connectEventHandlers();
    void _bind();
    void _bind_logic();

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

    // Widget bindings (_bind)

    // Source lists, derived models and their binders (_bind_logic)
};
