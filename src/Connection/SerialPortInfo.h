#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One present serial port or CAN interface as the enumerator reports it and the port list
// carries it.
struct SerialPortInfo {
    QString device;                      // device path, e.g. /dev/ttyUSB0
    std::optional<QString> serialNumber; // the USB device's serial number, when it has one
    QString description = {};            // a CAN interface: its plugin's description

    bool operator==(const SerialPortInfo&) const = default;
};

// The present ports in the enumerator's order; may be empty.
using SerialPortList = QList<SerialPortInfo>;

Q_DECLARE_METATYPE(SerialPortInfo)

// Makes both types known by name, so queued signals and QVariant carry them.
void registerSerialPortTypes();
