// Reads the 22 polled measurement entries through the SDO client from the emulator on a line
// throttled to 4800 baud, and sets the time per read against the line's floor: the pause before
// each send plus the request and the answer line at 480 characters/s.
//
// Nine set-ups take turns round by round, each on its own emulator and link, so that a change
// in the host's load meets them all alike: the emulator sends each character at its time, as a
// UART does, or each answer whole once its last character is through; the reader sleeps until
// the rest of a line is in (now) or wakes for each character as it comes (before). The fifth is
// the first with an adapter that sends stray BELLs (by turns in place of its acknowledgement of a
// frame that reaches the node and after it): they must cost nothing measurable, and a BELL at
// most one copy more of the request it fell on (one in place of the acknowledgement is that
// frame's refusal, whose copy goes only if the answer has not come in the pause). The last
// two of the first seven refuse one frame in ten (a full transmit queue), the second with the
// device's heartbeat every 500 ms on the bus: a refused frame costs its pause and its line, not
// a try. The eighth and ninth have a device that answers each request 200 ms after it came,
// the ninth behind an adapter that sends a stray BELL for every frame it passes on: the link
// waits for the answer of a frame whose fate its BELLs leave open rather than send it again,
// so the BELLs cost nothing measurable and the copies per request stay near one. Three more
// measure refusals against the same device and bus without them: the 200 ms device behind the
// adapter caught sending stray BELLs with one frame in ten refused (at most 1.25: each refusal
// costs the wait for this device's answer, learned from its answers), and another node's
// heartbeat every 20 ms on the bus without and with one frame in ten refused (at most 1.15:
// waits on the clock, which the busy line does not lengthen). For each one
// it prints the time per read, the reader's CPU per read (user and kernel apart, and with the
// emulator thread), its wake-ups (voluntary context switches) and its read() calls per read.
//
// It exits with status 1 when a figure misses its target.
//
// usage: bench_sdo_reads [rounds] [--only KEY]   (default 5 rounds of 22 reads; KEY one of
//        uart-now, uart-before, lines-now, lines-before, uart-bells, uart-refused,
//        uart-refused-heartbeat, uart-slow, uart-slow-bells, uart-slow-bells-refused,
//        uart-busy, uart-busy-refused: that set-up alone, for strace or perf)

#include "BenchFigures.h"
#include "Connection/InterfaceCANOpen.h"
#include "Connection/SdoTiming.h"
#include "Connection/SlcanBusFactory.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "DeviceEmulator.h"
#include "Log/Log.h"
#include "MeasurementEntries.h"

#include <QDir>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kBaudrate = 4800;
constexpr int kBitrate = 250000;
constexpr int kNodeId = 31;
// "t", three identifier digits, the length digit, 16 data digits and CR.
constexpr int kLineCharacters = 1 + 3 + 1 + 16 + 1;

struct Setup {
    const char* key;
    const char* name;
    bool lineAtOnce;     // the emulator releases each answer whole
    bool wholeLineReads; // the reader sleeps for the rest of a line
    bool strayBells = false;
    int refuseEvery = 0;    // every nth frame refused by the adapter
    bool heartbeat = false; // the device's own heartbeat every 500 ms
    int latencyMs = 0;      // the device answers this long after each request
    int otherNodeMs = 0;    // another node's heartbeat this often: a busy bus
};

constexpr Setup kSetups[] = {
    {"uart-now", "per character, whole-line wait (now)", false, true},
    {"uart-before", "per character, wake per character (before)", false, false},
    {"lines-now", "whole lines, whole-line wait (now)", true, true},
    {"lines-before", "whole lines, wake per character (before)", true, false},
    {"uart-bells", "per character, whole-line wait, stray BELLs", false, true, true},
    {"uart-refused", "per character, one frame in ten refused", false, true, false, 10},
    {"uart-refused-heartbeat", "per character, one in ten refused, heartbeat", false, true, false,
     10, true},
    {"uart-slow", "per character, a device answering in 200 ms", false, true, false, 0, false, 200},
    {"uart-slow-bells", "per character, 200 ms device, stray BELLs", false, true, true, 0, false,
     200},
    {"uart-slow-bells-refused", "per character, 200 ms, BELLs, 1 in 10 refused", false, true, true,
     10, false, 200},
    {"uart-busy", "per character, another node every 20 ms", false, true, false, 0, false, 0, 20},
    {"uart-busy-refused", "per character, busy bus, 1 in 10 refused", false, true, false, 10, false,
     0, 20},
};

double seconds(const timeval& tv) {
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

// read() calls of the calling thread so far.
long readCalls() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:")
            return value;
    }
    return -1;
}

struct Usage {
    double wall = 0;
    double user = 0;    // reader thread
    double kernel = 0;  // reader thread
    double process = 0; // every thread: the reader and the emulators
    long voluntary = 0;
    long involuntary = 0;
    long reads = 0;

    static Usage now() {
        Usage u;
        rusage thread{};
        rusage self{};
        getrusage(RUSAGE_THREAD, &thread);
        getrusage(RUSAGE_SELF, &self);
        u.reads = readCalls();
        u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                     .count();
        u.user = seconds(thread.ru_utime);
        u.kernel = seconds(thread.ru_stime);
        u.process = seconds(self.ru_utime) + seconds(self.ru_stime);
        u.voluntary = thread.ru_nvcsw;
        u.involuntary = thread.ru_nivcsw;
        return u;
    }
    Usage operator-(const Usage& o) const {
        return {wall - o.wall,       user - o.user,           kernel - o.kernel,
                process - o.process, voluntary - o.voluntary, involuntary - o.involuntary,
                reads - o.reads};
    }
    Usage& operator+=(const Usage& o) {
        wall += o.wall;
        user += o.user;
        kernel += o.kernel;
        process += o.process;
        voluntary += o.voluntary;
        involuntary += o.involuntary;
        reads += o.reads;
        return *this;
    }
};

struct Run {
    Run(const Setup& s, Log& log)
        : setup(s)
        , emulator(DeviceEmulator::Options{{}, kBaudrate, s.lineAtOnce}) {
        SlcanTiming timing;
        timing.wholeLineReads = s.wholeLineReads;
        link = std::make_unique<InterfaceCANOpen>(kNodeId, kBaudrate, kBitrate, log,
                                                  std::make_shared<SlcanBusFactory>(timing));
        emulator.setValue(0x6403, 1, DeviceValue(23.5));
        emulator.setStrayBells(s.strayBells);
        emulator.setRefuseEveryNthFrame(s.refuseEvery);
        if (s.heartbeat)
            emulator.setPeriodicHeartbeat(std::chrono::milliseconds(500));
        emulator.setAnswerLatency(std::chrono::milliseconds(s.latencyMs));
        emulator.setOtherNodeFrames(std::chrono::milliseconds(s.otherNodeMs));
    }

    const Setup& setup;
    DeviceEmulator emulator;
    std::unique_ptr<InterfaceCANOpen> link;
    Usage total;
    int reads = 0;
};

int usage() {
    std::cerr << "usage: bench_sdo_reads [rounds] [--only uart-now|uart-before|lines-now|"
                 "lines-before|uart-bells|uart-refused|uart-refused-heartbeat|uart-slow|"
                 "uart-slow-bells|uart-slow-bells-refused|uart-busy|uart-busy-refused]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
            continue;
        }
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), rounds);
        if (error != std::errc() || end != arg.data() + arg.size() || rounds < 1)
            return usage();
    }

    // The log writes its folder into the working directory.
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        std::cerr << "bench_sdo_reads: no temporary directory\n";
        return 1;
    }
    Log log;
    std::vector<std::unique_ptr<Run>> runs;
    for (const Setup& s : kSetups) {
        if (only.empty() || only == s.key)
            runs.push_back(std::make_unique<Run>(s, log));
    }
    if (runs.empty())
        return usage();

    const std::vector<Descriptor> entries = measurementEntries();
    for (auto& run : runs) {
        if (!run->link->connect(QString::fromStdString(run->emulator.slavePath()))) {
            std::cerr << "bench_sdo_reads: cannot open the emulated adapter\n";
            return 1;
        }
        // One read first, so the adapter's replies to the open sequence are out of the way.
        run->link->getData(entries.front());
    }

    // What taking a sample costs in read() calls itself.
    const Usage first = Usage::now();
    const long sampleReads = (Usage::now() - first).reads;
    for (int round = 0; round < rounds; ++round) {
        for (auto& run : runs) {
            const Usage start = Usage::now();
            for (const Descriptor& d : entries) {
                if (run->link->getData(d).isEmpty()) {
                    std::cerr << "bench_sdo_reads: a read gave no value\n";
                    return 1;
                }
            }
            Usage used = Usage::now() - start;
            used.reads -= sampleReads;
            run->total += used;
            run->reads += int(entries.size());
        }
    }
    for (auto& run : runs)
        run->link->disconnect();

    const double charactersPerSecond = kBaudrate / 10.0;
    const double floor = SdoTiming::PAUSE_BEFORE_SEND + 2 * kLineCharacters / charactersPerSecond;
    std::cout << "SDO reads from the emulator at " << kBaudrate << " baud: " << rounds
              << " rounds of " << entries.size() << " entries for each set-up, taking turns\n"
              << "floor per read: " << fixed(floor * 1e3, 3) << " ms ("
              << fixed(SdoTiming::PAUSE_BEFORE_SEND, 2) << " s pause + " << 2 * kLineCharacters
              << " characters at " << fixed(charactersPerSecond, 0) << " characters/s)\n\n"
              << "per read, in ms and counts                    time   x floor   user  kernel"
                 "  +emulator  wake-ups  read()\n";
    for (const auto& run : runs) {
        const Usage& u = run->total;
        const double n = run->reads;
        std::cout << std::left << std::setw(44) << run->setup.name << std::right << std::setw(8)
                  << fixed(u.wall / n * 1e3, 3) << std::setw(10) << fixed(u.wall / n / floor, 4)
                  << std::setw(7) << fixed(u.user / n * 1e3, 3) << std::setw(8)
                  << fixed(u.kernel / n * 1e3, 3) << std::setw(11) << fixed(u.process / n * 1e3, 3)
                  << std::setw(10) << fixed(double(u.voluntary) / n, 1) << std::setw(8)
                  << fixed(double(u.reads) / n, 1) << "\n";
    }
    std::cout << "(user and kernel: the reader thread; +emulator: the whole process; wake-ups: "
                 "the reader's voluntary context switches, the pause before each send among "
                 "them)\n";

    const Run* now = nullptr;
    const Run* before = nullptr;
    const Run* bells = nullptr;
    const Run* slow = nullptr;
    const Run* slowBells = nullptr;
    std::vector<const Run*> refused;
    const Run* slowBellsRefused = nullptr;
    const Run* busy = nullptr;
    const Run* busyRefused = nullptr;
    for (const auto& run : runs) {
        const std::string_view key = run->setup.key;
        if (key == "uart-slow-bells-refused")
            slowBellsRefused = run.get();
        if (key == "uart-busy")
            busy = run.get();
        if (key == "uart-busy-refused")
            busyRefused = run.get();
        if (std::string_view(run->setup.key) == "uart-slow")
            slow = run.get();
        if (std::string_view(run->setup.key) == "uart-slow-bells")
            slowBells = run.get();
        // Against the clean adapter: those on the same quick device and quiet bus.
        if (run->setup.refuseEvery > 0 && run->setup.latencyMs == 0 && run->setup.otherNodeMs == 0)
            refused.push_back(run.get());
        if (std::string_view(run->setup.key) == "uart-now")
            now = run.get();
        if (std::string_view(run->setup.key) == "uart-before")
            before = run.get();
        if (std::string_view(run->setup.key) == "uart-bells")
            bells = run.get();
    }
    // The targets; with --only, those of the set-ups that ran.
    bool met = true;
    const auto verdict = [&met](bool ok) {
        met = met && ok;
        return ok ? "  ok\n" : "  MISSED\n";
    };
    if (now) {
        const double n = now->reads;
        const double ratio = now->total.wall / n / floor;
        const double wakeUps = double(now->total.voluntary) / n - 1;
        std::cout << "\nper character, whole-line wait: time per read " << fixed(ratio, 4)
                  << " of the floor (target at most 1.01), " << fixed(wakeUps, 1)
                  << " wake-ups per answer (target a handful, at most 5)"
                  << verdict(ratio <= 1.01 && wakeUps <= 5);
    }
    if (now && before) {
        const double cpuNow = now->total.user + now->total.kernel;
        const double cpuBefore = before->total.user + before->total.kernel;
        const double ratio = cpuNow / cpuBefore;
        std::cout << "CPU per read on the per-character line, now against before: "
                  << fixed(cpuNow / now->reads * 1e3, 3) << " ms against "
                  << fixed(cpuBefore / before->reads * 1e3, 3) << " ms, " << fixed(ratio, 3)
                  << " (target at most 0.25)" << verdict(ratio <= 0.25);
    }
    if (now && bells) {
        const double ratio = (bells->total.wall / bells->reads) / (now->total.wall / now->reads);
        const double requests = double(bells->emulator.requestCount()) / (bells->reads + 1);
        std::cout << "stray BELLs against none, per character: time per read " << fixed(ratio, 4)
                  << " (target at most 1.05), " << fixed(requests, 3)
                  << " requests per read (target at most 2: one copy more at most)"
                  << verdict(ratio <= 1.05 && requests <= 2.0);
    }
    if (slow && slowBells) {
        const double ratio =
            (slowBells->total.wall / slowBells->reads) / (slow->total.wall / slow->reads);
        // The first read, before the rounds, among them: the one whose copies show the BELLs.
        const double requests = double(slowBells->emulator.requestCount()) / (slowBells->reads + 1);
        std::cout << "stray BELLs against none, 200 ms device: time per read "
                  << fixed(slowBells->total.wall / slowBells->reads * 1e3, 1) << " ms against "
                  << fixed(slow->total.wall / slow->reads * 1e3, 1) << " ms, " << fixed(ratio, 4)
                  << " (target at most 1.05), " << fixed(requests, 3)
                  << " copies per request (target at most 1.10)"
                  << verdict(ratio <= 1.05 && requests <= 1.10);
    }
    // Against the same device and bus without refusals: a BELL from an adapter caught sending
    // stray ones costs the wait for this device's answer, on a busy bus a true refusal the pause.
    const auto against = [&](const Run* run, const Run* base, double target) {
        if (!run || !base)
            return;
        const double ratio = (run->total.wall / run->reads) / (base->total.wall / base->reads);
        std::cout << run->setup.name << " against " << base->setup.name << ": time per read "
                  << fixed(ratio, 4) << " (target at most " << fixed(target, 2) << ")"
                  << verdict(ratio <= target);
    };
    against(slowBellsRefused, slow, 1.25);
    against(busyRefused, busy, 1.15);
    for (const Run* run : refused) {
        if (!now)
            break;
        const double ratio = (run->total.wall / run->reads) / (now->total.wall / now->reads);
        std::cout << run->setup.name << " against none refused: time per read " << fixed(ratio, 4)
                  << " (target at most 1.10)" << verdict(ratio <= 1.10);
    }
    return met ? 0 : 1;
}
