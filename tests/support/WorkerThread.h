#pragma once

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>

// A worker thread as the program runs one: objects are made in the test's thread, moved here,
// and reached only by queued calls. At the end the objects are brought back to the test's
// thread from inside the worker, their timers stopped there first, then the worker stops, so the
// test can destroy them in its own thread.
class WorkerThread {
public:
    WorkerThread() { m_thread.start(); }
    ~WorkerThread() { stop(); }

    // Moves an object (and its children) into the worker; call it from the object's thread.
    void adopt(QObject* object) {
        object->moveToThread(&m_thread);
        m_objects << object;
    }

    // Queues a call into the object's thread, as a queued signal does, and returns at once.
    template <typename Fn> void post(QObject* object, Fn&& fn) {
        QMetaObject::invokeMethod(object, std::forward<Fn>(fn), Qt::QueuedConnection);
    }

    // Runs a call in the object's thread and waits until it has run.
    template <typename Fn> void run(QObject* object, Fn&& fn) {
        QMetaObject::invokeMethod(object, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }

    QThread* thread() { return &m_thread; }

    // Waits for what is queued to run, brings the objects home and ends the thread.
    void stop() {
        if (!m_thread.isRunning())
            return;
        QThread* home = QThread::currentThread();
        for (const QPointer<QObject>& object : std::as_const(m_objects)) {
            if (object)
                run(object, [o = object.data(), home] {
                    // A timer still registered would be handed over through the target
                    // thread's queue, which nobody runs at the end of a test.
                    for (QTimer* timer : o->findChildren<QTimer*>())
                        timer->stop();
                    if (QTimer* timer = qobject_cast<QTimer*>(o))
                        timer->stop();
                    o->moveToThread(home);
                });
        }
        m_objects.clear();
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QList<QPointer<QObject>> m_objects;
};
