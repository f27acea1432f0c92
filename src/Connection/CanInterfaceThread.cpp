#include "Connection/CanInterfaceThread.h"

#include <QThread>

namespace {

struct RunningThread {
    RunningThread() {
        thread.setObjectName(QStringLiteral("CAN interfaces"));
        thread.start();
    }
    ~RunningThread() {
        thread.quit();
        thread.wait();
    }
    QThread thread;
};

} // namespace

QThread* CanInterfaceThread::instance() {
    static RunningThread running;
    return &running.thread;
}
