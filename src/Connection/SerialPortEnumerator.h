#pragma once

#include "Connection/CanInterfaceList.h"
#include "Connection/SerialPortInfo.h"

#include <QString>

#include <memory>
#include <optional>

// Lists the present serial ports from the device directory and the kernel's device tree, then
// the CAN interfaces. Opens no port. The roots can point at a fake tree; without a CAN list
// only the serial ports are listed.
class SerialPortEnumerator {
public:
    explicit SerialPortEnumerator(
        QString devRoot = QStringLiteral("/dev"), QString sysRoot = QStringLiteral("/sys"),
        std::shared_ptr<const CanInterfaceList> canInterfaces = CanInterfaceList::system());
    virtual ~SerialPortEnumerator();

    // Kinds in a fixed order, directory order within a kind; nothing when the device
    // directory cannot be listed.
    virtual std::optional<SerialPortList> ports() const;

    const QString& devRoot() const { return _devRoot; }
    const QString& sysRoot() const { return _sysRoot; }

private:
    struct SystemDevice {
        QString path;      // resolved device directory, empty when the node has none
        QString subsystem; // name of its subsystem, empty when unknown
    };

    SystemDevice systemDevice(const QString& name) const;
    static std::optional<QString> usbSerialNumber(const SystemDevice& device);

    QString _devRoot;
    QString _sysRoot;
    std::shared_ptr<const CanInterfaceList> _canInterfaces;
};
