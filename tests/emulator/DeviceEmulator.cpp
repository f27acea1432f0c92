/*
 * Emulates an slcan adapter with one CANopen node behind it on a pseudo-terminal: the client opens
 * the slave side, and one background thread reads the master side, gives each byte the time a UART
 * at the set baud rate would take, and turns each CR-ended line into adapter replies and, for
 * frame lines, SDO answers from a dictionary built from the EDS tables. All state is guarded by
 * m_mutex; the public setters take it and switch on behaviours that handleLine, handleFrame and
 * answer consult. Output waits with due times in m_output, m_lateAnswers and m_lateRepeats until
 * run() writes it; a self-pipe wakes the thread after setters and on shutdown, and m_linesChanged
 * lets tests wait.
 */
#include "DeviceEmulator.h"

#include "Connection/CanBus.h"
#include "Connection/Enums.h"
#include "Connection/SlcanBus.h"
#include "Connection/SlcanLineParser.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// SDO command bytes and abort codes the node uses.
constexpr std::uint8_t kSpecifierMask = 0xE0;
// Command specifiers sit in the top three bits selected by kSpecifierMask; kToggle, the
// unused-byte count under kUnusedBytesMask, kExpedited and kSizeIndicated are lower bits of the
// same first data byte.
constexpr std::uint8_t kInitiateDownload = 0x20;
constexpr std::uint8_t kInitiateUpload = 0x40;
constexpr std::uint8_t kUploadSegment = 0x60;
constexpr std::uint8_t kAbort = 0x80;
constexpr std::uint8_t kToggle = 0x10;
constexpr std::uint8_t kExpedited = 0x02;
constexpr std::uint8_t kSizeIndicated = 0x01;
constexpr std::uint8_t kDownloadConfirm = 0x60;
constexpr std::uint8_t kUnusedBytesMask = 0x0E; // n of a segment
// What a device that leaves old bytes in its buffer has in the unused ones.
constexpr std::uint8_t kGarbageByte = 0xA5;

// Abort codes go little-endian into data bytes 4 to 7 of the frame abortFrame builds.
constexpr std::uint32_t kAbortToggle = 0x05030000;
constexpr std::uint32_t kAbortCommand = 0x05040001;
constexpr std::uint32_t kAbortUnsupportedAccess = 0x06010000;
constexpr std::uint32_t kAbortNoObject = 0x06020000;
constexpr std::uint32_t kAbortLength = 0x06070010;
constexpr std::uint32_t kAbortNoSubindex = 0x06090011;

// Entries of this datatype refuse uploads and downloads with kAbortUnsupportedAccess, and
// encodeValue fills them from text.
constexpr int kDomain = 15;
// Bytes of a line beyond this many are dropped until its CR, which still ends the line.
constexpr std::size_t kMaxLine = 4096;
// How often run() looks again whether the client has reopened the slave after a hang-up.
constexpr auto kHangUpPoll = std::chrono::milliseconds(5);

// Bytes a numeric entry takes; 0 for texts and domains.
std::size_t widthOf(int datatype) {
    switch (datatype) {
    case int(DataType::boolean):
    case int(DataType::int8):
    case int(DataType::uint8):
        return 1;
    case int(DataType::int16):
    case int(DataType::uint16):
        return 2;
    case int(DataType::int32):
    case int(DataType::uint32):
    case int(DataType::real32):
        return 4;
    // Six bytes: wider than four, so a uint48 entry always goes segmented on upload and is refused
    // on download.
    case int(DataType::uint48):
        return 6;
    case int(DataType::int64):
    case int(DataType::uint64):
    case int(DataType::real64):
        return 8;
    default:
        return 0;
    }
}

// Boolean and the unsigned types are not signed here; reals are neither signed nor integer.
bool isSigned(int datatype) {
    return datatype == DataType::int8 || datatype == DataType::int16 ||
           datatype == DataType::int32 || datatype == DataType::int64;
}

// The reboot word written to "General Status" "Reboot".
bool isRebootFrame(const CanFrame& frame) {
    const auto& d = frame.data;
    return frame.id == DeviceEmulator::kRequestId && !frame.extended && !frame.remote &&
           d.size() == 8 && (d[0] & 0xE0) == 0x20 &&
           d[1] == (DeviceEmulator::kRebootIndex & 0xFF) &&
           d[2] == (DeviceEmulator::kRebootIndex >> 8) && d[3] == DeviceEmulator::kRebootSubindex &&
           (std::uint32_t(d[4]) | std::uint32_t(d[5]) << 8 | std::uint32_t(d[6]) << 16 |
            std::uint32_t(d[7]) << 24) == DeviceEmulator::kRebootWord;
}

// Boolean counts as an integer, since widthOf gives it one byte and it is no real.
bool isInteger(int datatype) {
    return widthOf(datatype) > 0 && datatype != DataType::real32 && datatype != DataType::real64;
}

// The range an integer entry holds.
std::pair<std::int64_t, std::int64_t> rangeOf(int datatype) {
    // int64, uint64 and any unlisted datatype fall to the default, the whole int64 range, so
    // encodeValue never rejects their values.
    switch (datatype) {
    case int(DataType::boolean):
        return {0, 1};
    case int(DataType::int8):
        return {-128, 127};
    case int(DataType::uint8):
        return {0, 255};
    case int(DataType::int16):
        return {-32768, 32767};
    case int(DataType::uint16):
        return {0, 65535};
    case int(DataType::int32):
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case int(DataType::uint32):
        return {0, std::numeric_limits<std::uint32_t>::max()};
    case int(DataType::uint48):
        return {0, (std::int64_t{1} << 48) - 1};
    default:
        return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

// Lowest byte first, cut to width: 0x1234 with width 2 gives {0x34, 0x12}, with width 1 gives
// {0x34}.
std::vector<std::uint8_t> littleEndian(std::uint64_t value, std::size_t width) {
    std::vector<std::uint8_t> bytes(width);
    for (std::size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// Reads from the last byte down: {0x34, 0x12} gives 0x1234; an empty vector gives 0.
std::uint64_t fromLittleEndian(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

// A speed code not in the table gives 0, which EmulatorSerialSettings then reports as the baud
// rate.
int baudOf(speed_t speed) {
    static constexpr std::pair<speed_t, int> kRates[] = {
        {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
        {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600}, {B1000000, 1000000}};
    for (auto [code, rate] : kRates) {
        if (code == speed)
            return rate;
    }
    return 0;
}

// poll with a nanosecond bound; no bound when `wait` is empty.
int pollFor(pollfd* fds, nfds_t count, std::optional<std::chrono::steady_clock::duration> wait) {
    // A null timeout waits until a descriptor is ready; ppoll is used for the timespec bound,
    // finer than poll's milliseconds.
    if (!wait)
        return ::ppoll(fds, count, nullptr, nullptr);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*wait).count();
    // Split into seconds and the remainder: 1.5 ms is 1500000 ns, giving {0, 1500000}.
    const timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    return ::ppoll(fds, count, &ts, nullptr);
}

// Reads errno, so it has to be called before any other call, such as close, can change it.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

// Built once on first use; every line ends in CR, so adapterBytes can still rewrite line endings
// and put noise before each.
const std::string& DeviceEmulator::garbageLines() {
    static const std::string lines = [] {
        // No BELL: the client takes one for the refusal of the frame it sent last.
        std::string s;
        s += "t59F\r";                       // cut short after the identifier
        s += "t59F8ZZ00000000000000\r";      // not hex
        s += "t59F9000000000000000000\r";    // length digit above 8
        s += "t59F84300000000000\r";         // fewer data digits than the length says
        // The explicit length keeps the leading NUL, which a C string would end on.
        s += std::string("\0\xFF\x80\r", 4); // binary bytes
        s += "T0000059F88000000000000000\r"; // an extended frame, not the node's answer
        return s;
    }();
    return lines;
}

DeviceEmulator::DeviceEmulator()
    : DeviceEmulator(Options{}) {}

DeviceEmulator::DeviceEmulator(Options options)
    : m_options(std::move(options)) {
    // A copy, since setBaudrate can change the pacing later while m_options stays as given.
    m_baudrate = m_options.baudrate;
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        throw std::runtime_error(systemError("posix_openpt"));
    std::array<char, 128> name{};
    // The slave can only be opened after grantpt and unlockpt; its path comes from ptsname_r into
    // a local buffer.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name.data(), name.size()) != 0) {
        // The message is taken before close, which may change errno.
        const std::string message = systemError("pseudo-terminal set-up");
        ::close(m_master);
        throw std::runtime_error(message);
    }
    m_slavePath = name.data();
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    termios tio{};
    // Raw, so the terminal passes the client's bytes and the emulator's answers through unchanged.
    if (::tcgetattr(m_master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }

    // The self-pipe: wake() writes its write end, run() waits on its read end next to the master.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        const std::string message = systemError("pipe");
        ::close(m_master);
        throw std::runtime_error(message);
    }
    m_wakeRead = pipeFds[0];
    m_wakeWrite = pipeFds[1];

    // The link lets a client open a fixed path; it is removed again in closeMaster.
    if (!m_options.linkPath.empty()) {
        struct stat st {};
        if (::lstat(m_options.linkPath.c_str(), &st) == 0) {
            // A link left by an earlier run is replaced; anything else is not ours to remove.
            if (!S_ISLNK(st.st_mode) || ::unlink(m_options.linkPath.c_str()) != 0) {
                const std::string message = "cannot replace " + m_options.linkPath;
                ::close(m_master);
                ::close(m_wakeRead);
                ::close(m_wakeWrite);
                throw std::runtime_error(message);
            }
        }
        if (::symlink(m_slavePath.c_str(), m_options.linkPath.c_str()) != 0) {
            const std::string message = systemError("symlink " + m_options.linkPath);
            ::close(m_master);
            ::close(m_wakeRead);
            ::close(m_wakeWrite);
            throw std::runtime_error(message);
        }
        m_linkMade = true;
    }

    // Before the thread starts, so run() only ever sees a complete dictionary.
    resetToFactoryDefaults();
    m_thread = std::thread([this] { run(); });
}

// m_stop is set under the lock so run() sees it at its next locked check; wake() cuts its ppoll
// short, and the join comes before any descriptor the thread uses is closed.
DeviceEmulator::~DeviceEmulator() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    wake();
    m_thread.join();
    closeMaster();
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

// Runs on the thread after an unplug and again from the destructor; the -1 resets and m_linkMade
// make the second call do nothing for what is already gone.
void DeviceEmulator::closeMaster() {
    if (m_heldSlave >= 0) {
        ::close(m_heldSlave);
        m_heldSlave = -1;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    if (m_linkMade) {
        // Remove the link only while it still points at this emulator's slave.
        std::array<char, 256> target{};
        // readlink adds no NUL; the size left for it and the length n build the string.
        const ssize_t n = ::readlink(m_options.linkPath.c_str(), target.data(), target.size() - 1);
        // Another process may have replaced the link since; only a link still pointing at this
        // slave is removed.
        if (n > 0 && std::string(target.data(), static_cast<std::size_t>(n)) == m_slavePath)
            ::unlink(m_options.linkPath.c_str());
        m_linkMade = false;
    }
}

// One byte makes the read end readable; run() drains it. A failed write on a full pipe changes
// nothing, as the pipe already reads as ready.
void DeviceEmulator::wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
}

std::string DeviceEmulator::slavePath() const {
    return m_slavePath;
}

std::string DeviceEmulator::portPath() const {
    return m_options.linkPath.empty() ? m_slavePath : m_options.linkPath;
}

// 8N1 timing: at 115200 baud a character takes 10 / 115200 s, about 86.8 µs; a baud rate of 0
// gives zero, so nothing is paced.
DeviceEmulator::Clock::duration DeviceEmulator::charTime() const {
    if (m_baudrate <= 0)
        return Clock::duration::zero();
    // 8N1: ten bits a character.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(10.0 / m_baudrate));
}

bool DeviceEmulator::perCharacter() const {
    return m_baudrate > 0 && !m_options.lineAtOnce;
}

// ---------------------------------------------------------------- the emulator thread

void DeviceEmulator::run() {
    // Each pass works in two halves: under the lock it releases due input (which runs handleLine
    // and queues answers), moves due late answers and repeats into m_output, runs timers, moves
    // due output into m_unwritten and finds the earliest next event; without the lock it acts on
    // an unplug, a settings read or a held late answer, writes, and sleeps in ppoll on the wake
    // pipe and the master until that event or new bytes.
    std::array<char, 4096> buffer;
    for (;;) {
        std::string toWrite;
        std::optional<Clock::time_point> nextDue;
        bool hungUp = false;
        bool wantSettings = false;
        bool unplug = false;
        bool oneByOne = false;
        std::string lateAnswer;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            // m_unplugged keeps a second pass from closing the master again.
            unplug = m_unplugRequested && !m_unplugged;
            const auto now = Clock::now();
            // First, so answers to lines completed by now are queued in this same pass.
            releaseInput(now);
            while (!m_lateRepeats.empty() && m_lateRepeats.begin()->first <= now) {
                auto repeat = m_lateRepeats.extract(m_lateRepeats.begin());
                // Queued at the repeat's own due time, so its bytes follow that time and not this
                // pass's late wake-up.
                queueOutput(repeat.mapped(), repeat.key());
            }
            while (!m_lateAnswers.empty() && m_lateAnswers.begin()->first <= now) {
                auto late = m_lateAnswers.extract(m_lateAnswers.begin());
                queueOutput(late.mapped().first, late.key());
                // Requests are indexes into m_requestCopies; the time this late answer is through
                // is noted only for one that has none yet and only when queueOutput did not drop
                // the answer.
                const std::size_t request = late.mapped().second;
                if (outputHeard() && request < m_answeredAt.size() && !m_answeredAt[request])
                    m_answeredAt[request] = m_outputFree;
            }
            const auto timerDue = runTimers(now);
            // Bytes go to m_unwritten only when due; m_unwritten then holds what is due but not
            // yet taken by the master.
            while (!m_output.empty() && m_output.front().second <= now) {
                m_unwritten += m_output.front().first;
                m_output.pop_front();
            }
            // Only a line's end makes anything happen: wake for that, not for every byte.
            const auto lineEnd =
                std::find_if(m_input.begin(), m_input.end(),
                             [](const InputByte& b) { return b.hangUp || b.byte == '\r'; });
            // Bytes before the first CR or hang-up change nothing, so the due time of that one is
            // the only input deadline.
            if (lineEnd != m_input.end())
                nextDue = lineEnd->due;
            if (!m_output.empty())
                nextDue =
                    nextDue ? std::min(*nextDue, m_output.front().second) : m_output.front().second;
            if (!m_lateRepeats.empty())
                nextDue = nextDue ? std::min(*nextDue, m_lateRepeats.begin()->first)
                                  : m_lateRepeats.begin()->first;
            if (!m_lateAnswers.empty())
                nextDue = nextDue ? std::min(*nextDue, m_lateAnswers.begin()->first)
                                  : m_lateAnswers.begin()->first;
            if (timerDue)
                nextDue = nextDue ? std::min(*nextDue, *timerDue) : *timerDue;
            // Copied so the write below runs without the lock.
            toWrite = m_unwritten;
            oneByOne = perCharacter();
            hungUp = m_hungUp;
            // No settings are read while the slave is closed; the request is used up either way.
            wantSettings = m_wantSettings && !m_hungUp;
            m_wantSettings = false;
            // A reboot answer meant for after the close is handed over once the client has closed
            // the slave and no slave is held yet, for holdInPort to leave in the port.
            if (m_hungUp && m_heldSlave < 0 && m_rebootAnswer == RebootAnswer::AfterClose &&
                !m_lateAnswer.empty())
                lateAnswer = std::exchange(m_lateAnswer, {});
        }

        // After closing the master and the link, every queue and the partial line are cleared, and
        // unplug() is woken by the notify; the next passes then park in the m_master < 0 branch.
        if (unplug) {
            closeMaster();
            std::lock_guard lock(m_mutex);
            m_unplugged = true;
            m_input.clear();
            m_output.clear();
            m_lateRepeats.clear();
            m_lateAnswers.clear();
            m_unwritten.clear();
            m_lineBuffer.clear();
            m_linesChanged.notify_all();
            continue;
        }

        // The settings the client set are read from its termios through an own descriptor on the
        // slave, once per session start.
        if (wantSettings) {
            std::optional<EmulatorSerialSettings> settings;
            const int fd = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            termios tio{};
            if (fd >= 0 && ::tcgetattr(fd, &tio) == 0) {
                EmulatorSerialSettings s;
                s.baudrate = baudOf(::cfgetospeed(&tio));
                // Any character size other than 5, 6 or 7 bits is reported as 8.
                switch (tio.c_cflag & CSIZE) {
                case CS5:
                    s.dataBits = 5;
                    break;
                case CS6:
                    s.dataBits = 6;
                    break;
                case CS7:
                    s.dataBits = 7;
                    break;
                default:
                    s.dataBits = 8;
                    break;
                }
                s.parity = (tio.c_cflag & PARENB) != 0;
                s.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
                s.hardwareFlowControl = (tio.c_cflag & CRTSCTS) != 0;
                s.softwareFlowControl = (tio.c_iflag & (IXON | IXOFF)) != 0;
                // Raw means no canonical input, echo, signals or extended input, no output
                // processing, and no CR or NL translation or bit stripping on input.
                s.raw = !(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) &&
                        !(tio.c_oflag & OPOST) && !(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
                settings = s;
            }
            if (fd >= 0)
                ::close(fd);
            std::lock_guard lock(m_mutex);
            // A failed read keeps the last settings, but waiters are still woken.
            if (settings)
                m_settings = settings;
            m_linesChanged.notify_all();
        }

        if (!lateAnswer.empty() && m_master >= 0)
            holdInPort(lateAnswer);

        // With no master, after an unplug, only the wake pipe is watched, without bound, until the
        // destructor's wake makes the loop see m_stop.
        if (m_master < 0) {
            pollfd p{m_wakeRead, POLLIN, 0};
            ::poll(&p, 1, -1);
            while (::read(m_wakeRead, buffer.data(), buffer.size()) > 0) {
            }
            continue;
        }

        if (!toWrite.empty() && !hungUp) {
            // Character-wise, each character is a write of its own, so the client sees them
            // one by one as from a UART.
            const std::size_t step = oneByOne ? 1 : toWrite.size();
            std::size_t written = 0;
            bool failed = false;
            // The loop stops on the first write that takes nothing; what is left stays in
            // m_unwritten for a later pass.
            while (written < toWrite.size()) {
                const ssize_t n = ::write(m_master, toWrite.data() + written,
                                          std::min(step, toWrite.size() - written));
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                    continue;
                }
                // EAGAIN and EINTR keep the rest for later; any other write error drops all
                // pending output.
                failed = n < 0 && errno != EAGAIN && errno != EINTR;
                break;
            }
            std::lock_guard lock(m_mutex);
            // Only this thread changes m_unwritten, so the prefix written from the copy is still
            // its front here.
            if (failed)
                m_unwritten.clear();
            else
                m_unwritten.erase(0, written);
        }

        // Wait until the next byte is due, to the microsecond, or without bound.
        std::optional<Clock::duration> wait;
        // A deadline already passed gives a zero wait, so the next pass follows at once.
        if (nextDue)
            wait = std::max(*nextDue - Clock::now(), Clock::duration::zero());

        if (hungUp) {
            // Hang-up shows until the client opens the slave again; look now and then.
            pollfd m{m_master, POLLIN, 0};
            ::poll(&m, 1, 0);
            // POLLHUP with nothing to read is taken as the slave still being closed; the wait is
            // cut to kHangUpPoll so a reopen is noticed soon.
            if ((m.revents & POLLHUP) && !(m.revents & POLLIN)) {
                pollfd w{m_wakeRead, POLLIN, 0};
                pollFor(&w, 1, std::min<Clock::duration>(wait.value_or(kHangUpPoll), kHangUpPoll));
                while (::read(m_wakeRead, buffer.data(), buffer.size()) > 0) {
                }
                continue;
            }
            std::lock_guard lock(m_mutex);
            // The client has the slave open again, or has sent bytes: normal polling resumes on
            // the next pass.
            m_hungUp = false;
            continue;
        }

        bool pendingWrite = false;
        {
            std::lock_guard lock(m_mutex);
            pendingWrite = !m_unwritten.empty();
        }
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0},
                         {m_master, short(POLLIN | (pendingWrite ? POLLOUT : 0)), 0}};
        // POLLOUT is asked for while bytes are pending; without another deadline the 10 ms bound
        // still makes the write be tried again.
        if (pendingWrite && !wait)
            wait = std::chrono::milliseconds(10);
        const int r = pollFor(fds, 2, wait);
        // An interrupted ppoll just starts a new pass.
        if (r < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            while (::read(m_wakeRead, buffer.data(), buffer.size()) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) {
            // One read a pass; anything further is read on the next.
            const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
            if (n > 0) {
                std::lock_guard lock(m_mutex);
                takeBytes(buffer.data(), static_cast<std::size_t>(n), Clock::now());
            } else if (n < 0 && errno == EIO) {
                fds[1].revents |= POLLHUP;
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            // The client closed the slave: what it sent is still taken; answers are dropped.
            std::lock_guard lock(m_mutex);
            m_hungUp = true;
            dropSession();
        }
    }
}

void DeviceEmulator::holdInPort(const std::string& bytes) {
    // While the emulator has the slave open, the port is not released and keeps its input
    // for the client's next open.
    const int fd = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Without the slave open the answer is not sent and not counted.
    if (fd < 0)
        return;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio); // no echo of the answer back to the master
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    // Written on the master, the bytes sit in the slave's input, which stays there while
    // m_heldSlave keeps the port open.
    const ssize_t n = ::write(m_master, bytes.data(), bytes.size());
    std::lock_guard lock(m_mutex);
    // The held slave is closed by handleLine at the client's next first line, or by closeMaster.
    m_heldSlave = fd;
    if (n == static_cast<ssize_t>(bytes.size()))
        ++m_lateAnswersSent;
}

// Each byte is due one character time after the previous one, or after now when the line was idle:
// three bytes at 115200 baud become due at now + 86.8, 173.6 and 260.4 µs.
void DeviceEmulator::takeBytes(const char* data, std::size_t size, Clock::time_point now) {
    const auto perChar = charTime();
    for (std::size_t i = 0; i < size; ++i) {
        m_inputFree = std::max(now, m_inputFree) + perChar;
        m_input.push_back({m_inputFree, data[i], false});
    }
}

// Called on the thread under the lock when the client closes the slave: pending answers are lost,
// as a real adapter's would be.
void DeviceEmulator::dropSession() {
    m_output.clear();
    m_lateRepeats.clear();
    m_lateAnswers.clear();
    m_unwritten.clear();
    // The bytes sent before the close are still taken; the partial line ends after them.
    const auto due = m_input.empty() ? Clock::now() : m_input.back().due;
    // The marker has no byte of its own; releaseInput only looks at its hangUp flag.
    m_input.push_back({due, '\0', true});
}

// Runs under the lock; bytes are taken only once their UART time has passed, so a line is handled
// when its CR would have arrived.
void DeviceEmulator::releaseInput(Clock::time_point now) {
    while (!m_input.empty() && m_input.front().due <= now) {
        const InputByte in = m_input.front();
        m_input.pop_front();
        if (in.hangUp) {
            // The session ends, so the next line starts a new one in handleLine.
            m_lineBuffer.clear();
            m_sessionStarted = false;
        } else if (in.byte == '\r') {
            // Moved out and then cleared, since a moved-from string is left in an unspecified
            // state.
            const std::string line = std::move(m_lineBuffer);
            m_lineBuffer.clear();
            // The answer follows the line's end, not this thread's late wake-up.
            handleLine(line, in.due);
        } else if (m_lineBuffer.size() < kMaxLine) {
            m_lineBuffer.push_back(in.byte);
        }
    }
}

// False from the moment an unplug is asked for, so no output is queued while the master is being
// closed.
bool DeviceEmulator::outputHeard() const {
    return !m_hungUp && !m_unplugged && !m_unplugRequested;
}

// Output is due when its last byte would be off the wire: at 115200 baud a 10-byte line sent whole
// is due 868 µs after the later of now and the end of earlier output.
void DeviceEmulator::queueOutput(const std::string& bytes, Clock::time_point now) {
    if (!outputHeard())
        return; // nobody listens: a real adapter's bytes are lost too
    // Character-wise each byte is an entry with its own due time, so run() writes them one at a
    // time.
    if (perCharacter()) {
        for (char c : bytes) {
            m_outputFree = std::max(now, m_outputFree) + charTime();
            m_output.emplace_back(std::string(1, c), m_outputFree);
        }
        return;
    }
    m_outputFree = std::max(now, m_outputFree) + charTime() * static_cast<Clock::rep>(bytes.size());
    m_output.emplace_back(bytes, m_outputFree);
}

void DeviceEmulator::queueLines(const std::string& lines, Clock::time_point now) {
    queueOutput(adapterBytes(lines), now);
}

// Each CR becomes the configured line end and each line gets the noise before it; a BELL at a line
// start passes alone. With CrLf, "z\r\a" becomes "z\r\n\a".
std::string DeviceEmulator::adapterBytes(const std::string& lines) const {
    if (m_lineEnd == LineEnd::Cr && !m_noiseBeforeLines)
        return lines;
    const std::string end = m_lineEnd == LineEnd::CrLf ? "\r\n"
                            : m_lineEnd == LineEnd::Lf ? "\n"
                                                       : "\r";
    std::string out;
    bool lineStart = true;
    for (const char c : lines) {
        if (lineStart && c == '\a') {
            out.push_back(c); // a refusal, not a line
            continue;
        }
        if (lineStart && m_noiseBeforeLines)
            out += kNoise;
        lineStart = c == '\r';
        if (lineStart)
            out += end;
        else
            out.push_back(c);
    }
    return out;
}

// ---------------------------------------------------------------- the adapter

void DeviceEmulator::handleLine(const std::string& line, Clock::time_point now) {
    // Runs on the thread under the lock, now being the due time of the line's CR; every line,
    // frames included, is kept for receivedLines.
    m_lines.push_back(line);
    // The first line after a start or a hang-up opens a session.
    if (!m_sessionStarted) {
        m_sessionStarted = true;
        ++m_sessions;
        m_wantSettings = true;
        if (m_heldSlave >= 0) {
            // The client has the port again: note what it left unread, and let the port go.
            int queued = 0;
            // FIONREAD on the held slave gives the bytes the client left unread in the port before
            // it came back.
            if (::ioctl(m_heldSlave, FIONREAD, &queued) == 0)
                m_leftAtReopen = static_cast<std::size_t>(std::max(queued, 0));
            ::close(m_heldSlave);
            m_heldSlave = -1;
        }
        m_commandLines = 0;
        // A reboot answer held for after the reopen goes out once the client's first line of the
        // new session arrives.
        if (m_rebootAnswer == RebootAnswer::AfterReopen && !m_lateAnswer.empty()) {
            queueOutput(std::exchange(m_lateAnswer, {}), now);
            ++m_lateAnswersSent;
        }
    }
    m_linesChanged.notify_all();

    static const std::string kOk = "\r";
    static const std::string kError = "\a";
    const bool frameLine =
        !line.empty() && std::string_view("tTrR").find(line.front()) != std::string_view::npos;
    // An adapter that answers only some of its command lines, or more than them.
    bool quiet = false;
    std::size_t extraReplies = 0;
    // Only command lines count. With a limit of 7, the fifth gets two extra CRs, the sixth and
    // seventh are answered plainly, and from the eighth on none is answered.
    if (!frameLine && m_openLineReplies) {
        ++m_commandLines;
        quiet = m_commandLines > *m_openLineReplies;
        if (m_commandLines == 5 && *m_openLineReplies > 5)
            extraReplies = std::size_t(*m_openLineReplies - 5);
    }
    // A quiet line gets nothing; otherwise holdOpenReply may keep the reply back until the
    // session's first frame.
    const auto commandReply = [&](const std::string& reply) {
        if (!quiet && !holdOpenReply(reply + std::string(extraReplies, '\r')))
            queueLines(reply + std::string(extraReplies, '\r'), now);
    };
    if (line.empty()) {
        commandReply(kOk);
        return;
    }
    switch (line.front()) {
    case 'C':
        // Only a bare C is taken; anything longer falls to the BELL below.
        if (line.size() != 1)
            break;
        m_channelOpen = false;
        commandReply(kOk);
        return;
    case 'S':
        // A bit rate digit from 0 to 8 is taken only while the channel is closed.
        if (line.size() != 2 || line[1] < '0' || line[1] > '8' || m_channelOpen)
            break;
        m_bitrateCode = line[1];
        commandReply(kOk);
        return;
    case 'O':
        if (line.size() != 1 || m_channelOpen)
            break;
        m_channelOpen = true;
        commandReply(kOk);
        // The boot-up line follows the OK once after each reboot, when reboot() set m_bootUpDue.
        if (std::exchange(m_bootUpDue, false))
            queueLines(adapterLine(kBootUpLine, now), now);
        return;
    case 't':
    case 'T':
    case 'r':
    case 'R': {
        // Noted before any refusal, so refusals of this request are counted against it.
        noteFrameLine(line);
        // A refusal from beforeFrameReply takes the refusal path below.
        if (beforeFrameReply(now))
            break;
        // Refused as by a full transmit queue: the BELL below, and the frame goes nowhere.
        if (m_refuseEvery > 0 && ++m_frameLines % m_refuseEvery == 0)
            break;
        const auto frame = SlcanLineParser::parseLine(line);
        // A line that does not parse, or a frame while the channel is closed, is refused.
        if (!frame || !m_channelOpen)
            break;
        // A refused reboot never reaches the node.
        if (m_refuseReboots > 0 && isRebootFrame(*frame)) {
            --m_refuseReboots;
            if (m_rebootBellAfter.count() > 0) {
                // Taken into the adapter's queue, dropped there later.
                queueLines("\r", now);
                // The late BELL goes through m_lateRepeats, which run() queues as it stands,
                // without adapterBytes.
                m_lateRepeats.emplace(now + m_rebootBellAfter, std::string(1, '\a'));
                return;
            }
            break;
        }
        const std::string acknowledgement = frame->extended ? "Z\r" : "z\r";
        // These frames are still handled; the replies alternate, the first a bare BELL, the second
        // the acknowledgement and a BELL.
        if (m_garbage || (m_strayBells && ++m_framesTaken % m_strayBellEvery == 0)) {
            queueOutput(++m_strayBellFrames % 2 ? kError : adapterBytes(acknowledgement) + kError,
                        now);
            noteFrameRefused(now);
        } else if (m_acknowledgeFrames)
            queueLines(acknowledgement, now);
        // The node answers even after a stray BELL.
        afterFrameTaken(now);
        handleFrame(*frame, now);
        return;
    }
    default:
        break;
    }
    // Frame lines get the configured refusal; any other line a BELL, subject to quiet and holding
    // like other command replies.
    if (frameLine) {
        queueOutput(frameRefusal(), now);
        noteFrameRefused(now);
    } else
        commandReply(kError);
}

// ---------------------------------------------------------------- adapter and node time-outs

bool DeviceEmulator::holdOpenReply(const std::string& reply) {
    // This and beforeFrameReply both reset the per-session state once m_sessions has moved on,
    // whichever of them runs first in a new session.
    if (m_heldSession != m_sessions) {
        m_heldSession = m_sessions;
        m_heldOpenReplies.clear();
        m_firstFrameSeen = false;
    }
    // Without a delay set, or once the session's first frame has come, replies go out at once.
    if (!m_lateOpenReplies || m_firstFrameSeen)
        return false;
    m_heldOpenReplies += reply;
    return true;
}

bool DeviceEmulator::beforeFrameReply(Clock::time_point now) {
    if (m_heldSession != m_sessions) {
        m_heldSession = m_sessions;
        m_heldOpenReplies.clear();
        m_firstFrameSeen = false;
    }
    if (!m_firstFrameSeen) {
        m_firstFrameSeen = true;
        // The replies held since the session began go out with the first frame line, after the set
        // delay.
        if (!m_heldOpenReplies.empty())
            queueLines(std::exchange(m_heldOpenReplies, {}),
                       now + m_lateOpenReplies.value_or(std::chrono::milliseconds(0)));
    }
    // With lagging acknowledgements, the acknowledgement owed for the previous frame comes before
    // anything for this one.
    if (std::exchange(m_ackDue, false))
        queueLines("z\r", now);
    // Each refused frame uses up one of the count set by setRefuseNextFrames.
    if (m_refuseNext == 0)
        return false;
    --m_refuseNext;
    return true;
}

void DeviceEmulator::afterFrameTaken(Clock::time_point now) {
    // The owed acknowledgement is sent by beforeFrameReply at the next frame; the time starts the
    // SDO server time-out.
    m_ackDue = m_laggingAcks;
    m_lastFrameTaken = now;
}

// The CR or z line goes through adapterBytes for the line end; the BELL never does.
std::string DeviceEmulator::frameRefusal() const {
    switch (m_refusalReply) {
    case RefusalReply::CrThenBell:
        return adapterBytes("\r") + "\a";
    case RefusalReply::ZThenBell:
        return adapterBytes("z\r") + "\a";
    case RefusalReply::Bell:
        break;
    }
    return "\a";
}

// Runs under the lock every pass; the earliest deadline it returns bounds run()'s wait.
std::optional<DeviceEmulator::Clock::time_point> DeviceEmulator::runTimers(Clock::time_point now) {
    std::optional<Clock::time_point> next;
    if (m_heartbeatPeriod.count() > 0 && m_channelOpen && m_master >= 0) {
        if (m_nextHeartbeat <= now) {
            queueLines(adapterLine(kHeartbeatLine, now), now);
            // The next heartbeat is set from now, so a late pass sends one heartbeat and not the
            // ones it missed.
            m_nextHeartbeat = now + m_heartbeatPeriod;
        }
        next = m_nextHeartbeat;
    }
    // An upload in progress is aborted once no frame has been taken for the time-out since the
    // last one.
    if (m_serverTimeout.count() > 0 && m_upload) {
        const auto end = m_lastFrameTaken + m_serverTimeout;
        if (end <= now) {
            constexpr std::uint32_t kTimedOut = 0x05040000;
            // Once the upload is dropped, a later segment request is answered with kAbortCommand.
            const CanFrame abort = abortFrame(m_upload->key, kTimedOut);
            m_upload.reset();
            queueLines(adapterLine(SlcanBus::frameLine(abort), now), now);
        } else {
            next = next ? std::min(*next, end) : end;
        }
    }
    return next;
}

// ---------------------------------------------------------------- the node

void DeviceEmulator::handleFrame(const CanFrame& frame, Clock::time_point now) {
    if (m_bitrateCode != kBusBitrateCode)
        return; // the adapter is on another bit rate: the node hears nothing
    // Only standard data frames with 8 bytes to kRequestId reach the node.
    if (frame.id != kRequestId || frame.extended || frame.remote || frame.data.size() != 8)
        return;
    const std::uint8_t specifier = frame.data[0] & kSpecifierMask;
    if (specifier == kInitiateUpload || specifier == kInitiateDownload) {
        const Key key{static_cast<std::uint16_t>(frame.data[1] | frame.data[2] << 8),
                      frame.data[3]};
        // The stored count is how many more requests for the key pass: with 2, two pass and the
        // third is lost, and the key is then forgotten.
        if (const auto lost = m_loseOnce.find(key); lost != m_loseOnce.end()) {
            if (lost->second == 0) {
                m_loseOnce.erase(lost);
                return; // lost on the bus: the node never sees it
            }
            --lost->second;
        }
    }
    // Lost requests are not counted; the rest are, even when left unanswered below.
    ++m_requests;
    // Counted for the request line noted last, the one this frame came from.
    if (!m_requestCopies.empty())
        ++m_requestCopies.back().received;
    m_linesChanged.notify_all();
    if (m_silentAfterReboot && now < m_silentUntil)
        return;
    // With a limit of 3, the first three requests are answered and none after.
    if (m_answerLimit && m_requests > *m_answerLimit)
        return;
    const auto reply = answer(frame, now);
    if (!reply)
        return;
    // An upload segment answer has zero in its top three bits.
    const bool segment = (reply->data[0] & kSpecifierMask) == 0;
    // The latency applies to every answer, the segment delay only to segments.
    const auto at = (segment ? now + m_segmentDelay : now) + m_answerLatency;
    // A slow node's answer waits aside until its time; any other goes to the output now.
    const bool held = m_answerLatency.count() > 0;
    std::string heldOutput;
    // Held, everything for this answer is gathered and stored as one late answer; otherwise each
    // part is queued at the answer's time.
    const auto put = [&](const std::string& bytes) {
        if (held)
            heldOutput += bytes;
        else
            queueOutput(bytes, at);
    };
    if (m_heartbeat)
        put(adapterBytes(adapterLine(kHeartbeatLine, at)));
    if (m_garbage)
        put(adapterBytes(garbageLines()));
    if (m_strayEvery > 0 && ++m_answers % m_strayEvery == 0)
        put(adapterBytes(adapterLine(kStrayLine, at)));
    // The one-byte frame carries only the toggle bit of the segment that follows.
    if (segment && m_oneByteBeforeSegments) {
        CanFrame cut;
        cut.id = kAnswerId;
        cut.data = {static_cast<std::uint8_t>(reply->data[0] & kToggle)};
        put(adapterBytes(adapterLine(SlcanBus::frameLine(cut), at)));
    }
    const std::string answerLine = adapterLine(SlcanBus::frameLine(*reply), at);
    const std::string line = adapterBytes(answerLine);
    if (m_lostCarriageReturn) {
        std::string heartbeat = adapterLine(kHeartbeatLine, at);
        heartbeat.pop_back(); // its CR lost: the answer line follows it directly
        put(adapterBytes(heartbeat + answerLine));
    } else {
        put(line);
    }
    // Stored with the index of its request; handleLine noted that request first, so
    // m_requestCopies is not empty here.
    if (held) {
        m_lateAnswers.emplace(at, std::make_pair(heldOutput, m_requestCopies.size() - 1));
        heldOutput.clear();
    } else if (outputHeard() && !m_answeredAt.empty() && !m_answeredAt.back()) {
        m_answeredAt.back() = m_outputFree;
    }
    // The answer is through at the end of the output queued so far.
    if (m_repeatLate.count() > 0 && outputHeard())
        m_lateRepeats.emplace(
            (held ? at + charTime() * static_cast<Clock::rep>(line.size()) : m_outputFree) +
                m_repeatLate,
            line);
    if (m_repeatAnswers)
        put(line);
    const bool last = reply->data[0] & kSizeIndicated; // the no-more-segments bit
    if (segment && (m_repeatSegments == RepeatSegments::Every ||
                    (m_repeatSegments == RepeatSegments::Last && last)))
        put(line);
    // heldOutput was cleared after the first entry, so this holds only the copies put after it.
    if (held && !heldOutput.empty())
        m_lateAnswers.emplace(at, std::make_pair(heldOutput, m_requestCopies.size() - 1));
}

// frameLine has to end in a CR, which is cut off and put back after the stamp.
std::string DeviceEmulator::adapterLine(const std::string& frameLine, Clock::time_point now) const {
    if (!m_timeStamps)
        return frameLine;
    // The adapter's millisecond counter wraps once a minute.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_started).count();
    // Four hex digits of the milliseconds: 61234 ms since the start gives 1234, written "04D2".
    const auto stamp = static_cast<std::uint32_t>(ms % 60000);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = frameLine.substr(0, frameLine.size() - 1);
    for (int shift = 12; shift >= 0; shift -= 4)
        line.push_back(kHex[(stamp >> shift) & 0xF]);
    line.push_back('\r');
    return line;
}

// The abort frame names the key and carries the code, both little-endian.
CanFrame DeviceEmulator::abortFrame(Key key, std::uint32_t code) const {
    CanFrame frame;
    frame.id = kAnswerId;
    frame.data = {kAbort,
                  static_cast<std::uint8_t>(key.first),
                  static_cast<std::uint8_t>(key.first >> 8),
                  key.second,
                  static_cast<std::uint8_t>(code),
                  static_cast<std::uint8_t>(code >> 8),
                  static_cast<std::uint8_t>(code >> 16),
                  static_cast<std::uint8_t>(code >> 24)};
    return frame;
}

CanFrame DeviceEmulator::uploadSegment() {
    Upload& up = *m_upload;
    // m_endUploadAfter cuts the transfer short of the entry's real length.
    const std::size_t end = std::min(up.data.size(), m_endUploadAfter.value_or(up.data.size()));
    const std::size_t count =
        up.offset < end ? std::min<std::size_t>(std::size_t(m_segmentBytes), end - up.offset) : 0;
    // Last once the end is reached; at the end already, count is 0 and the frame says seven unused
    // bytes and no more.
    const bool last = up.offset + count >= end;
    CanFrame frame;
    frame.id = kAnswerId;
    frame.data.assign(8, m_paddingGarbage ? kGarbageByte : std::uint8_t{0});
    frame.data[0] =
        static_cast<std::uint8_t>((up.toggle ? kToggle : 0) | ((7 - count) << 1) | (last ? 1 : 0));
    std::copy_n(up.data.begin() + static_cast<std::ptrdiff_t>(up.offset), count,
                frame.data.begin() + 1);
    // The cut last segment clears its unused-byte count and leaves out the padding.
    if (last && m_cutLastSegment) {
        frame.data[0] &= static_cast<std::uint8_t>(~kUnusedBytesMask);
        frame.data.resize(1 + count);
    }
    up.offset += count;
    up.toggle = !up.toggle;
    if (last)
        m_upload.reset();
    return frame;
}

// handleFrame lets only 8-byte requests through, so every data index below exists.
std::optional<CanFrame> DeviceEmulator::answer(const CanFrame& request, Clock::time_point now) {
    const std::uint8_t command = request.data[0];
    const Key key{static_cast<std::uint16_t>(request.data[1] | request.data[2] << 8),
                  request.data[3]};
    const std::uint8_t specifier = command & kSpecifierMask;

    if (specifier == kUploadSegment) {
        if (!m_upload)
            return abortFrame(key, kAbortCommand);
        // A toggle not alternating ends the transfer, aborting with the key being uploaded.
        if (bool(command & kToggle) != m_upload->toggle) {
            const Key uploading = m_upload->key;
            m_upload.reset();
            return abortFrame(uploading, kAbortToggle);
        }
        return uploadSegment();
    }
    // A client's abort ends any upload and gets no answer.
    if (specifier == kAbort) {
        m_upload.reset();
        return std::nullopt;
    }
    if (specifier != kInitiateUpload && specifier != kInitiateDownload)
        return abortFrame(key, kAbortCommand);

    // Any initiate request ends an upload in progress.
    m_upload.reset();
    // Checked in this order: silent entries, fixed aborts, aborts for reads or writes, then
    // counted aborts.
    if (m_silentEntries.count(key))
        return std::nullopt;
    if (auto it = m_aborts.find(key); it != m_aborts.end())
        return abortFrame(key, it->second);
    const auto& oneWay = specifier == kInitiateUpload ? m_readAborts : m_writeAborts;
    if (auto it = oneWay.find(key); it != oneWay.end())
        return abortFrame(key, it->second);
    if (auto it = m_abortTimes.find(key); it != m_abortTimes.end()) {
        AbortTimes& aborts = it->second;
        // With 1 passed and 2 times, the first request is answered, the next two are aborted, and
        // the key is then forgotten.
        if (aborts.passed > 0) {
            --aborts.passed;
        } else {
            const std::uint32_t code = aborts.code;
            if (--aborts.times <= 0)
                m_abortTimes.erase(it);
            return abortFrame(key, code);
        }
    }
    // The entries are refreshed before each access: 90061 s since the start reads as 1 second, 1
    // minute, 1 hour and 1 day.
    if (key.first == kRebootIndex && key.second >= kTimeFromStartSubindex &&
        key.second <= kTimeFromStartSubindex + 3) {
        // Whole seconds, minutes, hours and days since the node started.
        if (auto time = m_entries.find(key); time != m_entries.end()) {
            const auto ran = std::chrono::duration_cast<std::chrono::seconds>(now - m_nodeStarted);
            const std::int64_t seconds = std::max<std::int64_t>(ran.count(), 0);
            static constexpr std::int64_t kPart[4][2] = {
                {1, 60}, {60, 60}, {3600, 24}, {86400, 65536}};
            const auto& part = kPart[key.second - kTimeFromStartSubindex];
            storeNumber(time->second, (seconds / part[0]) % part[1]);
        }
    }
    const auto found = m_entries.find(key);
    // m_objects tells an index the dictionary has from one it lacks.
    if (found == m_entries.end())
        return abortFrame(key, m_objects.count(key.first) ? kAbortNoSubindex : kAbortNoObject);
    Entry& entry = found->second;
    if (entry.datatype == kDomain)
        return abortFrame(key, kAbortUnsupportedAccess);

    CanFrame reply;
    reply.id = kAnswerId;
    reply.data.assign(8, 0);
    reply.data[1] = request.data[1];
    reply.data[2] = request.data[2];
    reply.data[3] = request.data[3];

    if (specifier == kInitiateUpload) {
        const std::size_t width = widthOf(entry.datatype);
        std::size_t size = entry.bytes.size();
        // Numeric entries go expedited up to four bytes; texts only from one to four bytes, so an
        // empty text goes segmented.
        const bool expedited = width > 0 ? width <= 4 : (size > 0 && size <= 4);
        if (expedited) {
            // An unsigned value in the bytes it needs: its high zero bytes left out.
            if (m_shortExpedited && isInteger(entry.datatype) && !isSigned(entry.datatype) &&
                entry.datatype != DataType::boolean) {
                // At least one byte is kept: a uint32 of 5 goes as one byte.
                while (size > 1 && entry.bytes[size - 1] == 0)
                    --size;
            }
            // The unused-byte count sits in bits 2 and 3: two bytes give 0x40 | 0x08 | 0x02 | 0x01
            // = 0x4B.
            reply.data[0] = static_cast<std::uint8_t>(kInitiateUpload | ((4 - size) << 2) |
                                                      kExpedited | kSizeIndicated);
            std::copy_n(entry.bytes.begin(), size, reply.data.begin() + 4);
            const auto unused = reply.data.begin() + 4 + static_cast<std::ptrdiff_t>(size);
            if (m_paddingGarbage)
                std::fill(unused, reply.data.end(), kGarbageByte);
            // A signed register goes out as its 32-bit form.
            else if (isSigned(entry.datatype) && size > 0 && (entry.bytes.back() & 0x80))
                std::fill(unused, reply.data.end(), std::uint8_t{0xFF});
            if (m_cutExpedited)
                reply.data.resize(4 + size);
            return reply;
        }
        // The initiate answer carries the length in its last four bytes, unless set to go without.
        if (m_uploadWithoutSize) {
            reply.data[0] = kInitiateUpload;
        } else {
            reply.data[0] = kInitiateUpload | kSizeIndicated;
            for (std::size_t i = 0; i < 4; ++i)
                reply.data[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
        // The upload starts at offset 0 with the toggle clear, as the first segment request has to
        // have it.
        m_upload = Upload{key, entry.bytes, 0, false};
        return reply;
    }

    // Expedited download only; the command byte says how many of the four bytes count.
    if (!(command & kExpedited))
        return abortFrame(key, kAbortUnsupportedAccess);
    // With the size bit set, bits 2 and 3 count unused bytes: 0x2B means two bytes, 0x2F one;
    // without it all four count.
    const std::size_t size = (command & kSizeIndicated) ? 4 - ((command >> 2) & 3) : 4;
    const std::size_t width = widthOf(entry.datatype);
    if (width > 4)
        return abortFrame(key, kAbortUnsupportedAccess);
    // A numeric entry takes only its exact width; texts take any one to four bytes.
    if (width > 0 && size != width)
        return abortFrame(key, kAbortLength);
    entry.bytes.assign(request.data.begin() + 4,
                       request.data.begin() + 4 + static_cast<std::ptrdiff_t>(size));
    // The write is confirmed, but the entry keeps the value set by setHeldInstead.
    if (auto held = m_heldInstead.find(key); held != m_heldInstead.end())
        entry.bytes = held->second;
    // The command words are read from all four data bytes, whatever the size said.
    const std::uint32_t word = static_cast<std::uint32_t>(
        fromLittleEndian(std::vector<std::uint8_t>(request.data.begin() + 4, request.data.end())));

    if (key == Key{kRebootIndex, kRebootSubindex} && word == kRebootWord) {
        // The device confirms the command, then restarts.
        reboot(now);
        reply.data[0] = kDownloadConfirm;
        if (m_rebootAnswer == RebootAnswer::AtOnce)
            return reply;
        // The answer is kept in adapter bytes for run() or handleLine to send later, as
        // setRebootAnswer chose.
        m_lateAnswer = adapterBytes(adapterLine(SlcanBus::frameLine(reply), now));
        if (m_repeatAnswers)
            m_lateAnswer += m_lateAnswer;
        return std::nullopt;
    }
    // Start sets the ADC error bit in the input 1 error entry, stop clears it; any other word is
    // only stored.
    if (key == Key{kAdcEmulationIndex, kAdcEmulationSubindex} &&
        (word == kAdcEmulationStartWord || word == kAdcEmulationStopWord)) {
        m_adcEmulation = word == kAdcEmulationStartWord;
        Entry& errors = m_entries.at({kInput1ErrorsIndex, kInput1ErrorsSubindex});
        std::uint64_t bits = fromLittleEndian(errors.bytes);
        bits = m_adcEmulation ? (bits | kAdcErrorBit) : (bits & ~std::uint64_t{kAdcErrorBit});
        errors.bytes = littleEndian(bits, errors.bytes.size());
        m_linesChanged.notify_all();
    }
    reply.data[0] = kDownloadConfirm;
    return reply;
}

// reboot() takes effect before the confirmation is sent.
void DeviceEmulator::reboot(Clock::time_point now) {
    // Values written so far persist; transfers in progress and run-time modes do not.
    m_upload.reset();
    if (m_adcEmulation) {
        m_adcEmulation = false;
        Entry& errors = m_entries.at({kInput1ErrorsIndex, kInput1ErrorsSubindex});
        errors.bytes = littleEndian(fromLittleEndian(errors.bytes) & ~std::uint64_t{kAdcErrorBit},
                                    errors.bytes.size());
    }
    ++m_reboots;
    m_nodeStarted = now;
    m_bootUpDue = m_bootUpMessage;
    // The device counts its own restarts (0x2001:2, uint16, wrapping).
    if (auto count = m_entries.find({kRebootIndex, kRestartCountSubindex});
        count != m_entries.end() && !m_restartCountStill)
        storeNumber(count->second, (fromLittleEndian(count->second.bytes) + 1) & 0xFFFF);
    if (m_silentAfterReboot)
        m_silentUntil = now + m_rebootSilence;
    m_linesChanged.notify_all();
}

// Two's complement cut to the width: -2 in an int16 is {0xFE, 0xFF}; a datatype of width 0 gets no
// bytes.
void DeviceEmulator::storeNumber(Entry& entry, std::int64_t value) {
    entry.bytes = littleEndian(static_cast<std::uint64_t>(value), widthOf(entry.datatype));
}

void DeviceEmulator::resetToFactoryDefaults() {
    // Everything written since, and any upload, is replaced by the EDS defaults.
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_objects.clear();
    for (const EdsObject& object : eds.objects()) {
        for (const EdsEntry& e : object.entries) {
            const Descriptor& d = e.descriptor;
            Entry entry;
            entry.datatype = d.datatype;
            // A real32 default may be given as a real or an integer; both go in as the float's
            // bits.
            if (d.datatype == DataType::real32) {
                float f = d.defaultKind == Descriptor::DefaultKind::Real
                              ? static_cast<float>(d.defaultReal)
                              : static_cast<float>(d.defaultInteger);
                std::uint32_t bits = 0;
                std::memcpy(&bits, &f, sizeof bits);
                entry.bytes = littleEndian(bits, 4);
            } else if (widthOf(d.datatype) > 0) {
                // Texts and domains start empty.
                storeNumber(entry, d.hasDefault() ? d.defaultInteger : 0);
            }
            m_entries[{d.index, d.subindex}] = std::move(entry);
            auto& highest = m_objects[d.index];
            // m_objects keeps each index's highest sub-index, which also sets a record's entry
            // count.
            highest = std::max(highest, d.subindex);
        }
        // A record reports how many entries follow its sub-index 0.
        if (object.isRecord && object.entries.front().name == "Number of Entries") {
            const Descriptor& first = object.entries.front().descriptor;
            storeNumber(m_entries[{first.index, 0}], m_objects[first.index]);
        }
    }
    // at() throws if the dictionary lacks either entry.
    storeNumber(m_entries.at({0x2000, 1}), kControllerId);
    const std::string name = kDefaultDeviceName;
    m_entries.at({0x1008, 0}).bytes.assign(name.begin(), name.end());
    m_adcEmulation = false;
    m_upload.reset();
}

// ---------------------------------------------------------------- the public API

std::vector<std::string> DeviceEmulator::receivedLines() const {
    // A copy is returned, so the caller reads it without the lock.
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void DeviceEmulator::clearReceivedLines() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

bool DeviceEmulator::waitForLines(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // Woken by m_linesChanged, which handleLine, handleFrame, reboots and an unplug notify; false
    // when the time-out passes first.
    return m_linesChanged.wait_for(lock, timeout, [&] { return m_lines.size() >= count; });
}

std::optional<EmulatorSerialSettings> DeviceEmulator::serialSettings() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

bool DeviceEmulator::channelOpen() const {
    std::lock_guard lock(m_mutex);
    return m_channelOpen;
}

char DeviceEmulator::bitrateCode() const {
    std::lock_guard lock(m_mutex);
    return m_bitrateCode;
}

int DeviceEmulator::sessionCount() const {
    std::lock_guard lock(m_mutex);
    return m_sessions;
}

// Through queueOutput, so paced like any answer and lost while nobody listens; wake() makes the
// thread write it.
void DeviceEmulator::sendRaw(const std::string& bytes) {
    {
        std::lock_guard lock(m_mutex);
        queueOutput(bytes, Clock::now());
    }
    wake();
}

void DeviceEmulator::setValue(std::uint16_t index, std::uint8_t subindex,
                              const DeviceValue& value) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find({index, subindex});
    if (it == m_entries.end())
        throw std::invalid_argument("no such entry in the dictionary");
    encodeValue(it->second, value);
}

void DeviceEmulator::setHeldInstead(std::uint16_t index, std::uint8_t subindex,
                                    const DeviceValue& value) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find({index, subindex});
    if (it == m_entries.end())
        throw std::invalid_argument("no such entry in the dictionary");
    // The change is made on a copy, so the stored value stays as it is.
    Entry held = it->second;
    encodeValue(held, value);
    m_heldInstead[{index, subindex}] = held.bytes;
}

void DeviceEmulator::setAbortOn(std::uint16_t index, std::uint8_t subindex, Requests which,
                                std::uint32_t code) {
    std::lock_guard lock(m_mutex);
    (which == Requests::Reads ? m_readAborts : m_writeAborts)[{index, subindex}] = code;
}

// Strings and domains take text as Latin-1, reals take any number, integers take an integer or a
// bool within rangeOf; anything else throws.
void DeviceEmulator::encodeValue(Entry& entry, const DeviceValue& value) {
    if (entry.datatype == DataType::string || entry.datatype == kDomain) {
        if (!value.isText())
            throw std::invalid_argument("a text entry takes a text");
        const QByteArray bytes = value.toString().toLatin1();
        entry.bytes.assign(bytes.begin(), bytes.end());
    } else if (entry.datatype == DataType::real32 || entry.datatype == DataType::real64) {
        if (!value.isNumber())
            throw std::invalid_argument("a real entry takes a number");
        if (entry.datatype == DataType::real32) {
            const float f = static_cast<float>(value.toReal());
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            entry.bytes = littleEndian(bits, 4);
        } else {
            const double d = value.toReal();
            std::uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            entry.bytes = littleEndian(bits, 8);
        }
    } else {
        if (!value.isInt() && !value.isBool())
            throw std::invalid_argument("an integer entry takes an integer");
        const auto [low, high] = rangeOf(entry.datatype);
        const std::int64_t v = value.toInt();
        if (v < low || v > high)
            throw std::invalid_argument("value out of the entry's range");
        storeNumber(entry, v);
    }
}

DeviceValue DeviceEmulator::value(std::uint16_t index, std::uint8_t subindex) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find({index, subindex});
    // A missing entry gives an empty DeviceValue.
    if (it == m_entries.end())
        return {};
    const Entry& entry = it->second;
    const std::uint64_t raw = fromLittleEndian(entry.bytes);
    switch (entry.datatype) {
    case int(DataType::boolean):
        return DeviceValue(raw != 0);
    case int(DataType::real32): {
        const auto bits = static_cast<std::uint32_t>(raw);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return DeviceValue(static_cast<double>(f));
    }
    case int(DataType::real64): {
        double d = 0;
        std::memcpy(&d, &raw, sizeof d);
        return DeviceValue(d);
    }
    default:
        break;
    }
    if (isInteger(entry.datatype)) {
        const std::size_t bits = 8 * entry.bytes.size();
        // A signed value with its top bit set is extended: int16 bytes {0xFE, 0xFF} read as 0xFFFE
        // and come back as -2.
        if (isSigned(entry.datatype) && bits < 64 && (raw >> (bits - 1)) & 1)
            return DeviceValue(static_cast<long long>(raw | (~std::uint64_t{0} << bits)));
        return DeviceValue(static_cast<long long>(raw));
    }
    // Text entries come back as Latin-1.
    return DeviceValue(QString::fromLatin1(reinterpret_cast<const char*>(entry.bytes.data()),
                                           static_cast<qsizetype>(entry.bytes.size())));
}

void DeviceEmulator::setDeviceName(const std::string& latin1) {
    setValue(
        0x1008, 0,
        DeviceValue(QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()))));
}

int DeviceEmulator::requestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void DeviceEmulator::setAbortTimes(std::uint16_t index, std::uint8_t subindex, std::uint32_t code,
                                   int times, int passed) {
    std::lock_guard lock(m_mutex);
    // A count of 0 or less removes the entry; a negative passed count is taken as 0.
    if (times > 0)
        m_abortTimes[{index, subindex}] = {code, times, std::max(passed, 0)};
    else
        m_abortTimes.erase({index, subindex});
}

void DeviceEmulator::setRestartCountStill(bool on) {
    std::lock_guard lock(m_mutex);
    m_restartCountStill = on;
}

void DeviceEmulator::setBootUpMessage(bool on) {
    std::lock_guard lock(m_mutex);
    m_bootUpMessage = on;
}

void DeviceEmulator::setTimeFromStart(std::chrono::seconds since) {
    std::lock_guard lock(m_mutex);
    // Backdates the node's start, so the time-from-start entries read as running for that long.
    m_nodeStarted = Clock::now() - since;
}

int DeviceEmulator::rebootCount() const {
    std::lock_guard lock(m_mutex);
    return m_reboots;
}

bool DeviceEmulator::adcErrorEmulation() const {
    std::lock_guard lock(m_mutex);
    return m_adcEmulation;
}

void DeviceEmulator::setAbort(std::uint16_t index, std::uint8_t subindex, std::uint32_t code) {
    std::lock_guard lock(m_mutex);
    m_aborts[{index, subindex}] = code;
}

void DeviceEmulator::clearAbort(std::uint16_t index, std::uint8_t subindex) {
    std::lock_guard lock(m_mutex);
    m_aborts.erase({index, subindex});
}

void DeviceEmulator::setSilentEntry(std::uint16_t index, std::uint8_t subindex, bool silent) {
    std::lock_guard lock(m_mutex);
    if (silent)
        m_silentEntries.insert({index, subindex});
    else
        m_silentEntries.erase({index, subindex});
}

void DeviceEmulator::setStopAnsweringAfter(std::optional<int> requests) {
    std::lock_guard lock(m_mutex);
    m_answerLimit = requests;
}

void DeviceEmulator::setHeartbeatBeforeAnswer(bool on) {
    std::lock_guard lock(m_mutex);
    m_heartbeat = on;
}

void DeviceEmulator::setOpenLineReplies(std::optional<int> n) {
    std::lock_guard lock(m_mutex);
    // A negative count is taken as 0, so no command line is answered.
    m_openLineReplies = n ? std::optional<int>(std::max(*n, 0)) : std::nullopt;
}

void DeviceEmulator::setShortExpeditedAnswers(bool on) {
    std::lock_guard lock(m_mutex);
    m_shortExpedited = on;
}

void DeviceEmulator::setRefuseRebootFrames(int count, std::chrono::milliseconds bellAfter) {
    std::lock_guard lock(m_mutex);
    m_refuseReboots = std::max(count, 0);
    m_rebootBellAfter = std::max(bellAfter, std::chrono::milliseconds(0));
}

void DeviceEmulator::setStrayBells(bool on, int every) {
    std::lock_guard lock(m_mutex);
    m_strayBells = on;
    // At least 1, so the modulo in handleLine never divides by zero.
    m_strayBellEvery = std::max(every, 1);
}

void DeviceEmulator::setAnswerLatency(std::chrono::milliseconds latency) {
    std::lock_guard lock(m_mutex);
    m_answerLatency = std::max(latency, std::chrono::milliseconds(0));
}

std::vector<DeviceEmulator::RequestCopies> DeviceEmulator::requestCopies() const {
    std::lock_guard lock(m_mutex);
    return m_requestCopies;
}

// Every new request adds one slot to m_answeredAt too, so both stay the same length and the last
// slots belong to the same request.
void DeviceEmulator::noteFrameLine(const std::string& line) {
    // A copy goes right after the frame it copies: the same line again is the same request.
    if (m_requestCopies.empty() || m_requestCopies.back().line != line) {
        m_requestCopies.push_back({line, 0, 0});
        m_answeredAt.emplace_back();
    }
}

// A refusal counts only while the request's answer has not yet been through.
void DeviceEmulator::noteFrameRefused(Clock::time_point now) {
    if (m_requestCopies.empty())
        return;
    const auto& answered = m_answeredAt.back();
    if (!answered || now < *answered)
        ++m_requestCopies.back().refusedBeforeAnswer;
}

void DeviceEmulator::setGarbageBeforeAnswer(bool on) {
    std::lock_guard lock(m_mutex);
    m_garbage = on;
}

void DeviceEmulator::setBaudrate(int baudrate) {
    std::lock_guard lock(m_mutex);
    // 0 switches off pacing: charTime is zero and output goes whole.
    m_baudrate = std::max(baudrate, 0);
}

void DeviceEmulator::setSilentAfterReboot(bool on, std::chrono::milliseconds duration) {
    std::lock_guard lock(m_mutex);
    m_silentAfterReboot = on;
    m_rebootSilence = duration;
}

void DeviceEmulator::setRebootAnswer(RebootAnswer when) {
    std::lock_guard lock(m_mutex);
    m_rebootAnswer = when;
}

std::optional<std::size_t> DeviceEmulator::bytesLeftInPortAtReopen() const {
    std::lock_guard lock(m_mutex);
    return m_leftAtReopen;
}

int DeviceEmulator::lateAnswersSent() const {
    std::lock_guard lock(m_mutex);
    return m_lateAnswersSent;
}

void DeviceEmulator::setRepeatSegmentAnswers(RepeatSegments which) {
    std::lock_guard lock(m_mutex);
    m_repeatSegments = which;
}

void DeviceEmulator::setRepeatAnswers(bool on) {
    std::lock_guard lock(m_mutex);
    m_repeatAnswers = on;
}

void DeviceEmulator::setStrayFrameEvery(int n) {
    std::lock_guard lock(m_mutex);
    m_strayEvery = std::max(n, 0);
    // The count starts again, so the stray line comes at the nth answer from now on.
    m_answers = 0;
}

void DeviceEmulator::setOneByteFrameBeforeSegments(bool on) {
    std::lock_guard lock(m_mutex);
    m_oneByteBeforeSegments = on;
}

void DeviceEmulator::setSegmentAnswerDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_segmentDelay = std::max(delay, std::chrono::milliseconds(0));
}

void DeviceEmulator::setAcknowledgeFrames(bool on) {
    std::lock_guard lock(m_mutex);
    m_acknowledgeFrames = on;
}

void DeviceEmulator::setTimeStamps(bool on) {
    std::lock_guard lock(m_mutex);
    m_timeStamps = on;
}

void DeviceEmulator::setPaddingGarbage(bool on) {
    std::lock_guard lock(m_mutex);
    m_paddingGarbage = on;
}

void DeviceEmulator::setCutExpeditedAnswers(bool on) {
    std::lock_guard lock(m_mutex);
    m_cutExpedited = on;
}

void DeviceEmulator::setSegmentBytes(int bytes) {
    // Checked before locking, as it touches no state.
    if (bytes < 1 || bytes > kMaxSegmentBytes)
        throw std::invalid_argument("a segment carries 1 to 7 data bytes");
    std::lock_guard lock(m_mutex);
    m_segmentBytes = bytes;
}

void DeviceEmulator::setEndUploadAfter(std::optional<std::size_t> bytes) {
    std::lock_guard lock(m_mutex);
    m_endUploadAfter = bytes;
}

void DeviceEmulator::setUploadWithoutSize(bool on) {
    std::lock_guard lock(m_mutex);
    m_uploadWithoutSize = on;
}

void DeviceEmulator::setCutLastSegment(bool on) {
    std::lock_guard lock(m_mutex);
    m_cutLastSegment = on;
}

void DeviceEmulator::setLineEnd(LineEnd end) {
    std::lock_guard lock(m_mutex);
    m_lineEnd = end;
}

void DeviceEmulator::setNoiseBeforeLines(bool on) {
    std::lock_guard lock(m_mutex);
    m_noiseBeforeLines = on;
}

void DeviceEmulator::setLostCarriageReturn(bool on) {
    std::lock_guard lock(m_mutex);
    m_lostCarriageReturn = on;
}

void DeviceEmulator::setRefuseEveryNthFrame(int n) {
    std::lock_guard lock(m_mutex);
    m_refuseEvery = std::max(n, 0);
    // The count starts again from this call.
    m_frameLines = 0;
}

void DeviceEmulator::setRepeatAnswersLate(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_repeatLate = std::max(delay, std::chrono::milliseconds(0));
}

void DeviceEmulator::setLateOpenReplies(std::optional<std::chrono::milliseconds> delay) {
    std::lock_guard lock(m_mutex);
    m_lateOpenReplies = delay;
}

void DeviceEmulator::setRefuseNextFrames(int count) {
    std::lock_guard lock(m_mutex);
    m_refuseNext = std::max(count, 0);
}

void DeviceEmulator::setRefusalReply(RefusalReply reply) {
    std::lock_guard lock(m_mutex);
    m_refusalReply = reply;
}

void DeviceEmulator::setLaggingAcknowledgements(bool on) {
    std::lock_guard lock(m_mutex);
    m_laggingAcks = on;
    // Any acknowledgement still owed is dropped.
    m_ackDue = false;
}

void DeviceEmulator::setPeriodicHeartbeat(std::chrono::milliseconds period) {
    {
        std::lock_guard lock(m_mutex);
        m_heartbeatPeriod = std::max(period, std::chrono::milliseconds(0));
        // The first heartbeat is due at once; wake() makes the thread send it without waiting.
        m_nextHeartbeat = Clock::now();
    }
    wake();
}

void DeviceEmulator::setSdoServerTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_mutex);
    m_serverTimeout = std::max(timeout, std::chrono::milliseconds(0));
}

void DeviceEmulator::loseNextRequest(std::uint16_t index, std::uint8_t subindex, int passed) {
    std::lock_guard lock(m_mutex);
    // The number of requests for the key that pass before one is lost.
    m_loseOnce[{index, subindex}] = std::max(passed, 0);
}

// Blocks until the thread has closed the master and set m_unplugged; returns at once if that has
// already happened.
void DeviceEmulator::unplug() {
    std::unique_lock lock(m_mutex);
    if (m_unplugged)
        return;
    m_unplugRequested = true;
    // The lock is let go around wake(), then taken again for the wait, which releases it while it
    // sleeps.
    lock.unlock();
    wake();
    lock.lock();
    m_linesChanged.wait(lock, [&] { return m_unplugged; });
}

bool DeviceEmulator::isUnplugged() const {
    std::lock_guard lock(m_mutex);
    return m_unplugged;
}
