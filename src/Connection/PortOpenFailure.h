#pragma once

#include <QString>

#include <optional>

// Why a serial port could not be opened, with what the system told about it at that moment,
// and the window's explanation of it in Russian: the cause and what to do.
struct PortOpenFailure {
    enum class Cause {
        Permission, // the account may not open the device node
        InUse,      // another program holds the port
        Gone,       // no such device (the adapter unplugged)
        NotSerial,  // the path is no serial device
        Other,      // any other cause, in the system's words
        // A CAN interface (socketcan:can0):
        InterfaceMissing,      // no such interface (the adapter unplugged, no driver)
        InterfaceDown,         // the system has not brought it up
        InterfaceNotPermitted, // the account may not use it
        InterfaceUnavailable,  // no plugin or no CAN in the kernel: systemText says which
    };

    Cause cause = Cause::Other;
    QString port;
    // The system's own text of the failure (strerror).
    QString systemText;

    // Permission: the node's group as the system names it (its number without a name), whether
    // that group may read and write it, the account, and whether the account is listed in the
    // group already but this login began before it was.
    QString group;
    bool groupMayOpen = false;
    QString account;
    bool groupNotYetInSession = false;

    // InUse: the program holding the port's lock, where the system tells.
    std::optional<long long> holderPid;
    QString holderName;

    // A CAN interface: its name for the system ("can0") and the bit rate it is to run at.
    QString interfaceName;
    int bitrate = 0;

    QString explanation() const;

    // Looks up what the system tells about a failure to open `path` with errno `error`, as the
    // cause given (Permission fills in the group and account, InUse the holder).
    static PortOpenFailure examine(const QString& path, Cause cause, int error);
    // The cause an errno of open(2) on a device node stands for.
    static Cause causeOfOpenError(int error);
};
