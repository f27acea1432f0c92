#pragma once

#include "Connection/SerialPortInfo.h"
#include "Log/Status.h"
#include "Process/HeldRequest.h"

#include <QList>
#include <QMainWindow>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class CompareDialog;
class PopupCloseWatch;
class SettingsComparison;
class QCloseEvent;
class RequestAccount;
class QFileDialog;
class QMessageBox;
class Ui_MainWindow;

// The main window: turns button presses into requests for the model and the notifications of
// the model, the port listener, the log and the view model into visible state. It never reads
// or writes a device value; binders and the view model reach the widgets through ui.
class MainView : public QMainWindow {
    Q_OBJECT
public:
    explicit MainView(const QString& version, const QString& date, QWidget* parent = nullptr);
    ~MainView() override;

    // The form; every named widget of the window is reached through it.
    const std::unique_ptr<Ui_MainWindow> ui;

    // A request the window took at a click: from the click until the model reports its end the
    // window is blocked, takes no edit and no other request, and does not close, since the
    // request acts on what the window held at the click.
    using Request = HeldRequest;
    Request heldRequest() const { return _held; }
    // Gives up the held request, so the window can close before the model reports its end.
    void dropHeldRequest();
    // A box of its own, beside the pane's line, that a link could not be opened: the cause and
    // the address as plain text the user can select and copy.
    void showLinkFailure(const QString& address, const QString& cause);

private:
    void _init_controls();
    void _connectEventHandlers();

public Q_SLOTS:
    void on_connected();
    void on_disconnected(const QString& msg);
    void updatePorts(const SerialPortList& ports);

Q_SIGNALS:
    void connectionRequested(const QString& port);
    void disconnectionRequested();
    void saveRequested();
    void undoChangesRequested();
    void restartRequested();
    void restoreSettingsRequested();
    void importRequested(const QString& file);
    void exportRequested(const QString& file);
    // A comparison with a settings file, or with the factory values.
    void compareRequested(const QString& file, bool factory);
    // The comparison dialog's rows as shown and those checked at the press.
    void compareWriteRequested(const SettingsComparison& shown, const QList<int>& checked);
    // The model has reported the end of the held request (or a disconnect ended it).
    void heldRequestEnded();

public Q_SLOTS:
    void on_importSucceeded(bool isSuccessful);
    // The end of a request that writes, as the device holds it: an import's box (its success
    // only when the device holds the whole file, else a warning with the account's lines), and
    // for a save, restore or reboot that did not wholly take, a warning with them.
    void on_requestEnded(const RequestAccount& account);
    void on_exportSucceeded(bool isSuccessful);
    // The comparison's dialog: opened with the rows read, refreshed when nothing was written,
    // given the outcomes after a write.
    void on_compared(const SettingsComparison& comparison);
    void on_compareRefreshed(const SettingsComparison& comparison);
    void on_compareWritten(const SettingsComparison& comparison, const RequestAccount& account);
    void blockWindow(const QString& msg);
    void unblockWindow();
    // The model's ends of a save (or restore), a reboot and an undo.
    void on_saveStopped();
    void on_rebootStopped();
    void on_undoStopped();
    void changeInputMode(int mode, int input);
    void setEnabledSaveUndoButtons(bool enabled);
    void changeIndicators(int output, bool sensorNoError, bool minNoError, bool maxNoError,
                          bool inputNoError, bool outputNoError);

public:
    void changeErrorCurrentView(bool isError_Sensor, bool isError_MinLimit, bool isError_MaxLimit,
                                bool isError_Input);

public Q_SLOTS:
    void changeErrorState(bool isOutput, int channel, bool noError);
    void setVisibleSecondChannel(bool visible);
    // "Вывести сообщение в интерфейс"
    void on_receivedNewLogMessage(const QString& message, Status status);

protected:
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void _connectButtonClicked();
    void _saveButtonClicked();
    void _undoButtonClicked();
    void _restartButtonClicked();
    void _restoreSettingsButtonClicked();
    void _importButtonClicked();
    void _exportButtonClicked();
    void _compareFileButtonClicked();
    void _compareFactoryButtonClicked();

public:
    // Read by the view's own operations; public so tests can look at what they hold.
    QPalette defaultPalette;
    QPalette redPalette;
    QPalette disabledPalette;
    bool isConnected = false;
    QMessageBox* messageBox = nullptr;
    QFileDialog* fileDialog = nullptr;
    // The open comparison, while there is one.
    QPointer<CompareDialog> compareDialog;
    QPixmap redCircle;
    QPixmap greenCircle;

    // Test seam: the clock whose UTC time of day stamps the log pane's lines.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void setLogClock(Clock clock);

private:
    // Blocks the window for the request with the notice; false when one is held already.
    bool _hold(Request request, const QString& notice);
    // The settings file the user picks in the import's dialog; empty when cancelled.
    QString _settingsFileToOpen();
    // Ends the held request when it is one of these; true when it did.
    bool _release(std::initializer_list<Request> ends);

    Clock _logClock;
    Request _held = Request::None;
    // A port list that came while the list's popup was open: the popup keeps showing what the
    // user is about to click, and this list replaces it once the popup has closed.
    PopupCloseWatch* _portsPopup = nullptr;
    std::optional<SerialPortList> _heldPorts;
};
