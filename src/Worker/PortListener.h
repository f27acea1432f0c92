#pragma once

#include "Connection/SerialPortEnumerator.h"
#include "Connection/SerialPortInfo.h"

#include <QObject>

#include <chrono>
#include <memory>

class QTimer;

// Keeps the window's port list current: while started, scans the serial ports once per
// period in the thread it lives in and announces the list whenever its device paths change.
class PortListener : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds scanPeriod{1000};

    explicit PortListener(
        QObject* parent = nullptr,
        std::unique_ptr<SerialPortEnumerator> enumerator = std::make_unique<SerialPortEnumerator>(),
        std::chrono::milliseconds period = scanPeriod);
    ~PortListener() override;

Q_SIGNALS:
    void start();
    void stop();
    void portsChanged(const SerialPortList& ports);

public Q_SLOTS:
    void on_start();
    void on_stop();
    void checkPorts();

private:
    SerialPortList _devices;
    QTimer* _timer;
    std::unique_ptr<SerialPortEnumerator> _enumerator;
};
