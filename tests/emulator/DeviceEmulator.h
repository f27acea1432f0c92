#pragma once

#include "Values/DeviceValue.h"
#include "Worker/MainModel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct CanFrame;

// The serial settings the client had made when it last began to talk on the line.
struct EmulatorSerialSettings {
    int baudrate = 0; // 0 for a speed without a standard rate
    int dataBits = 0;
    bool parity = false;
    int stopBits = 0;
    bool hardwareFlowControl = false;
    bool softwareFlowControl = false;
    bool raw = false; // no canonical input, echo, signals or output processing
};

// The transmitter as the tool sees it: an slcan adapter on the master side of a pseudo-terminal
// pair with CANopen node 31 behind it, answering SDO requests over the object dictionary. The
// client opens slavePath() (or the link, when one was asked for). Runs its own thread; every
// public member may be called from any thread.
class DeviceEmulator {
public:
    static constexpr std::uint8_t kNodeId = 31;
    static constexpr std::uint32_t kRequestId = 0x600 + kNodeId;   // 0x61F
    static constexpr std::uint32_t kAnswerId = 0x580 + kNodeId;    // 0x59F
    static constexpr std::uint32_t kHeartbeatId = 0x700 + kNodeId; // 0x71F
    // The bit-rate code of the bus the node is on (250 kbit/s).
    static constexpr char kBusBitrateCode = '5';

    // Command words: the reboot word goes to "General Status" "Reboot", the ADC-error
    // emulation words to "Store parameters" "Save Manufacturer Parameters 1".
    static constexpr std::uint16_t kRebootIndex = 0x2001;
    static constexpr std::uint8_t kRebootSubindex = 10;
    static constexpr std::uint8_t kRestartCountSubindex = 2;
    static constexpr std::uint32_t kRebootWord = MainModel::REBOOT_COMMAND;
    static constexpr std::uint16_t kAdcEmulationIndex = 0x1010;
    static constexpr std::uint8_t kAdcEmulationSubindex = 4;
    static constexpr std::uint32_t kAdcEmulationStartWord = MainModel::ADC_ERROR_EMULATION_START;
    static constexpr std::uint32_t kAdcEmulationStopWord = MainModel::ADC_ERROR_EMULATION_STOP;
    // While the emulation runs, this bit is set in "Status Registers 9" (ADC hardware error).
    static constexpr std::uint16_t kInput1ErrorsIndex = 0x321F;
    static constexpr std::uint8_t kInput1ErrorsSubindex = 9;
    static constexpr std::uint32_t kAdcErrorBit = 1u << 3;

    static constexpr std::uint32_t kControllerId = 5;
    // Long enough to need three upload segments.
    static constexpr const char* kDefaultDeviceName = "ZELK-02QX-EMULATOR";
    static constexpr std::chrono::milliseconds kRebootSilence{2000};

    // The heartbeat frame sent before each answer when asked to, and the malformed lines (no
    // BELL among them: the garbage mode sends its stray BELLs as the adapter's replies to the
    // frames, see setGarbageBeforeAnswer).
    static constexpr const char* kHeartbeatLine = "t71F105\r";
    static const std::string& garbageLines();

    struct Options {
        std::string linkPath; // when set, a symbolic link to the slave is made there
        int baudrate = 0;     // throttle both directions to this line speed; 0: no throttle
        // Throttled output leaves character by character, each at its time, as a UART sends
        // it; this releases each piece of output whole once its last character is through.
        bool lineAtOnce = false;
    };

    DeviceEmulator();
    explicit DeviceEmulator(Options options); // throws std::runtime_error
    ~DeviceEmulator();
    DeviceEmulator(const DeviceEmulator&) = delete;
    DeviceEmulator& operator=(const DeviceEmulator&) = delete;

    std::string slavePath() const;
    // The link when there is one, else the slave.
    std::string portPath() const;

    // --- The adapter ---
    // Every line the client sent, in order, without its CR.
    std::vector<std::string> receivedLines() const;
    void clearReceivedLines();
    // True once at least `count` lines have been received.
    bool waitForLines(std::size_t count, std::chrono::milliseconds timeout) const;
    std::optional<EmulatorSerialSettings> serialSettings() const;
    // "O" seen and no "C" since.
    bool channelOpen() const;
    // The code of the last "S" command, or 0 before one.
    char bitrateCode() const;
    // Times the client opened the port and sent a first line.
    int sessionCount() const;
    // Sends bytes to the client exactly as given (throttled like every output).
    void sendRaw(const std::string& bytes);

    // --- The node ---
    // Throws std::invalid_argument for an entry the dictionary lacks or a value of the wrong
    // kind (a text for a number, a real for an integer entry).
    void setValue(std::uint16_t index, std::uint8_t subindex, const DeviceValue& value);
    // An integer, a real (real32), a truth value (boolean) or a Latin-1 text; empty for an
    // entry the dictionary lacks.
    DeviceValue value(std::uint16_t index, std::uint8_t subindex) const;
    void setDeviceName(const std::string& latin1);
    void resetToFactoryDefaults();
    // SDO requests received on the node's request identifier.
    int requestCount() const;
    int rebootCount() const;
    bool adcErrorEmulation() const;

    // --- Faults ---
    void setAbort(std::uint16_t index, std::uint8_t subindex, std::uint32_t code);
    void clearAbort(std::uint16_t index, std::uint8_t subindex);
    // Which requests about an entry setAbortOn refuses.
    enum class Requests { Reads, Writes };
    // Only reads (a device that will not give the entry) or only writes (a read-only entry)
    // are refused with the code; the others are served as ever.
    void setAbortOn(std::uint16_t index, std::uint8_t subindex, Requests which, std::uint32_t code);
    // Writes of the entry are confirmed, but it then holds this value instead of the one
    // written, as a device that clamps or rounds what it is given.
    void setHeldInstead(std::uint16_t index, std::uint8_t subindex, const DeviceValue& value);
    // Requests for this entry are never answered.
    void setSilentEntry(std::uint16_t index, std::uint8_t subindex, bool silent = true);
    // Answers the first `requests` requests only; nothing: no limit.
    void setStopAnsweringAfter(std::optional<int> requests);
    void setHeartbeatBeforeAnswer(bool on);
    // Malformed lines before each answer, and the stray BELLs below.
    void setGarbageBeforeAnswer(bool on);
    // Stray BELLs: the adapter replies to the frames it takes by turns with a BELL in place of
    // its acknowledgement (the frame reaches the node all the same) and with its acknowledgement
    // "z" followed by a BELL. With `every`, only every so many frames it takes get one.
    void setStrayBells(bool on, int every = 1);
    // The node answers each request this long after it came, as a slow device; the answer
    // waits aside, so the adapter's replies to the frames meanwhile go out at once. 0: at once.
    void setAnswerLatency(std::chrono::milliseconds latency);
    // One request as the node got it, copies sent back to back counted with it: how often it
    // reached the node, and how often the adapter refused it (BELLs, stray or not) before the
    // node's first answer to it was through the line.
    struct RequestCopies {
        std::string line;
        int received = 0;
        int refusedBeforeAnswer = 0;
    };
    std::vector<RequestCopies> requestCopies() const;
    void setBaudrate(int baudrate);
    // Nothing is answered for `duration` after the reboot word.
    void setSilentAfterReboot(bool on, std::chrono::milliseconds duration = kRebootSilence);
    // When the confirmation of the reboot word reaches the client. AtOnce, as the device sends
    // it; the client closes the port without reading it, and the line may stay in the port.
    // AfterClose: once the client has closed the port, held in it (the emulator keeps the slave
    // open) until the client opens it again. AfterReopen: when the client, back again, sends its
    // first line, as from an adapter that kept it in its own buffer.
    enum class RebootAnswer { AtOnce, AfterClose, AfterReopen };
    void setRebootAnswer(RebootAnswer when);
    // With AfterClose: how many bytes of it the port still held when the client began its next
    // session; nothing before that.
    std::optional<std::size_t> bytesLeftInPortAtReopen() const;
    // Late confirmations sent so far (AfterClose: written into the port; AfterReopen: sent with
    // the client's first line).
    int lateAnswersSent() const;
    // Segment answers sent twice, as by an adapter that repeats a frame: every one, or only the
    // last of an upload.
    enum class RepeatSegments { None, Every, Last };
    void setRepeatSegmentAnswers(RepeatSegments which);
    // Every answer sent twice (upload answers, confirmations, aborts and segments, the reboot's
    // confirmation too), as by an adapter that repeats each frame it passes on.
    void setRepeatAnswers(bool on);
    // A frame on the answer identifier with a specifier no request is answered with (7, first
    // byte 0xE0) before every `n`th answer; 0: never.
    static constexpr const char* kStrayLine = "t59F8E000000000000000\r";
    void setStrayFrameEvery(int n);
    // Before every segment answer, a frame of one byte with the toggle of that answer: seven
    // data bytes announced, none there (t59F100 or t59F110), as from an adapter that passes on
    // a frame cut short.
    void setOneByteFrameBeforeSegments(bool on);
    // Each segment answer (and what goes before it) leaves this much later than it would.
    void setSegmentAnswerDelay(std::chrono::milliseconds delay);
    // A "z" acknowledgement after each frame the adapter takes (off by default).
    void setAcknowledgeFrames(bool on);
    // Time stamps on, as an adapter that keeps them switched on: every frame line it sends ends
    // with four hex digits, the milliseconds 0000 to EA5F of the adapter's clock.
    void setTimeStamps(bool on);
    // The bytes an expedited upload answer leaves unused after its data (those its n field
    // marks) and the unused bytes of a segment answer hold 0xA5 instead of 0, as from a device
    // that leaves old bytes in its buffer.
    void setPaddingGarbage(bool on);
    // Expedited upload answers cut to their data bytes: a frame of 4 and the entry's size.
    void setCutExpeditedAnswers(bool on);
    // Each segment answer carries at most this many data bytes (1 to 7), its n field saying
    // how many; the frame keeps its 8 bytes. Throws std::invalid_argument outside 1..7.
    static constexpr int kMaxSegmentBytes = 7;
    void setSegmentBytes(int bytes);
    // The segment that reaches `bytes` bytes of the value carries them up to there only, with
    // the no-more-segments bit, and the upload ends, though the size announced is the whole
    // value's. Nothing: the whole value.
    void setEndUploadAfter(std::optional<std::size_t> bytes);
    // The answer that begins a segmented upload indicates no size (e = 0, s = 0, bytes 4 to 7
    // zero); the segments come as ever, the last with the no-more-segments bit.
    void setUploadWithoutSize(bool on);
    // The last segment answer of an upload cut to its data bytes, its n field 0: seven
    // announced, fewer there (t59F3115158).
    void setCutLastSegment(bool on);
    // What ends every line the adapter sends: frames, acknowledgements ("\r", "z"), the
    // heartbeat, stray frames and garbage. A BELL stays a lone BELL. Raw bytes are sent as
    // given.
    enum class LineEnd { Cr, CrLf, Lf };
    void setLineEnd(LineEnd end);
    // A NUL and a 0xFF byte before every line the adapter sends (none before a BELL).
    static constexpr std::string_view kNoise{"\0\xFF", 2};
    void setNoiseBeforeLines(bool on);
    // Before each answer the heartbeat frame line without its end, so that the answer line
    // follows it directly (t71F105t59F8...), as from an adapter that lost a CR.
    void setLostCarriageReturn(bool on);
    // Every `n`th frame line the client sends (t, T, r, R; other commands do not count) is
    // refused with a BELL in place of its acknowledgement, as by an adapter whose transmit
    // queue is full: the frame never reaches the node. 0: never.
    void setRefuseEveryNthFrame(int n);
    // Every answer (upload answers, confirmations, aborts and segments) sent again `delay`
    // after it left, as by an adapter that repeats each frame late. The repeat waits aside,
    // so other output goes on meanwhile, and is lost when the client closes the port. 0: off.
    void setRepeatAnswersLate(std::chrono::milliseconds delay);
    // The adapter replies to the first `n` command lines of each session only (the open
    // sequence is five: "C", "S5", an empty line, "O" and "O"); above five, the reply to the
    // fifth is followed by n - 5 more acknowledgements. Nothing: every line answered.
    void setOpenLineReplies(std::optional<int> n);
    // Expedited upload answers of unsigned entries in the fewest bytes that hold the value (at
    // least one), n saying how many: uint32 5 as "4F ... 05 00 00 00".
    void setShortExpeditedAnswers(bool on);
    // The next `count` reboot frames (the reboot word to "General Status" "Reboot") are refused
    // with a BELL in place of their acknowledgement and never reach the node. With `bellAfter`
    // each is first acknowledged with "\r" and its BELL comes that much later (lost when the
    // client has closed the port by then), as by an adapter that drops a frame it had taken.
    void setRefuseRebootFrames(int count,
                               std::chrono::milliseconds bellAfter = std::chrono::milliseconds(0));
    // The replies to the command lines that come before the first frame line of a session are
    // held, and sent `delay` after that frame line came in, in their order and before the
    // frame's own reply, as by an adapter slow to answer its open sequence. Nothing: off.
    void setLateOpenReplies(std::optional<std::chrono::milliseconds> delay);
    // The next `count` frame lines are refused like those of setRefuseEveryNthFrame.
    void setRefuseNextFrames(int count);
    // What the adapter sends for a frame line it refuses: a lone BELL, or an acknowledgement
    // ("\r" or "z") followed by a BELL, as some adapters do for a frame they drop.
    enum class RefusalReply { Bell, CrThenBell, ZThenBell };
    void setRefusalReply(RefusalReply reply);
    // Each frame the adapter takes is acknowledged with "z" only once the next frame line has
    // come in, before that frame's own reply: the client hears it while waiting for the next.
    void setLaggingAcknowledgements(bool on);
    // The node's own heartbeat on 0x71F every `period` while the channel is open, whatever
    // the client does (the device's producer heartbeat time). 0: off.
    void setPeriodicHeartbeat(std::chrono::milliseconds period);
    // A segmented upload that gets no segment request for `timeout` is aborted by the node
    // (0x05040000 about the entry) and forgotten, as by an SDO server with a time-out of its
    // own. 0: never.
    void setSdoServerTimeout(std::chrono::milliseconds timeout);
    // The next request about this entry (an initiate upload or download) is lost on the bus:
    // the node never sees it, so nothing answers it and nothing is written. Later ones are
    // taken as ever. With `passed`, that many requests about the entry are taken first.
    void loseNextRequest(std::uint16_t index, std::uint8_t subindex, int passed = 0);
    // --- The restart as the node shows it ---
    // The next `times` requests about the entry are answered with the abort, later ones as
    // ever (a restart count that fails once); with `passed`, that many are answered first.
    void setAbortTimes(std::uint16_t index, std::uint8_t subindex, std::uint32_t code,
                       int times = 1, int passed = 0);
    // The restart count (0x2001:2) stays as it is when the node restarts.
    void setRestartCountStill(bool on);
    // After a restart the node sends its boot-up message (0x71F, one byte 0) as the channel is
    // next opened, as a node that comes up after the adapter is back on the bus.
    static constexpr const char* kBootUpLine = "t71F100\r";
    void setBootUpMessage(bool on);
    // The node's time from its start (0x2001:3 to 6: seconds, minutes, hours, days) as of
    // now; it runs on from there and begins at 0 with each restart. A new emulator's node has
    // run for an hour.
    void setTimeFromStart(std::chrono::seconds since);
    static constexpr std::uint8_t kTimeFromStartSubindex = 3; // seconds; 4 to 6 the rest

    // The adapter is unplugged: the line is closed for good and the link removed.
    void unplug();
    bool isUnplugged() const;

private:
    using Clock = std::chrono::steady_clock;
    using Key = std::pair<std::uint16_t, std::uint8_t>;
    struct Entry {
        int datatype = 0;
        std::vector<std::uint8_t> bytes; // little-endian for numbers, the text for strings
    };
    struct Upload {
        Key key;
        std::vector<std::uint8_t> data;
        std::size_t offset = 0;
        bool toggle = false;
    };

    void run();
    void wake();
    void closeMaster();
    // Writes the bytes into the port, which the emulator then holds open.
    void holdInPort(const std::string& bytes);
    // The rest run with m_mutex held.
    void takeBytes(const char* data, std::size_t size, Clock::time_point now);
    void releaseInput(Clock::time_point now);
    void handleLine(const std::string& line, Clock::time_point now);
    void handleFrame(const CanFrame& frame, Clock::time_point now);
    std::optional<CanFrame> answer(const CanFrame& request, Clock::time_point now);
    CanFrame abortFrame(Key key, std::uint32_t code) const;
    CanFrame uploadSegment();
    void queueOutput(const std::string& bytes, Clock::time_point now);
    // Queues whole lines (each ending in CR, or a lone BELL) as the adapter ends them.
    void queueLines(const std::string& lines, Clock::time_point now);
    std::string adapterBytes(const std::string& lines) const;
    bool outputHeard() const;
    // A frame line (CR included) as the adapter sends it, with its time stamp when they are on.
    std::string adapterLine(const std::string& frameLine, Clock::time_point now) const;
    void dropSession();
    void reboot(Clock::time_point now);
    // The faults of a faulty adapter and a node with time-outs of its own, with m_mutex held.
    // A command reply held back for the first frame line; false when it is to go now.
    bool holdOpenReply(const std::string& reply);
    // Before the reply to a frame line: what was held for it goes first. True when the line
    // is to be refused.
    bool beforeFrameReply(Clock::time_point now);
    // A frame line taken by the adapter.
    void afterFrameTaken(Clock::time_point now);
    // What the adapter sends for a frame line it refuses.
    std::string frameRefusal() const;
    // Sends what a timer has made due; when the next timer is due, if any.
    std::optional<Clock::time_point> runTimers(Clock::time_point now);
    void storeNumber(Entry& entry, std::int64_t value);
    // The value in the entry's bytes; throws std::invalid_argument as setValue does.
    void encodeValue(Entry& entry, const DeviceValue& value);
    Clock::duration charTime() const;
    bool perCharacter() const;

    Options m_options;
    std::string m_slavePath;
    int m_master = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    bool m_linkMade = false;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_linesChanged;
    bool m_stop = false;

    // Adapter state
    std::vector<std::string> m_lines;
    std::optional<EmulatorSerialSettings> m_settings;
    bool m_wantSettings = false;
    bool m_sessionStarted = false;
    int m_sessions = 0;
    bool m_channelOpen = false;
    char m_bitrateCode = 0;
    std::string m_lineBuffer;
    struct InputByte {
        Clock::time_point due; // when its last bit is through at the line speed
        char byte;
        bool hangUp; // marks where the client closed the slave
    };
    std::deque<InputByte> m_input;
    Clock::time_point m_inputFree{};
    // Written when due: single characters, or whole pieces when not released character-wise.
    std::deque<std::pair<std::string, Clock::time_point>> m_output;
    Clock::time_point m_outputFree{};
    // Late repeats, each queued as output at its time.
    std::multimap<Clock::time_point, std::string> m_lateRepeats;
    std::string m_unwritten;
    bool m_hungUp = false;
    bool m_unplugged = false;
    bool m_unplugRequested = false;

    // Node state
    std::map<Key, Entry> m_entries;
    std::map<std::uint16_t, std::uint8_t> m_objects; // index to its highest sub-index
    std::optional<Upload> m_upload;
    int m_requests = 0;
    int m_reboots = 0;
    bool m_adcEmulation = false;
    Clock::time_point m_silentUntil{};

    // Faults
    std::map<Key, std::uint32_t> m_aborts;
    std::map<Key, std::uint32_t> m_readAborts;
    std::map<Key, std::uint32_t> m_writeAborts;
    std::map<Key, std::vector<std::uint8_t>> m_heldInstead; // the bytes a write leaves
    struct AbortTimes {
        std::uint32_t code = 0;
        int times = 0;  // aborts left
        int passed = 0; // requests still to answer first
    };
    std::map<Key, AbortTimes> m_abortTimes;
    bool m_restartCountStill = false;
    bool m_bootUpMessage = false;
    bool m_bootUpDue = false; // restarted, its boot-up not yet sent
    Clock::time_point m_nodeStarted = Clock::now() - std::chrono::hours(1);
    std::set<Key> m_silentEntries;
    std::optional<int> m_answerLimit;
    bool m_heartbeat = false;
    bool m_garbage = false;
    bool m_acknowledgeFrames = false;
    bool m_timeStamps = false;
    Clock::time_point m_started = Clock::now();
    bool m_silentAfterReboot = false;
    RebootAnswer m_rebootAnswer = RebootAnswer::AtOnce;
    std::string m_lateAnswer; // the confirmation not yet sent
    int m_heldSlave = -1;     // the slave, kept open by the emulator thread to hold the answer
    std::optional<std::size_t> m_leftAtReopen;
    int m_lateAnswersSent = 0;
    RepeatSegments m_repeatSegments = RepeatSegments::None;
    bool m_repeatAnswers = false;
    int m_strayEvery = 0;
    int m_answers = 0; // answers sent, counted for the stray frames
    bool m_oneByteBeforeSegments = false;
    std::chrono::milliseconds m_segmentDelay{0};
    std::chrono::milliseconds m_rebootSilence = kRebootSilence;
    bool m_paddingGarbage = false;
    bool m_cutExpedited = false;
    int m_segmentBytes = kMaxSegmentBytes;
    std::optional<std::size_t> m_endUploadAfter;
    bool m_uploadWithoutSize = false;
    bool m_cutLastSegment = false;
    LineEnd m_lineEnd = LineEnd::Cr;
    bool m_noiseBeforeLines = false;
    bool m_lostCarriageReturn = false;
    int m_refuseEvery = 0;
    int m_frameLines = 0; // frame lines received, counted for the refusals
    bool m_strayBells = false;
    int m_strayBellFrames = 0; // frames taken with stray BELLs, counted for their turns
    int m_strayBellEvery = 1;
    int m_framesTaken = 0; // counted for the stray BELLs' rate
    std::chrono::milliseconds m_answerLatency{0};
    // Answers held for the latency, each queued as output at its time; with the request they
    // answer among m_requestCopies.
    std::multimap<Clock::time_point, std::pair<std::string, std::size_t>> m_lateAnswers;
    std::vector<RequestCopies> m_requestCopies;
    // When the first answer to each of m_requestCopies was through the line.
    std::vector<std::optional<Clock::time_point>> m_answeredAt;
    // Notes a frame line the adapter got, and a BELL it sent for one.
    void noteFrameLine(const std::string& line);
    void noteFrameRefused(Clock::time_point now);
    std::optional<int> m_openLineReplies;
    int m_commandLines = 0; // command lines received in this session
    bool m_shortExpedited = false;
    int m_refuseReboots = 0;
    std::chrono::milliseconds m_rebootBellAfter{0};
    std::chrono::milliseconds m_repeatLate{0};
    std::map<Key, int> m_loseOnce; // the requests about the entry to take before one is lost
    int m_baudrate = 0;
    std::optional<std::chrono::milliseconds> m_lateOpenReplies;
    std::string m_heldOpenReplies;
    int m_heldSession = 0;         // the session the replies are held in
    bool m_firstFrameSeen = false; // in that session
    RefusalReply m_refusalReply = RefusalReply::Bell;
    bool m_laggingAcks = false;
    bool m_ackDue = false; // a frame taken, its "z" not sent yet
    int m_refuseNext = 0;
    std::chrono::milliseconds m_heartbeatPeriod{0};
    Clock::time_point m_nextHeartbeat{};
    std::chrono::milliseconds m_serverTimeout{0};
    Clock::time_point m_lastFrameTaken{};

    std::thread m_thread;
};
