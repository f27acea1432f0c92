#pragma once

#include "Connection/CanBus.h"
#include "Connection/SdoTiming.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One thing the code under test did to the fake, in order.
struct FakeCanEvent {
    enum class Kind { Open, Sleep, Send, Recv, Shutdown, CloseDirect, MarkShutDown, Discard };
    explicit FakeCanEvent(Kind k, double s = 0.0)
        : kind(k)
        , seconds(s) {}

    Kind kind;
    double seconds = 0.0; // Sleep: the pause; Send and Recv: the time-out asked for
    CanFrame frame;       // Send: the frame
    QString port;         // Open
    int baudrate = 0;     // Open
    int bitrate = 0;      // Open
    bool closed = false;  // Discard: the link had been shut down, closed directly or marked
};

// One scripted outcome of a fake call. For send, Timeout is a write that does not end in time: it
// costs the whole time-out and throws CanOperationError.
struct FakeCanStep {
    // Refused: recv reports the adapter's refusal of the frame last sent (CanTransmitRefused).
    enum class Kind { Ok, Frame, Timeout, CanError, OtherError, Refused };
    Kind kind = Kind::Ok;
    CanFrame received;         // Frame
    double after = 0.0;        // Frame: virtual time until it arrives
    std::string message;       // CanError, OtherError
    bool acknowledged = false; // Refused: the adapter had acknowledged the frame first

    static FakeCanStep ok() { return {}; }
    static FakeCanStep timeout() { return {Kind::Timeout, {}, 0.0, {}}; }
    static FakeCanStep frame(CanFrame f, double after = 0.0) {
        return {Kind::Frame, std::move(f), after, {}};
    }
    // A standard data frame.
    static FakeCanStep frame(std::uint32_t id, std::vector<std::uint8_t> data, double after = 0.0) {
        CanFrame f;
        f.id = id;
        f.data = std::move(data);
        return frame(std::move(f), after);
    }
    // Throws CanOperationError.
    static FakeCanStep canError(std::string message) { return {Kind::CanError, {}, 0.0, message}; }
    static FakeCanStep refused() {
        return {Kind::Refused, {}, 0.0, "Could not write to serial device: the adapter refused"};
    }
    // A BELL after the adapter's acknowledgement of the frame: it may have gone.
    static FakeCanStep refusedAfterAcknowledgement() {
        FakeCanStep step = refused();
        step.acknowledged = true;
        return step;
    }
    // Throws std::runtime_error, a failure the link must not swallow.
    static FakeCanStep otherError(std::string message) {
        return {Kind::OtherError, {}, 0.0, message};
    }
};

// A scripted CAN facility with a virtual clock: it records every call and every wait asked for,
// answers from its script, and never really waits. Each queue is consumed front first; an empty
// queue means success (open, send, shutdown, closeDirect) or a time-out (recv).
class FakeCanBusFactory : public CanBusFactory,
                          public std::enable_shared_from_this<FakeCanBusFactory> {
public:
    std::unique_ptr<CanBus> open(const QString& serialPort, int baudrate, int bitrate) override;

    // The SDO time constants, with this fake's clock and sleep.
    SdoTiming timing();
    double now() const { return m_now; }
    void sleep(double seconds);

    std::deque<FakeCanStep> openSteps;
    std::deque<FakeCanStep> sendSteps;
    std::deque<FakeCanStep> recvSteps;
    std::deque<FakeCanStep> shutdownSteps;
    std::deque<FakeCanStep> closeDirectSteps;
    // Called with every frame that was sent; what it returns is queued for recv. A tiny device.
    std::function<std::vector<FakeCanStep>(const CanFrame& sent)> responder;
    // A frame that reaches the link at this virtual time whatever the calls do (a late repeat,
    // one landing in the pause before a request): recv takes it once its time has come, and the
    // link's discard of what it received drops it then.
    void arriveAt(double time, CanFrame frame);
    // Called at the end of every sleep (a pause), as something happens meanwhile.
    std::function<void(double seconds)> onSleep;
    // Times the link passed over what it had received.
    int discards = 0;

    std::vector<FakeCanEvent> events;

    std::vector<CanFrame> sentFrames() const;
    std::vector<FakeCanEvent::Kind> kinds() const;
    int count(FakeCanEvent::Kind kind) const;
    void clearEvents() { events.clear(); }

    // Used by FakeCanBus.
    void onSend(const CanFrame& frame, double timeout);
    std::optional<CanFrame> onRecv(double timeout);
    void onDiscardReceived();
    void onShutdown();
    void onCloseDirect();
    void record(FakeCanEvent event) { events.push_back(std::move(event)); }

private:
    static void fail(const FakeCanStep& step);
    static FakeCanStep take(std::deque<FakeCanStep>& queue);

    double m_now = 0.0;
    std::vector<std::pair<double, CanFrame>> m_timed; // by time
};
