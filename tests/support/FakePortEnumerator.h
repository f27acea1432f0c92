#pragma once

#include "Connection/SerialPortEnumerator.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// A port list that the test sets while a port listener scans it, in whichever thread. Every
// scan is counted with its time and thread.
class FakePortEnumerator : public SerialPortEnumerator {
public:
    using Clock = std::chrono::steady_clock;

    struct Script {
        // What the next scans find; nothing: the listing fails.
        void set(std::optional<SerialPortList> next) {
            QMutexLocker lock(&mutex);
            ports = std::move(next);
        }
        void set(const QStringList& devices) {
            SerialPortList list;
            for (const QString& device : devices)
                list.append({device, std::nullopt});
            set(std::optional<SerialPortList>(list));
        }
        int scans() const {
            QMutexLocker lock(&mutex);
            return int(scanTimes.size());
        }
        // When each scan ran.
        std::vector<Clock::time_point> times() const {
            QMutexLocker lock(&mutex);
            return scanTimes;
        }
        QThread* lastThread() const {
            QMutexLocker lock(&mutex);
            return thread;
        }

        mutable QMutex mutex;
        std::optional<SerialPortList> ports = SerialPortList{};
        std::vector<Clock::time_point> scanTimes;
        QThread* thread = nullptr;
    };

    explicit FakePortEnumerator(std::shared_ptr<Script> script)
        : m_script(std::move(script)) {}

    std::optional<SerialPortList> ports() const override {
        QMutexLocker lock(&m_script->mutex);
        m_script->scanTimes.push_back(Clock::now());
        m_script->thread = QThread::currentThread();
        return m_script->ports;
    }

private:
    std::shared_ptr<Script> m_script;
};
