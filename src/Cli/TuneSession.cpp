#include "Cli/TuneSession.h"

#include "Cli/AccountOutput.h"
#include "Cli/DataOutput.h"
#include "Log/ClippedText.h"
#include "Log/ErrorOutput.h"
#include "Log/Log.h"
#include "Process/TerminationSignals.h"
#include "Trend/CsvRecorder.h"
#include "ValueModels/DeviceIdentity.h"
#include "ValueModels/ValueModel.h"
#include "Worker/FileWriteGuard.h"
#include "Worker/ImportPlan.h"
#include "Worker/MainModel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using Command = TuneArguments::Command;

// The program's own message on standard error, beside the log's lines.
void say(const QString& text) {
    ErrorOutput::writeLine("zelk-tune: " + text.toUtf8());
}

// Outside text in a message or a data line: clipped, its controls shown escaped.
QString quoted(const QString& text) {
    return clippedText(text);
}

QByteArray valueText(const DeviceValue& value) {
    return SettingsFile::valueText(value).value_or(QByteArrayLiteral("?"));
}

QString withoutTrailingNuls(QString text) {
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

// One line a target the device does not hold: name, the value the import writes, the device's.
QByteArray differences(const ImportPlan& plan, const ReadWriteModels& models) {
    QByteArray out;
    for (const ImportPlan::Target& target : plan.targets) {
        DeviceValue held;
        for (const ValueModel* model : models.values())
            if (model->descriptor().sameEntry(target.descriptor))
                held = model->defaultValue();
        if (ImportPlan::holds(target.descriptor, held, target.value))
            continue;
        out +=
            target.name.toUtf8() + '\t' + valueText(target.value) + '\t' + valueText(held) + '\n';
    }
    return out;
}

} // namespace

TuneSession::TuneSession(Log& log, TuneArguments arguments, TuneSetup setup)
    : TerminationTarget(nullptr)
    , _log(log)
    , _args(std::move(arguments))
    , _setup(std::move(setup)) {}

TuneSession::~TuneSession() {
    _signals.reset();
    if (_thread && _thread->isRunning()) {
        _thread->exit(0);
        _thread->wait();
    }
}

std::optional<QString> TuneSession::_choosePort(int& status) {
    if (!_args.port.isEmpty())
        return _args.port;
    const std::optional<SerialPortList> ports = _setup.portEnumerator->ports();
    if (!ports) {
        say(QStringLiteral("the serial ports cannot be listed; name the adapter's port with "
                           "--port"));
        status = 1;
        return std::nullopt;
    }
    if (ports->size() == 1)
        return ports->first().device;
    if (ports->isEmpty()) {
        say(QStringLiteral("no serial port is listed: plug in the adapter, or name its port "
                           "with --port"));
        status = 1;
        return std::nullopt;
    }
    QStringList names;
    for (const SerialPortInfo& port : *ports)
        names.append(quoted(port.device));
    say(QString::number(ports->size()) + QStringLiteral(" serial ports are listed (") +
        names.join(QStringLiteral(", ")) + QStringLiteral("): name one with --port"));
    status = 2;
    return std::nullopt;
}

int TuneSession::run() {
    if (_args.command == Command::Import || _args.command == Command::Verify) {
        // Read before the port is opened: a file that cannot be used never costs a link.
        _file = SettingsFile::readForImport(_args.file);
        if (!_file->ok) {
            if (!_file->refusal.isEmpty())
                _log.error(_file->refusal);
            else
                say(quoted(_args.file) + QStringLiteral(": ") + _file->error);
            return 2;
        }
    }
    int status = 0;
    const std::optional<QString> port = _choosePort(status);
    if (!port)
        return status;
    _port = *port;

    _model = std::make_unique<MainModel>(_log, _setup.busFactory, _setup.modelTiming);
    _thread = new QThread(this);
    MainModel* m = _model.get();
    connect(m, &MainModel::polled, this, &TuneSession::_polled);
    connect(m, &MainModel::disconnected, this, [this] {
        // A lost link ends a recording; the other commands disconnect themselves.
        if (_recording && !_ending)
            _end(1);
    });
    // Where the window's pane has the cause and what to do, the command line has standard
    // error.
    connect(m, &MainModel::portOpenFailed, this, [](const QString& explanation) {
        for (const QString& line : Log::splitLines(explanation))
            ErrorOutput::writeLine(line.toUtf8());
    });
    m->moveToThread(_thread);

    _cutWait = new QTimer(this);
    _cutWait->setSingleShot(true);
    _cutWait->setInterval(CUT_WAIT_MS);
    connect(_cutWait, &QTimer::timeout, this, [this] { _end(1); });
    _duration = new QTimer(this);
    _duration->setSingleShot(true);
    _duration->setTimerType(Qt::PreciseTimer);
    connect(_duration, &QTimer::timeout, this, [this] { _end(0); });

    // A signal cuts a held write at once: whoever stops a command-line program wants it to end
    // now, and the cut's account says what the device holds.
    _signals = std::make_unique<TerminationSignals>(
        _log, *this, [this](const std::function<void()>& announce) { _model->cut(announce); }, 0);

    switch (_args.command) {
    case Command::Import:
        _held = HeldRequest::Import;
        break;
    case Command::Reboot:
        _held = HeldRequest::Reboot;
        break;
    case Command::Restore:
        _held = HeldRequest::Restore;
        break;
    default:
        break;
    }

    _thread->start();
    QMetaObject::invokeMethod(
        m,
        [this] {
            const Outcome outcome = _work();
            QMetaObject::invokeMethod(
                this, [this, outcome] { _finished(outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    status = QCoreApplication::exec();

    if (!_stopWorker()) {
        // As the window's end: nothing is torn down under a worker inside a transfer; a file
        // it writes is left whole.
        _log.add(QStringLiteral("Завершение работы..."));
        FileWriteGuard::process().end();
        _log.flush();
        ErrorOutput::finish();
        std::_Exit(status);
    }
    if (_recorder) {
        // Every poll that ended has its row, also one whose news is still on its way.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        _recorder->stop();
    }
    _recording = false;
    return status;
}

TuneSession::Outcome TuneSession::_work() {
    MainModel& m = *_model;
    const ReadWriteModels& rw = m.valuesRW;
    Outcome outcome;

    std::atomic<bool> failed{false};
    bool linked = false;
    bool lost = false;
    QObject watch;
    // Any error line while the command runs fails it: the device or the link failed.
    connect(
        &_log, &Log::receivedNewMessage, &watch,
        [&failed](const QString&, Status status) {
            if (status >= Status::ERROR)
                failed = true;
        },
        Qt::DirectConnection);
    connect(
        &m, &MainModel::connected, &watch, [&linked] { linked = true; }, Qt::DirectConnection);
    connect(
        &m, &MainModel::disconnected, &watch, [&lost] { lost = true; }, Qt::DirectConnection);
    // What a command that writes prints and ends with: its request's account.
    std::optional<RequestAccount> account;
    connect(
        &m, &MainModel::requestEnded, &watch,
        [&account](const RequestAccount& ended) { account = ended; }, Qt::DirectConnection);
    const auto fromAccount = [&]() {
        if (!account) {
            outcome.status = 1;
            return;
        }
        outcome.output = AccountOutput::text(*account);
        outcome.status = m.isCut() ? 1 : AccountOutput::status(*account);
    };

    // Each command reads only what it needs.
    QList<ValueModel*> reads;
    switch (_args.command) {
    case Command::Info:
        reads = {ReadWriteModels::deviceName(), ReadWriteModels::firmwareVersion()};
        break;
    case Command::Export:
    case Command::Import:
    case Command::Verify:
        reads = rw.values();
        break;
    case Command::Record:
        reads = {ReadWriteModels::deviceName()};
        break;
    default:
        break;
    }
    m.on_linkRequested(_port, reads, _args.command == Command::Record);
    if (!linked || lost || m.isCut()) {
        outcome.status = 1;
        return outcome;
    }
    const bool readFailed = failed.load();

    switch (_args.command) {
    case Command::Info: {
        const DeviceValue name = ReadWriteModels::deviceName()->defaultValue();
        const DeviceValue firmware = ReadWriteModels::firmwareVersion()->defaultValue();
        outcome.status = readFailed || m.isCut() ? 1 : 0;
        if (outcome.status == 0)
            outcome.output =
                "name: " + escapedControls(withoutTrailingNuls(name.toString())).toUtf8() +
                "\nfirmware: " + DeviceIdentity::firmwareVersionText(firmware).toUtf8() +
                "\nchannels: " + (DeviceIdentity::isTwoChannelName(name) ? "2" : "1") + '\n';
        break;
    }
    case Command::Export: {
        if (readFailed || m.isCut()) {
            outcome.status = 1;
        } else if (_args.file == u'-') {
            const std::optional<QByteArray> bytes = SettingsFile::encode(m.exportEntries());
            outcome.status = bytes ? 0 : 1;
            outcome.output = bytes.value_or(QByteArray());
        } else {
            bool exported = false;
            connect(
                &m, &MainModel::exportSucceeded, &watch, [&exported](bool ok) { exported = ok; },
                Qt::DirectConnection);
            m.exportSettings(_args.file);
            outcome.status = exported ? 0 : 2;
        }
        break;
    }
    case Command::Verify: {
        if (readFailed || m.isCut()) {
            outcome.status = 1;
            break;
        }
        const ImportPlan plan = ImportPlan::build(_file->members, m.valuesRW);
        outcome.output = differences(plan, rw);
        outcome.status = outcome.output.isEmpty() ? 0 : 3;
        break;
    }
    case Command::Import:
        if (readFailed) {
            // Nothing is written over settings that could not all be read.
            outcome.status = 1;
            break;
        }
        m.importSettings(_args.file);
        fromAccount();
        break;
    case Command::Reboot:
        m.reboot();
        fromAccount();
        break;
    case Command::Restore:
        m.restoreSettings();
        fromAccount();
        break;
    case Command::Record:
        outcome.twoChannels =
            DeviceIdentity::isTwoChannelName(ReadWriteModels::deviceName()->defaultValue());
        return outcome; // the link stays and polls
    default:
        break;
    }
    // A cut request leaves the link as it is for the end.
    if (!m.isCut() && !lost)
        m.on_disconnectionRequested();
    return outcome;
}

void TuneSession::_finished(const Outcome& outcome) {
    _workDone = true;
    if (_held != HeldRequest::None) {
        _held = HeldRequest::None;
        Q_EMIT heldRequestEnded();
    }
    if (_ending)
        return;
    int status = outcome.status;
    if (!outcome.output.isEmpty()) {
        const DataOutput::Outcome written = DataOutput::write(outcome.output);
        if (written != DataOutput::Outcome::Written) {
            say(QStringLiteral("could not write to standard output: ") +
                QString::fromLocal8Bit(std::strerror(errno)));
            status = 2;
        }
    }
    if (_signalled) {
        // A recording stopped before its first row ends as usual; a command its cut stopped
        // has said so in its status.
        _end(_args.command == Command::Record ? 0 : status);
        return;
    }
    if (_args.command != Command::Record || status != 0) {
        _end(status);
        return;
    }
    _startRecording(outcome.twoChannels);
}

void TuneSession::_startRecording(bool twoChannels) {
    // The header's and rows' text is the recording's own, to a file or to standard output.
    _recorder = std::make_unique<CsvRecorder>(_log, _model->valuesR.values());
    _recorder->setTwoChannels(twoChannels);
    if (_args.file != u'-') {
        // The recording's own end (a failed write) ends the command.
        connect(_recorder.get(), &CsvRecorder::recordingChanged, this, [this](bool recording) {
            if (!recording && _recording && !_ending) {
                _recording = false;
                _end(2);
            }
        });
        if (!_recorder->start(_args.file)) {
            _end(2);
            return;
        }
    } else if (!_writeData(CsvRecorder::header())) {
        return;
    }
    _recording = true;
    if (_args.durationSeconds) {
        const double ms = std::ceil(*_args.durationSeconds * 1000.0);
        _duration->start(ms >= double(std::numeric_limits<int>::max())
                             ? std::numeric_limits<int>::max()
                             : int(ms));
    }
}

bool TuneSession::_writeData(const QByteArray& bytes) {
    const DataOutput::Outcome written = DataOutput::write(bytes);
    if (written == DataOutput::Outcome::Written)
        return true;
    _recording = false;
    if (written == DataOutput::Outcome::ReaderGone) {
        // The reader took what it wanted (head -n 3): a recording's usual end.
        _end(0);
    } else {
        say(QStringLiteral("could not write to standard output: ") +
            QString::fromLocal8Bit(std::strerror(errno)));
        _end(2);
    }
    return false;
}

void TuneSession::_polled(const QDateTime& time, const QList<DeviceValue>& readings) {
    if (!_recording || !_recorder)
        return;
    if (_recorder->isRecording())
        _recorder->addPoll(time, readings);
    else if (!_writeData(_recorder->row(time, readings)))
        return;
    ++_rows;
    if (_args.polls && _rows >= *_args.polls && !_ending) {
        _recording = false;
        _end(0);
    }
}

void TuneSession::close() {
    // A termination signal: the command ends once what the worker does has ended.
    _signalled = true;
    if (_recording || _workDone) {
        _end(0);
        return;
    }
    // A read under way ends with its try; a held write was cut before this.
    _model->cut();
    _cutWait->start();
}

void TuneSession::_end(int status) {
    if (_ending)
        return;
    _ending = true;
    _duration->stop();
    _cutWait->stop();
    QCoreApplication::exit(status);
}

bool TuneSession::_stopWorker() {
    if (!_thread->isRunning())
        return true;
    // A poll under way when a signal came ends with its try.
    if (_signalled)
        _model->cut();
    MainModel* m = _model.get();
    QThread* thread = _thread;
    // Behind whatever the worker has yet to take; the poll's timer stops in its own thread.
    QMetaObject::invokeMethod(
        m,
        [m, thread, polls = _args.command == Command::Record] {
            if (polls)
                m->on_disconnectionRequested();
            thread->exit(0);
        },
        Qt::QueuedConnection);
    return _thread->wait(QDeadlineTimer(_signalled ? CUT_WAIT_MS : 10 * CUT_WAIT_MS));
}
