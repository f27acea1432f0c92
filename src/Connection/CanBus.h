#pragma once

#include "Connection/CanBusTrouble.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One CAN frame as the adapter reports or takes it.
struct CanFrame {
    std::uint32_t id = 0;
    bool extended = false; // 29-bit identifier
    bool remote = false;   // remote request, no data
    bool fd = false;       // flexible-data-rate frame
    std::vector<std::uint8_t> data;
};

// A failed write, read or close of the CAN facility.
class CanOperationError : public std::exception {
public:
    explicit CanOperationError(std::string message)
        : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// The adapter refused the frame last sent (its error reply, as when its transmit queue is full):
// the frame most likely never reached the bus, though an adapter may send a stray one for a
// frame that did.
class CanTransmitRefused : public CanOperationError {
public:
    explicit CanTransmitRefused(std::string message, bool afterAcknowledgement = false,
                                bool mayAnswerCommand = false)
        : CanOperationError(std::move(message))
        , m_afterAcknowledgement(afterAcknowledgement)
        , m_mayAnswerCommand(mayAnswerCommand) {}
    // The adapter had acknowledged the frame ("z", or a CR) before it refused it: it may have
    // gone.
    bool afterAcknowledgement() const { return m_afterAcknowledgement; }
    // The BELL may be a late reply to a command line sent before the frame, not to the frame.
    bool mayAnswerCommand() const { return m_mayAnswerCommand; }

private:
    bool m_afterAcknowledgement = false;
    bool m_mayAnswerCommand = false;
};

// An open link to the CAN bus through the adapter. Only the worker thread uses it.
class CanBus {
public:
    virtual ~CanBus() = default;

    // Writes one frame; ends within the time-out. CanOperationError when it cannot.
    virtual void send(const CanFrame& frame, double timeoutSeconds) = 0;
    // The next frame the adapter reports within the time-out, or nothing. CanTransmitRefused
    // when the adapter reports instead that it refused the frame last sent.
    virtual std::optional<CanFrame> recv(double timeoutSeconds) = 0;
    // Passes over whatever has come in and was not taken (frames, a line begun, what waits in
    // the port), so that what comes next is newer than the frame about to be sent.
    virtual void discardReceived() = 0;
    // Tells the adapter to close the channel, then closes the serial port.
    virtual void shutdown() = 0;
    // Closes the serial port without a word to the adapter.
    virtual void closeDirect() = 0;
    // Counts the link as shut down: discarding it later sends and closes nothing.
    virtual void markShutDown() = 0;

    // Hears every frame the adapter reports, taken or passed over, as it comes: for the
    // node's own messages that answer no request (its boot-up).
    void setFrameWatch(std::function<void(const CanFrame&)> watch) { m_watch = std::move(watch); }

    // The trouble the interface reported of the bus last, until a frame shows the bus at work
    // again; an adapter that tells nothing of the bus has none.
    virtual std::optional<CanBusTrouble> trouble() const { return std::nullopt; }
    // Hears each trouble as the link waits, once per cause until the bus works again.
    void setTroubleWatch(std::function<void(CanBusTrouble)> watch) {
        m_troubleWatch = std::move(watch);
    }

protected:
    void watched(const CanFrame& frame) const {
        if (m_watch)
            m_watch(frame);
    }
    void troubled(CanBusTrouble trouble) const {
        if (m_troubleWatch)
            m_troubleWatch(trouble);
    }

private:
    std::function<void(const CanFrame&)> m_watch;
    std::function<void(CanBusTrouble)> m_troubleWatch;
};

// Opens links; a failure of any kind is thrown.
class CanBusFactory {
public:
    virtual ~CanBusFactory() = default;
    virtual std::unique_ptr<CanBus> open(const QString& serialPort, int baudrate, int bitrate) = 0;
};

// The production facility: a CAN interface of Qt SerialBus for a port named PLUGIN:INTERFACE,
// else the slcan adapter on a POSIX serial line.
std::shared_ptr<CanBusFactory> defaultCanBusFactory();
