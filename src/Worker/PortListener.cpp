#include "Worker/PortListener.h"

#include <QTimer>

#include <algorithm>

namespace {

// Only the device paths count: a changed serial number alone is no new list.
bool sameDevices(const SerialPortList& a, const SerialPortList& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const SerialPortInfo& x, const SerialPortInfo& y) { return x.device == y.device; });
}

} // namespace

PortListener::PortListener(QObject* parent, std::unique_ptr<SerialPortEnumerator> enumerator,
                           std::chrono::milliseconds period)
    : QObject(parent)
    , _timer(new QTimer(this)) // a child, so it moves to the worker thread with the listener
    , _enumerator(std::move(enumerator)) {
    registerSerialPortTypes();
    _timer->setInterval(period);
    connect(_timer, &QTimer::timeout, this, &PortListener::checkPorts);
    connect(this, &PortListener::start, this, &PortListener::on_start);
    connect(this, &PortListener::stop, this, &PortListener::on_stop);
}

PortListener::~PortListener() = default;

void PortListener::on_start() {
    _timer->start();
}

void PortListener::on_stop() {
    _timer->stop();
}

void PortListener::checkPorts() {
    std::optional<SerialPortList> ports;
    try {
        if (_enumerator)
            ports = _enumerator->ports();
    } catch (...) {
        // A failed scan announces nothing; the next tick tries again.
        return;
    }
    if (!ports || sameDevices(*ports, _devices))
        return;
    _devices = std::move(*ports);
    Q_EMIT portsChanged(_devices);
}
