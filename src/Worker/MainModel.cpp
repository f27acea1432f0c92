#include "Worker/MainModel.h"

#include "Connection/Exceptions.h"
#include "Connection/PortHold.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "Log/ClippedText.h"
#include "Log/Log.h"
#include "ValueModels/ValueModel.h"
#include "Worker/FactoryWriteList.h"
#include "Worker/ImportPlan.h"
#include "Worker/SaveWriteList.h"
#include "Worker/SettingsFile.h"

#include <QTimer>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

const Descriptor& controllerIdEntry() {
    return eds.descriptor("Identification", "Controller ID");
}

const Descriptor& adcErrorEmulationEntry() {
    return eds.descriptor("Store parameters", "Save Manufacturer Parameters 1");
}

QString unknownErrorText() {
    return QStringLiteral("Неизвестная ошибка");
}

QString notRebootedAfterWritesText() {
    return QStringLiteral("Устройство не перезагружено: записанные настройки, которым нужна "
                          "перезагрузка, не действуют");
}

const Descriptor& restartCountEntry() {
    return eds.descriptor("General Status", "Restart count");
}

} // namespace

MainModel::MainModel(Log& log, std::shared_ptr<CanBusFactory> busFactory, Timing timing,
                     WholeFileWriter::SystemCalls exportCalls)
    : QObject(nullptr)
    , log(log)
    , _interface(NODE_ID, BAUDRATE, BITRATE, log, std::move(busFactory), timing.sdo)
    , _port(QString())
    , _expectedDeviceID(EXPECTED_DEVICE_ID)
    , _timer(new QTimer(this))
    , _timing(std::move(timing))
    , _exportCalls(std::move(exportCalls)) {
    // One restartable single-shot timer: arming it again replaces a pending poll, so there is
    // never more than one poll chain, whatever the order of connects and disconnects.
    _timer->setSingleShot(true);
    // The pause after a pass is a lower bound; a coarse timer may end it up to 5 % early.
    _timer->setTimerType(Qt::PreciseTimer);
    _timer->setInterval(_timing.pollPeriodMs);
    QObject::connect(_timer, &QTimer::timeout, this, &MainModel::_update_values);
    _interface.setCut(&_cutFlag);
    // The account crosses to the window's thread in a queued signal.
    qRegisterMetaType<RequestAccount>();
    qRegisterMetaType<SettingsComparison>();
}

MainModel::~MainModel() = default;

void MainModel::on_connectionRequested(const QString& port) {
    _guard([&] { _connect(port); });
}

void MainModel::on_linkRequested(const QString& port, const QList<ValueModel*>& reads, bool poll) {
    _refusedReads.clear();
    _guard([&] { _connect(port, reads, poll); });
}

bool MainModel::readLinked(const QList<ValueModel*>& reads) {
    _refusedReads.clear();
    _guard([&] {
        if (_interface.isConnected())
            _readModels(reads, true);
        _announceValues();
    });
    return _interface.isConnected();
}

std::optional<QList<DeviceValue>> MainModel::pollOnce() {
    std::optional<QList<DeviceValue>> readings;
    if (!_interface.isConnected() || isCut())
        return readings;
    _guard([&] { readings = _readModels(valuesR.values()); });
    return readings;
}

bool MainModel::isLinked() const {
    return _interface.isConnected();
}

void MainModel::on_disconnectionRequested() {
    _guard([this] { _disconnect(); });
}

void MainModel::restoreChanges() {
    _guard([this] { valuesRW.restoreChanges(); });
    // The window waits for the end of the undo it asked for.
    Q_EMIT undoStopped();
}

void MainModel::start_adc_error_emulation() {
    _guard([this] {
        _interface.setData(adcErrorEmulationEntry(), DeviceValue(ADC_ERROR_EMULATION_START));
        log.info(QStringLiteral("Отправлена команда начала Эмуляции Ошибки АЦП"));
    });
}

void MainModel::stop_adc_error_emulation() {
    _guard([this] {
        _interface.setData(adcErrorEmulationEntry(), DeviceValue(ADC_ERROR_EMULATION_STOP));
        log.info(QStringLiteral("Отправлена команда остановки Эмуляции Ошибки АЦП"));
    });
}

void MainModel::_connect(const QString& port, const std::optional<QList<ValueModel*>>& reads,
                         bool poll) {
    log.info(QStringLiteral("Подключение..."));
    log.debug(QStringLiteral("Порт: ") + clippedText(port));

    bool opened = false;
    try {
        opened = _interface.connect(port);
    } catch (const std::exception& error) {
        // Closing a previous link failed; the window still waits for an outcome.
        _logError(error);
    } catch (...) {
        _logUnknownError();
    }
    if (!opened) {
        log.error(QStringLiteral("Не удалось подключиться к порту ") + clippedText(port));
        _explainOpenFailure();
        Q_EMIT disconnected(QStringLiteral("Не удалось подключиться к устройству"));
        return;
    }

    bool identified = false;
    try {
        _identify();
        identified = true;
    } catch (const std::exception& error) {
        _logError(error);
    } catch (...) {
        _logUnknownError();
    }
    if (!identified) {
        _guard([this] { _interface.disconnect(); });
        Q_EMIT disconnected(QStringLiteral("Не удалось подключиться к устройству"));
        return;
    }

    _port = port;
    if (reads) {
        _readModels(*reads, true);
    } else {
        _readModels(valuesRW.values(), true);
        // Runs also after a lost link: with the link closed it reads and changes nothing.
        _readModels(valuesR.values(), true);
    }
    _announceValues();

    if (_interface.isConnected()) {
        if (poll)
            _timer->start(_timing.pollPeriodMs);
        Q_EMIT connected();
        log.ok(QStringLiteral("Подключено"));
    }
}

void MainModel::_explainOpenFailure() {
    if (const auto& failure = _interface.openFailure())
        Q_EMIT portOpenFailed(failure->explanation());
}

void MainModel::_disconnect() {
    if (_account)
        _account->linkLost = true;
    _timer->stop();
    // The link is gone afterwards in any case; a failure while closing it must not keep the
    // window from learning that.
    _guard([this] { _interface.disconnect(); });
    _port.reset();
    Q_EMIT disconnected(QString());
    log.info(QStringLiteral("Отключено"));
}

void MainModel::_update_values() {
    if (!_interface.isConnected() || isCut())
        return;
    _guard([this] {
        if (const std::optional<QList<DeviceValue>> readings = _readModels(valuesR.values()))
            Q_EMIT polled(QDateTime::currentDateTime(), *readings);
    });
    // Armed also after a lost link: the next pass finds the link closed and ends the chain.
    _timer->start(_timing.pollPeriodMs);
}

std::optional<QList<DeviceValue>> MainModel::_readModels(const QList<ValueModel*>& models,
                                                         bool isDefault) {
    QList<Descriptor> descriptors;
    descriptors.reserve(models.size());
    for (const ValueModel* model : models)
        descriptors.append(model->descriptor());

    // Nothing is stored before the whole list has been read, so a lost link leaves no list
    // half-updated.
    const std::optional<QList<DeviceValue>> readings = _readValues(descriptors);
    if (!readings)
        return std::nullopt;

    for (qsizetype i = 0; i < models.size(); ++i) {
        ValueModel* model = models[i];
        const DeviceValue& reading = (*readings)[i];
        if (reading.isEmpty())
            continue;
        if (!isDefault) {
            model->setValue(reading);
            continue;
        }
        model->setDefaultValue(reading);
        // Every save leaves the outputs on 0-24 mA; another range shows as a pending edit.
        if ((model == valuesRW.output1SignalRange() || model == valuesRW.output2SignalRange()) &&
            model->defaultValue() != DeviceValue(SaveWriteList::FORCED_OUTPUT_RANGE))
            model->setValue(DeviceValue(SaveWriteList::FORCED_OUTPUT_RANGE));
    }
    return readings;
}

std::optional<QList<DeviceValue>> MainModel::_readValues(const QList<Descriptor>& descriptors) {
    QList<DeviceValue> result;
    result.reserve(descriptors.size());
    for (const Descriptor& descriptor : descriptors) {
        // A cut read ends quietly: the link stays as it is for the program's end.
        if (isCut())
            return std::nullopt;
        try {
            result.append(_interface.getData(descriptor));
        } catch (const RequestWasNotReceived& error) {
            if (isCut())
                return std::nullopt;
            _logError(error);
            _disconnect();
            return std::nullopt;
        } catch (const DeviceDidNotResponded& error) {
            if (isCut())
                return std::nullopt;
            if (_refusedReadsKept && error.abortCode()) {
                // The device answered: this value is not to be had, the others are.
                result.append(DeviceValue());
                _refusedReads.append({descriptor, *error.abortCode()});
                QString text = QString::fromUtf8(error.what());
                const QString unanswered = QStringLiteral("Устройство не ответило на запрос: ");
                if (text.startsWith(unanswered))
                    text = QStringLiteral("Устройство отклонило запрос: ") +
                           text.mid(unanswered.size());
                log.add(text, Status::WARNING);
                continue;
            }
            _logError(error);
            _disconnect();
            return std::nullopt;
        } catch (const std::exception& error) {
            result.append(DeviceValue());
            _logError(error);
        } catch (...) {
            result.append(DeviceValue());
            _logUnknownError();
        }
    }
    return result;
}

std::optional<bool> MainModel::_writeValues(const QList<WriteItem>& tuples,
                                            QList<RequestAccount::Write>* results) {
    using Outcome = RequestAccount::Outcome;
    if (results)
        *results = QList<RequestAccount::Write>(tuples.size());
    const auto note = [results](qsizetype i, Outcome outcome, const QString& reason = {},
                                std::optional<std::uint32_t> code = {}, bool unanswered = false) {
        if (results)
            (*results)[i] = {outcome, code, reason, unanswered};
    };
    bool ok = true;
    for (qsizetype i = 0; i < tuples.size(); ++i) {
        // Nothing more goes to the device once cut; the caller gives the account.
        if (isCut())
            return std::nullopt;
        const WriteItem& item = tuples[i];
        try {
            _interface.setData(item.first, item.second);
            note(i, Outcome::Confirmed);
        } catch (const RequestWasNotReceived& error) {
            note(i, Outcome::Failed, QString::fromUtf8(error.what()));
            if (isCut())
                return std::nullopt;
            _logError(error);
            _disconnect();
            return std::nullopt;
        } catch (const DeviceDidNotResponded& error) {
            // An abort is the device's refusal; no answer leaves open whether it took.
            if (error.abortCode())
                note(i, Outcome::Refused, QString::fromUtf8(error.what()), error.abortCode());
            else
                note(i, Outcome::Failed, QString::fromUtf8(error.what()), {}, true);
            if (isCut())
                return std::nullopt;
            _logError(error);
            // A refusal ends the list as a lost link does, but the device answered it: the
            // account tells it apart.
            const bool lostBefore = _account && _account->linkLost;
            _disconnect();
            if (_account && error.abortCode())
                _account->linkLost = lostBefore;
            return std::nullopt;
        } catch (const std::exception& error) {
            note(i, Outcome::Failed, QString::fromUtf8(error.what()));
            _logError(error);
            ok = false;
        } catch (...) {
            note(i, Outcome::Failed, unknownErrorText());
            _logUnknownError();
            ok = false;
        }
    }
    return ok;
}

void MainModel::_identify() {
    const DeviceValue id = _interface.getData(controllerIdEntry());
    if (id != DeviceValue(_expectedDeviceID))
        throw std::runtime_error(
            (QStringLiteral("Неопознанное устройство, ID=") + clippedText(id.toText()))
                .toStdString());
}

void MainModel::cut(const std::function<void()>& announce) {
    const std::lock_guard lock(_cutMutex);
    _cutFlag.store(true);
    if (announce)
        announce();
}

bool MainModel::_logUnlessCut(const std::function<void()>& line) {
    const std::lock_guard lock(_cutMutex);
    if (isCut())
        return false;
    line();
    return true;
}

QString MainModel::_entryName(const Descriptor& descriptor) const {
    return ImportPlan::entryName(descriptor, valuesRW);
}

void MainModel::_logCut(const RequestAccount& account) {
    // After the cut's own line, which is written under the lock.
    const std::lock_guard lock(_cutMutex);
    for (const QString& line : account.lines(false))
        log.add(line, Status::WARNING);
}

bool MainModel::_beginAccount(RequestAccount::Request request) {
    if (_account)
        return false;
    _account.emplace(request);
    _rebootOutcomeLogged = false;
    return true;
}

void MainModel::_endAccount() {
    if (!_account)
        return;
    const RequestAccount account = std::move(*_account);
    _account.reset();
    _endedAccount = account;
    // A cut request has given its account with the cut; the save has warned of its skipped
    // pairs, and the reboot of its outcome where it could judge it.
    if (!account.cut)
        _logUnlessCut([&] {
            for (const QString& line : account.lines(false, !_rebootOutcomeLogged))
                log.add(line, Status::WARNING);
        });
    Q_EMIT requestEnded(account);
}

void MainModel::_accountWrites(const QList<WriteItem>& tuples,
                               const QList<RequestAccount::Write>& results, bool fromModels) {
    if (!_account)
        return;
    std::function<DeviceValue(const Descriptor&)> before;
    if (fromModels)
        before = [this](const Descriptor& entry) {
            for (const ValueModel* model : valuesRW.values())
                if (model->descriptor().sameEntry(entry))
                    return model->defaultValue();
            return DeviceValue();
        };
    _account->addWrites(
        tuples, results, [this](const Descriptor& entry) { return _entryName(entry); }, before);
}

void MainModel::_logRebootCut(RebootStep step, bool afterWrites) {
    const std::lock_guard lock(_cutMutex);
    switch (step) {
    case RebootStep::BeforeCommand:
        log.add(afterWrites ? notRebootedAfterWritesText()
                            : QStringLiteral("Устройство не перезагружено"),
                Status::WARNING);
        return;
    case RebootStep::AfterCommand:
        log.add(QStringLiteral("Перезагрузка прервана: настройки не прочитаны заново"),
                Status::WARNING);
        return;
    case RebootStep::ReadingAgain:
        log.add(QStringLiteral("Перезагрузка прервана: не все показанные значения прочитаны "
                               "заново"),
                Status::WARNING);
        return;
    }
}

void MainModel::_logReadAgainCut() {
    const std::lock_guard lock(_cutMutex);
    log.add(QStringLiteral("Чтение прервано: не все показанные значения прочитаны заново"),
            Status::WARNING);
}

void MainModel::_announceValues() {
    for (ValueModel* model : valuesR.values())
        Q_EMIT model->valueChanged(model->value());
    for (ValueModel* model : valuesRW.values())
        Q_EMIT model->valueChanged(model->value());
}

void MainModel::_logError(const std::exception& error) {
    log.error(QString::fromUtf8(error.what()));
    log.exception(error);
}

void MainModel::_logUnknownError() {
    _logError(std::runtime_error(unknownErrorText().toStdString()));
}

// ---------------------------------------------------------------------------------------------
// Saving, rebooting, factory settings and the settings file.

void MainModel::reboot() {
    _guard([this] { _reboot(); });
}

void MainModel::saveChanges() {
    _guard([this] { _writeModels(valuesRW.changedModels()); });
    // Every value once more, also after a lost link or a reboot.
    _guard([this] { _announceValues(); });
}

void MainModel::restoreSettings() {
    _guard([this] { _restoreSettings(); });
}

void MainModel::importSettings(const QString& file) {
    _guard([&] { _importSettings(file); });
}

void MainModel::importSettingsOnly(const QString& file, const QStringList& only) {
    _guard([&] { _importSettings(file, only); });
}

void MainModel::compareSettings(const QString& file, bool factory) {
    SettingsComparison comparison;
    _guard([&] { comparison = compare(file, factory); });
    Q_EMIT compared(comparison);
}

void MainModel::writeCompared(const SettingsComparison& shown, const QList<int>& checked) {
    bool told = false;
    _guard([&] { told = _writeCompared(shown, checked); });
    // The window waits for the end of what it asked.
    if (!told) {
        SettingsComparison table = shown;
        table.failure = unknownErrorText();
        Q_EMIT compareRefreshed(table);
    }
}

void MainModel::exportSettings(const QString& file) {
    _guard([&] { _exportSettings(file); });
}

namespace {

const Descriptor& rebootEntry() {
    return eds.descriptor("General Status", "Reboot");
}

// The device's time from its start: seconds, minutes, hours, days.
const std::array<Descriptor, 4>& timeFromStartEntries() {
    static const std::array<Descriptor, 4> entries{
        eds.descriptor("General Status", "Time from start s"),
        eds.descriptor("General Status", "Time from start m"),
        eds.descriptor("General Status", "Time from start H"),
        eds.descriptor("General Status", "Time from start D"),
    };
    return entries;
}

// A read that reached every entry it was asked for.
bool wholeReading(const std::optional<QList<DeviceValue>>& readings) {
    return readings && std::none_of(readings->begin(), readings->end(),
                                    [](const DeviceValue& v) { return v.isEmpty(); });
}

// A fixed pause of the worker; the SDO timing's sleep, so tests run it on their own clock.
void pause(const MainModelTiming& timing, int ms) {
    if (ms > 0)
        timing.sdo.sleep(ms / 1000.0);
}

} // namespace

void MainModel::_reboot(bool afterWrites) {
    using Reboot = RequestAccount::Reboot;
    const bool owner = _beginAccount(RequestAccount::Request::Reboot);
    _account->reboot = Reboot::NotSent;
    _rebootSteps(afterWrites);
    if (owner) {
        _account->cut = isCut();
        _endAccount();
    }
}

DeviceValue MainModel::_readForProof(const Descriptor& descriptor) {
    // No error of the request: a debug line only, and none for a read the cut ended.
    try {
        return _interface.getData(descriptor);
    } catch (const std::exception& error) {
        if (!isCut())
            log.debug(QString::fromUtf8(error.what()));
    } catch (...) {
        if (!isCut())
            log.debug(unknownErrorText());
    }
    return {};
}

std::optional<double> MainModel::_readTimeFromStart() {
    static constexpr std::array<double, 4> unit{1, 60, 3600, 86400};
    double seconds = 0;
    for (std::size_t i = 0; i < timeFromStartEntries().size(); ++i) {
        if (isCut())
            return std::nullopt;
        const DeviceValue part = _readForProof(timeFromStartEntries()[i]);
        if (!part.isInt())
            return std::nullopt;
        seconds += double(part.toInt()) * unit[i];
    }
    return seconds;
}

void MainModel::_rebootSteps(bool afterWrites) {
    using Reboot = RequestAccount::Reboot;
    using Proof = RequestAccount::RebootProof;
    if (!_logUnlessCut([this] { log.info(QStringLiteral("Перезагрузка...")); })) {
        _logRebootCut(RebootStep::BeforeCommand, afterWrites);
        return;
    }
    Q_EMIT rebootStarted();
    // rebootStopped ends every path, an unexpected failure too; the caller goes on either way.
    // A step the cut stopped ends with the cut's line alone: the link is left as it is for the
    // program's end, and the error of the request it stopped is none of the device's.
    const auto cutAt = [this](RebootStep step, bool writes) {
        if (!isCut())
            return false;
        _logRebootCut(step, writes);
        Q_EMIT rebootStopped();
        return true;
    };
    try {
        // What the device shows of its restart: its own count of restarts before and after,
        // its time from start against the time since the command, or its boot-up message (an
        // adapter may drop the command and say nothing). A count that cannot be read proves
        // nothing, and keeps neither the link nor the command from going on.
        const DeviceValue countBefore = _readForProof(restartCountEntry());
        if (cutAt(RebootStep::BeforeCommand, afterWrites))
            return;
        // Ends with this function, once the reopen has taken the port back or failed.
        std::optional<PortHold> hold;
        if (_portHeldOverReboot)
            hold.emplace();
        const double sentAt = _timing.sdo.now();
        try {
            _interface.sendRebootCommand(rebootEntry(), REBOOT_COMMAND);
        } catch (const std::exception& error) {
            // Cut while the frame waited for its try: it never went.
            if (cutAt(RebootStep::BeforeCommand, afterWrites))
                return;
            if (!dynamic_cast<const RequestWasNotReceived*>(&error))
                _account->reboot = Reboot::Unknown;
            _logError(error);
            _disconnect();
            Q_EMIT rebootStopped();
            return;
        }
        _account->reboot = Reboot::Unknown;

        pause(_timing, _timing.rebootPauseMs);
        if (cutAt(RebootStep::AfterCommand, afterWrites))
            return;

        const QString port = _port.value_or(QString());
        bool opened = false;
        try {
            opened = _interface.connect(port);
        } catch (const std::exception& error) {
            if (cutAt(RebootStep::AfterCommand, afterWrites))
                return;
            _logError(error);
        }
        if (cutAt(RebootStep::AfterCommand, afterWrites))
            return;
        if (!opened) {
            log.error(QStringLiteral("Не удалось подключиться к порту ") + clippedText(port));
            _explainOpenFailure();
            _account->linkLost = true;
            Q_EMIT disconnected(QStringLiteral("Не удалось переподключиться к устройству"));
            Q_EMIT rebootStopped();
            return;
        }

        try {
            _identify();
        } catch (const std::exception& error) {
            if (cutAt(RebootStep::AfterCommand, afterWrites))
                return;
            _logError(error);
            _disconnect();
            Q_EMIT rebootStopped();
            return;
        }

        const DeviceValue countAfter = _readForProof(restartCountEntry());
        if (cutAt(RebootStep::AfterCommand, afterWrites))
            return;
        Proof proof = Proof::None;
        bool ranOn = false;
        if (!countBefore.isEmpty() && !countAfter.isEmpty() && countBefore != countAfter) {
            proof = Proof::RestartCount;
        } else if (_interface.bootUpSeen()) {
            proof = Proof::BootUp;
        } else if (const std::optional<double> uptime = _readTimeFromStart()) {
            // Whole seconds, rounded down: a device that ran on through the command shows at
            // least the time since it, one that restarted less.
            if (*uptime < _timing.sdo.now() - sentAt)
                proof = Proof::TimeFromStart;
            else
                ranOn = true;
        }
        if (cutAt(RebootStep::AfterCommand, afterWrites))
            return;
        _account->rebootProof = proof;
        _account->reboot = proof != Proof::None ? Reboot::Confirmed
                           : ranOn              ? Reboot::NotRestarted
                                                : Reboot::Unknown;
        const Reboot outcome = _account->reboot;
        _rebootOutcomeLogged = true;
        if (!_logUnlessCut([&] {
                if (outcome == Reboot::Confirmed)
                    log.ok(QStringLiteral("Перезагрузка завершена"));
                else if (outcome == Reboot::NotRestarted)
                    log.error(QStringLiteral("Устройство не перезагрузилось: настройки, которым "
                                             "нужна перезагрузка, не действуют"));
                else
                    log.add(QStringLiteral("Перезагрузка: не удалось проверить, "
                                           "перезагрузилось ли устройство"),
                            Status::WARNING);
            })) {
            _logRebootCut(RebootStep::AfterCommand, afterWrites);
            Q_EMIT rebootStopped();
            return;
        }
        const std::optional<QList<DeviceValue>> settings = _readModels(valuesRW.values(), true);
        _accountReadAgain(settings);
        // Runs also after a lost link: with the link closed it reads and changes nothing.
        const std::optional<QList<DeviceValue>> readings = _readModels(valuesR.values(), true);
        _account->readAgain = _wholeReading(settings) && _wholeReading(readings)
                                  ? RequestAccount::ReadAgain::Whole
                                  : RequestAccount::ReadAgain::Partial;
        if (isCut() && !(settings && readings))
            _logRebootCut(RebootStep::ReadingAgain, afterWrites);
        _announceValues();
    } catch (const std::exception& error) {
        _logError(error);
    } catch (...) {
        _logUnknownError();
    }
    Q_EMIT rebootStopped();
}

template <typename Steps>
void MainModel::_accounted(RequestAccount::Request request, Steps&& steps) {
    const bool owner = _beginAccount(request);
    try {
        steps();
    } catch (const std::exception& error) {
        if (owner) {
            _account->failure = QString::fromUtf8(error.what());
            _endAccount();
        }
        throw;
    } catch (...) {
        if (owner) {
            _account->failure = unknownErrorText();
            _endAccount();
        }
        throw;
    }
    if (owner) {
        _account->cut = _account->cut || isCut();
        _endAccount();
    }
}

bool MainModel::_writeModels(const QList<ValueModel*>& models, bool forceOutputRanges) {
    bool allWritten = false;
    _accounted(RequestAccount::Request::Save,
               [&] { allWritten = _saveSteps(models, {}, forceOutputRanges); });
    return allWritten;
}

void MainModel::saveModels(const QList<ValueModel*>& models) {
    _guard([&] { _writeModels(models, false); });
    _guard([this] { _announceValues(); });
}

bool MainModel::_wholeReading(const std::optional<QList<DeviceValue>>& readings) const {
    if (!_refusedReadsKept)
        return wholeReading(readings);
    if (!readings)
        return false;
    // A value the device refuses to give was missing before the request too.
    const QList<ValueModel*>& models = valuesRW.values();
    for (qsizetype i = 0; i < readings->size(); ++i) {
        if (!(*readings)[i].isEmpty())
            continue;
        const bool refused =
            std::any_of(_refusedReads.begin(), _refusedReads.end(), [&](const RefusedRead& read) {
                return readings->size() == models.size() &&
                       read.descriptor.sameEntry(models[i]->descriptor());
            });
        if (!refused)
            return false;
    }
    return true;
}

void MainModel::_accountReadAgain(const std::optional<QList<DeviceValue>>& settings) {
    if (!_account || !settings)
        return;
    const QList<ValueModel*>& models = valuesRW.values();
    for (RequestAccount::Setting& s : _account->settings)
        for (qsizetype i = 0; i < models.size() && i < settings->size(); ++i)
            if (models[i]->descriptor().sameEntry(s.descriptor))
                s.readAgain = (*settings)[i];
}

void MainModel::_accountSkipped(const SaveWriteList& list) {
    for (const SaveWriteList::SkippedPair& pair : list.skipped)
        _account->skipped.append({ImportPlan::entryName(pair.minimum->descriptor(), valuesRW),
                                  ImportPlan::entryName(pair.maximum->descriptor(), valuesRW),
                                  pair.minimumValue, pair.maximumValue,
                                  pair.minimum->defaultValue(), pair.maximum->defaultValue(),
                                  SaveWriteList::skippedText(pair, valuesRW)});
}

bool MainModel::_saveSteps(const QList<ValueModel*>& models, const QList<WriteItem>& extra,
                           bool forceOutputRanges) {
    using Reboot = RequestAccount::Reboot;
    const auto build = [&] {
        SaveWriteList list = SaveWriteList::build(models, valuesRW, forceOutputRanges);
        // Entries the window has no setting for are known to take effect only after a restart.
        list.items = extra + list.items;
        list.needsReboot = list.needsReboot || !extra.isEmpty();
        return list;
    };
    if (isCut()) {
        // Cut before it began: the device got nothing of it.
        const SaveWriteList list = build();
        _accountWrites(list.items, {}, true);
        _accountSkipped(list);
        if (list.needsReboot)
            _account->reboot = Reboot::NotSent;
        _account->cut = true;
        _logCut(*_account);
        return false;
    }
    Q_EMIT saveStarted();
    bool allWritten = false;
    try {
        log.info(QStringLiteral("Сохранение..."));
        const SaveWriteList list = build();
        // The pair stays on the device as it is; say so rather than drop the edit unseen.
        for (const SaveWriteList::SkippedPair& pair : list.skipped)
            log.add(SaveWriteList::skippedText(pair, valuesRW), Status::WARNING);
        _accountSkipped(list);
        if (list.needsReboot)
            _account->reboot = Reboot::NotSent;

        QList<RequestAccount::Write> written;
        const std::optional<bool> result = _writeValues(list.items, &written);
        // Before the read-back or the reboot gives the models the device's values anew.
        _accountWrites(list.items, written, true);
        if (result)
            pause(_timing, _timing.savePauseMs);
        if (result && !_logUnlessCut([&] {
                if (*result)
                    log.ok(QStringLiteral("Сохранено"));
                else
                    log.error(QStringLiteral("Не все значения были сохранены"));
            })) {
            _account->cut = true;
            _logCut(*_account);
        } else if (!result && isCut()) {
            _account->cut = true;
            _logCut(*_account);
        } else if (result) {
            allWritten = *result;
            if (list.needsReboot) {
                _reboot(!list.items.isEmpty());
            } else {
                const std::optional<QList<DeviceValue>> again =
                    _readModels(valuesRW.values(), true);
                _accountReadAgain(again);
                _account->readAgain = _wholeReading(again) ? RequestAccount::ReadAgain::Whole
                                                           : RequestAccount::ReadAgain::Partial;
                if (!again && isCut())
                    _logReadAgainCut();
            }
        }
    } catch (...) {
        // The window is released on every path; the caller logs what went wrong.
        Q_EMIT saveStopped();
        throw;
    }
    Q_EMIT saveStopped();
    return allWritten;
}

void MainModel::_restoreSettings() {
    _accounted(RequestAccount::Request::Restore, [this] { _restoreSteps(); });
}

void MainModel::_restoreSteps() {
    const QList<WriteItem> items = FactoryWriteList::build(eds);
    _account->reboot = RequestAccount::Reboot::NotSent;
    if (isCut()) {
        _accountWrites(items, {}, false);
        _account->cut = true;
        _logCut(*_account);
        return;
    }
    Q_EMIT saveStarted();
    try {
        log.info(QStringLiteral("Восстановление настроек..."));
        QList<RequestAccount::Write> written;
        const std::optional<bool> result = _writeValues(items, &written);
        _accountWrites(items, written, false);
        if (result)
            pause(_timing, _timing.savePauseMs);
        if ((result && !_logUnlessCut([&] {
                 if (*result)
                     log.ok(QStringLiteral("Сохранено"));
                 else
                     log.error(QStringLiteral("Не все значения были сохранены"));
             })) ||
            (!result && isCut())) {
            _account->cut = true;
            _logCut(*_account);
        } else if (result) {
            _reboot(true);
        }
    } catch (...) {
        Q_EMIT saveStopped();
        throw;
    }
    Q_EMIT saveStopped();
}

void MainModel::_importSettings(const QString& filePath, const QStringList& only) {
    const bool owner = _beginAccount(RequestAccount::Request::Import);
    const auto end = [this, owner](bool whole) {
        Q_EMIT importSucceeded(whole);
        if (owner)
            _endAccount();
    };
    const SettingsFile::ReadResult file = SettingsFile::readForImport(filePath);
    if (!file.ok) {
        // A file refused for what it is (a pipe, a device, a huge file) is named in the log; one
        // that merely cannot be opened or parsed is not.
        if (!file.refusal.isEmpty())
            log.error(file.refusal);
        _account->failure = file.refusal.isEmpty() ? file.error : file.refusal;
        if (_account->failure.isEmpty())
            _account->failure = QStringLiteral("Не удалось импортировать настройки");
        end(false);
        return;
    }

    QList<SettingsFile::Member> members = file.members;
    if (!only.isEmpty())
        members.removeIf([&only](const SettingsFile::Member& m) { return !only.contains(m.name); });
    const QString passedOver =
        ImportPlan::passedOverText(ImportPlan::passedOverMembers(members, valuesRW));
    if (!passedOver.isEmpty())
        log.add(passedOver, Status::WARNING);
    ImportPlan::apply(members, valuesRW);
    const QList<ValueModel*> changed = ImportPlan::changed(valuesRW);

    // The import counts as done only when the device holds the whole file: every write
    // confirmed, no pair left out, the restart confirmed where one was needed.
    try {
        _saveSteps(changed);
    } catch (const std::exception& error) {
        _logError(error);
        _account->failure = QString::fromUtf8(error.what());
        end(false);
        return;
    } catch (...) {
        _logUnknownError();
        _account->failure = unknownErrorText();
        end(false);
        return;
    }
    _account->cut = _account->cut || isCut();
    end(_account->isWhole());
}

void MainModel::_exportSettings(const QString& filePath) {
    bool written = false;
    try {
        const QList<SettingsFile::Entry> entries = exportEntries();
        // Replaces the file only once the new one is complete; a target refused for what it
        // is, is named in the log.
        const SettingsFile::WriteResult file = SettingsFile::write(filePath, entries, _exportCalls);
        if (!file.refusal.isEmpty())
            log.error(file.refusal);
        written = file.ok;
    } catch (const std::exception& error) {
        _logError(error);
    } catch (...) {
        _logUnknownError();
    }
    Q_EMIT exportSucceeded(written);
}

QList<SettingsFile::Entry> MainModel::exportEntries() const {
    QList<SettingsFile::Entry> entries;
    const QList<ValueModel*>& models = valuesRW.values();
    const QStringList& names = valuesRW.names();
    for (qsizetype i = 0; i < models.size(); ++i)
        entries.append({names[i], models[i]->value()});
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Comparing the device with a settings file or the factory values, and writing chosen rows.

namespace {

ValueModel* modelOf(const Descriptor& entry, const ReadWriteModels& models) {
    for (ValueModel* model : models.values())
        if (model->descriptor().sameEntry(entry))
            return model;
    return nullptr;
}

qsizetype rowOf(const SettingsComparison& table, const Descriptor& entry) {
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        if (table.rows[i].descriptor.sameEntry(entry))
            return i;
    return -1;
}

QString outcomeCounts(const RequestAccount& account) {
    using Outcome = RequestAccount::Outcome;
    int n[5] = {};
    for (const RequestAccount::Setting& setting : account.settings)
        ++n[int(setting.outcome)];
    return QStringLiteral("записано %1, расширено %2, отклонено %3, не записано %4, "
                          "не отправлялось %5")
        .arg(n[int(Outcome::Confirmed)])
        .arg(n[int(Outcome::Widened)])
        .arg(n[int(Outcome::Refused)])
        .arg(n[int(Outcome::Failed)])
        .arg(n[int(Outcome::NotAttempted)]);
}

} // namespace

SettingsComparison MainModel::compare(const QString& file, bool factory) {
    using Source = SettingsComparison::Source;
    const Source source = factory ? Source::Factory : Source::File;
    SettingsComparison comparison;
    comparison.source = source;
    comparison.file = file;
    QList<SettingsFile::Member> members;
    if (!factory) {
        // The import's own file rules: a pipe, a device or a huge file is refused unread.
        const SettingsFile::ReadResult read = SettingsFile::readForImport(file);
        if (!read.ok) {
            if (!read.refusal.isEmpty())
                log.error(read.refusal);
            comparison.failure = read.refusal.isEmpty() ? read.error : read.refusal;
            if (comparison.failure.isEmpty())
                comparison.failure = QStringLiteral("Не удалось прочитать файл настроек");
            return comparison;
        }
        members = read.members;
    }
    const std::optional<QList<DeviceValue>> device =
        _readValues(SettingsComparison::entries(source, valuesRW));
    if (!device) {
        comparison.failure = QStringLiteral("Не удалось прочитать настройки устройства");
        return comparison;
    }
    comparison = SettingsComparison::build(source, members, valuesRW, *device);
    comparison.file = file;
    log.info(
        QStringLiteral("Сравнение с ") +
        (factory ? QStringLiteral("заводскими") : QStringLiteral("файлом ") + clippedText(file)) +
        QStringLiteral(": ") + comparison.countsText());
    if (!comparison.passedOverText.isEmpty())
        log.add(comparison.passedOverText, Status::WARNING);
    return comparison;
}

bool MainModel::_writeCompared(SettingsComparison table, const QList<int>& checked) {
    using Kind = SettingsComparison::Kind;
    const QString heading =
        QStringLiteral("Запись отмеченных настроек (") + table.sourceText() + QStringLiteral("): ");
    table.failure.clear();
    // Only a row that would change can be written; the other limit of a checked one goes with
    // it at the value the device holds, unless it is checked too.
    QList<qsizetype> written;
    for (const int i : checked)
        if (i >= 0 && i < table.rows.size() && table.rows[i].kind == Kind::Changes &&
            !written.contains(i))
            written.append(i);
    QList<qsizetype> again = written;
    for (const qsizetype i : written) {
        ValueModel* model = modelOf(table.rows[i].descriptor, valuesRW);
        if (const auto pair = model ? valuesRW.getMinMaxPair(model) : std::nullopt) {
            for (const ValueModel* limit : {pair->first, pair->second})
                if (const qsizetype k = rowOf(table, limit->descriptor());
                    k >= 0 && !again.contains(k))
                    again.append(k);
        }
    }
    for (SettingsComparison::Row& row : table.rows)
        row.changedOnDevice = false;

    QList<Descriptor> entries;
    for (const qsizetype i : again)
        entries.append(table.rows[i].descriptor);
    const std::optional<QList<DeviceValue>> fresh = _readValues(entries);
    if (!fresh) {
        table.failure = QStringLiteral("Связь с устройством потеряна: ничего не записано");
        log.add(heading + QStringLiteral("ничего не записано, связь потеряна"), Status::WARNING);
        Q_EMIT compareRefreshed(table);
        return true;
    }
    int changed = 0;
    for (qsizetype k = 0; k < again.size(); ++k) {
        SettingsComparison::Row& row = table.rows[again[k]];
        const DeviceValue& now = (*fresh)[k];
        const bool same = now.isEmpty() ? row.device.isEmpty()
                                        : ImportPlan::holds(row.descriptor, now, row.device);
        if (same)
            continue;
        row.device = now;
        row.kind = SettingsComparison::kindOf(row);
        row.changedOnDevice = true;
        ++changed;
    }
    if (changed > 0 || written.isEmpty()) {
        log.add(heading +
                    QStringLiteral("изменилось в устройстве %1, ничего не записано").arg(changed),
                Status::WARNING);
        Q_EMIT compareRefreshed(table);
        return true;
    }

    // The save's road from the device's values as just read: its pairs, widening and restart.
    QList<ValueModel*> models;
    QList<WriteItem> extra;
    for (qsizetype k = 0; k < again.size(); ++k) {
        const SettingsComparison::Row& row = table.rows[again[k]];
        const bool chosen = written.contains(again[k]);
        if (ValueModel* model = modelOf(row.descriptor, valuesRW)) {
            model->setDefaultValue((*fresh)[k]);
            if (chosen) {
                model->setValue(row.wanted);
                models.append(model);
            }
        } else if (chosen) {
            extra.append({row.descriptor, row.wanted});
        }
    }
    _endedAccount.reset();
    _guard([&] { _accounted(RequestAccount::Request::Save, [&] { _saveSteps(models, extra); }); });
    _guard([this] { _announceValues(); });
    const RequestAccount account = _endedAccount.value_or(RequestAccount());

    // What the device holds now: what was read again, else what the account knows.
    const bool readAgain = account.readAgain != RequestAccount::ReadAgain::NotDone;
    for (SettingsComparison::Row& row : table.rows) {
        const ValueModel* model = modelOf(row.descriptor, valuesRW);
        if (readAgain && model && !model->defaultValue().isEmpty()) {
            row.device = model->defaultValue();
        } else {
            for (const RequestAccount::Setting& setting : account.settings)
                if (setting.descriptor.sameEntry(row.descriptor) && !setting.held.isEmpty())
                    row.device = setting.held;
        }
        row.kind = SettingsComparison::kindOf(row);
    }
    log.info(heading + outcomeCounts(account));
    Q_EMIT compareWritten(table, account);
    return true;
}
