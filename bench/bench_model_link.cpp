// The worker model's connect, poll and save through the slcan link to the emulator on a line
// throttled to 4800 baud, each character at its time as a UART sends it, with the program's own
// SDO times, through adapters and buses that cost the link copies and waits:
//   clean            a clean adapter and a device that answers at once
//   refused          one frame in ten refused with a BELL (a full transmit queue)
//   slow             a device that answers 200 ms after each request
//   slow-caught      the same device behind an adapter that sends a stray BELL for every frame
//                    it passes on (the link soon doubts its BELLs), one frame in ten refused
//   busy             another node's heartbeat every 20 ms on the bus (83 % of the line)
//   busy-refused     the same bus, one frame in ten refused
// Targets: refused at most 1.10 of clean, slow-caught at most 1.25 of slow, busy-refused at
// most 1.15 of busy, for each of the connect (every entry read), a poll and a save of ten
// settings. The set-ups take turns step by step, each on its own emulator and model, so that a
// change in the host's load meets them alike. It exits with status 1 when a figure misses.
//
// usage: bench_model_link [rounds]   (default 1)

#include "BenchFigures.h"
#include "Connection/Enums.h"
#include "DeviceEmulator.h"
#include "Log/Log.h"
#include "ValueModels/ValueModel.h"
#include "support/MainModelUnderTest.h"

#include "Connection/SlcanBusFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBaudrate = 4800;

struct Setup {
    const char* key;
    std::function<void(DeviceEmulator&)> apply;
};

const std::vector<Setup>& setups() {
    using namespace std::chrono_literals;
    static const std::vector<Setup> all = {
        {"clean", [](DeviceEmulator&) {}},
        {"refused", [](DeviceEmulator& e) { e.setRefuseEveryNthFrame(10); }},
        {"slow", [](DeviceEmulator& e) { e.setAnswerLatency(200ms); }},
        {"slow-caught",
         [](DeviceEmulator& e) {
             e.setAnswerLatency(200ms);
             e.setStrayBells(true);
             e.setRefuseEveryNthFrame(10);
         }},
        {"busy", [](DeviceEmulator& e) { e.setOtherNodeFrames(20ms); }},
        {"busy-refused",
         [](DeviceEmulator& e) {
             e.setOtherNodeFrames(20ms);
             e.setRefuseEveryNthFrame(10);
         }},
    };
    return all;
}

struct Run {
    Run(const Setup& s, Log& log)
        : setup(s)
        , emulator(DeviceEmulator::Options{{}, kBaudrate, false}) {
        SlcanTiming slcan;
        slcan.adapterPause = 0; // the emulator takes commands at once
        model = std::make_unique<MainModelUnderTest>(log, std::make_shared<SlcanBusFactory>(slcan));
        s.apply(emulator);
    }
    const Setup& setup;
    DeviceEmulator emulator;
    std::unique_ptr<MainModelUnderTest> model;
    double connect = 0, poll = 0, save = 0; // s, summed over the rounds
};

double timed(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 1;
    if (argc > 1) {
        const std::string_view arg = argv[1];
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), rounds);
        if (error != std::errc() || end != arg.data() + arg.size() || rounds < 1) {
            std::cerr << "usage: bench_model_link [rounds]\n";
            return 2;
        }
    }
    // The log writes its folder into the working directory.
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        std::cerr << "bench_model_link: no temporary directory\n";
        return 1;
    }
    Log log;
    std::vector<std::unique_ptr<Run>> runs;
    for (const Setup& s : setups())
        runs.push_back(std::make_unique<Run>(s, log));

    for (int round = 0; round < rounds; ++round) {
        for (auto& run : runs) {
            MainModelUnderTest* m = run->model.get();
            const QString port = QString::fromStdString(run->emulator.slavePath());
            run->connect += timed([&] { m->_connect(port, std::nullopt, false); });
            if (!m->linkOpen()) {
                std::cerr << "bench_model_link: " << run->setup.key << " did not connect\n";
                return 1;
            }
        }
        for (auto& run : runs)
            run->poll += timed([&] { run->model->_update_values(); });
        for (auto& run : runs) {
            // Ten settings that need no restart, written with what the device holds.
            QList<MainModel::WriteItem> items;
            for (ValueModel* model : run->model->valuesRW.values()) {
                if (items.size() == 10)
                    break;
                const Descriptor& d = model->descriptor();
                if (model->needsRestart() || d.datatype == dataTypeCode(DataType::string))
                    continue;
                items.append({d, run->emulator.value(d.index, d.subindex)});
            }
            bool written = false;
            run->save += timed([&] { written = run->model->_writeValues(items).value_or(false); });
            if (!written) {
                std::cerr << "bench_model_link: " << run->setup.key << " did not save\n";
                return 1;
            }
        }
        for (auto& run : runs)
            run->model->_disconnect();
    }

    std::cout << "The worker model at " << kBaudrate << " baud, " << rounds
              << " round(s), seconds per step\n";
    std::cout << "set-up          connect      poll      save\n";
    for (const auto& run : runs) {
        std::cout << run->setup.key << std::string(16 - std::string(run->setup.key).size(), ' ')
                  << fixed(run->connect / rounds, 3) << "     " << fixed(run->poll / rounds, 3)
                  << "     " << fixed(run->save / rounds, 3) << "\n";
    }
    const auto find = [&](std::string_view key) -> const Run& {
        for (const auto& run : runs) {
            if (key == run->setup.key)
                return *run;
        }
        return *runs.front();
    };
    struct Target {
        const char* what;
        const char* base;
        double at;
    };
    for (const Target t : {Target{"refused", "clean", 1.10}, Target{"slow-caught", "slow", 1.25},
                           Target{"busy-refused", "busy", 1.15}}) {
        const Run& what = find(t.what);
        const Run& base = find(t.base);
        for (const auto& [step, a, b] :
             {std::tuple{"connect", what.connect, base.connect},
              std::tuple{"poll", what.poll, base.poll}, std::tuple{"save", what.save, base.save}}) {
            const double ratio = a / b;
            report(std::string(t.what) + " against " + t.base + ", " + step, fixed(ratio, 3),
                   "at most " + fixed(t.at, 2), ratio <= t.at);
        }
    }
    return allMet ? 0 : 1;
}
