#include "Worker/MainModel.h"

#include "Connection/Exceptions.h"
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
}

MainModel::~MainModel() = default;

void MainModel::on_connectionRequested(const QString& port) {
    _guard([&] { _connect(port); });
}

void MainModel::on_linkRequested(const QString& port, const QList<ValueModel*>& reads, bool poll) {
    _guard([&] { _connect(port, reads, poll); });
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

std::optional<bool> MainModel::_writeValues(const QList<WriteItem>& tuples, QList<bool>* written) {
    if (written)
        *written = QList<bool>(tuples.size(), false);
    bool ok = true;
    for (qsizetype i = 0; i < tuples.size(); ++i) {
        // Nothing more goes to the device once cut; the caller gives the account.
        if (isCut())
            return std::nullopt;
        const WriteItem& item = tuples[i];
        try {
            _interface.setData(item.first, item.second);
            if (written)
                (*written)[i] = true;
        } catch (const RequestWasNotReceived& error) {
            if (isCut())
                return std::nullopt;
            _logError(error);
            _disconnect();
            return std::nullopt;
        } catch (const DeviceDidNotResponded& error) {
            if (isCut())
                return std::nullopt;
            _logError(error);
            _disconnect();
            return std::nullopt;
        } catch (const std::exception& error) {
            _logError(error);
            ok = false;
        } catch (...) {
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

void MainModel::_logCut(const QList<WriteItem>& tuples, const QList<bool>& written,
                        bool rebootFollows) {
    // After the cut's own line, which is written under the lock.
    const std::lock_guard lock(_cutMutex);
    // An entry is written twice where its limit pair is widened first: what the device holds
    // is its last confirmed write, which may be the widened limit rather than the one meant.
    struct Account {
        QString name;
        qsizetype meant = -1;     // the entry's last item: the value the request meant
        qsizetype confirmed = -1; // the entry's last item the device confirmed
    };
    QList<Account> entries;
    for (qsizetype i = 0; i < tuples.size(); ++i) {
        const QString name = _entryName(tuples[i].first);
        auto at = std::find_if(entries.begin(), entries.end(),
                               [&name](const Account& a) { return a.name == name; });
        if (at == entries.end()) {
            entries.append({name});
            at = entries.end() - 1;
        }
        at->meant = i;
        if (written.value(i))
            at->confirmed = i;
    }
    QStringList done;
    QStringList other;
    QStringList missing;
    for (const Account& entry : entries) {
        if (entry.confirmed < 0)
            missing.append(entry.name);
        else if (entry.confirmed == entry.meant ||
                 tuples[entry.confirmed].second == tuples[entry.meant].second)
            done.append(entry.name);
        else
            other.append(entry.name + u'=' + clippedText(tuples[entry.confirmed].second.toText()));
    }
    if (done.isEmpty() && other.isEmpty())
        log.add(QStringLiteral("В устройство ничего не записано"), Status::WARNING);
    if (!done.isEmpty())
        log.add(QStringLiteral("Записано в устройство: ") + done.join(QStringLiteral(", ")),
                Status::WARNING);
    if (!other.isEmpty())
        log.add(QStringLiteral("В устройстве расширенные пределы: ") +
                    other.join(QStringLiteral(", ")),
                Status::WARNING);
    if (!missing.isEmpty())
        log.add(QStringLiteral("Не записано в устройство: ") + missing.join(QStringLiteral(", ")),
                Status::WARNING);
    if (rebootFollows && !(done.isEmpty() && other.isEmpty()))
        log.add(notRebootedAfterWritesText(), Status::WARNING);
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

void MainModel::exportSettings(const QString& file) {
    _guard([&] { _exportSettings(file); });
}

namespace {

const Descriptor& rebootEntry() {
    return eds.descriptor("General Status", "Reboot");
}

// A fixed pause of the worker; the SDO timing's sleep, so tests run it on their own clock.
void pause(const MainModelTiming& timing, int ms) {
    if (ms > 0)
        timing.sdo.sleep(ms / 1000.0);
}

} // namespace

void MainModel::_reboot(bool afterWrites) {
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
        // The device's own count of its restarts, before and after: only a changed count shows
        // that the command took effect (an adapter may drop the frame and say nothing).
        const std::optional<QList<DeviceValue>> before = _readValues({restartCountEntry()});
        if (cutAt(RebootStep::BeforeCommand, afterWrites))
            return;
        if (!before) {
            Q_EMIT rebootStopped();
            return;
        }
        try {
            _interface.sendRebootCommand(rebootEntry(), REBOOT_COMMAND);
        } catch (const std::exception& error) {
            // Cut while the frame waited for its try: it never went.
            if (cutAt(RebootStep::BeforeCommand, afterWrites))
                return;
            _logError(error);
            _disconnect();
            Q_EMIT rebootStopped();
            return;
        }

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

        const std::optional<QList<DeviceValue>> after = _readValues({restartCountEntry()});
        if (cutAt(RebootStep::AfterCommand, afterWrites))
            return;
        if (!after) {
            Q_EMIT rebootStopped();
            return;
        }
        // A count that could not be read shows no restart either.
        const DeviceValue& countBefore = before->front();
        const DeviceValue& countAfter = after->front();
        const bool restarted =
            !countBefore.isEmpty() && !countAfter.isEmpty() && countBefore != countAfter;
        if (!_logUnlessCut([&] {
                if (restarted)
                    log.ok(QStringLiteral("Перезагрузка завершена"));
                else
                    log.error(QStringLiteral("Устройство не перезагрузилось: настройки, которым "
                                             "нужна перезагрузка, не действуют"));
            })) {
            _logRebootCut(RebootStep::AfterCommand, afterWrites);
            Q_EMIT rebootStopped();
            return;
        }
        const bool settingsRead = _readModels(valuesRW.values(), true).has_value();
        // Runs also after a lost link: with the link closed it reads and changes nothing.
        const bool readingsRead = _readModels(valuesR.values(), true).has_value();
        if (isCut() && !(settingsRead && readingsRead))
            _logRebootCut(RebootStep::ReadingAgain, afterWrites);
        _announceValues();
    } catch (const std::exception& error) {
        _logError(error);
    } catch (...) {
        _logUnknownError();
    }
    Q_EMIT rebootStopped();
}

bool MainModel::_writeModels(const QList<ValueModel*>& models) {
    if (isCut()) {
        // Cut before it began: the device got nothing of it.
        const SaveWriteList list = SaveWriteList::build(models, valuesRW);
        _logCut(list.items, {}, list.needsReboot);
        return false;
    }
    Q_EMIT saveStarted();
    bool allWritten = false;
    try {
        log.info(QStringLiteral("Сохранение..."));
        const SaveWriteList list = SaveWriteList::build(models, valuesRW);
        // The pair stays on the device as it is; say so rather than drop the edit unseen.
        for (const SaveWriteList::SkippedPair& pair : list.skipped)
            log.add(SaveWriteList::skippedText(pair, valuesRW), Status::WARNING);

        QList<bool> written;
        const std::optional<bool> result = _writeValues(list.items, &written);
        if (result)
            pause(_timing, _timing.savePauseMs);
        if (result && !_logUnlessCut([&] {
                if (*result)
                    log.ok(QStringLiteral("Сохранено"));
                else
                    log.error(QStringLiteral("Не все значения были сохранены"));
            })) {
            _logCut(list.items, written, list.needsReboot);
        } else if (!result && isCut()) {
            _logCut(list.items, written, list.needsReboot);
        } else if (result) {
            allWritten = *result;
            if (list.needsReboot)
                _reboot(!list.items.isEmpty());
            else if (!_readModels(valuesRW.values(), true) && isCut())
                _logReadAgainCut();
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
    const QList<WriteItem> items = FactoryWriteList::build(eds);
    if (isCut()) {
        _logCut(items, {}, true);
        return;
    }
    Q_EMIT saveStarted();
    try {
        log.info(QStringLiteral("Восстановление настроек..."));
        QList<bool> written;
        const std::optional<bool> result = _writeValues(items, &written);
        if (result)
            pause(_timing, _timing.savePauseMs);
        if ((result && !_logUnlessCut([&] {
                 if (*result)
                     log.ok(QStringLiteral("Сохранено"));
                 else
                     log.error(QStringLiteral("Не все значения были сохранены"));
             })) ||
            (!result && isCut()))
            _logCut(items, written, true);
        else if (result)
            _reboot(true);
    } catch (...) {
        Q_EMIT saveStopped();
        throw;
    }
    Q_EMIT saveStopped();
}

void MainModel::_importSettings(const QString& filePath) {
    const SettingsFile::ReadResult file = SettingsFile::readForImport(filePath);
    if (!file.ok) {
        // A file refused for what it is (a pipe, a device, a huge file) is named in the log; one
        // that merely cannot be opened or parsed is not.
        if (!file.refusal.isEmpty())
            log.error(file.refusal);
        Q_EMIT importSucceeded(false);
        return;
    }

    const QString passedOver =
        ImportPlan::passedOverText(ImportPlan::passedOverMembers(file.members, valuesRW));
    if (!passedOver.isEmpty())
        log.add(passedOver, Status::WARNING);
    ImportPlan::apply(file.members, valuesRW);
    const QList<ValueModel*> changed = ImportPlan::changed(valuesRW);

    // A save that lost the device (a lost link, or a reboot that did not come back) saved
    // nothing for sure, and one that could not write every value did not apply the file: either
    // way the import does not count as done.
    bool deviceLost = false;
    QObject watcher;
    QObject::connect(
        this, &MainModel::disconnected, &watcher, [&deviceLost] { deviceLost = true; },
        Qt::DirectConnection);
    bool allWritten = false;
    try {
        allWritten = _writeModels(changed);
    } catch (const std::exception& error) {
        _logError(error);
        Q_EMIT importSucceeded(false);
        return;
    } catch (...) {
        _logUnknownError();
        Q_EMIT importSucceeded(false);
        return;
    }
    Q_EMIT importSucceeded(allWritten && !deviceLost);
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
