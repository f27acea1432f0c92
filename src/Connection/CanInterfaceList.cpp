/*
 * Builds the list of CAN interfaces by asking Qt SerialBus's plugins in a fixed order, turning
 * each device found into an entry named plugin:name with its clipped description. A plugin whose
 * query reports an error is recorded in a process-wide set, guarded by a mutex, and skipped at
 * every later scan.
 */
#include "Connection/CanInterfaceList.h"

#include "Log/ClippedText.h"

#include <QCanBus>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

// A plugin whose library could not be loaded says so at every scan: it is asked once.
QMutex failedMutex;
QSet<QString> failedPlugins;

void appendInterfaces(SerialPortList& list, const QString& plugin) {
    {
        // The lock covers only the set; the plugin query below runs without it.
        const QMutexLocker lock(&failedMutex);
        if (failedPlugins.contains(plugin))
            return;
    }
    // A plugin that is not installed is passed over without a query, so it is never recorded as
    // failed.
    if (!QCanBus::instance()->plugins().contains(plugin))
        return;
    QString error;
    const QList<QCanBusDeviceInfo> found = QCanBus::instance()->availableDevices(plugin, &error);
    // Any error text drops the plugin as a whole, even when devices came back with it.
    if (!error.isEmpty()) {
        const QMutexLocker lock(&failedMutex);
        failedPlugins.insert(plugin);
        return;
    }
    for (const QCanBusDeviceInfo& info : found) {
        SerialPortInfo entry;
        entry.device = plugin + QLatin1Char(':') + info.name();
        entry.description = clippedText(info.description());
        list.append(entry);
    }
}

} // namespace

CanInterfaceList::~CanInterfaceList() = default;

SerialPortList CanInterfaceList::interfaces() const {
    SerialPortList list;
    appendInterfaces(list, QStringLiteral("socketcan"));
    appendInterfaces(list, QStringLiteral("peakcan"));
    if (qEnvironmentVariableIsSet(VIRTUAL_VARIABLE))
        appendInterfaces(list, QStringLiteral("virtualcan"));
    return list;
}

std::shared_ptr<const CanInterfaceList> CanInterfaceList::system() {
    // One list for the process, made on the first call; the language makes that first construction
    // happen once even across threads.
    static const auto list = std::make_shared<const CanInterfaceList>();
    return list;
}
