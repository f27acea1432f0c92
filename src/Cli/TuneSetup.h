#pragma once

#include "Connection/CanBus.h"
#include "Connection/SerialPortEnumerator.h"
#include "Worker/MainModelTiming.h"

#include <memory>

// What zelk-tune runs on: the system's ports, adapters and times by default; the tests hand in
// a device folder of their own and shorter pauses nobody watches.
struct TuneSetup {
    std::unique_ptr<SerialPortEnumerator> portEnumerator = std::make_unique<SerialPortEnumerator>();
    std::shared_ptr<CanBusFactory> busFactory = defaultCanBusFactory();
    MainModelTiming modelTiming;
};
