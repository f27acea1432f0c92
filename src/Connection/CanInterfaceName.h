#pragma once

#include <QString>

#include <optional>

// A CAN interface as the connection list and -p name it: "socketcan:can0", the plugin of Qt
// SerialBus and the interface it knows ("virtualcan:tcp://127.0.0.1:35468/can0" too).
struct CanInterfaceName {
    QString plugin;
    QString interface;

    // Nothing for what names no interface (a serial port's path): a plugin name of lower-case
    // letters and digits, a colon, and an interface of printable characters.
    static std::optional<CanInterfaceName> parse(const QString& port);
    QString text() const { return plugin + QLatin1Char(':') + interface; }

    // Longer names are no interface name: the text comes from outside.
    static constexpr qsizetype MAX_LENGTH = 256;
};
