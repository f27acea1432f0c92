// zelk-tune's commands against the emulator on a line throttled to 4800 baud, each run as the
// built program, its time against the line's floor for the requests it sent: the adapter's
// start pause at each opening, the adapter's command lines with their replies, for each frame
// the pause before it and the request and answer lines at 480 characters/s, and the program's
// fixed pauses after the writes of a save and after a reboot's request. info, export, verify, get,
// read and a session of ten gets and a set (one adapter pause) must each stay within 1.10 of
// their floor: they send only the requests they need, and nothing of
// the program's own (its start, its log, the settings file) may cost more than a tenth on top.
//
// It exits with status 1 when a figure misses its target.
//
// usage: bench_tune [runs]   (default 3 runs of each command; the median counts)

#include "BenchFigures.h"
#include "Connection/SdoTiming.h"
#include "Connection/SlcanTiming.h"
#include "DeviceEmulator.h"
#include "Worker/MainModelTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kBaudrate = 4800;
constexpr double kCharactersPerSecond = kBaudrate / 10.0;
// "t", three identifier digits, the length digit, 16 data digits and CR.
constexpr int kFrameCharacters = 1 + 3 + 1 + 16 + 1;
constexpr double kTarget = 1.10;

struct Figure {
    double seconds = 0;
    double floor = 0;
    int frames = 0;
    bool ok = false;
};

// Each frame the emulator received: whether it asks for a write (an initiate download).
bool isWrite(const std::string& line) {
    // "t", the identifier, the length, then the command byte's two digits.
    return line.size() >= 7 && line[0] == 't' && line[5] == '2';
}

// The floor of what the emulator received: the adapter's pause at each opening (it sets its
// bit rate once an opening), each command line and its one-character reply, each frame with
// the pause before it and its answer of a frame's length; a run of writes with the save's
// pause after it, save for the reboot's request, which has the reboot's pause instead.
double floorOf(const std::vector<std::string>& lines, int reboots, int& frames) {
    double seconds = reboots * MainModelTiming::REBOOT_PAUSE_MS / 1000.0;
    int writeRuns = 0;
    bool inWrites = false;
    frames = 0;
    for (const std::string& line : lines) {
        const bool write = isWrite(line);
        if (write && !inWrites)
            ++writeRuns;
        inWrites = write;
        if (!line.empty() && line[0] == 't') {
            ++frames;
            seconds += SdoTiming::PAUSE_BEFORE_SEND + 2 * kFrameCharacters / kCharactersPerSecond;
        } else {
            if (line.rfind('S', 0) == 0)
                seconds += SlcanTiming::kAdapterPauseSeconds;
            seconds += (double(line.size()) + 1 + 1) / kCharactersPerSecond;
        }
    }
    return seconds + (writeRuns - reboots) * MainModelTiming::SAVE_PAUSE_MS / 1000.0;
}

Figure measure(DeviceEmulator& emulator, const QStringList& arguments,
               const QByteArray& input = {}) {
    emulator.clearReceivedLines();
    const int reboots = emulator.rebootCount();
    QProcess tune;
    tune.setStandardOutputFile(QProcess::nullDevice());
    tune.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    tune.start(QStringLiteral(ZELK_TUNE_PROGRAM), arguments);
    // A session's commands on its standard input, then its end.
    tune.write(input);
    tune.closeWriteChannel();
    Figure figure;
    // verify's differences (3) are an answer too: a fresh emulator's outputs are not on the
    // range every import leaves.
    if (!tune.waitForFinished(120000) || tune.exitStatus() != QProcess::NormalExit ||
        (tune.exitCode() != 0 && tune.exitCode() != 3)) {
        std::cerr << "zelk-tune " << arguments.join(u' ').toStdString() << " failed\n";
        return figure;
    }
    figure.seconds = double(clock.nsecsElapsed()) / 1e9;
    figure.floor =
        floorOf(emulator.receivedLines(), emulator.rebootCount() - reboots, figure.frames);
    figure.ok = true;
    return figure;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 3;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));

    QTemporaryDir dir;
    const std::string link = dir.filePath(QStringLiteral("ttyUSB0")).toStdString();
    DeviceEmulator emulator(DeviceEmulator::Options{link, kBaudrate});
    const QString port = QString::fromStdString(link);
    const QString file = dir.filePath(QStringLiteral("settings.json"));

    // The file verify compares with: the device's own export.
    if (!measure(emulator, {QStringLiteral("export"), QStringLiteral("-p"), port, file}).ok)
        return 1;

    struct Command {
        const char* name;
        QStringList arguments;
        QByteArray input = {};
    };
    // Ten reads and a write over one opening of the adapter; the write's value is each run's
    // own, so every run saves.
    QByteArray tenGetsAndASet;
    for (const char* name :
         {"input1Mode", "input1Min", "input1Max", "input2Mode", "input2Min", "input2Max",
          "output1Min", "output1Max", "errorSensorValue", "manualInput1"})
        tenGetsAndASet += QByteArray("get --raw ") + name + '\n';
    const std::vector<Command> commands{
        {"info", {QStringLiteral("info"), QStringLiteral("-p"), port}},
        {"export", {QStringLiteral("export"), QStringLiteral("-p"), port, QStringLiteral("-")}},
        {"verify", {QStringLiteral("verify"), QStringLiteral("-p"), port, file}},
        {"get", {QStringLiteral("get"), QStringLiteral("-p"), port, QStringLiteral("input1Mode")}},
        {"read", {QStringLiteral("read"), QStringLiteral("-p"), port}},
        {"session", {QStringLiteral("session"), QStringLiteral("-p"), port}, tenGetsAndASet},
    };

    std::cout << "zelk-tune against the emulator at " << kBaudrate << " baud, " << runs
              << " runs of each command (the median counts); floor: "
              << fixed(SlcanTiming::kAdapterPauseSeconds, 1)
              << " s adapter pause an opening + command lines + per frame "
              << fixed(SdoTiming::PAUSE_BEFORE_SEND, 2) << " s pause and " << 2 * kFrameCharacters
              << " characters at " << fixed(kCharactersPerSecond, 0) << " characters/s + "
              << fixed(MainModelTiming::SAVE_PAUSE_MS / 1000.0, 1) << " s a save, "
              << fixed(MainModelTiming::REBOOT_PAUSE_MS / 1000.0, 1) << " s a reboot\n\n"
              << "command   frames   floor s   median s   x floor\n";
    bool allOk = true;
    for (const Command& command : commands) {
        std::vector<double> ratios;
        Figure last;
        for (int run = 0; run < runs; ++run) {
            QByteArray input = command.input;
            if (!input.isEmpty())
                input += "set manualInput1=" + QByteArray::number(1.5 + run) + '\n';
            last = measure(emulator, command.arguments, input);
            if (!last.ok)
                return 1;
            ratios.push_back(last.seconds / last.floor);
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        const bool ok = median <= kTarget;
        allOk = allOk && ok;
        std::cout << std::left << std::setw(10) << command.name << std::right << std::setw(6)
                  << last.frames << std::setw(10) << fixed(last.floor, 3) << std::setw(11)
                  << fixed(median * last.floor, 3) << std::setw(10) << fixed(median, 3) << "   "
                  << (ok ? "ok" : "MISSED") << " (target at most " << fixed(kTarget, 2) << ")\n";
    }
    return allOk ? 0 : 1;
}
