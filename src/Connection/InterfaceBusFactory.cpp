/*
 * Chooses the bus for a port by its name: one that parses as PLUGIN:INTERFACE opens a Qt SerialBus
 * interface with the bitrate; any other port goes to the serial factory with both rates.
 */
#include "Connection/InterfaceBusFactory.h"

#include "Connection/CanInterfaceName.h"
#include "Connection/SlcanBusFactory.h"

std::unique_ptr<CanBus> InterfaceBusFactory::open(const QString& port, int baudrate, int bitrate) {
    if (const std::optional<CanInterfaceName> name = CanInterfaceName::parse(port))
        return CanInterfaceBus::open(*name, bitrate, m_make, m_sysRoot);
    return m_serial->open(port, baudrate, bitrate);
}

// The default stack: interface names first, with slcan serial adapters for every other port.
std::shared_ptr<CanBusFactory> defaultCanBusFactory() {
    return std::make_shared<InterfaceBusFactory>(std::make_shared<SlcanBusFactory>());
}
