#pragma once

#include "Connection/SlcanBusFactory.h"
#include "DeviceEmulator.h"
#include "Worker/MainModel.h"
#include "support/LogCapture.h"
#include "support/MainModelUnderTest.h"
#include "support/ModelEvents.h"
#include "support/WorkerThread.h"

#include <QTemporaryDir>

#include <memory>

// The emulated device on a pseudo-terminal, and the model on the real slcan link to it, running
// in a worker thread and reached only by queued calls, as the program runs it.
struct EmulatedModel {
    EmulatedModel(double adapterPause, const MainModel::Timing& timing) {
        SlcanTiming slcan;
        slcan.adapterPause = adapterPause;
        model = std::make_unique<MainModelUnderTest>(
            logs.log(), std::make_shared<SlcanBusFactory>(slcan), timing);
        events.watch(*model);
        events.watch(logs.log());
        worker.adopt(model.get());
    }
    ~EmulatedModel() {
        worker.stop();
        model.reset();
    }
    EmulatedModel(const EmulatedModel&) = delete;
    EmulatedModel& operator=(const EmulatedModel&) = delete;

    QString port() const { return QString::fromStdString(emulator.portPath()); }
    void connectTo(const QString& path) {
        MainModelUnderTest* m = model.get();
        worker.post(m, [m, path] { m->on_connectionRequested(path); });
    }
    bool linkOpen() {
        bool open = false;
        MainModelUnderTest* m = model.get();
        worker.run(m, [m, &open] { open = m->linkOpen(); });
        return open;
    }

    LogCapture logs;
    // The port is a link of this case's own: a pseudo-terminal's name is soon given to another
    // one (of a test running beside this), which a reopen by that name would reach.
    QTemporaryDir linkDir;
    DeviceEmulator emulator{
        DeviceEmulator::Options{linkDir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0}};
    std::unique_ptr<MainModelUnderTest> model;
    ModelEvents events;
    WorkerThread worker; // stops first, so nothing runs while the rest goes
};
