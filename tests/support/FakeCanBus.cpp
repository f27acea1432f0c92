/*
 * Forwards each link call to the shared factory, which scripts and records it, and remembers
 * whether the link was closed so that its destruction is recorded as a Discard event carrying that
 * flag.
 */
#include "support/FakeCanBus.h"

#include "support/FakeCanBusFactory.h"

FakeCanBus::FakeCanBus(std::shared_ptr<FakeCanBusFactory> factory)
    : m_factory(std::move(factory)) {}

FakeCanBus::~FakeCanBus() {
    FakeCanEvent e(FakeCanEvent::Kind::Discard);
    e.closed = m_closed;
    m_factory->record(e);
}

void FakeCanBus::send(const CanFrame& frame, double timeoutSeconds) {
    m_factory->onSend(frame, timeoutSeconds);
}

std::optional<CanFrame> FakeCanBus::recv(double timeoutSeconds) {
    std::optional<CanFrame> frame = m_factory->onRecv(timeoutSeconds);
    if (frame)
        watched(*frame);
    return frame;
}

void FakeCanBus::discardReceived() {
    m_factory->onDiscardReceived();
}

// m_closed is set only if the scripted shutdown did not throw.
void FakeCanBus::shutdown() {
    m_factory->onShutdown();
    m_closed = true;
}

void FakeCanBus::closeDirect() {
    m_factory->onCloseDirect();
    m_closed = true;
}

void FakeCanBus::markShutDown() {
    m_factory->record(FakeCanEvent(FakeCanEvent::Kind::MarkShutDown));
    m_closed = true;
}
