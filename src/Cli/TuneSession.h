#pragma once

#include "Cli/SettingsByName.h"
#include "Cli/TuneArguments.h"
#include "Cli/TuneSetup.h"
#include "Process/TerminationTarget.h"
#include "Values/DeviceValue.h"
#include "Worker/SettingsFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CsvRecorder;
class SessionInput;
class Log;
class MainModel;
class QThread;
class QTimer;
class TerminationSignals;

// One run of a zelk-tune command on the device: the model in its worker thread as the window
// has it, the command's steps there, its data on standard output from this (the main) thread.
// The termination signals end it as they end the window, a held write to the device being cut
// at once.
class TuneSession : public TerminationTarget {
    Q_OBJECT
public:
    // The longest the end waits for a worker whose request was cut (see MainViewModel).
    static constexpr int CUT_WAIT_MS = 3000;

    TuneSession(Log& log, TuneArguments arguments, TuneSetup setup);
    ~TuneSession() override;

    // Runs the command to its end inside the application's event loop: the exit status.
    int run();

    HeldRequest heldRequest() const override { return _held; }
    void dropHeldRequest() override { _held = HeldRequest::None; }
    void close() override;

private:
    // What the worker's part of the command gives back.
    struct Outcome {
        int status = 0;
        QByteArray output;
        bool twoChannels = true;
        // The program's own message on standard error, when there is one.
        QString error;
        // Why the command failed, for the JSON answer of one that has no other.
        QString reason;
    };
    // The port named, or the one listed; nothing, with the message written, when there is none.
    std::optional<QString> _choosePort(int& status);
    // What the command needs before the device: its file read, its names and values checked;
    // false, with the message said, when it cannot run (a usage or file error).
    bool _prepare();
    // Whether standard output can take the command's data; false, with that said, when not.
    bool _outputUsable() const;
    // The model in its worker thread, the signals, the timers.
    void _startWorker();
    // The port chosen, then the worker started; false, with the status, when there is none.
    bool _startWorkerOnPort(int& status);
    // The command of _args on the worker.
    void _startCommand();
    // The event loop to the command's end, then the worker stopped: the exit status.
    int _exec();
    // A session: its next line, the answer of one command, its end.
    int _runSession();
    void _nextCommand();
    void _commandEnded(int status, const QByteArray& output);
    // read --watch: the next pass, and what it found.
    void _watchPass();
    void _watched(const QDateTime& time, const std::optional<QList<DeviceValue>>& readings);
    // The device's part of the command; runs in the worker thread.
    Outcome _work();
    void _finished(const Outcome& outcome);
    // The status of a command that ended before the device's part, its JSON answer written.
    int _endedEarly(int status, const QString& reason);
    // Why _prepare found the command cannot run.
    QString _prepareError;
    void _startRecording(bool twoChannels);
    void _polled(const QDateTime& time, const QList<DeviceValue>& readings);
    // Data to standard output; false, with the command ended, when the write failed.
    bool _writeData(const QByteArray& bytes);
    void _end(int status);
    // Stops the worker; true once it has stopped.
    bool _stopWorker();

    Log& _log;
    TuneArguments _args;
    TuneSetup _setup;
    QString _port;
    std::optional<SettingsFile::ReadResult> _file;
    std::unique_ptr<SettingsByName> _settings;
    QList<SettingsByName::Assignment> _assignments;
    QDateTime _shown;

    // The session's own options, input and state.
    bool _inSession = false;
    TuneArguments _sessionArgs;
    std::unique_ptr<SessionInput> _input;
    QString _line;
    int _sessionStatus = 0;
    bool _linked = false;

    // read --watch: its clock from the first pass, when on it the pass under way was due, the
    // last pass that was answered.
    QTimer* _watchTimer = nullptr;
    QElapsedTimer _watchClock;
    double _watchDue = 0;
    bool _watching = false;
    bool _dropped = false;
    QDateTime _answered;

    QThread* _thread = nullptr;
    std::unique_ptr<MainModel> _model;
    std::unique_ptr<TerminationSignals> _signals;
    std::unique_ptr<CsvRecorder> _recorder;
    QTimer* _duration = nullptr;
    QTimer* _cutWait = nullptr;

    HeldRequest _held = HeldRequest::None;
    bool _workDone = false;
    bool _signalled = false;
    bool _recording = false;
    bool _ending = false;
    qint64 _rows = 0;
};
