// The program's figures against their targets, with the device emulator (its own process) on a
// line throttled to 4800 baud and every time of the program as it ships (adapter pause, SDO
// time-outs, poll and scan periods, save and reboot pauses):
//   first window      process start to the main window's first paint (median of 5 starts)
//   memory            resident set after connecting
//   idle CPU          CPU of the whole process per second of wall time, waiting for a click
//   polling CPU       the same while polling the device
//   GUI stall         the GUI thread's longest event-loop gap beyond its probe's period, during
//                     connect, polling, and a save that ends in a reboot
//   quit              window closed while the worker waits on a silent device, to the process end
//   memory over time  resident set after a warm-up and after the long poll run (no growth)
// Run from a release build. The program part runs in this process (the application object,
// view model, model and port listener exactly as the executable builds them, with the real
// serial port enumerator pointed at a device folder that holds a ttyUSB0 link to the emulator),
// so it needs no root. The first window and quit figures use child processes of this program.
//
// usage: bench_program [--minutes N]   (long poll run; default 1 minute, 10 for the full check)

#include "App/App.h"
#include "App/ProgramEnd.h"
#include "Connection/SerialPortEnumerator.h"
#include "DeviceEmulator.h"
#include "Log/Log.h"
#include "Resources/Resources.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Window/MainView.h"
#include "Window/MainViewModel.h"

#include "ui_MainWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

// Absolute: the program part changes the working directory before the children start.
std::string self;

std::string fixed(double value, int decimals) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

void report(const std::string& what, const std::string& figure, const std::string& target,
            bool met) {
    std::cout << "  " << what << ": " << figure << "   (target " << target << ")  "
              << (met ? "ok" : "MISSED") << std::endl;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Resident set of this process in MiB.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            const std::size_t digits = line.find_first_of("0123456789");
            long kib = 0;
            if (digits != std::string::npos)
                std::from_chars(line.data() + digits, line.data() + line.size(), kib);
            return double(kib) / 1024.0;
        }
    }
    return -1;
}

// Runs the event loop until the condition holds or the time is up; true when it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return condition();
}

// Runs the event loop for a while; nothing of the benchmark's own wakes it meanwhile, so the
// CPU figures are the program's.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A precise timer in the GUI thread; the longest gap between its ticks beyond its period is
// the longest time the event loop did not run.
class StallProbe {
public:
    static constexpr int kPeriodMs = 2;
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kPeriodMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs - kPeriodMs * 1000000LL);
            m_lastNs = now;
        });
    }
    void start() {
        m_longestNs = 0;
        m_clock.start();
        m_lastNs = 0;
        m_timer.start();
    }
    double stopMs() {
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

// The emulator program on a link in a device folder of its own, started once an application
// object exists.
class EmulatorProcess {
public:
    EmulatorProcess() {
        QDir(dir.path()).mkpath(QStringLiteral("dev"));
        QDir(dir.path()).mkpath(QStringLiteral("sys"));
    }
    ~EmulatorProcess() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    bool start() {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(ZELK_EMULATOR_PROGRAM),
                      QStringList{QStringLiteral("--link"), port(), QStringLiteral("--baud"),
                                  QStringLiteral("4800")});
        return process.waitForStarted(5000) &&
               waitUntil([this] { return QFileInfo::exists(port()); }, 5000);
    }
    QString port() const { return dir.filePath(QStringLiteral("dev/ttyUSB0")); }
    QString devRoot() const { return dir.filePath(QStringLiteral("dev")); }
    QString sysRoot() const { return dir.filePath(QStringLiteral("sys")); }

    QTemporaryDir dir;
    QProcess process;
};

// The program as main builds it, with the enumerator on the emulator's device folder.
struct Program {
    // Without a device folder the program lists the system's ports, as it ships.
    Program(int& argc, char** argv, const QString& devRoot = {}, const QString& sysRoot = {}) {
        QDir::setCurrent(work.path());
        log = std::make_unique<Log>();
        registerResources();
        ReadOnlyModels::internalSensorTemperature();
        ReadWriteModels::input1Mode();
        log->add(QStringLiteral("Запуск программы..."));
        MainViewModel::Setup setup;
        if (!devRoot.isEmpty())
            setup.portEnumerator = std::make_unique<SerialPortEnumerator>(devRoot, sysRoot);
        app = std::make_unique<App>(argc, argv, *log, std::move(setup));
    }
    Ui_MainWindow& ui() { return *app->viewModel.view->ui; }
    bool connect(int timeoutMs) {
        QPushButton* button = ui().connect_pushButton;
        if (!waitUntil([&] { return button->isEnabled(); }, 5000))
            return false;
        button->click();
        return waitUntil([this] { return app->viewModel.view->isConnected; }, timeoutMs);
    }
    // Edits as the user types and presses Return.
    void edit(QLineEdit* lineEdit, const QString& text) {
        lineEdit->setText(text);
        Q_EMIT lineEdit->editingFinished();
    }

    QTemporaryDir work;
    std::unique_ptr<Log> log;
    std::unique_ptr<App> app;
};

// Child: the start as main does it; prints once the window has painted, then closes it.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::cout << "painted" << std::endl;
            QTimer::singleShot(0, static_cast<QWidget*>(watched), &QWidget::close);
        }
        return false;
    }

private:
    bool m_seen = false;
};

int childFirstWindow(char** argv) {
    int appArgc = 1;
    Program program(appArgc, argv);
    FirstPaint filter;
    program.app->viewModel.view->installEventFilter(&filter);
    const int status = program.app->exec();
    return endProgram(*program.log, program.app->viewModel, status);
}

// Child: connects, starts a save that the device will not answer, and closes the window.
int childQuitBlocked(char** argv) {
    // The device in this process: the case needs one entry silenced at the right moment.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("dev"));
    DeviceEmulator emulator(
        DeviceEmulator::Options{dir.filePath(QStringLiteral("dev/ttyUSB0")).toStdString(), 4800});
    int appArgc = 1;
    Program program(appArgc, argv, dir.filePath(QStringLiteral("dev")),
                    dir.filePath(QStringLiteral("sys")));
    if (!program.connect(60000)) {
        std::cout << "no connection" << std::endl;
        return 2;
    }
    // The connect reads that entry too; only the save's write goes unanswered.
    emulator.setSilentEntry(0x3224, 1);
    QLineEdit* errorSensor = program.ui().errorSensor_lineEdit;
    program.edit(errorSensor, errorSensor->text() == QStringLiteral("3.5") ? QStringLiteral("3.6")
                                                                           : QStringLiteral("3.5"));
    program.ui().save_button->click();
    // The save's one write is now waiting for an answer that never comes.
    runFor(1500);
    std::cout << "closing" << std::endl;
    // Closed from the running loop, as the user's click would be; a quit before exec is lost.
    QTimer::singleShot(0, program.app->viewModel.view.get(), &QWidget::close);
    const int status = program.app->exec();
    return endProgram(*program.log, program.app->viewModel, status);
}

// Runs this program in a child mode; the wall time from the start (or from the line `from`,
// when given) to the line `until`, or to the end when `until` is empty.
double childTimeMs(const QString& mode, const QByteArray& from, const QByteArray& until,
                   int* status = nullptr) {
    QProcess child;
    QElapsedTimer clock;
    QByteArray out;
    double fromMs = 0;
    double untilMs = -1;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
        out += child.readAllStandardOutput();
        if (!from.isEmpty() && fromMs == 0 && out.contains(from))
            fromMs = double(clock.nsecsElapsed()) / 1e6;
        if (!until.isEmpty() && untilMs < 0 && out.contains(until))
            untilMs = double(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    child.start(QString::fromStdString(self), {mode});
    waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000);
    if (until.isEmpty())
        untilMs = double(clock.nsecsElapsed()) / 1e6;
    if (status)
        *status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(3000);
        return -1;
    }
    return untilMs < 0 ? -1 : untilMs - fromMs;
}

int benchmark(char** argv, int minutes) {
    std::cout << "Program figures (release build, emulator at 4800 baud, the program's own times)"
              << std::endl;

    EmulatorProcess emulator;
    int appArgc = 1;
    Program program(appArgc, argv, emulator.devRoot(), emulator.sysRoot());

    // The children run while this window sits without a device.
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i)
        starts.push_back(childTimeMs(QStringLiteral("--child-first-window"), {}, "painted"));
    std::sort(starts.begin(), starts.end());
    report("first window", fixed(starts[2] / 1000.0, 3) + " s", "< 0.3 s",
           starts[2] >= 0 && starts[2] < 300);

    int status = -1;
    const double quitMs =
        childTimeMs(QStringLiteral("--child-quit-blocked"), "closing", {}, &status);
    report("quit with the worker blocked",
           fixed(quitMs / 1000.0, 3) + " s, status " + std::to_string(status), "<= 1.5 s, status 0",
           quitMs >= 0 && quitMs <= 1500 && status == 0);

    if (!emulator.start()) {
        std::cout << "  the emulator did not start" << std::endl;
        return 1;
    }
    StallProbe probe;

    // Idle: the window waits for a click, the port scan runs.
    runFor(2000);
    double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(10000);
    const double idle = (processCpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0;
    report("idle CPU", fixed(idle, 2) + " % of a core", "< 0.5 %", idle < 0.5);

    probe.start();
    if (!program.connect(60000)) {
        std::cout << "  the program did not connect to the emulator" << std::endl;
        return 1;
    }
    const double connectStall = probe.stopMs();
    runFor(1000);
    const double resident = residentMiB();
    report("resident memory after connecting", fixed(resident, 1) + " MiB", "< 60 MB",
           resident < 60.0 * 1e6 / (1024.0 * 1024.0));

    cpu0 = processCpuSeconds();
    wall.restart();
    runFor(15000);
    const double polling = (processCpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0;
    report("polling CPU", fixed(polling, 2) + " % of a core", "< 2 %", polling < 2.0);

    probe.start();
    runFor(5000);
    const double pollStall = probe.stopMs();

    // A save that needs a restart: an input bound, so the reboot road follows.
    Ui_MainWindow& ui = program.ui();
    QLineEdit* max = ui.input1Max_lineEdit;
    program.edit(max, max->text() == QStringLiteral("190.0") ? QStringLiteral("180")
                                                             : QStringLiteral("190"));
    probe.start();
    ui.save_button->click();
    const bool blocked = waitUntil([&] { return !ui.tabWidget->isEnabled(); }, 10000);
    QMessageBox* box = program.app->viewModel.view->messageBox;
    const bool rebooting =
        waitUntil([&] { return box->text().contains(QStringLiteral("Перезагрузка")); }, 60000);
    const double saveStall = probe.stopMs();
    probe.start();
    const bool freed = waitUntil([&] { return ui.tabWidget->isEnabled(); }, 120000);
    const double rebootStall = probe.stopMs();
    if (!rebooting)
        std::cout << "  the save did not reboot the device" << std::endl;
    if (!blocked || !freed)
        std::cout << "  the save did not run to its end" << std::endl;

    const double stall = std::max({connectStall, pollStall, saveStall, rebootStall});
    report("longest GUI stall",
           fixed(stall, 1) + " ms (connect " + fixed(connectStall, 1) + ", poll " +
               fixed(pollStall, 1) + ", save " + fixed(saveStall, 1) + ", reboot " +
               fixed(rebootStall, 1) + ")",
           "< 16 ms", stall < 16.0);

    // Long poll run: the resident set after a warm-up against the one at the end.
    runFor(30000);
    const double before = residentMiB();
    runFor(minutes * 60000);
    const double after = residentMiB();
    const double growth = after - before;
    report("memory over " + std::to_string(minutes) + " min of polling",
           fixed(before, 1) + " -> " + fixed(after, 1) + " MiB (" + fixed(growth * 1024.0, 0) +
               " KiB)",
           "no growth (under 1 MiB)", growth < 1.0);
    if (!program.app->viewModel.view->isConnected)
        std::cout << "  the connection ended during the run" << std::endl;

    program.app->viewModel.view->close();
    program.app->viewModel.destroy();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    self = std::filesystem::absolute(argv[0]).string();
    // Without a display the window is drawn offscreen; the children inherit the choice.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::strcmp(argv[1], "--child-first-window") == 0)
        return childFirstWindow(argv);
    if (argc > 1 && std::strcmp(argv[1], "--child-quit-blocked") == 0)
        return childQuitBlocked(argv);
    int minutes = 1;
    if (argc > 2 && std::strcmp(argv[1], "--minutes") == 0)
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), minutes);
    else if (argc > 1) {
        std::cerr << "usage: bench_program [--minutes N]\n";
        return 2;
    }
    return benchmark(argv, std::max(minutes, 1));
}
