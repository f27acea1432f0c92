#include "Cli/TuneSession.h"

#include "Cli/AccountOutput.h"
#include "Cli/DataOutput.h"
#include "Cli/JsonAnswer.h"
#include "Cli/SessionInput.h"
#include "Cli/SettingsCommand.h"
#include "Cli/TuneAnswers.h"
#include "Cli/TuneStatus.h"
#include "Connection/SdoAbortMeanings.h"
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

#include <algorithm>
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

// Each target the device does not hold: name, the value the import writes, the device's.
QList<TuneAnswers::Difference> differences(const ImportPlan& plan, const ReadWriteModels& models) {
    QList<TuneAnswers::Difference> out;
    for (const ImportPlan::Target& target : plan.targets) {
        DeviceValue held;
        for (const ValueModel* model : models.values())
            if (model->descriptor().sameEntry(target.descriptor))
                held = model->defaultValue();
        if (ImportPlan::holds(target.descriptor, held, target.value))
            continue;
        out.append({target.name, target.value, held});
    }
    // A pair the save skips leaves the device's limits as they are.
    for (const SaveWriteList::SkippedPair& pair : plan.skipped) {
        for (const auto& [model, value] : {std::pair{pair.minimum, pair.minimumValue},
                                           std::pair{pair.maximum, pair.maximumValue}}) {
            if (ImportPlan::holds(model->descriptor(), model->defaultValue(), value))
                continue;
            out.append(
                {ImportPlan::entryName(model->descriptor(), models), value, model->defaultValue()});
        }
    }
    // What the import leaves out is not on the device either; a name it has not, with nothing.
    for (const ImportPlan::PassedOver& member : plan.passedOver) {
        const qsizetype i = models.names().indexOf(member.name);
        out.append({member.name, member.value,
                    i < 0 ? std::nullopt
                          : std::optional<DeviceValue>(models.values()[i]->defaultValue())});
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
        status = TuneStatus::LINK;
        return std::nullopt;
    }
    if (ports->size() == 1)
        return ports->first().device;
    if (ports->isEmpty()) {
        say(QStringLiteral("no serial port is listed: plug in the adapter, or name its port "
                           "with --port"));
        status = TuneStatus::PORT;
        return std::nullopt;
    }
    QStringList names;
    for (const SerialPortInfo& port : *ports)
        names.append(quoted(port.device));
    say(QString::number(ports->size()) + QStringLiteral(" serial ports are listed (") +
        names.join(QStringLiteral(", ")) + QStringLiteral("): name one with --port"));
    status = TuneStatus::USAGE;
    return std::nullopt;
}

bool TuneSession::_prepare() {
    _file.reset();
    _settings.reset();
    _assignments.clear();
    if (_args.command == Command::Import || _args.command == Command::Verify ||
        (_args.command == Command::Diff && !_args.factory)) {
        // Read before the port is opened: a file that cannot be used never costs a link.
        _file = SettingsFile::readForImport(_args.file);
        if (!_file->ok) {
            if (!_file->refusal.isEmpty())
                _log.error(_file->refusal);
            else
                say(quoted(_args.file) + QStringLiteral(": ") + _file->error);
            _prepareError = _file->refusal.isEmpty()
                                ? quoted(_args.file) + QStringLiteral(": ") + _file->error
                                : _file->refusal;
            return false;
        }
        // --only names settings the file has.
        const SettingsByName settings;
        for (const QString& name : _args.only) {
            const bool inFile =
                std::any_of(_file->members.begin(), _file->members.end(),
                            [&name](const SettingsFile::Member& m) { return m.name == name; });
            if (!settings.model(name)) {
                say(settings.unknownName(name));
                return false;
            }
            if (!inFile) {
                say(quoted(name) + QStringLiteral(" is not in ") + quoted(_args.file));
                return false;
            }
        }
        if (!_args.only.isEmpty())
            _file->members.removeIf(
                [this](const SettingsFile::Member& m) { return !_args.only.contains(m.name); });
    }
    if (_args.command == Command::Get || _args.command == Command::Set ||
        _args.command == Command::Settings) {
        // Names and values are checked before the port is opened, as a file is.
        _settings = std::make_unique<SettingsByName>();
        QString error;
        if (_args.command == Command::Set) {
            const SettingsByName::Assignments assignments =
                _settings->parseAssignments(_args.operands);
            error = assignments.error;
            _assignments = assignments.items;
        }
        for (const QString& name : _args.operands)
            if (_args.command != Command::Set && error.isEmpty() && !_settings->model(name))
                error = _settings->unknownName(name);
        if (!error.isEmpty()) {
            say(error);
            _prepareError = error;
            return false;
        }
    }
    return true;
}

bool TuneSession::_outputUsable() const {
    // What cannot be told is not done: an output that takes nothing ends the command before
    // the port is opened.
    const bool toFile = (_args.command == Command::Export || _args.command == Command::Record) &&
                        _args.file != u'-';
    if (toFile || DataOutput::usable())
        return true;
    DataOutput::sayFailed();
    return false;
}

int TuneSession::run() {
    if (_args.command == Command::Session)
        return _outputUsable() ? _runSession() : TuneStatus::USAGE;
    if (!_prepare())
        return _endedEarly(TuneStatus::USAGE, _prepareError);
    if (!_outputUsable())
        return TuneStatus::USAGE;
    int status = 0;
    if (!_startWorkerOnPort(status))
        return _endedEarly(status, QStringLiteral("no port to use"));
    _startCommand();
    return _exec();
}

bool TuneSession::_startWorkerOnPort(int& status) {
    const std::optional<QString> port = _choosePort(status);
    if (!port)
        return false;
    _port = *port;
    _startWorker();
    return true;
}

void TuneSession::_startWorker() {
    if (_args.timeoutSeconds)
        _setup.modelTiming.sdo.responseTimeout = *_args.timeoutSeconds;
    _model = std::make_unique<MainModel>(_log, _setup.busFactory, _setup.modelTiming);
    _thread = new QThread(this);
    MainModel* m = _model.get();
    connect(m, &MainModel::polled, this, &TuneSession::_polled);
    connect(m, &MainModel::disconnected, this, [this] {
        // A lost link ends a recording; the other commands disconnect themselves.
        if (_recording && !_ending)
            _end(TuneStatus::LINK);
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
    connect(_cutWait, &QTimer::timeout, this, [this] { _end(TuneStatus::LINK); });
    _duration = new QTimer(this);
    _duration->setSingleShot(true);
    _duration->setTimerType(Qt::PreciseTimer);
    connect(_duration, &QTimer::timeout, this, [this] { _end(0); });
    _watchTimer = new QTimer(this);
    _watchTimer->setSingleShot(true);
    _watchTimer->setTimerType(Qt::PreciseTimer);
    connect(_watchTimer, &QTimer::timeout, this, &TuneSession::_watchPass);

    // A signal cuts a held write at once: whoever stops a command-line program wants it to end
    // now, and the cut's account says what the device holds.
    _signals = std::make_unique<TerminationSignals>(
        _log, *this, [this](const std::function<void()>& announce) { _model->cut(announce); }, 0);
    _thread->start();
}

void TuneSession::_startCommand() {
    switch (_args.command) {
    case Command::Import:
        _held = _args.dryRun ? HeldRequest::None : HeldRequest::Import;
        break;
    case Command::Set:
        _held = _args.dryRun ? HeldRequest::None : HeldRequest::Save;
        break;
    case Command::Reboot:
        _held = HeldRequest::Reboot;
        break;
    case Command::Restore:
        _held = HeldRequest::Restore;
        break;
    default:
        _held = HeldRequest::None;
        break;
    }
    _workDone = false;
    QMetaObject::invokeMethod(
        _model.get(),
        [this] {
            const Outcome outcome = _work();
            QMetaObject::invokeMethod(
                this, [this, outcome] { _finished(outcome); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

int TuneSession::_exec() {
    const int status = QCoreApplication::exec();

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

int TuneSession::_runSession() {
    _inSession = true;
    _sessionArgs = _args;
    _input = std::make_unique<SessionInput>(_args.file);
    if (!_input->error().isEmpty()) {
        say(quoted(_args.file) + QStringLiteral(": ") + _input->error());
        return TuneStatus::USAGE;
    }
    int status = 0;
    if (!_startWorkerOnPort(status))
        return status;
    connect(_input.get(), &SessionInput::lineReady, this, &TuneSession::_nextCommand);
    QMetaObject::invokeMethod(this, &TuneSession::_nextCommand, Qt::QueuedConnection);
    return _exec();
}

namespace {

// A line's words: blanks part them, quotes keep them whole ('...' as it stands, "..." with
// \" and \\), as a shell would.
std::optional<QStringList> words(const QString& line) {
    QStringList out;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = [&] {
                for (qsizetype j = i + 1; j < line.size(); ++j) {
                    if (c == u'"' && line[j] == u'\\' && j + 1 < line.size()) {
                        ++j;
                        continue;
                    }
                    if (line[j] == c)
                        return j;
                }
                return qsizetype(-1);
            }();
            if (close < 0)
                return std::nullopt;
            for (qsizetype j = i + 1; j < close; ++j) {
                if (c == u'"' && line[j] == u'\\')
                    ++j;
                word += line[j];
            }
            i = close;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                out.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        out.append(word);
    return out;
}

} // namespace

void TuneSession::_nextCommand() {
    for (;;) {
        if (_ending)
            return;
        const std::optional<SessionInput::Line> line = _input->next();
        if (!line) {
            if (_input->atEnd())
                _end(_sessionStatus);
            return; // lineReady brings the next one
        }
        // Controls shown escaped: what echoes the line is data too.
        _line = line->tooLong ? QStringLiteral("(a line over %1 bytes)").arg(SessionInput::MAX_LINE)
                              : escapedControls(line->text.trimmed());
        if (!line->tooLong) {
            const QString text = line->text.trimmed();
            if (text.isEmpty() || text.startsWith(u'#'))
                continue;
        }
        const std::optional<QStringList> parts = line->tooLong ? std::nullopt : words(line->text);
        TuneArguments args = parts ? TuneArguments::parse(*parts) : TuneArguments();
        if (line->tooLong)
            args.error = QStringLiteral("the line is too long");
        else if (!parts)
            args.error = QStringLiteral("a quote is not closed");
        else if (args.error.isEmpty() && (args.help || args.version))
            args.error = QStringLiteral("--help and --version belong to the command line");
        else if (args.error.isEmpty() && !TuneArguments::runsInSession(args.command))
            args.error = args.commandName + QStringLiteral(" does not run in a session");
        else if (args.error.isEmpty() && args.watchSeconds)
            args.error = QStringLiteral("read --watch does not end, so not in a session");
        else if (args.error.isEmpty() && (!args.port.isEmpty() || args.timeoutSeconds))
            args.error = QStringLiteral("--port and --timeout are the session's own");
        if (!args.error.isEmpty()) {
            say(_line + QStringLiteral(": ") + args.error);
            // The session's answer of a line it could not take says why, as a command's does.
            _args = args;
            _args.json = _sessionArgs.json;
            _commandEnded(TuneStatus::USAGE,
                          _args.json ? TuneAnswers::failure(TuneStatus::USAGE, args.error)
                                     : QByteArray());
            return;
        }
        // The session's options hold for each of its commands.
        args.json = args.json || _sessionArgs.json;
        args.raw = args.raw || (_sessionArgs.raw && args.command == Command::Get);
        _args = args;
        if (!_prepare()) {
            _commandEnded(TuneStatus::USAGE,
                          _args.json ? TuneAnswers::failure(TuneStatus::USAGE, _prepareError)
                                     : QByteArray());
            return;
        }
        if (_args.command == Command::Settings) {
            _commandEnded(0, SettingsCommand::catalogue(_args.operands, _args.json));
            return;
        }
        _startCommand();
        return;
    }
}

void TuneSession::_commandEnded(int status, const QByteArray& output) {
    _workDone = true;
    if (status != 0 && _sessionStatus == 0)
        _sessionStatus = status;
    QByteArray bytes;
    if (_sessionArgs.json) {
        // One object a line: the command, its status, its answer (an object, or text).
        JsonAnswer head;
        head.key(QStringLiteral("command")).string(_line);
        head.key(QStringLiteral("status")).integer(status);
        QByteArray answer = output.trimmed();
        const bool object = _args.json && answer.startsWith('{') && !answer.contains('\n');
        if (!object) {
            JsonAnswer text;
            text.key(QStringLiteral("text")).string(QString::fromUtf8(output));
            answer = text.text().trimmed();
        }
        bytes = head.text().trimmed();
        bytes.chop(1);
        bytes += ",\"answer\":" + answer + "}\n";
    } else {
        bytes = "> " + _line.toUtf8() + '\n' + output;
    }
    if (!_writeData(bytes))
        return;
    if (_signalled || (status != 0 && !_sessionArgs.keepGoing)) {
        _end(_sessionStatus);
        return;
    }
    _nextCommand();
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
    bool unopened = false;
    connect(
        &m, &MainModel::portOpenFailed, &watch, [&unopened] { unopened = true; },
        Qt::DirectConnection);
    // What a command that writes prints and ends with: its request's account.
    std::optional<RequestAccount> account;
    connect(
        &m, &MainModel::requestEnded, &watch,
        [&account](const RequestAccount& ended) { account = ended; }, Qt::DirectConnection);
    const auto fromAccount = [&]() {
        if (!account) {
            outcome.status = TuneStatus::LINK;
            return;
        }
        outcome.status = m.isCut() ? TuneStatus::LINK : AccountOutput::status(*account);
        outcome.output = _args.json ? TuneAnswers::account(*account, outcome.status)
                                    : AccountOutput::text(*account, outcome.status);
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
    case Command::Diff:
        break; // the comparison reads what it needs
    case Command::Get:
        reads = SettingsCommand::modelsOf(*_settings, _args.operands, !_args.raw);
        break;
    case Command::Set:
        reads = rw.values();
        break;
    case Command::Record:
    case Command::Read:
        reads = {ReadWriteModels::deviceName()};
        break;
    default:
        break;
    }
    // read polls once at once, or as its watch asks; record follows the poll chain.
    const bool polls = _args.command == Command::Record;
    // A refused read leaves one value out; the others are still the device's to report. The
    // measured values keep the window's rule: a refusal ends the link.
    m.setRefusedReadsKept(_args.command != Command::Record && _args.command != Command::Read);
    m.setPortHeldOverReboot(true);
    if (_linked && m.isLinked()) {
        // A session's next command: the link it has, with what this one reads.
        linked = m.readLinked(reads);
    } else {
        m.on_linkRequested(_port, reads, polls);
    }
    _linked = linked && !lost && m.isLinked();
    if (!linked || lost || m.isCut()) {
        outcome.status = unopened ? TuneStatus::PORT : TuneStatus::LINK;
        outcome.reason = unopened ? QStringLiteral("the port cannot be opened")
                                  : QStringLiteral("the link to the device failed");
        return outcome;
    }
    const bool readFailed = failed.load();
    // Each refused read by its name and the device's code, on standard error.
    QList<ValueModel*> refused;
    for (const MainModel::RefusedRead& read : m.refusedReads()) {
        const QString name = ImportPlan::entryName(read.descriptor, rw);
        outcome.error += (outcome.error.isEmpty() ? QString() : QStringLiteral("\nzelk-tune: ")) +
                         QStringLiteral("the device refused the read of ") + name +
                         QStringLiteral(": ") + SdoAbortMeanings::text(read.abortCode);
        for (ValueModel* model : rw.values())
            if (model->descriptor().sameEntry(read.descriptor))
                refused.append(model);
    }
    const auto refusedStatus = [&](int status) {
        return status == TuneStatus::HELD && !refused.isEmpty() ? TuneStatus::REFUSED : status;
    };

    switch (_args.command) {
    case Command::Info: {
        const DeviceValue name = ReadWriteModels::deviceName()->defaultValue();
        const DeviceValue firmware = ReadWriteModels::firmwareVersion()->defaultValue();
        outcome.status = readFailed || m.isCut() ? TuneStatus::LINK : refusedStatus(0);
        if (outcome.status == 0)
            outcome.output =
                TuneAnswers::info(name, DeviceIdentity::firmwareVersionText(firmware),
                                  DeviceIdentity::isTwoChannelName(name) ? 2 : 1, _args.json);
        break;
    }
    case Command::Get:
        if (readFailed || m.isCut()) {
            outcome.status = TuneStatus::LINK;
        } else {
            QStringList names = _args.operands.isEmpty() ? _settings->names() : _args.operands;
            for (const ValueModel* model : refused)
                names.removeAll(ImportPlan::entryName(model->descriptor(), rw));
            // No name left is nothing to print, not all of them.
            if (!names.isEmpty())
                outcome.output =
                    SettingsCommand::get(*_settings, names, _args.json, _args.raw).output;
            outcome.status = refusedStatus(TuneStatus::HELD);
        }
        break;
    case Command::Set: {
        if (readFailed || m.isCut()) {
            // Nothing is written over settings that could not all be read.
            outcome.status = TuneStatus::LINK;
            break;
        }
        // A setting named, or the other limit of one, that the device would not give.
        for (const SettingsByName::Assignment& a : _assignments) {
            const auto pair = rw.getMinMaxPair(a.model);
            for (const ValueModel* model : refused)
                if (a.model == model || (pair && (pair->first == model || pair->second == model)))
                    outcome.status = TuneStatus::REFUSED;
        }
        if (outcome.status == TuneStatus::REFUSED) {
            outcome.reason = QStringLiteral("the device refused a read the writes need: nothing "
                                            "is written");
            break;
        }
        const QString unset = SettingsCommand::prepareSet(m, _assignments);
        if (!unset.isEmpty()) {
            outcome.error += (outcome.error.isEmpty() ? QString() : QStringLiteral("\n")) + unset;
            outcome.reason = unset;
            outcome.status = TuneStatus::USAGE;
            break;
        }
        if (_args.dryRun) {
            const SettingsCommand::Outcome dry = SettingsCommand::dryRun(m, _args.json);
            outcome.status = dry.status;
            outcome.output = dry.output;
            break;
        }
        m.saveModels(ImportPlan::changed(rw));
        fromAccount();
        break;
    }
    case Command::Export: {
        // A value the device refused to give is left out of the file.
        QList<SettingsFile::Entry> entries = m.exportEntries();
        for (const ValueModel* model : refused) {
            const QString name = ImportPlan::entryName(model->descriptor(), rw);
            entries.removeIf([&](const SettingsFile::Entry& e) { return e.first == name; });
        }
        if (readFailed || m.isCut()) {
            outcome.status = TuneStatus::LINK;
        } else if (_args.file == u'-') {
            const std::optional<QByteArray> bytes = SettingsFile::encode(entries);
            outcome.status = bytes ? refusedStatus(TuneStatus::HELD) : TuneStatus::LINK;
            // A JSON session's line holds the file as a value, not as a text to parse again.
            outcome.output =
                bytes && _args.json ? TuneAnswers::exported(entries) : bytes.value_or(QByteArray());
        } else {
            // The window's export writes the same bytes the same way; its failure is said here.
            const SettingsFile::WriteResult file = SettingsFile::write(_args.file, entries);
            if (!file.refusal.isEmpty())
                _log.error(file.refusal);
            else if (!file.ok)
                say(quoted(_args.file) + QStringLiteral(": ") + file.error);
            outcome.status = file.ok ? refusedStatus(TuneStatus::HELD) : TuneStatus::USAGE;
        }
        break;
    }
    case Command::Verify: {
        if (readFailed || m.isCut()) {
            outcome.status = TuneStatus::LINK;
            break;
        }
        const ImportPlan plan = ImportPlan::build(_file->members, m.valuesRW);
        const QList<TuneAnswers::Difference> found = differences(plan, rw);
        outcome.output = TuneAnswers::differences(found, _args.json);
        outcome.status =
            found.isEmpty() ? refusedStatus(TuneStatus::HELD) : TuneStatus::DIFFERENCES;
        break;
    }
    case Command::Diff: {
        const SettingsComparison comparison = m.compare(_args.file, _args.factory);
        if (failed.load() || m.isCut() || !comparison.failure.isEmpty()) {
            outcome.status = TuneStatus::LINK;
            outcome.reason = comparison.failure;
            break;
        }
        say(TuneAnswers::comparisonCounts(comparison));
        outcome.output = TuneAnswers::comparison(comparison, _args.json);
        outcome.status = comparison.differs() ? TuneStatus::DIFFERENCES : TuneStatus::HELD;
        break;
    }
    case Command::Import:
        if (readFailed) {
            // Nothing is written over settings that could not all be read.
            outcome.status = TuneStatus::LINK;
            break;
        }
        if (!refused.isEmpty()) {
            // Nor over those the device would not give.
            outcome.status = TuneStatus::REFUSED;
            outcome.reason = QStringLiteral("the device refused a read: nothing is written");
            break;
        }
        if (_args.dryRun) {
            // The import's own warning for what it leaves out of the file.
            if (const QString text = ImportPlan::passedOverText(
                    ImportPlan::passedOverMembers(_file->members, m.valuesRW));
                !text.isEmpty())
                _log.add(text, Status::WARNING);
            const SettingsCommand::Outcome dry =
                SettingsCommand::dryRunImport(m, _file->members, _args.json);
            outcome.status = dry.status;
            outcome.output = dry.output;
            break;
        }
        if (_args.only.isEmpty())
            m.importSettings(_args.file);
        else
            m.importSettingsOnly(_args.file, _args.only);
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
    case Command::Read: {
        outcome.twoChannels =
            DeviceIdentity::isTwoChannelName(ReadWriteModels::deviceName()->defaultValue());
        if (_args.watchSeconds)
            return outcome; // the link stays; the watch asks for each pass
        CsvRecorder columns(_log, m.valuesR.values());
        columns.setTwoChannels(outcome.twoChannels);
        const std::optional<QList<DeviceValue>> readings = m.pollOnce();
        if (!readings) {
            outcome.status = TuneStatus::LINK;
            break;
        }
        const QList<CsvRecorder::Field> fields = columns.fields(*readings);
        outcome.output = TuneAnswers::measured(QDateTime::currentDateTime(), fields, _args.json);
        // A value the device did not give fails the one poll asked for.
        for (const CsvRecorder::Field& field : fields)
            if (field.shown && field.text.isEmpty())
                outcome.status = TuneStatus::LINK;
        break;
    }
    default:
        break;
    }
    _linked = _linked && !lost && m.isLinked();
    // A cut request leaves the link as it is for the end; a session keeps it for the next.
    if (!m.isCut() && !lost && !_inSession)
        m.on_disconnectionRequested();
    return outcome;
}

int TuneSession::_endedEarly(int status, const QString& reason) {
    // A script reads one object on every end, this one too.
    if (_args.json && !DataOutput::writeOrSay(TuneAnswers::failure(status, reason)))
        return TuneStatus::USAGE;
    return status;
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
    if (!outcome.error.isEmpty())
        say(outcome.error);
    QByteArray output = outcome.output;
    if (_args.json && output.isEmpty() && status != TuneStatus::HELD) {
        QString reason = outcome.reason.isEmpty() ? outcome.error : outcome.reason;
        if (reason.isEmpty())
            reason = status == TuneStatus::LINK ? QStringLiteral("the device or the link failed")
                                                : QStringLiteral("the command failed");
        output = TuneAnswers::failure(status, reason);
    }
    if (_inSession) {
        _commandEnded(status, output);
        return;
    }
    if (!output.isEmpty() && !DataOutput::writeOrSay(output))
        status = TuneStatus::USAGE;
    if (_signalled) {
        // A recording stopped before its first row ends as usual; a command its cut stopped
        // has said so in its status.
        _end(_args.command == Command::Record || _args.command == Command::Read ? 0 : status);
        return;
    }
    const bool watch = _args.command == Command::Read && _args.watchSeconds;
    if ((_args.command != Command::Record && !watch) || status != 0) {
        _end(status);
        return;
    }
    _startRecording(outcome.twoChannels);
}

void TuneSession::_startRecording(bool twoChannels) {
    // The header's and rows' text is the recording's own, to a file or to standard output.
    _recorder = std::make_unique<CsvRecorder>(_log, _model->valuesR.values());
    _recorder->setTwoChannels(twoChannels);
    if (_args.command == Command::Read) {
        // read shows the recording's columns of each pass; it never writes a file.
        _watching = true;
        _watchClock.start();
        _watchStart = QDateTime::currentDateTime();
        _watchDue = 0;
        _watchPass();
        return;
    }
    if (_args.file != u'-') {
        // The recording's own end (a failed write) ends the command.
        connect(_recorder.get(), &CsvRecorder::recordingChanged, this, [this](bool recording) {
            if (!recording && _recording && !_ending) {
                _recording = false;
                _end(TuneStatus::USAGE);
            }
        });
        if (!_recorder->start(_args.file)) {
            _end(TuneStatus::USAGE);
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
        DataOutput::sayFailed();
        _end(TuneStatus::USAGE);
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

void TuneSession::_watchPass() {
    if (_ending)
        return;
    MainModel* m = _model.get();
    // A row's time is the step its pass was due at, not the end of its poll: a slow poll
    // followed by a quick one would otherwise show two rows closer than the period.
    const QDateTime time = _watchStart.addMSecs(std::llround(_watchDue));
    QMetaObject::invokeMethod(
        m,
        [this, m, time] {
            // A device that dropped out or restarted is linked again first, as a connect does.
            if (!m->isLinked() && !m->isCut())
                m->on_linkRequested(_port, {ReadWriteModels::deviceName()}, false);
            const std::optional<QList<DeviceValue>> readings = m->pollOnce();
            QMetaObject::invokeMethod(
                this, [this, time, readings] { _watched(time, readings); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void TuneSession::_watched(const QDateTime& time,
                           const std::optional<QList<DeviceValue>>& readings) {
    if (_ending || !_recorder)
        return;
    if (readings) {
        QByteArray bytes = TuneAnswers::measured(time, _recorder->fields(*readings), _args.json);
        // Rows apart by a blank line; JSON objects a line each.
        if (_shown.isValid() && !_args.json)
            bytes.prepend('\n');
        _shown = time;
        _answered = time;
        _dropped = false;
        if (!_writeData(bytes))
            return;
    } else if (!_dropped) {
        _dropped = true;
        const QDateTime since = _answered.isValid() ? _answered : time;
        if (!_writeData(QByteArray(_args.json ? "" : "\n") + "# no answer since " +
                        since.toString(QStringLiteral("HH:mm:ss")).toLatin1() + '\n'))
            return;
        _shown = QDateTime();
    }
    // The next pass a period after the start of this one, so the rows keep the period without
    // drifting; a pass longer than the period is followed at once, never two at once. Without a
    // period, and after a pass without an answer, the poll's own pause.
    const double period = _args.watchSeconds.value_or(0) * 1000.0;
    const double elapsed = double(_watchClock.elapsed());
    double due = elapsed + _setup.modelTiming.pollPeriodMs;
    if (period > 0 && readings)
        due = std::max(_watchDue + period, elapsed);
    _watchDue = std::min(due, double(std::numeric_limits<int>::max()));
    _watchTimer->start(int(std::llround(_watchDue - elapsed)));
}

void TuneSession::close() {
    // A termination signal: the command ends once what the worker does has ended.
    _signalled = true;
    if (_recording || _watching || _workDone) {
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
    if (_duration)
        _duration->stop();
    if (_cutWait)
        _cutWait->stop();
    if (_watchTimer)
        _watchTimer->stop();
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
        [m, thread] {
            if (m->isLinked())
                m->on_disconnectionRequested();
            thread->exit(0);
        },
        Qt::QueuedConnection);
    return _thread->wait(QDeadlineTimer(_signalled ? CUT_WAIT_MS : 10 * CUT_WAIT_MS));
}
