#pragma once

#include "Connection/CanBus.h"
#include "Connection/SerialPortEnumerator.h"
#include "Worker/MainModelTiming.h"
#include "Worker/PortListener.h"
#include "Worker/WholeFileWriter.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// What the view model builds the worker side from. The program always uses the defaults: the
// system's serial ports, the slcan adapter, the fixed times, the system's file calls and the
// desktop's link opener. Tests hand in a scripted port list, a fake or emulated bus, short
// times, an export held in its middle and an opener of their own, and the same code runs.
struct MainViewModelSetup {
    std::unique_ptr<SerialPortEnumerator> portEnumerator = std::make_unique<SerialPortEnumerator>();
    std::shared_ptr<CanBusFactory> busFactory = defaultCanBusFactory();
    MainModelTiming modelTiming;
    std::chrono::milliseconds scanPeriod = PortListener::scanPeriod;
    WholeFileWriter::SystemCalls exportCalls;
    // The program that opens a link of the window (the help tab's manual) in the desktop's
    // browser, given the address as its argument.
    QString linkOpener = QStringLiteral("xdg-open");
    // A recording to open in the trend tab at the start (--open), none when empty.
    QString openRecording;
};
