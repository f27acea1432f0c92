// The cost of opening a recording of a week of polls at one a second in the trend tab: the time
// from the click's call to the plot holding every row, the resident set it adds (and its peak),
// the CPU while the opened week is shown and followed, and what is left once the live trend is
// back. The file is made here, before the figures, by the recorder's own row maker: the two
// channels with their currents (output 1 a sawtooth), a sensor fault now and then.
// Run from a release build; exits with status 1 when a figure misses its target.
//
// usage: bench_trend_open [--days N]   (7 by default)

#include "BenchFigures.h"
#include "Log/Log.h"
#include "Trend/CsvRecorder.h"
#include "Trend/RecordingReader.h"
#include "Trend/Trend.h"
#include "ValueModels/ReadOnlyModels.h"
#include "Values/DeviceValue.h"
#include "Window/TrendTab.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using R = ReadOnlyModels;

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, length, key) == 0 && line.size() > length && line[length] == ':') {
            const std::size_t digits = line.find_first_of("0123456789");
            long kib = 0;
            if (digits != std::string::npos)
                std::from_chars(line.data() + digits, line.data() + line.size(), kib);
            return double(kib) / 1024.0;
        }
    }
    return -1;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `rows` polls a second apart ending now, as the recorder writes them; false when the file
// could not be written whole.
bool writeRecording(const QString& path, qint64 rows, const QList<ValueModel*>& polled, Log& log) {
    CsvRecorder recorder(log, polled);
    recorder.setTwoChannels(true);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool written = file.write(CsvRecorder::header()) >= 0;
    QList<DeviceValue> poll(polled.size());
    const auto set = [&](ValueModel* model, DeviceValue value) {
        poll[polled.indexOf(model)] = value;
    };
    const qint64 end = QDateTime::currentMSecsSinceEpoch();
    QByteArray chunk;
    chunk.reserve(2 << 20);
    for (qint64 i = 0; i < rows && written; ++i) {
        const double t = double(i);
        set(R::internalSensorTemperature(), DeviceValue(22.0 + 2.0 * std::sin(t / 3600.0)));
        set(R::externalSensor1Temperature(), DeviceValue(150.0 + 40.0 * std::sin(t / 7200.0)));
        set(R::externalSensor2Temperature(), DeviceValue(80.0 + 10.0 * std::cos(t / 900.0)));
        // A sawtooth over the output's range every ten minutes: many points a pixel column apart
        // in value, the line's hardest drawing.
        set(R::output1Current(), DeviceValue(4000.0 + 16000.0 * double(i % 600) / 600.0));
        set(R::output2Current(), DeviceValue(9000.0 + 1000.0 * std::cos(t / 900.0)));
        // A sensor fault for a minute every six hours.
        set(R::input1Errors(), DeviceValue(i % 21600 < 60 ? 1 : 0));
        set(R::input2Errors(), DeviceValue(0));
        set(R::output1Errors(), DeviceValue(0));
        set(R::output2Errors(), DeviceValue(0));
        chunk += recorder.row(QDateTime::fromMSecsSinceEpoch(end - (rows - i) * 1000), poll);
        if (chunk.size() > (1 << 20)) {
            written = file.write(chunk) == chunk.size();
            chunk.clear();
        }
    }
    written = written && file.write(chunk) == chunk.size() && file.flush();
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int days = 7;
    if (argc > 2 && std::strcmp(argv[1], "--days") == 0)
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), days);
    else if (argc > 1) {
        std::cerr << "usage: bench_trend_open [--days N]\n";
        return 2;
    }
    days = std::clamp(days, 1, 7);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Log log(folder.filePath(QStringLiteral("logs")));
    ReadOnlyModels models;
    const qint64 rows = qint64(days) * 24 * 3600;
    const QString path = folder.filePath(QStringLiteral("week.csv"));
    std::cout << "Opening a recording of " << days << " day(s) of polls at 1 s (release build)"
              << std::endl;
    if (!writeRecording(path, rows, models.values(), log)) {
        std::cout << "  the recording could not be written" << std::endl;
        return 1;
    }
    const double fileMiB = double(QFileInfo(path).size()) / (1024.0 * 1024.0);

    Trend live(models.values());
    CsvRecorder recorder(log, models.values());
    TrendTab tab(live, recorder, &log);
    tab.resize(1280, 720);
    tab.show();
    runFor(500);

    // The file read alone, without the plot, for where the time goes.
    QElapsedTimer clock;
    clock.start();
    double readMs = -1;
    {
        RecordingReader reader;
        if (reader.open(path)) {
            reader.readMore();
            readMs = double(clock.nsecsElapsed()) / 1e6;
        }
    }

    const double before = statusMiB("VmRSS");
    clock.restart();
    // The longest turn of the event loop from the click until the opened week is drawn.
    QElapsedTimer turn;
    double longestMs = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &tab, [&] {
        longestMs = std::max(longestMs, double(turn.nsecsElapsed()) / 1e6);
        turn.restart();
    });
    turn.start();
    probe.start(1);
    bool opened = tab.openRecording(path);
    const double openMs = double(clock.nsecsElapsed()) / 1e6;
    while (opened && !tab.showsRecording() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    opened = opened && tab.showsRecording();
    // The queued replot of what was opened.
    runFor(50);
    probe.stop();
    const double shownMs = double(clock.nsecsElapsed()) / 1e6;
    report("longest event-loop turn while it opens and is first drawn", fixed(longestMs, 1) + " ms",
           "<= 50 ms", opened && longestMs <= 50.0);
    runFor(1000);
    const double after = statusMiB("VmRSS");
    const double peak = statusMiB("VmHWM");
    if (!opened) {
        std::cout << "  not opened: " << tab.openedRecording_label->text().toStdString()
                  << std::endl;
        return 1;
    }
    std::cout << "  " << tab.openedRecording_label->text().toStdString() << std::endl;
    const bool whole = tab.openedRecording_label->text().contains(QStringLiteral("строк: ") +
                                                                  QString::number(rows));
    report("time to open and show " + fixed(fileMiB, 1) + " MiB of rows",
           fixed(shownMs / 1000.0, 2) + " s (the click's call " + fixed(openMs / 1000.0, 2) +
               " s, of it the file's rows read " + fixed(readMs / 1000.0, 2) + " s)" +
               (whole ? "" : ", NOT every row read"),
           "<= 3 s", whole && shownMs <= 3000);
    // The trend's rings and the plot's graphs: about 16 bytes a point in each, five series.
    const double budget = double(rows) * 5 * 2 * 16 * 1.5 / (1024.0 * 1024.0);
    report("resident memory the opened recording adds",
           fixed(before, 1) + " -> " + fixed(after, 1) + " MiB (+" + fixed(after - before, 1) +
               "; peak " + fixed(peak, 1) + " MiB)",
           "+<= " + fixed(budget, 0) + " MiB, peak <= +" + fixed(budget * 1.5, 0) + " MiB",
           after - before <= budget && peak - before <= budget * 1.5);

    // Shown and followed: the file is looked at every second, nothing new comes.
    const double cpu0 = processCpuSeconds();
    clock.restart();
    runFor(10000);
    const double followed =
        (processCpuSeconds() - cpu0) / (double(clock.elapsed()) / 1000.0) * 100.0;
    report("CPU with the opened recording shown and followed", fixed(followed, 2) + " % of a core",
           "<= 2 %", followed <= 2.0);

    // Back to the live trend and the week opened again, twice: what an open takes is taken
    // again, it does not grow (the allocator keeps room freed for the process, in pieces of
    // its own; it is not the program's to give back, malloc_trim shows it free).
    std::string figures;
    std::vector<double> opens;
    bool again = true;
    for (int round = 0; round < 3; ++round) {
        tab.follow_button->click();
        runFor(500);
        figures += fixed(statusMiB("VmRSS"), 1) + " live, ";
        if (round == 2)
            break;
        again = again && tab.openRecording(path);
        for (int wait = 0; again && !tab.showsRecording() && wait < 6000; ++wait)
            runFor(10);
        runFor(500);
        opens.push_back(statusMiB("VmRSS"));
        figures += fixed(opens.back(), 1) + " opened, ";
    }
    malloc_trim(0);
    const double trimmed = statusMiB("VmRSS");
    report("resident memory over two more opens",
           figures + fixed(trimmed, 1) + " trimmed (MiB; " + fixed(after, 1) +
               " after the first open, " + fixed(before, 1) + " before it)",
           "the third open <= 5 MiB above the second, back within 10 MiB of before once trimmed",
           again && opens.size() == 2 && opens[1] - opens[0] <= 5.0 && trimmed - before <= 10.0);
    return allMet ? 0 : 1;
}
