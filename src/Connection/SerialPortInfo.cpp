/*
 * Registers both port types with Qt's metatype system; call it before any queued signal carries
 * them.
 */
#include "Connection/SerialPortInfo.h"

void registerSerialPortTypes() {
    qRegisterMetaType<SerialPortInfo>("SerialPortInfo");
    qRegisterMetaType<SerialPortList>("SerialPortList");
}
