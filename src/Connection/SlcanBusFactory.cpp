/*
 * Converts the Qt port name with QFile::encodeName into the byte path SlcanBus::open takes, then
 * opens the link with the factory's timing.
 */
#include "Connection/SlcanBusFactory.h"

#include "Connection/SlcanBus.h"

#include <QFile>

std::unique_ptr<CanBus> SlcanBusFactory::open(const QString& serialPort, int baudrate,
                                              int bitrate) {
    return SlcanBus::open(QFile::encodeName(serialPort).toStdString(), baudrate, bitrate, m_timing);
}
