#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class CanInterfaceBus;
class DeviceEmulator;

// The emulated node on a CAN interface (a virtualcan bus): what the bus carries goes to the
// emulator's adapter line as an slcan client sends it, and what the node answers goes onto the
// bus, so the node's behaviours and faults hold as on the serial line. The adapter's own faults
// (BELLs, garbage) stay on the line. Opened before the tool, the first virtualcan device of its
// process also serves the bus.
class CanNodeBridge {
public:
    // Throws std::runtime_error, or CanInterfaceOpenError when the interface cannot be opened.
    CanNodeBridge(DeviceEmulator& emulator, const QString& interface);
    ~CanNodeBridge();
    CanNodeBridge(const CanNodeBridge&) = delete;
    CanNodeBridge& operator=(const CanNodeBridge&) = delete;

private:
    void toNode();
    void fromNode();
    bool writeLine(const std::string& line);

    int m_line = -1; // the adapter line's slave
    std::unique_ptr<CanInterfaceBus> m_bus;
    std::atomic<bool> m_stop{false};
    std::thread m_toNode;
    std::thread m_fromNode;
};
