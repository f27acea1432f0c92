#pragma once

#include "Connection/CanBus.h"

#include <memory>

class FakeCanBusFactory;

// One link opened by FakeCanBusFactory; every call goes to the factory's script and record.
class FakeCanBus : public CanBus {
public:
    explicit FakeCanBus(std::shared_ptr<FakeCanBusFactory> factory);
    ~FakeCanBus() override;

    void send(const CanFrame& frame, double timeoutSeconds) override;
    std::optional<CanFrame> recv(double timeoutSeconds) override;
    void discardReceived() override;
    void shutdown() override;
    void closeDirect() override;
    void markShutDown() override;

private:
    std::shared_ptr<FakeCanBusFactory> m_factory;
    bool m_closed = false;
};
