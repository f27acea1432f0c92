#pragma once

#include "Connection/CanBus.h"
#include "Connection/CanInterfaceName.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCanBusDevice;

// The CAN bus through an interface of Qt SerialBus (socketcan, peakcan, virtualcan). The
// plugin's device lives in the CAN interfaces' thread; this side, used by one thread at a time,
// waits on what that thread hands over and never runs an event loop of its own. The interface
// keeps the bit rate the system gave it: setting it takes root.
class CanInterfaceBus : public CanBus {
public:
    // Makes the plugin's device for the interface (handed over, no parent), or nothing with
    // the reason.
    using DeviceMaker = std::function<QCanBusDevice*(const CanInterfaceName& name, QString* error)>;
    static DeviceMaker qtDevices();

    // How long the interface may take to come up (virtualcan reaches its server over TCP).
    static constexpr double CONNECT_TIMEOUT = 5.0;
    // Frames kept that nobody took yet; older ones are passed over.
    static constexpr std::size_t MAX_QUEUED_FRAMES = 1024;

    // Throws CanInterfaceOpenError, naming the cause; nothing stays open then. `sysRoot`: where
    // the kernel shows its network interfaces (a fake tree in tests).
    static std::unique_ptr<CanInterfaceBus> open(const CanInterfaceName& name, int bitrate,
                                                 const DeviceMaker& make = qtDevices(),
                                                 const QString& sysRoot = QStringLiteral("/sys"),
                                                 double connectTimeout = CONNECT_TIMEOUT);
    ~CanInterfaceBus() override;

    void send(const CanFrame& frame, double timeoutSeconds) override;
    std::optional<CanFrame> recv(double timeoutSeconds) override;
    void discardReceived() override;
    void shutdown() override;
    void closeDirect() override;
    void markShutDown() override { m_shutDown = true; }
    std::optional<CanBusTrouble> trouble() const override;

    struct Shared;

private:
    CanInterfaceBus(std::shared_ptr<Shared> shared, QCanBusDevice* device);
    void release();
    // Hands the troubles not yet heard to the watch.
    void tellTroubles();

    std::shared_ptr<Shared> m_shared;
    QCanBusDevice* m_device = nullptr; // lives in the CAN interfaces' thread
    bool m_shutDown = false;
};
