// Reads the 22 polled measurement entries through the SDO client from the emulator program, on
// a serial line and on a virtualcan bus, each emulator a process of its own so that what this
// process spends is the client's alone (its reader and, on the bus, the CAN interfaces' thread).
// Four set-ups take turns round by round: the slcan line unthrottled, the virtualcan bus, the
// virtualcan bus with a device that answers each request 20 ms after it came, and that device
// on the slcan line, to compare.
//
// Targets: the client's CPU per read on the bus at most 1.2 of the slcan client's on the
// unthrottled line; the time per read on the bus with the slow device at most 1.05 of what its
// requests must take, the pause before each send and the device's latency. It exits with
// status 1 when a figure misses its target.
//
// usage: bench_can_reads [rounds]   (default 5 rounds of 22 reads)

#include "BenchFigures.h"
#include "Connection/InterfaceCANOpen.h"
#include "Connection/SdoTiming.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "Log/Log.h"
#include "MeasurementEntries.h"
#include "support/VirtualCanBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kBitrate = 250000;
constexpr int kNodeId = 31;
constexpr int kLatencyMs = 20;

struct Setup {
    const char* name;
    bool bus;
    int latencyMs;
};

constexpr Setup kSetups[] = {
    {"slcan line, unthrottled", false, 0},
    {"virtualcan bus", true, 0},
    {"virtualcan bus, 20 ms device", true, kLatencyMs},
    {"slcan line, 20 ms device (for comparison)", false, kLatencyMs},
};

double cpuSeconds() {
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    return double(self.ru_utime.tv_sec) + double(self.ru_utime.tv_usec) * 1e-6 +
           double(self.ru_stime.tv_sec) + double(self.ru_stime.tv_usec) * 1e-6;
}

double threadCpuSeconds() {
    rusage self{};
    getrusage(RUSAGE_THREAD, &self);
    return double(self.ru_utime.tv_sec) + double(self.ru_utime.tv_usec) * 1e-6 +
           double(self.ru_stime.tv_sec) + double(self.ru_stime.tv_usec) * 1e-6;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Run {
    const Setup& setup;
    QProcess emulator;
    std::unique_ptr<InterfaceCANOpen> link;
    double cpu = 0;
    double reader = 0; // the SDO client's thread alone
    double wall = 0;
    int reads = 0;

    Run(const Setup& s, Log& log, const QString& bus)
        : setup(s) {
        QStringList arguments;
        if (s.bus)
            arguments << QStringLiteral("--can") << bus;
        if (s.latencyMs > 0)
            arguments << QStringLiteral("--answer-latency") << QString::number(s.latencyMs);
        emulator.setProgram(QStringLiteral(ZELK_EMULATOR_PROGRAM));
        emulator.setArguments(arguments);
        emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        emulator.start();
        SdoTiming timing;
        link = std::make_unique<InterfaceCANOpen>(kNodeId, 4800, kBitrate, log,
                                                  defaultCanBusFactory(), timing);
    }
    ~Run() {
        link->disconnect();
        emulator.terminate();
        emulator.waitForFinished(5000);
    }
    // The port the emulator names once it stands.
    QString port() {
        QByteArray said;
        while (emulator.waitForReadyRead(5000) || emulator.canReadLine()) {
            said += emulator.readAll();
            for (const QByteArray& line : said.split('\n'))
                if (line.startsWith("port: "))
                    return QString::fromUtf8(line.mid(6).trimmed());
        }
        return {};
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 5;
    if (argc > 1) {
        const std::string_view arg = argv[1];
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), rounds);
        if (error != std::errc() || end != arg.data() + arg.size() || rounds < 1) {
            std::cerr << "usage: bench_can_reads [rounds]\n";
            return 2;
        }
    }
    // The log writes its folder into the working directory.
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        std::cerr << "bench_can_reads: no temporary directory\n";
        return 1;
    }
    Log log;
    const std::vector<Descriptor> entries = measurementEntries();
    std::vector<std::unique_ptr<Run>> runs;
    // Each bus its own: one node 31 on it.
    for (const Setup& s : kSetups)
        runs.push_back(std::make_unique<Run>(s, log, unusedVirtualCanBus()));
    for (auto& run : runs) {
        const QString port = run->port();
        if (port.isEmpty() || !run->link->connect(port)) {
            std::cerr << "bench_can_reads: cannot reach the emulator of " << run->setup.name
                      << "\n";
            return 1;
        }
        run->link->getData(entries.front());
    }
    for (int round = 0; round < rounds; ++round) {
        for (auto& run : runs) {
            const double cpu = cpuSeconds();
            const double reader = threadCpuSeconds();
            const double wall = wallSeconds();
            for (const Descriptor& d : entries) {
                if (run->link->getData(d).isEmpty()) {
                    std::cerr << "bench_can_reads: a read gave no value\n";
                    return 1;
                }
            }
            run->cpu += cpuSeconds() - cpu;
            run->reader += threadCpuSeconds() - reader;
            run->wall += wallSeconds() - wall;
            run->reads += int(entries.size());
        }
    }

    std::cout << "SDO reads from the emulator program: " << rounds << " rounds of "
              << entries.size() << " entries for each set-up, taking turns\n\n"
              << "per read, in ms                              time   CPU of this process"
                 "   of the reader\n";
    for (const auto& run : runs)
        std::cout << std::left << std::setw(44) << run->setup.name << std::right << std::setw(7)
                  << fixed(run->wall / run->reads * 1e3, 3) << std::setw(10)
                  << fixed(run->cpu / run->reads * 1e3, 3) << std::setw(20)
                  << fixed(run->reader / run->reads * 1e3, 3) << "\n";
    std::cout << "(this process: the reader and, on the bus, the CAN interfaces' thread, where the "
                 "plugin runs its transport)\n";
    std::cout << "\n";
    const Run& line = *runs[0];
    const Run& bus = *runs[1];
    const Run& slow = *runs[2];
    const double cpuRatio = (bus.cpu / bus.reads) / (line.cpu / line.reads);
    report("CPU per read, virtualcan against the slcan line", fixed(cpuRatio, 3), "at most 1.2",
           cpuRatio <= 1.2);
    const double readerRatio = (bus.reader / bus.reads) / (line.reader / line.reads);
    std::cout << "  the reader's CPU per read alone, virtualcan against the slcan line: "
              << fixed(readerRatio, 3) << "\n";
    const double floor = SdoTiming::PAUSE_BEFORE_SEND + kLatencyMs / 1000.0;
    const double pollRatio = slow.wall / slow.reads / floor;
    report("time per read on virtualcan against the pause and the 20 ms latency",
           fixed(pollRatio, 4), "at most 1.05", pollRatio <= 1.05);
    return allMet ? 0 : 1;
}
