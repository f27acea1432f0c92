// The device emulator as a program: point the tool at the port it prints, stop it with Ctrl+C.

#include "CanNodeBridge.h"
#include "DeviceEmulator.h"

#include "Connection/CanInterfaceName.h"

#include <QCoreApplication>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

namespace {

// Printed to standard output for --help, and to standard error after the message of any usage
// error.
const char* const kUsage = R"(usage: zelk-emulator [options]
  --link PATH             also make the port appear as PATH (a symbolic link)
  --baud N                throttle the line to N baud, both directions (default: no throttle);
                          the output leaves character by character, each at its time
  --line-at-once          with --baud: release each reply whole once its last character is due
  --name TEXT             the device name
  --set INDEX:SUB=VALUE   set an entry (index in hex, sub-index in decimal)
  --abort INDEX:SUB=CODE  refuse the entry with this abort code (hex)
  --silent INDEX:SUB      never answer the entry
  --stop-after N          answer the first N requests only
  --heartbeat             send a heartbeat on 0x71F before each answer
  --garbage               send malformed lines before each answer, and stray BELs
  --stray-bells           answer each frame taken by turns with a BEL in place of its
                          acknowledgement (the frame reaches the node) and with "z" and a BEL
  --stray-bells-every N   so only every Nth frame taken
  --answer-latency MS     the node answers each request MS milliseconds after it came
  --silent-after-reboot   answer nothing for 2 s after the reboot command
  --reboot-answer WHEN    when the reboot command's confirmation reaches the tool: at-once
                          (default), after-close (held in the port until the tool opens it
                          again) or after-reopen (with the tool's first line after reopening)
  --repeat-segments WHICH send segment answers twice, as an adapter that repeats a frame:
                          every (each one) or last (only the last of an upload)
  --repeat-answers        send every answer twice, as an adapter that repeats each frame
  --stray-every N         before every Nth answer send a frame no request is answered with
                          (t59F8E000000000000000, command specifier 7)
  --one-byte-segments     before each segment answer send a frame of one byte with its
                          toggle (t59F100 or t59F110: seven data bytes announced, none there)
  --segment-delay MS      send each segment answer MS milliseconds late
  --padding-garbage       fill the unused bytes of expedited upload answers (after the
                          data) and of segment answers with 0xA5 instead of 0
  --cut-expedited         cut each expedited upload answer to its data bytes
  --segment-bytes N       carry at most N data bytes (1 to 7, default 7) in each segment
                          answer, its n field saying how many
  --end-after N           end each segmented upload after N bytes of the value with the
                          no-more-segments bit, though the whole value's size was announced
  --no-size               begin each segmented upload with an answer that indicates no size
  --cut-last-segment      cut the last segment answer of an upload to its data bytes, its
                          n field 0 (seven announced, fewer there)
  --repeat-late MS        send every answer again MS milliseconds after it left
  --lose-once INDEX:SUB   lose the next request for the entry on the bus (never answered)
  --refuse-every N        refuse every Nth frame the tool sends with BEL in place of its
                          acknowledgement, as an adapter whose transmit queue is full; the
                          frame never reaches the node
  --line-end END          end every line the adapter sends with cr (default), crlf or lf;
                          a BEL stays alone
  --noise-before-lines    send a NUL and a 0xFF byte before every line
  --lost-cr               before each answer send the heartbeat line t71F105 without its
                          end, so the answer line follows it directly
  --open-replies N        reply to the first N command lines of each session only (the
                          tool opens with five); above five, N - 5 more acknowledgements
  --short-expedited       send unsigned values in the fewest bytes that hold them, n saying so
  --refuse-reboot N[:MS]  refuse the next N reboot frames with BEL; they never reach the node;
                          with MS each is acknowledged with "\r" first and its BEL comes MS
                          milliseconds later, lost if the port was closed meanwhile
  --ack-frames            acknowledge each frame with "z"
  --timestamps            end each frame line with a time stamp (four hex digits)
  --late-open-replies MS  hold the replies to the open sequence until the first frame line
                          has come in, and send them MS milliseconds later, before its own
  --refusal-reply WHAT    what a refused frame gets: bell (default), cr-bell ("\r" and a BEL)
                          or z-bell ("z" and a BEL)
  --lagging-acks          acknowledge each frame taken with "z" only once the next frame line
                          has come in, before that frame's own reply
  --heartbeat-every MS    the node's own heartbeat on 0x71F every MS milliseconds
  --sdo-timeout MS        abort a segmented upload that gets no segment request for MS
                          milliseconds (0x05040000), as an SDO server with a time-out
  --other-node-every MS   another node's heartbeat (t70A105) every MS milliseconds
  --latency-of KIND=MS    answer requests of one kind (upload, segment, download, reboot) MS
                          milliseconds after they came, in place of --answer-latency
  --time-from-start-still the time from start reads the same at every read (stale)
  --confirm-reboot-itself the adapter confirms each reboot frame itself and drops it
  --boot-up-every-open    a boot-up message (t71F100) each time the channel opens
  --unplug-after N        close the line (adapter unplugged) after N requests
  --wander                measured values that move slowly over time, and a sensor fault
                          on input 1 for 7 s of every minute (for pictures of the trend)
  --can PLUGIN:INTERFACE  be node 31 on this CAN interface as well as on the line, e.g.
                          virtualcan:tcp://127.0.0.1:PORT/can0 (started first, the emulator
                          serves that virtual bus; the tool then opens the same name)
  --verbose               print every line received
)";

// Thrown by the argument parsers and caught by the handler around the option loop, which prints
// the message and the usage and makes main return 2.
struct UsageError {
    std::string message;
};

// Parses the whole of `text` as an integer of type T in `base`; `what` names the value in the
// error message. For example, number<std::uint16_t>("0x6403", 16, "index") gives 0x6403.
// number<std::uint8_t>("300", 10, ...) fails because std::from_chars reports the value out of
// range for T.
template <typename T> T number(std::string_view text, int base, const char* what) {
    // Only hexadecimal values may carry a 0x or 0X prefix, because std::from_chars does not accept
    // one itself.
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Rejects a parse error, trailing characters such as "12x", and empty text. The empty case
    // gives "bad index: " and nothing more.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw UsageError{std::string("bad ") + what + ": " + std::string(text)};
    return value;
}

// Parses the whole of `text` as a double with std::from_chars in its general format, so "23.5" and
// "1e3" are accepted. Leading or trailing characters are rejected as in number().
double real(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw UsageError{"bad real: " + std::string(text)};
    return value;
}

// "INDEX:SUB", index in hex and sub-index in decimal; the rest after '=' goes to `rest`.
std::pair<std::uint16_t, std::uint8_t> entryOf(std::string_view text, std::string_view* rest) {
    // With `rest`, the text is split at its first '=' before the colon is looked for.
    // "6403:2=150.5" gives 0x6403, 2 and the rest "150.5". Without `rest`, an '=' stays in the
    // sub-index and makes it fail to parse.
    if (rest) {
        const auto eq = text.find('=');
        if (eq == std::string_view::npos)
            throw UsageError{"expected INDEX:SUB=VALUE: " + std::string(text)};
        *rest = text.substr(eq + 1);
        text = text.substr(0, eq);
    }
    // The index and sub-index are split at the first ':'. The index is read in hex and the
    // sub-index in decimal, so "1018:10" means 0x1018 sub-index 10.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        throw UsageError{"expected INDEX:SUB: " + std::string(text)};
    return {number<std::uint16_t>(text.substr(0, colon), 16, "index"),
            number<std::uint8_t>(text.substr(colon + 1), 10, "sub-index")};
}

// Slow waves through the measured values, t seconds after the start; input 1 reports a damaged
// sensor, and its output the error current, for 7 s of every minute.
void wander(DeviceEmulator& emulator, double t) {
    // Each wave is a sine of its own period, so the curves drift against one another. Input 1
    // repeats every 60 s, input 2 every 45 s with a phase of one radian, and sub-index 1 every 90
    // s.
    constexpr double pi = 3.14159265358979;
    // Every value written to 0x6403 is rounded to two decimals. 150.12345 becomes 150.12, as a
    // device that reports hundredths would give it.
    const auto set = [&](std::uint8_t sub, double value) {
        emulator.setValue(0x6403, sub, DeviceValue(std::round(value * 100.0) / 100.0));
    };
    // The fault window is seconds 35 up to, but not including, 42 of every minute of run time,
    // which makes 7 s.
    const bool fault = std::fmod(t, 60.0) >= 35.0 && std::fmod(t, 60.0) < 42.0;
    // Input 1 swings from 125 to 175 around 150. At t = 15 s the sine is 1, so input 1 is 175.
    const double input1 = 150.0 + 25.0 * std::sin(2 * pi * t / 60.0);
    const double input2 = 85.0 + 10.0 * std::sin(2 * pi * t / 45.0 + 1.0);
    set(1, 23.0 + 0.8 * std::sin(2 * pi * t / 90.0));
    set(2, input1);
    set(3, input2);
    set(8, fault ? 3600.0 : 4000.0 + 16000.0 * input1 / 300.0);
    set(9, 4000.0 + 16000.0 * input2 / 200.0);
    // Written as the integer 1 during the fault window and 0 otherwise, at every call, so the
    // entry always follows the window.
    emulator.setValue(0x321F, 9, DeviceValue(fault ? 1 : 0));
}

// Makes a received line readable on the console. Bytes 0x20 to 0x7E stay as they are, and every
// other byte becomes \xHH in upper-case hex, so a CR shows as \x0D and a BELL as \x07.
std::string printable(const std::string& line) {
    std::string out;
    for (unsigned char c : line) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

} // namespace

// Exits with 0 after --help or a stop signal, 2 after a usage error, and 1 when building or
// running the emulator throws a std::exception.
int main(int argc, char** argv) {
    // Signals are taken by sigtimedwait below, in every thread of the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before the emulator and Qt start any thread, so every thread inherits it.
    // SIGINT and SIGTERM then stay pending for sigtimedwait instead of being delivered with their
    // default action, which would end the process at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Qt SerialBus's plugins for --can, whose event loop runs in a thread of its own.
    QCoreApplication app(argc, argv);

    // Options must be complete before construction. Everything else needs a living emulator, so it
    // is collected in `setup` and applied afterwards.
    DeviceEmulator::Options options;
    std::optional<int> unplugAfter;
    std::optional<QString> canInterface;
    bool verbose = false;
    bool wanders = false;
    // The steps run in command-line order, so a later option calling the same setter overrides an
    // earlier one.
    std::vector<std::function<void(DeviceEmulator&)>> setup;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            // Takes the argument after the option and advances `i` past it, so the loop does not
            // read the value as an option. A missing value is a usage error.
            auto next = [&]() -> std::string_view {
                if (i + 1 >= argc)
                    throw UsageError{std::string(arg) + " needs a value"};
                return argv[++i];
            };
            // Returns at once, so options after --help are neither checked nor applied.
            if (arg == "--help" || arg == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (arg == "--link") {
                options.linkPath = std::string(next());
            } else if (arg == "--baud") {
                options.baudrate = number<int>(next(), 10, "baud rate");
            } else if (arg == "--line-at-once") {
                options.lineAtOnce = true;
            } else if (arg == "--name") {
                // Copied into a std::string that the lambda owns for as long as the step is kept.
                const std::string name(next());
                setup.push_back([name](DeviceEmulator& e) { e.setDeviceName(name); });
            } else if (arg == "--set") {
                std::string_view valueText;
                // Only the text is checked here. The value is converted inside the step, because
                // its kind comes from the entry's current value in the dictionary.
                const auto [index, sub] = entryOf(next(), &valueText);
                const std::string text(valueText);
                setup.push_back([index, sub, text](DeviceEmulator& e) {
                    // A text entry takes the argument as Latin-1, and a real entry is parsed as a
                    // double. Anything else is parsed as a decimal integer, including an entry the
                    // dictionary lacks, for which value() is empty. setValue then throws
                    // std::invalid_argument for that entry.
                    const DeviceValue current = e.value(index, sub);
                    if (current.isText())
                        e.setValue(index, sub, DeviceValue(QString::fromLatin1(text.c_str())));
                    else if (current.isReal())
                        e.setValue(index, sub, DeviceValue(real(text)));
                    else
                        e.setValue(index, sub, DeviceValue(number<long long>(text, 10, "value")));
                });
            } else if (arg == "--abort") {
                std::string_view codeText;
                const auto [index, sub] = entryOf(next(), &codeText);
                // The abort code is read in hex, with or without 0x: "06020000" and "0x06020000"
                // are the same code.
                const auto code = number<std::uint32_t>(codeText, 16, "abort code");
                setup.push_back([=](DeviceEmulator& e) { e.setAbort(index, sub, code); });
            } else if (arg == "--silent") {
                // With no `rest`, the argument must be just INDEX:SUB.
                const auto [index, sub] = entryOf(next(), nullptr);
                setup.push_back([=](DeviceEmulator& e) { e.setSilentEntry(index, sub); });
            } else if (arg == "--stop-after") {
                const int n = number<int>(next(), 10, "count");
                setup.push_back([n](DeviceEmulator& e) { e.setStopAnsweringAfter(n); });
            } else if (arg == "--heartbeat") {
                setup.push_back([](DeviceEmulator& e) { e.setHeartbeatBeforeAnswer(true); });
            } else if (arg == "--garbage") {
                setup.push_back([](DeviceEmulator& e) { e.setGarbageBeforeAnswer(true); });
            } else if (arg == "--silent-after-reboot") {
                setup.push_back([](DeviceEmulator& e) { e.setSilentAfterReboot(true); });
            } else if (arg == "--reboot-answer") {
                const std::string_view when = next();
                // "at-once" is accepted explicitly and keeps the default. Any other word is
                // rejected.
                DeviceEmulator::RebootAnswer mode = DeviceEmulator::RebootAnswer::AtOnce;
                if (when == "after-close")
                    mode = DeviceEmulator::RebootAnswer::AfterClose;
                else if (when == "after-reopen")
                    mode = DeviceEmulator::RebootAnswer::AfterReopen;
                else if (when != "at-once")
                    throw UsageError{"bad --reboot-answer: " + std::string(when)};
                setup.push_back([mode](DeviceEmulator& e) { e.setRebootAnswer(mode); });
            } else if (arg == "--repeat-segments") {
                const std::string_view which = next();
                // The default is Every, so only "last" changes it, and any word besides "every"
                // and "last" is rejected.
                DeviceEmulator::RepeatSegments mode = DeviceEmulator::RepeatSegments::Every;
                if (which == "last")
                    mode = DeviceEmulator::RepeatSegments::Last;
                else if (which != "every")
                    throw UsageError{"bad --repeat-segments: " + std::string(which)};
                setup.push_back([mode](DeviceEmulator& e) { e.setRepeatSegmentAnswers(mode); });
            } else if (arg == "--repeat-answers") {
                setup.push_back([](DeviceEmulator& e) { e.setRepeatAnswers(true); });
            } else if (arg == "--stray-every") {
                const int n = number<int>(next(), 10, "count");
                setup.push_back([n](DeviceEmulator& e) { e.setStrayFrameEvery(n); });
            } else if (arg == "--one-byte-segments") {
                setup.push_back([](DeviceEmulator& e) { e.setOneByteFrameBeforeSegments(true); });
            } else if (arg == "--segment-delay") {
                // The value is taken as whole milliseconds from a decimal int. The same pattern
                // serves every option given in MS.
                const std::chrono::milliseconds delay(number<int>(next(), 10, "delay"));
                setup.push_back([delay](DeviceEmulator& e) { e.setSegmentAnswerDelay(delay); });
            } else if (arg == "--padding-garbage") {
                setup.push_back([](DeviceEmulator& e) { e.setPaddingGarbage(true); });
            } else if (arg == "--cut-expedited") {
                setup.push_back([](DeviceEmulator& e) { e.setCutExpeditedAnswers(true); });
            } else if (arg == "--segment-bytes") {
                const int n = number<int>(next(), 10, "byte count");
                // The range is checked here, so a bad count is reported with the usage text rather
                // than through setSegmentBytes' std::invalid_argument after construction.
                if (n < 1 || n > DeviceEmulator::kMaxSegmentBytes)
                    throw UsageError{"--segment-bytes takes 1 to 7"};
                setup.push_back([n](DeviceEmulator& e) { e.setSegmentBytes(n); });
            } else if (arg == "--end-after") {
                // Parsed as std::size_t, so a negative count fails to parse.
                const auto n = number<std::size_t>(next(), 10, "byte count");
                setup.push_back([n](DeviceEmulator& e) { e.setEndUploadAfter(n); });
            } else if (arg == "--no-size") {
                setup.push_back([](DeviceEmulator& e) { e.setUploadWithoutSize(true); });
            } else if (arg == "--cut-last-segment") {
                setup.push_back([](DeviceEmulator& e) { e.setCutLastSegment(true); });
            } else if (arg == "--repeat-late") {
                const std::chrono::milliseconds delay(number<int>(next(), 10, "delay"));
                setup.push_back([delay](DeviceEmulator& e) { e.setRepeatAnswersLate(delay); });
            } else if (arg == "--lose-once") {
                const auto [index, sub] = entryOf(next(), nullptr);
                setup.push_back([=](DeviceEmulator& e) { e.loseNextRequest(index, sub); });
            } else if (arg == "--refuse-every") {
                const int n = number<int>(next(), 10, "count");
                setup.push_back([n](DeviceEmulator& e) { e.setRefuseEveryNthFrame(n); });
            } else if (arg == "--line-end") {
                const std::string_view end = next();
                DeviceEmulator::LineEnd mode = DeviceEmulator::LineEnd::Cr;
                if (end == "crlf")
                    mode = DeviceEmulator::LineEnd::CrLf;
                else if (end == "lf")
                    mode = DeviceEmulator::LineEnd::Lf;
                else if (end != "cr")
                    throw UsageError{"bad --line-end: " + std::string(end)};
                setup.push_back([mode](DeviceEmulator& e) { e.setLineEnd(mode); });
            } else if (arg == "--noise-before-lines") {
                setup.push_back([](DeviceEmulator& e) { e.setNoiseBeforeLines(true); });
            } else if (arg == "--lost-cr") {
                setup.push_back([](DeviceEmulator& e) { e.setLostCarriageReturn(true); });
            } else if (arg == "--stray-bells") {
                setup.push_back([](DeviceEmulator& e) { e.setStrayBells(true); });
            } else if (arg == "--stray-bells-every") {
                const int n = number<int>(next(), 10, "count");
                // --stray-bells-every also switches the stray BELLs on, with the given rate. A
                // plain --stray-bells uses every = 1.
                if (n < 1)
                    throw UsageError{"--stray-bells-every takes 1 or more"};
                setup.push_back([n](DeviceEmulator& e) { e.setStrayBells(true, n); });
            } else if (arg == "--answer-latency") {
                const std::chrono::milliseconds latency(number<int>(next(), 10, "latency"));
                setup.push_back([latency](DeviceEmulator& e) { e.setAnswerLatency(latency); });
            } else if (arg == "--open-replies") {
                const int n = number<int>(next(), 10, "count");
                setup.push_back([n](DeviceEmulator& e) { e.setOpenLineReplies(n); });
            } else if (arg == "--short-expedited") {
                setup.push_back([](DeviceEmulator& e) { e.setShortExpeditedAnswers(true); });
            } else if (arg == "--refuse-reboot") {
                const std::string_view value = next();
                const auto colon = value.find(':');
                // With no colon, substr(0, npos) is the whole value and the delay is 0. "3:500"
                // gives three refused reboot frames, each acknowledged with "\r" and given its
                // BELL 500 ms later.
                const int n = number<int>(value.substr(0, colon), 10, "count");
                const int ms = colon == std::string_view::npos
                                   ? 0
                                   : number<int>(value.substr(colon + 1), 10, "milliseconds");
                setup.push_back([n, ms](DeviceEmulator& e) {
                    e.setRefuseRebootFrames(n, std::chrono::milliseconds(ms));
                });
            } else if (arg == "--ack-frames") {
                setup.push_back([](DeviceEmulator& e) { e.setAcknowledgeFrames(true); });
            } else if (arg == "--timestamps") {
                setup.push_back([](DeviceEmulator& e) { e.setTimeStamps(true); });
            } else if (arg == "--late-open-replies") {
                const std::chrono::milliseconds delay(number<int>(next(), 10, "delay"));
                setup.push_back([delay](DeviceEmulator& e) { e.setLateOpenReplies(delay); });
            } else if (arg == "--refusal-reply") {
                const std::string_view what = next();
                DeviceEmulator::RefusalReply reply = DeviceEmulator::RefusalReply::Bell;
                if (what == "cr-bell")
                    reply = DeviceEmulator::RefusalReply::CrThenBell;
                else if (what == "z-bell")
                    reply = DeviceEmulator::RefusalReply::ZThenBell;
                else if (what != "bell")
                    throw UsageError{"bad --refusal-reply: " + std::string(what)};
                setup.push_back([reply](DeviceEmulator& e) { e.setRefusalReply(reply); });
            } else if (arg == "--lagging-acks") {
                setup.push_back([](DeviceEmulator& e) { e.setLaggingAcknowledgements(true); });
            } else if (arg == "--heartbeat-every") {
                const std::chrono::milliseconds period(number<int>(next(), 10, "period"));
                setup.push_back([period](DeviceEmulator& e) { e.setPeriodicHeartbeat(period); });
            } else if (arg == "--sdo-timeout") {
                const std::chrono::milliseconds timeout(number<int>(next(), 10, "time-out"));
                setup.push_back([timeout](DeviceEmulator& e) { e.setSdoServerTimeout(timeout); });
            } else if (arg == "--other-node-every") {
                const std::chrono::milliseconds period(number<int>(next(), 10, "period"));
                setup.push_back([period](DeviceEmulator& e) { e.setOtherNodeFrames(period); });
            } else if (arg == "--latency-of") {
                using Kind = DeviceEmulator::RequestKind;
                const std::string_view value = next();
                const auto equals = value.find('=');
                const std::string_view name = value.substr(0, equals);
                // The kind is resolved from the text before '=', or from the whole value when
                // there is none. A word outside the four throws from inside the conditional
                // expression.
                const Kind kind = name == "upload"     ? Kind::Upload
                                  : name == "segment"  ? Kind::Segment
                                  : name == "download" ? Kind::Download
                                  : name == "reboot"
                                      ? Kind::Reboot
                                      : throw UsageError{"bad --latency-of: " + std::string(value)};
                // A known kind without "=MS", such as "upload", passes the name check and is
                // rejected here.
                if (equals == std::string_view::npos)
                    throw UsageError{"bad --latency-of: " + std::string(value)};
                const std::chrono::milliseconds latency(
                    number<int>(value.substr(equals + 1), 10, "latency"));
                setup.push_back(
                    [kind, latency](DeviceEmulator& e) { e.setAnswerLatencyFor(kind, latency); });
            } else if (arg == "--time-from-start-still") {
                setup.push_back([](DeviceEmulator& e) { e.setTimeFromStartStill(true); });
            } else if (arg == "--confirm-reboot-itself") {
                setup.push_back([](DeviceEmulator& e) { e.setConfirmRebootItself(true); });
            } else if (arg == "--boot-up-every-open") {
                setup.push_back([](DeviceEmulator& e) { e.setBootUpAtEveryOpen(true); });
            } else if (arg == "--unplug-after") {
                // Not a setup step: the main loop watches the request count and unplugs once it
                // reaches N.
                unplugAfter = number<int>(next(), 10, "count");
            } else if (arg == "--wander") {
                wanders = true;
            } else if (arg == "--can") {
                // Converted from the locale's encoding and checked at once, so a malformed
                // PLUGIN:INTERFACE fails before any emulator is built.
                canInterface = QString::fromLocal8Bit(std::string(next()).c_str());
                if (!CanInterfaceName::parse(*canInterface))
                    throw UsageError{"bad --can: " + canInterface->toStdString()};
            } else if (arg == "--verbose") {
                verbose = true;
            } else {
                throw UsageError{"unknown option " + std::string(arg)};
            }
        }
    } catch (const UsageError& e) {
        // Every usage error ends the program before the emulator exists, after printing its
        // message and the full usage.
        std::cerr << "zelk-emulator: " << e.message << "\n" << kUsage;
        return 2;
    }

    try {
        // Construction opens the pseudo-terminal and starts the emulator's thread. A failure
        // throws std::runtime_error, which the handler below reports with exit code 1.
        DeviceEmulator emulator(options);
        // Run once the emulator exists and before its port is printed, so the settings are in
        // place by the time a client can know the port.
        for (auto& step : setup)
            step(emulator);
        // Declared after `emulator`, so it is destroyed first, while the emulator it was given is
        // still alive.
        std::unique_ptr<CanNodeBridge> bridge;
        if (canInterface)
            bridge = std::make_unique<CanNodeBridge>(emulator, *canInterface);
        // With --can, the tool is to open the CAN interface name. Otherwise it opens portPath(),
        // which is the link when --link was given and the slave otherwise. The slave is always
        // printed as well.
        std::cout << "port: " << (canInterface ? canInterface->toStdString() : emulator.portPath())
                  << "\n"
                  << "slave: " << emulator.slavePath() << std::endl;

        // The count of received lines already printed. It stays valid because nothing here clears
        // the emulator's received lines.
        std::size_t printed = 0;
        int reboots = 0;
        bool adc = false;
        // Each loop turn waits at most 100 ms, so values wander, the console is updated and the
        // unplug count is checked about ten times a second.
        const timespec period{0, 100'000'000};
        const auto started = std::chrono::steady_clock::now();
        for (;;) {
            // The values are updated before each wait, from the time since the loop began rather
            // than since the emulator started.
            if (wanders)
                wander(emulator,
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                           .count());
            // sigtimedwait returns the signal number when SIGINT or SIGTERM arrives. After the 100
            // ms timeout, or an interruption, it returns -1 and the loop goes on.
            if (sigtimedwait(&stopSignals, nullptr, &period) > 0)
                break;
            if (verbose) {
                const auto lines = emulator.receivedLines();
                // Prints only the lines received since the last turn, each marked "<".
                for (; printed < lines.size(); ++printed)
                    std::cout << "< " << printable(lines[printed]) << "\n";
                // Compared with the last count seen, so several reboots within one turn print a
                // single "* reboot".
                if (emulator.rebootCount() != reboots) {
                    reboots = emulator.rebootCount();
                    std::cout << "* reboot\n";
                }
                // Prints a line only when the state differs from the last one printed, and then
                // flips the local copy to match.
                if (emulator.adcErrorEmulation() != adc) {
                    adc = !adc;
                    std::cout << (adc ? "* ADC error emulation on\n"
                                      : "* ADC error emulation off\n");
                }
                std::cout.flush();
            }
            // isUnplugged() makes this fire once. After unplugging, the program keeps running
            // until a stop signal.
            if (unplugAfter && !emulator.isUnplugged() && emulator.requestCount() >= *unplugAfter) {
                emulator.unplug();
                std::cout << "* unplugged" << std::endl;
            }
        }
    } catch (const std::exception& e) {
        // Reports construction failures and any std::exception thrown while applying the setup
        // steps or running the loop, then exits with 1.
        std::cerr << "zelk-emulator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
