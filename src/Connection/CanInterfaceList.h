#pragma once

#include "Connection/SerialPortInfo.h"

#include <QString>

#include <memory>

// The CAN interfaces Qt SerialBus's plugins find, as the connection list shows them after the
// serial ports ("socketcan:can0", the plugin's description beside it). A plugin that is
// missing, or whose library is, lists nothing.
class CanInterfaceList {
public:
    // The variable that adds virtualcan's two buses, for tests and the try-out.
    static constexpr const char* VIRTUAL_VARIABLE = "ZELK_VIRTUALCAN";

    virtual ~CanInterfaceList();
    // socketcan's, then peakcan's, then virtualcan's when the variable is set.
    virtual SerialPortList interfaces() const;

    static std::shared_ptr<const CanInterfaceList> system();
};
