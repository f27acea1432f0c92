/*
 * Connects the emulated node to a CAN interface: one thread takes frames from the interface and
 * writes them as slcan lines into the emulator's slave, the other reads the slave, parses the
 * node's replies and sends their frames onto the interface. The constructor sets the adapter's bit
 * rate and opens its channel by writing those commands before either thread starts. Both threads
 * poll with short time-outs so the destructor's m_stop is seen within about 50 ms, and both use
 * m_line and m_bus until they are joined.
 */
#include "CanNodeBridge.h"

#include "DeviceEmulator.h"

#include "Connection/CanInterfaceBus.h"
#include "Connection/SlcanBus.h"
#include "Connection/SlcanLineParser.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Receive time-out in seconds for the interface, and poll interval for the slave, so each loop
// rechecks m_stop this often.
constexpr double kPollSeconds = 0.05;
// Send time-out in seconds for each node reply put onto the interface.
constexpr double kSendSeconds = 1.0;

} // namespace

CanNodeBridge::CanNodeBridge(DeviceEmulator& emulator, const QString& interface) {
    const std::optional<CanInterfaceName> name = CanInterfaceName::parse(interface);
    if (!name)
        throw std::runtime_error("not a CAN interface: " + interface.toStdString());
    // Non-blocking, so writeLine and fromNode wait in poll rather than in write or read.
    m_line = ::open(emulator.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_line < 0)
        throw std::runtime_error("cannot open " + emulator.slavePath() + ": " +
                                 std::strerror(errno));
    termios tio{};
    if (::tcgetattr(m_line, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_line, TCSANOW, &tio);
    }
    // The adapter on the node's bit rate, its channel open.
    const std::string open = std::string("C\rS") + DeviceEmulator::kBusBitrateCode + "\rO\r";
    // If the open commands cannot be written or the interface cannot be opened, the slave is
    // closed before rethrowing, since no destructor runs for a half-built object.
    try {
        if (!writeLine(open))
            throw std::runtime_error("cannot write to the emulator's line");
        m_bus = CanInterfaceBus::open(*name, 250000);
    } catch (...) {
        ::close(m_line);
        throw;
    }
    // Started only once m_line and m_bus are both ready, as both threads use them.
    m_toNode = std::thread([this] { toNode(); });
    m_fromNode = std::thread([this] { fromNode(); });
}

// The threads are joined before the bus and line are released, because both still use them until
// they return.
CanNodeBridge::~CanNodeBridge() {
    m_stop = true;
    m_toNode.join();
    m_fromNode.join();
    m_bus.reset();
    ::close(m_line);
}

// Up to 1000 tries, each EAGAIN or EINTR waiting at most 10 ms for the line to take bytes; false
// on any other write error or when bytes are still left after the last try.
bool CanNodeBridge::writeLine(const std::string& line) {
    std::size_t done = 0;
    for (int spins = 0; done < line.size() && spins < 1000; ++spins) {
        const ssize_t n = ::write(m_line, line.data() + done, line.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd out{m_line, POLLOUT, 0};
            ::poll(&out, 1, 10);
        }
    }
    return done == line.size();
}

void CanNodeBridge::toNode() {
    while (!m_stop) {
        try {
            const std::optional<CanFrame> frame = m_bus->recv(kPollSeconds);
            // Only classic frames of at most 8 data bytes are written; other frames are dropped,
            // and a failed write is not reported.
            if (frame && !frame->fd && frame->data.size() <= 8)
                writeLine(SlcanBus::frameLine(*frame));
        } catch (const std::exception&) {
            // A bus gone: the node hears nothing more.
            return;
        }
    }
}

void CanNodeBridge::fromNode() {
    SlcanLineParser parser;
    std::array<char, 4096> buffer;
    while (!m_stop) {
        pollfd in{m_line, POLLIN, 0};
        if (::poll(&in, 1, int(kPollSeconds * 1000)) <= 0)
            continue;
        const ssize_t n = ::read(m_line, buffer.data(), buffer.size());
        if (n <= 0) {
            // End of file or a real read error ends the thread; EAGAIN and EINTR only retry.
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return;
            continue;
        }
        // The parser keeps a partial line across reads, so a reply split over two reads still
        // comes out whole.
        parser.push(std::string_view(buffer.data(), std::size_t(n)));
        while (const std::optional<SlcanLineParser::Reply> reply = parser.nextReply()) {
            // Acknowledgements, BELLs and other replies stay on the line; only frames reach the
            // bus.
            if (reply->kind != SlcanLineParser::Reply::Kind::Frame)
                continue;
            try {
                m_bus->send(reply->frame, kSendSeconds);
            } catch (const std::exception&) {
                // Lost as on a bus nobody listens to.
            }
        }
    }
}
