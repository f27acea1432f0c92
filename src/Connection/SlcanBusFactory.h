/*
 * Creates slcan links for callers that hold only a CanBusFactory; every link it opens gets the
 * timing given at construction.
 */
#pragma once

#include "Connection/CanBus.h"
#include "Connection/SlcanTiming.h"

// Opens slcan links on serial ports.
class SlcanBusFactory : public CanBusFactory {
public:
    explicit SlcanBusFactory(SlcanTiming timing = {})
        : m_timing(std::move(timing)) {}
    std::unique_ptr<CanBus> open(const QString& serialPort, int baudrate, int bitrate) override;

private:
    SlcanTiming m_timing;
};
