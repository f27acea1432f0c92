// Reads the 22 polled measurement entries through the SDO client from the emulator on a line
// throttled to 4800 baud, and sets the time per read against the line's floor: the pause before
// each send plus the request and the answer line at 480 characters/s. Also prints the CPU time
// per read, which stays far below a millisecond when nothing waits busily.
//
// usage: bench_sdo_reads [rounds]   (default 5 rounds of 22 reads)

#include "Connection/InterfaceCANOpen.h"
#include "Connection/SdoTiming.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "DeviceEmulator.h"
#include "Log/Log.h"

#include <QDir>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <time.h>

namespace {

constexpr int kBaudrate = 4800;
constexpr int kBitrate = 250000;
constexpr int kNodeId = 31;
// "t", three identifier digits, the length digit, 16 data digits and CR.
constexpr int kLineCharacters = 1 + 3 + 1 + 16 + 1;

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::vector<Descriptor> measurementEntries() {
    std::vector<Descriptor> entries;
    auto add = [&](std::string_view object, int first, int last) {
        for (int i = first; i <= last; ++i)
            entries.push_back(
                eds.descriptor(object, std::string(object) + " " + std::to_string(i)));
    };
    add("Read Analogue Input Float", 1, 9);
    add("Status Registers", 9, 12);
    add("Input Calibration Coefficients", 1, 4);
    add("ADC Calibration Coefficient", 17, 17);
    add("DAC Calibration Coefficient", 1, 4);
    return entries;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    if (argc > 1) {
        const std::string_view arg = argv[1];
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), rounds);
        if (error != std::errc() || end != arg.data() + arg.size() || rounds < 1) {
            std::cerr << "usage: bench_sdo_reads [rounds]\n";
            return 2;
        }
    }

    // The log writes its folder into the working directory.
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        std::cerr << "bench_sdo_reads: no temporary directory\n";
        return 1;
    }
    Log log;
    DeviceEmulator emulator({{}, kBaudrate});
    emulator.setValue(0x6403, 1, DeviceValue(23.5));
    InterfaceCANOpen link(kNodeId, kBaudrate, kBitrate, log);
    if (!link.connect(QString::fromStdString(emulator.slavePath()))) {
        std::cerr << "bench_sdo_reads: cannot open the emulated adapter\n";
        return 1;
    }

    const std::vector<Descriptor> entries = measurementEntries();
    // One read first, so the adapter's replies to the open sequence are out of the way.
    link.getData(entries.front());

    const auto wallStart = std::chrono::steady_clock::now();
    const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    int reads = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const Descriptor& d : entries) {
            if (link.getData(d).isEmpty()) {
                std::cerr << "bench_sdo_reads: a read gave no value\n";
                return 1;
            }
            ++reads;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double threadCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
    const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    link.disconnect();

    const double charactersPerSecond = kBaudrate / 10.0;
    const double floor = SdoTiming::PAUSE_BEFORE_SEND + 2 * kLineCharacters / charactersPerSecond;
    const double perRead = wall / reads;
    std::cout << "SDO reads from the emulator at " << kBaudrate << " baud: " << reads << " reads ("
              << rounds << " rounds of " << entries.size() << " entries)\n"
              << "floor per read:           " << fixed(floor * 1e3, 3) << " ms ("
              << fixed(SdoTiming::PAUSE_BEFORE_SEND, 2) << " s pause + " << 2 * kLineCharacters
              << " characters at " << fixed(charactersPerSecond, 0) << " characters/s)\n"
              << "time per read:            " << fixed(perRead * 1e3, 3) << " ms ("
              << fixed(perRead / floor, 3) << " of the floor, target below 1.050)\n"
              << "CPU per read, reader:     " << fixed(threadCpu / reads * 1e3, 3) << " ms\n"
              << "CPU per read, with the emulator thread: " << fixed(processCpu / reads * 1e3, 3)
              << " ms (target well below 1 ms)\n";
    return 0;
}
