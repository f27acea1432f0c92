#pragma once

#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A virtualcan bus on a loopback port that nobody listened on when asked.
inline QString unusedVirtualCanBus() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        ::close(s);
    return QStringLiteral("virtualcan:tcp://127.0.0.1:%1/can0").arg(port);
}

// The virtualcan bus of the test process's own, so that cases run side by side. The first
// device of the process to open it serves the bus for as long as the process runs, and
// virtualcan serves one bus a process: every call names the same.
inline QString freeVirtualCanBus() {
    static const QString bus = unusedVirtualCanBus();
    return bus;
}

#include "Connection/CanInterfaceList.h"

// The connection list's interfaces: the one bus given, as the plugin describes its own.
class ListedVirtualBus : public CanInterfaceList {
public:
    explicit ListedVirtualBus(QString bus)
        : m_bus(std::move(bus)) {}
    SerialPortList interfaces() const override {
        SerialPortInfo entry;
        entry.device = m_bus;
        entry.description = QStringLiteral("Qt Virtual CAN bus");
        return {entry};
    }

private:
    QString m_bus;
};

// Cases built a second time with ZELK_TEST_VIRTUALCAN run over a virtualcan bus of their own
// in place of the serial line.
#ifdef ZELK_TEST_VIRTUALCAN
constexpr bool kOverVirtualCan = true;
#else
constexpr bool kOverVirtualCan = false;
#endif
