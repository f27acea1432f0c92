/*
 * Keeps one worker thread for the process in a function-local static, started when it is
 * constructed. instance() arranges once for a Qt post routine to stop it, and
 * stopBeforeStaticsMadeSoFar() registers a stop with atexit once; stop() may run more than once.
 */
#include "Connection/CanInterfaceThread.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>

namespace {

struct RunningThread {
    RunningThread() {
        thread.setObjectName(QStringLiteral("CAN interfaces"));
        thread.start();
    }
    ~RunningThread() { stop(); }
    void stop() {
        thread.quit();
        thread.wait();
    }
    QThread thread;
};

RunningThread& running() {
    static RunningThread running;
    return running;
}

} // namespace

QThread* CanInterfaceThread::instance() {
    RunningThread& thread = running();
    // Runs only on the first call: when no application object exists then, no post routine is ever
    // added.
    static const bool stopsWithTheApplication = [] {
        // Before the plugins' own statics go, which may hold objects living in the thread.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { running().stop(); });
        return true;
    }();
    Q_UNUSED(stopsWithTheApplication);
    return &thread.thread;
}

void CanInterfaceThread::stopBeforeStaticsMadeSoFar() {
    static const bool registered = [] {
        // Exit handlers and static destructors run in reverse order of registration and
        // construction, so this stop comes before statics built before this call are destroyed.
        std::atexit([] { running().stop(); });
        return true;
    }();
    Q_UNUSED(registered);
}
