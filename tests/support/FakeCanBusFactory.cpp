/*
 * Answers every link's calls: each is first appended to events, then answered from its step queue,
 * with error steps thrown as the exceptions the link code expects. One virtual clock, m_now, moves
 * only through sleep, timed-out sends and recv waits, so every wait is exact and instant. recv
 * draws on recvSteps, which the responder refills after each successful send, and on m_timed,
 * frames fixed to absolute times. open and timing call shared_from_this, so the factory must be
 * held by a shared_ptr.
 */
#include "support/FakeCanBusFactory.h"

#include "support/FakeCanBus.h"

#include <algorithm>
#include <stdexcept>

std::unique_ptr<CanBus> FakeCanBusFactory::open(const QString& serialPort, int baudrate,
                                                int bitrate) {
    FakeCanEvent e(FakeCanEvent::Kind::Open);
    e.port = serialPort;
    e.baudrate = baudrate;
    e.bitrate = bitrate;
    record(e);
    // The Open event is recorded before the scripted step, so a failed open still shows in events
    // and no link is made.
    fail(take(openSteps));
    return std::make_unique<FakeCanBus>(shared_from_this());
}

SdoTiming FakeCanBusFactory::timing() {
    SdoTiming t;
    auto self = shared_from_this();
    t.sleep = [self](double seconds) { self->sleep(seconds); };
    t.now = [self] { return self->now(); };
    return t;
}

void FakeCanBusFactory::sleep(double seconds) {
    record(FakeCanEvent(FakeCanEvent::Kind::Sleep, seconds));
    m_now += seconds;
    if (onSleep)
        onSleep(seconds);
}

std::vector<CanFrame> FakeCanBusFactory::sentFrames() const {
    std::vector<CanFrame> frames;
    for (const FakeCanEvent& e : events) {
        if (e.kind == FakeCanEvent::Kind::Send)
            frames.push_back(e.frame);
    }
    return frames;
}

std::vector<FakeCanEvent::Kind> FakeCanBusFactory::kinds() const {
    std::vector<FakeCanEvent::Kind> out;
    for (const FakeCanEvent& e : events)
        out.push_back(e.kind);
    return out;
}

int FakeCanBusFactory::count(FakeCanEvent::Kind kind) const {
    int n = 0;
    for (const FakeCanEvent& e : events)
        n += e.kind == kind;
    return n;
}

void FakeCanBusFactory::onSend(const CanFrame& frame, double timeout) {
    FakeCanEvent e(FakeCanEvent::Kind::Send, timeout);
    e.frame = frame;
    record(e);
    const FakeCanStep step = take(sendSteps);
    if (step.kind == FakeCanStep::Kind::Timeout) {
        // A write that never ends in time costs the whole time-out.
        m_now += timeout;
        throw CanOperationError("Could not write to serial device");
    }
    fail(step);
    // Reached only when the send did not throw; the responder's answers go behind any recv steps
    // already scripted.
    if (responder) {
        for (FakeCanStep& answer : responder(frame))
            recvSteps.push_back(std::move(answer));
    }
}

void FakeCanBusFactory::arriveAt(double time, CanFrame frame) {
    // upper_bound keeps m_timed sorted by time, with a frame of equal time placed after those
    // already queued.
    const auto at = std::upper_bound(m_timed.begin(), m_timed.end(), time,
                                     [](double t, const auto& timed) { return t < timed.first; });
    m_timed.insert(at, {time, std::move(frame)});
}

void FakeCanBusFactory::onDiscardReceived() {
    ++discards;
    // Only frames already due are dropped; later timed frames and the scripted recvSteps stay.
    std::erase_if(m_timed, [this](const auto& timed) { return timed.first <= m_now; });
}

std::optional<CanFrame> FakeCanBusFactory::onRecv(double timeout) {
    record(FakeCanEvent(FakeCanEvent::Kind::Recv, timeout));
    if (!m_timed.empty()) {
        // A timed frame comes first when it is due before the scripted step's frame would be;
        // a scripted failure (a refusal, a read error) happens at once.
        const double due = m_timed.front().first;
        const FakeCanStep::Kind front =
            recvSteps.empty() ? FakeCanStep::Kind::Timeout : recvSteps.front().kind;
        // Example: at m_now 0, a frame timed for 0.5 and a Frame step after 1.0: the step is not
        // first, so with a time-out of at least 0.5 the timed frame returns at 0.5 and after
        // shrinks to 0.5, keeping the step's arrival at 1.0.
        const bool stepFirst = front == FakeCanStep::Kind::Frame
                                   ? m_now + recvSteps.front().after <= due
                                   : front != FakeCanStep::Kind::Timeout && due > m_now;
        if (due <= m_now + timeout && !stepFirst) {
            const double waited = std::max(0.0, due - m_now);
            if (!recvSteps.empty() && recvSteps.front().kind == FakeCanStep::Kind::Frame)
                recvSteps.front().after = std::max(0.0, recvSteps.front().after - waited);
            m_now += waited;
            CanFrame frame = std::move(m_timed.front().second);
            m_timed.erase(m_timed.begin());
            return frame;
        }
    }
    // An empty queue or a Timeout step costs the whole time-out; the Timeout step is used up.
    if (recvSteps.empty() || recvSteps.front().kind == FakeCanStep::Kind::Timeout) {
        if (!recvSteps.empty())
            recvSteps.pop_front();
        m_now += timeout;
        return std::nullopt;
    }
    FakeCanStep& next = recvSteps.front();
    if (next.kind == FakeCanStep::Kind::Frame) {
        // Example: after 3 with a time-out of 1 leaves after 2 and the clock 1 later.
        if (next.after > timeout) {
            // Arrives later than this call waits: the call times out, the frame stays due.
            next.after -= timeout;
            m_now += timeout;
            return std::nullopt;
        }
        m_now += next.after;
        CanFrame frame = std::move(next.received);
        recvSteps.pop_front();
        return frame;
    }
    // Error steps throw here; an Ok step is used up and yields no frame at once, without moving
    // the clock.
    fail(take(recvSteps));
    return std::nullopt;
}

void FakeCanBusFactory::onShutdown() {
    record(FakeCanEvent(FakeCanEvent::Kind::Shutdown));
    fail(take(shutdownSteps));
}

void FakeCanBusFactory::onCloseDirect() {
    record(FakeCanEvent(FakeCanEvent::Kind::CloseDirect));
    fail(take(closeDirectSteps));
}

void FakeCanBusFactory::fail(const FakeCanStep& step) {
    if (step.kind == FakeCanStep::Kind::CanError)
        throw CanOperationError(step.message);
    if (step.kind == FakeCanStep::Kind::Refused)
        throw CanTransmitRefused(step.message, step.acknowledged);
    if (step.kind == FakeCanStep::Kind::OtherError)
        throw std::runtime_error(step.message);
}

// An empty queue reads as an Ok step, so unscripted calls succeed.
FakeCanStep FakeCanBusFactory::take(std::deque<FakeCanStep>& queue) {
    if (queue.empty())
        return FakeCanStep::ok();
    FakeCanStep step = std::move(queue.front());
    queue.pop_front();
    return step;
}
