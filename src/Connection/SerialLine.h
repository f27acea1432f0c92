#pragma once

#include "Connection/PortOpenFailure.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

// A failure to open or set up the serial line; the text names the path and the cause. A port
// the system refused to open also carries what it told about it, for the window.
class SerialLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    SerialLineError(const std::string& message, PortOpenFailure failure)
        : std::runtime_error(message)
        , m_failure(std::move(failure)) {}
    const std::optional<PortOpenFailure>& failure() const { return m_failure; }

private:
    std::optional<PortOpenFailure> m_failure;
};

// One POSIX serial line in raw mode: 8 data bits, no parity, 1 stop bit, no flow control.
// The descriptor is non-blocking, so no call waits longer than its own time bound.
class SerialLine {
public:
    using Clock = std::chrono::steady_clock;

    SerialLine() = default;
    ~SerialLine(); // releases the descriptor without draining
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Takes the line for this descriptor alone, sets it up and drops whatever input it held
    // before. Throws SerialLineError: empty path, no such device, in use by another program
    // (untouched then), not a terminal, an unknown speed.
    void open(const std::string& path, int baudrate);
    bool isOpen() const { return m_fd >= 0; }
    int baudrate() const { return m_baudrate; }

    // Writes all bytes before the deadline. False when the line fails or time runs out;
    // a part of the bytes may have gone out then.
    bool write(const char* data, std::size_t size, Clock::time_point deadline);
    // Waits until the deadline for bytes and reads what is there. The count read (0: nothing
    // came in time); empty when the line failed or hung up.
    std::optional<std::size_t> read(char* buffer, std::size_t capacity, Clock::time_point deadline);
    // Reads what is there without waiting: the count read, 0 when nothing is; empty when the
    // line failed. A hang-up may read as nothing here: read() tells it.
    std::optional<std::size_t> readAvailable(char* buffer, std::size_t capacity);
    // Drops what has come in and was not read yet: one call, whatever the line holds.
    void discardInput();
    // How many bytes have come in and wait to be read; 0 also when the line cannot tell.
    std::size_t bytesWaiting() const;
    // The time one character takes on the line: ten bits (8N1).
    Clock::duration characterTime() const;
    // Sleeps until `count` more characters can be in when they follow one another from `from`
    // at the line's speed, at most until the deadline, without looking at the line: for
    // characters known to be on their way, so that they are read together instead of waking
    // the reader for each one.
    void waitForCharacters(std::size_t count, Clock::time_point from,
                           Clock::time_point deadline) const;
    // Waits, at most until the deadline, for the queued output to leave the line; whatever is
    // still queued then is discarded so that closing cannot block.
    void drain(Clock::time_point deadline);
    // Releases the descriptor. False when the system reports a failure; the descriptor is
    // released either way.
    bool close();

    // The termios speed constant of a baud rate, or nothing for a rate without one.
    static std::optional<unsigned> speedCode(int baudrate);

private:
    int m_fd = -1;
    int m_baudrate = 0;
    Clock::duration m_timerSlack{}; // of the thread that opened the line
};
