#pragma once

#include "Connection/CanBus.h"
#include "Connection/Descriptor.h"
#include "Connection/InterfaceCANOpen.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "Values/DeviceValue.h"
#include "Worker/MainModelTiming.h"
#include "Worker/RequestAccount.h"
#include "Worker/SaveWriteList.h"
#include "Worker/SettingsComparison.h"
#include "Worker/SettingsFile.h"
#include "Worker/WholeFileWriter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class Log;
class QTimer;
class ValueModel;

// The worker-side model: holds the connection with the device, takes every request of the window
// as a slot and reports back through its signals. Readings and edits travel through the shared
// value models of valuesR and valuesRW. Every slot and internal operation runs in the worker
// thread; no exception leaves a slot.
class MainModel : public QObject {
    Q_OBJECT
public:
    // One write: the entry and the value for it.
    using WriteItem = std::pair<Descriptor, DeviceValue>;

    // The device's command words.
    static constexpr std::uint32_t REBOOT_COMMAND = 0x72626F74;            // to 0x2001:10, "rbot"
    static constexpr std::uint32_t ADC_ERROR_EMULATION_START = 0x61646331; // to 0x1010:4, "adc1"
    static constexpr std::uint32_t ADC_ERROR_EMULATION_STOP = 0x61646330;  // to 0x1010:4, "adc0"

    // The link to the device.
    static constexpr int NODE_ID = 31;
    static constexpr int BAUDRATE = 4800;
    static constexpr int BITRATE = 250000;
    static constexpr std::uint32_t EXPECTED_DEVICE_ID = 5;

    using Timing = MainModelTiming;

    // exportCalls: the export's file calls (a test seam; by default the system's).
    explicit MainModel(Log& log, std::shared_ptr<CanBusFactory> busFactory = defaultCanBusFactory(),
                       Timing timing = {}, WholeFileWriter::SystemCalls exportCalls = {});
    ~MainModel() override;

protected:
    Log& log;

public:
    ReadOnlyModels valuesR;
    ReadWriteModels valuesRW;

    // Cuts the request under way and every one after it, from any thread (the program's end
    // after a second termination signal): no further frame goes to the device, the transfer in
    // flight ends with its try, and the request logs what the device got instead of going on.
    // `announce` runs once the cut holds and before any line of the worker can follow it, so
    // the cut's own line comes before the account and no report of a save or reboot after it.
    void cut(const std::function<void()>& announce = {});
    bool isCut() const { return _cutFlag.load(); }

    // A link for one task (the command-line program's), called in the worker thread: opens and
    // identifies the device as a connect does, then reads only `reads`, as a connect reads them,
    // and polls only when `poll` holds.
    void on_linkRequested(const QString& port, const QList<ValueModel*>& reads, bool poll);
    // On a link already open (a session's next command), in the worker thread: reads `reads`
    // as a connect reads them; false when the link is gone afterwards.
    bool readLinked(const QList<ValueModel*>& reads);
    // One poll pass now, outside the poll chain: the readings, nothing when the link failed.
    std::optional<QList<DeviceValue>> pollOnce();
    bool isLinked() const;

    // What an export writes: each read-write model's file name and value, in their order.
    QList<SettingsFile::Entry> exportEntries() const;

    // The command line's save, in the worker thread: the values of these models only (a limit
    // with its pair's other value as the device holds it), the output ranges only where named.
    void saveModels(const QList<ValueModel*>& models);

    // A read the device refused with an SDO abort.
    struct RefusedRead {
        Descriptor descriptor;
        std::uint32_t abortCode = 0;
    };
    // With it on, a read the device answers with an abort leaves that value unread and goes
    // on, the link kept (an abort is an answer), instead of counting as a lost link; the
    // command line's choice, so that the other settings can still be read and reported.
    void setRefusedReadsKept(bool kept) { _refusedReadsKept = kept; }
    // With it on, the port stays this program's through a restart's wait and reopen (the
    // command line's choice: a second program started meanwhile finds it busy).
    void setPortHeldOverReboot(bool held) { _portHeldOverReboot = held; }
    // The reads refused since the link was requested (or, in a session, read again).
    const QList<RefusedRead>& refusedReads() const { return _refusedReads; }

    // The device's settings beside a settings file's (`factory`: beside the factory values),
    // every entry read first and none stored, so pending edits stay; a file that cannot be
    // used, or a lost link, gives the failure. Called in the worker thread.
    SettingsComparison compare(const QString& file, bool factory);

Q_SIGNALS:
    void connected();
    void disconnected(const QString& message);
    // Why the port could not be opened and what to do, in the window's words; for the log pane
    // only (the console and the log file have the link's own record of the cause).
    void portOpenFailed(const QString& explanation);
    void saveStarted();
    void saveStopped();
    void rebootStarted();
    void rebootStopped();
    // An undo request has been carried out.
    void undoStopped();
    // Whether the device holds the whole file (the account's verdict); false also for a file
    // that cannot be used.
    void importSucceeded(bool isSuccessful);
    void exportSucceeded(bool isSuccessful);
    // A poll has read every read-only value: the readings in the order of valuesR.values(),
    // empty where a read failed, and the time the poll ended. For the trend and the recording.
    void polled(const QDateTime& time, const QList<DeviceValue>& readings);
    // A request that writes (save, import, factory restore, reboot) has ended: what the device
    // holds of it. Once per request, after its saveStopped or rebootStopped (and an import's
    // importSucceeded); a reboot inside a save, a save inside an import are part of theirs.
    void requestEnded(const RequestAccount& account);
    // A comparison asked for with compareSettings.
    void compared(const SettingsComparison& comparison);
    // A write of compared rows found the device changed behind them (those rows marked), or
    // lost the link before it wrote: nothing written.
    void compareRefreshed(const SettingsComparison& comparison);
    // The checked rows were written: the table as the device now holds it, and the account.
    void compareWritten(const SettingsComparison& comparison, const RequestAccount& account);

public Q_SLOTS:
    void on_connectionRequested(const QString& port);
    void on_disconnectionRequested();
    void reboot();
    void saveChanges();
    void restoreChanges();
    void restoreSettings();
    void importSettings(const QString& file);
    // Only the file's settings of these names (a limit with its pair); the rest of it unused.
    void importSettingsOnly(const QString& file, const QStringList& only);
    void compareSettings(const QString& file, bool factory);
    // Reads the checked rows (and the other limit of a checked one) again; when each holds
    // what the table shows, writes them through the save, else marks the changed ones.
    void writeCompared(const SettingsComparison& shown, const QList<int>& checked);
    void exportSettings(const QString& file);
    void start_adc_error_emulation();
    void stop_adc_error_emulation();

protected:
    // Internal operations; protected so tests can reach them through a subclass.
    // Without `reads`, every model, and the poll.
    void _connect(const QString& port, const std::optional<QList<ValueModel*>>& reads = {},
                  bool poll = true);
    // Hands the cause of the last failed open to the window.
    void _explainOpenFailure();
    void _disconnect();
    // afterWrites: a save or restore wrote settings first, which a reboot cut before its
    // command leaves out of force. A restart is confirmed by what the device shows after the
    // reopen: a changed restart count, a time from start shorter than the time since the
    // command, or its boot-up message; a time from start as long shows it did not restart,
    // and nothing either way leaves it unknown, with a warning and the link kept.
    void _reboot(bool afterWrites = false);
    void _rebootSteps(bool afterWrites);
    // The steps of a reboot a cut can stop, each with its own line.
    enum class RebootStep { BeforeCommand, AfterCommand, ReadingAgain };
    void _logRebootCut(RebootStep step, bool afterWrites);
    // A save's read-back that a cut stopped.
    void _logReadAgainCut();
    void _update_values();
    // The readings stored; nothing after a lost link.
    std::optional<QList<DeviceValue>> _readModels(const QList<ValueModel*>& models,
                                                  bool isDefault = false);
    // True when every item of the save was written; false when some failed or the link was lost.
    bool _writeModels(const QList<ValueModel*>& models, bool forceOutputRanges = true);
    // One element per descriptor, empty where that read failed; nothing after a lost link.
    std::optional<QList<DeviceValue>> _readValues(const QList<Descriptor>& descriptors);
    // true: all written; false: some items failed; nothing: the link was lost or the request
    // cut. `results`, when given, gets one per item: how the link ended it.
    std::optional<bool> _writeValues(const QList<WriteItem>& tuples,
                                     QList<RequestAccount::Write>* results = nullptr);
    // A cut request's account, each entry by its last confirmed write: those that hold the
    // value meant, those that hold another (a limit widened first, with the value it holds),
    // those the device did not get, and, when a reboot was to follow, that it did not come.
    void _logCut(const RequestAccount& account);
    // The account of the request under way: begun by the outermost request that writes, which
    // alone ends and announces it. True for the call that begins it.
    bool _beginAccount(RequestAccount::Request request);
    // Logs what did not take (unless a cut has said it), announces the account and ends it.
    void _endAccount();
    // Runs a request's steps inside its account: what they throw ends the account with the
    // error's text, and goes on.
    template <typename Steps> void _accounted(RequestAccount::Request request, Steps&& steps);
    // The write list's entries into the account, each with what the device held before.
    void _accountWrites(const QList<WriteItem>& tuples, const QList<RequestAccount::Write>& results,
                        bool fromModels);
    // One reading for the reboot's proof; empty where it failed. A failed read here is no
    // reason to drop the link: it is only a debug line.
    DeviceValue _readForProof(const Descriptor& descriptor);
    // The device's time from its start in seconds, read seconds first so that a carry between
    // the reads can only make it longer; nothing when a part cannot be read.
    std::optional<double> _readTimeFromStart();
    // Logs the line unless the request is cut; false when it is.
    bool _logUnlessCut(const std::function<void()>& line);
    // How the log names the entry: the settings file's name of its model, or its index.
    QString _entryName(const Descriptor& descriptor) const;
    void _restoreSettings();
    // The bodies of a save and a restore, adding to the account under way.
    // `extra`: entries without a model, written first (a restart follows them). Without
    // `forceOutputRanges` the output ranges are written only as given among the models.
    bool _saveSteps(const QList<ValueModel*>& models, const QList<WriteItem>& extra = {},
                    bool forceOutputRanges = true);
    // What the read again after a request found of each entry it wrote.
    void _accountReadAgain(const std::optional<QList<DeviceValue>>& settings);
    // A read again that reached every entry, those the device refuses to give aside.
    bool _wholeReading(const std::optional<QList<DeviceValue>>& readings) const;
    void _restoreSteps();
    void _accountSkipped(const SaveWriteList& list);
    void _importSettings(const QString& filePath, const QStringList& only = {});
    // False when it ended before it could tell the window.
    bool _writeCompared(SettingsComparison table, const QList<int>& checked);
    void _exportSettings(const QString& filePath);

    // Reads the controller id and throws when it is not the supported kind (the link's error, or
    // one with the text "Неопознанное устройство, ID=" and the id read).
    void _identify();
    // Emits valueChanged of every model with its current value: read-only models first.
    void _announceValues();
    // The error line with the error's text, then the error itself with its trace.
    void _logError(const std::exception& error);
    // The same for something thrown that is no std::exception.
    void _logUnknownError();
    // Runs the body of a request; whatever it throws is logged and goes no further.
    template <typename Body> void _guard(Body&& body) {
        try {
            body();
        } catch (const std::exception& error) {
            _logError(error);
        } catch (...) {
            _logUnknownError();
        }
    }

    InterfaceCANOpen _interface;
    std::optional<QString> _port;
    std::uint32_t _expectedDeviceID;
    QTimer* _timer;
    Timing _timing;
    WholeFileWriter::SystemCalls _exportCalls;
    std::atomic<bool> _cutFlag{false};
    std::optional<RequestAccount> _account;
    std::optional<RequestAccount> _endedAccount; // the last one announced
    bool _rebootOutcomeLogged = false;           // the reboot's own line told the account's restart
    bool _refusedReadsKept = false;
    bool _portHeldOverReboot = false;
    QList<RefusedRead> _refusedReads;
    // Orders the cut against the worker's lines that a cut must not follow.
    std::mutex _cutMutex;
};
