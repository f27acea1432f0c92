#pragma once

#include "Connection/CanBus.h"
#include "Connection/CanInterfaceBus.h"

#include <memory>

// Opens a CAN interface of Qt SerialBus for a port named PLUGIN:INTERFACE, and hands any other
// port to the serial adapter's factory.
class InterfaceBusFactory : public CanBusFactory {
public:
    explicit InterfaceBusFactory(std::shared_ptr<CanBusFactory> serial,
                                 CanInterfaceBus::DeviceMaker make = CanInterfaceBus::qtDevices(),
                                 QString sysRoot = QStringLiteral("/sys"))
        : m_serial(std::move(serial))
        , m_make(std::move(make))
        , m_sysRoot(std::move(sysRoot)) {}
    std::unique_ptr<CanBus> open(const QString& port, int baudrate, int bitrate) override;

private:
    std::shared_ptr<CanBusFactory> m_serial;
    CanInterfaceBus::DeviceMaker m_make;
    QString m_sysRoot;
};
