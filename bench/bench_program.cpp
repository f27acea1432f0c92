// The program's figures against their targets, with the device emulator (its own process) on a
// line throttled to 4800 baud and every time of the program as it ships (adapter pause, SDO
// time-outs, poll and scan periods, save and reboot pauses):
//   first window      process start to the main window's first paint (median of 5 starts)
//   memory            resident set after connecting
//   idle CPU          CPU of the whole process per second of wall time, waiting for a click
//   polling CPU       the same while polling the device; also after an export cancelled in
//                     its dialog and after one accepted, against the figure just before them
//   GUI stall         the GUI thread's longest event-loop gap beyond its probe's period, during
//                     connect, polling, and a save that ends in a reboot
//   quit              window closed while the worker waits in a poll transfer on a silent
//                     entry, to the process end
//   end after SIGTERM SIGTERM during a save that reboots the device, which the program finishes
//                     first: the time from the save's end to the process end (the poll that
//                     follows the save may take the worker's bounded wait of a second)
//   memory over time  resident set after a warm-up and after the long poll run (no growth)
//   trend             polling CPU with a recording running and the trend tab hidden, against
//                     the same without; the GUI stall as the tab first shows a day of points
//                     fed in at once while it was hidden, and the resident set after it; the
//                     stall as it shows an hour later, polling CPU and GUI stall with it shown
// Run from a release build. The program part runs in this process (the application object,
// view model, model and port listener exactly as the executable builds them, with the real
// serial port enumerator pointed at a device folder that holds a ttyUSB0 link to the emulator),
// so it needs no root. The first window, quit and SIGTERM figures use child processes of this
// program. It exits with status 1 when a figure misses its target or a step does not run.
//
// usage: bench_program [--minutes N]   (long poll run; default 1 minute, 10 for the full check)
//        bench_program --save-export   (only the save's stall and the polling CPU after an export)

#include "App/App.h"
#include "App/ProgramEnd.h"
#include "BenchFigures.h"
#include "Connection/Descriptor.h"
#include "Connection/SerialPortEnumerator.h"
#include "DeviceEmulator.h"
#include "Log/Log.h"
#include "Resources/Resources.h"
#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Window/MainView.h"
#include "Window/MainViewModel.h"
#include "Window/TrendPlot.h"
#include "Window/TrendTab.h"

#include <qcustomplot.h>

#include "ui_MainWindow.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace {

// Absolute: the program part changes the working directory before the children start.
std::string self;

// Minor page faults of the process so far: each is the first touch of a fresh page.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// What the first touch of fresh memory costs on this machine, in ms per 4 MiB: a plot's paint
// buffer is about that, made as the trend tab first shows.
double freshMemoryMs() {
    constexpr std::size_t size = 4u << 20;
    void* memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1;
    QElapsedTimer clock;
    clock.start();
    std::memset(memory, 1, size);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ::munmap(memory, size);
    return ms;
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

// The device in the child's own process, so a case can silence an entry at the right moment.
struct ChildDevice {
    ChildDevice()
        : emulator(DeviceEmulator::Options{
              dir.filePath(QStringLiteral("dev/ttyUSB0")).toStdString(), 4800}) {}
    QString devRoot() const { return dir.filePath(QStringLiteral("dev")); }
    QString sysRoot() const { return dir.filePath(QStringLiteral("sys")); }

    // Made before the emulator, which puts its link into it.
    struct Folder : QTemporaryDir {
        Folder() { QDir(path()).mkpath(QStringLiteral("dev")); }
    } dir;
    DeviceEmulator emulator;
};

// A child's own device and the program connected to it; without the connection, the child
// says so and has nothing to measure.
struct ConnectedChild {
    explicit ConnectedChild(char** argv)
        : program(appArgc, argv, device.devRoot(), device.sysRoot())
        , connected(program.connect(60000)) {
        if (!connected)
            std::cout << "no connection" << std::endl;
    }
    ChildDevice device;
    int appArgc = 1;
    Program program;
    const bool connected;
};

// The start of an upload request for the entry, as the emulator records it.
std::string uploadRequest(const Descriptor& entry) {
    const auto hex = [](unsigned value) {
        return QByteArray::number(value, 16).toUpper().rightJustified(2, '0').toStdString();
    };
    return "t61F840" + hex(entry.index & 0xFF) + hex(entry.index >> 8) + hex(entry.subindex);
}

// Child: connects, silences a polled entry, and closes the window once the poll waits on it.
int childQuitBlocked(char** argv) {
    ConnectedChild child(argv);
    if (!child.connected)
        return 2;
    ChildDevice& device = child.device;
    Program& program = child.program;
    const Descriptor& entry = ReadOnlyModels::internalSensorTemperature()->descriptor();
    device.emulator.clearReceivedLines();
    device.emulator.setSilentEntry(entry.index, entry.subindex);
    const std::string request = uploadRequest(entry);
    const bool waiting = waitUntil(
        [&] {
            for (const std::string& line : device.emulator.receivedLines())
                if (line.rfind(request, 0) == 0)
                    return true;
            return false;
        },
        30000);
    if (!waiting) {
        std::cout << "no poll of the entry" << std::endl;
        return 2;
    }
    // The read now waits up to five tries of a second for its answer.
    std::cout << "closing" << std::endl;
    // Closed from the running loop, as the user's click would be; a quit before exec is lost.
    QTimer::singleShot(0, program.app->viewModel.view.get(), &QWidget::close);
    const int status = program.app->exec();
    return endProgram(*program.log, program.app->viewModel, status);
}

// Child: connects and starts a save that reboots the device; the parent sends SIGTERM once it
// reads "saving", and the program ends after the save.
int childSignalDuringSave(char** argv) {
    ConnectedChild child(argv);
    if (!child.connected)
        return 2;
    Program& program = child.program;
    MainView* view = program.app->viewModel.view.get();
    QObject::connect(view, &MainView::heldRequestEnded, view,
                     [] { std::cout << "save ended" << std::endl; });
    QObject::connect(program.log.get(), &Log::receivedNewMessage, view,
                     [](const QString& text, Status) {
                         if (text.startsWith(QStringLiteral("Прерван запрос")))
                             std::cout << "save cut" << std::endl;
                     });
    // An input bound: the save reboots the device and reads everything back.
    QLineEdit* max = program.ui().input1Max_lineEdit;
    program.edit(max, max->text() == QStringLiteral("190.0") ? QStringLiteral("180")
                                                             : QStringLiteral("190"));
    program.ui().save_button->click();
    if (view->heldRequest() != MainView::Request::Save) {
        std::cout << "no save" << std::endl;
        return 2;
    }
    std::cout << "saving" << std::endl;
    const int status = program.app->exec();
    return endProgram(*program.log, program.app->viewModel, status);
}

// One run of this program in a child mode: when each line of its output came and when it
// ended, in milliseconds from its start.
struct ChildRun {
    std::map<QByteArray, double> lineMs;
    double endMs = -1; // -1: it did not end within its time and was killed
    int status = -1;   // -1: it did not end by itself
    // The time from one line (or the start, when empty) to another (or the end, when empty);
    // -1 when either is missing.
    double between(const QByteArray& from, const QByteArray& until) const {
        const double start = from.isEmpty() ? 0 : at(from);
        const double end = until.isEmpty() ? endMs : at(until);
        return start < 0 || end < 0 ? -1 : end - start;
    }
    double at(const QByteArray& line) const {
        const auto found = lineMs.find(line);
        return found == lineMs.end() ? -1 : found->second;
    }
};

// `onLine` sees each whole line as it comes, with the child's process id.
ChildRun runChild(const QString& mode,
                  const std::function<void(const QByteArray& line, qint64 pid)>& onLine = {}) {
    QProcess child;
    QElapsedTimer clock;
    QByteArray pending;
    ChildRun run;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &child, [&] {
        pending += child.readAllStandardOutput();
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            run.lineMs.emplace(line, double(clock.nsecsElapsed()) / 1e6);
            if (onLine)
                onLine(line, child.processId());
        }
    });
    clock.start();
    child.start(QString::fromStdString(self), {mode});
    waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000);
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(3000);
        return run;
    }
    run.endMs = double(clock.nsecsElapsed()) / 1e6;
    if (child.exitStatus() == QProcess::NormalExit)
        run.status = child.exitCode();
    return run;
}

std::string seconds(double ms) {
    return ms < 0 ? std::string("none") : fixed(ms / 1000.0, 3) + " s";
}

std::string statusText(const ChildRun& run) {
    if (run.endMs < 0)
        return "no end within 120 s";
    return run.status < 0 ? std::string("killed by a signal")
                          : "status " + std::to_string(run.status);
}

// CPU of the process per second of wall time over the run, in % of a core.
double cpuPercentOver(int ms) {
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(ms);
    return (processCpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0;
}

// An export through the window's dialog, answered as a user does: a name typed and accepted,
// or, without a path, the dialog cancelled. True once the dialog was answered and, for an
// accepted export, its outcome box said the file was written and was closed.
bool exportThroughDialog(Program& program, const QString& path) {
    MainView* view = program.app->viewModel.view.get();
    QFileDialog* dialog = view->fileDialog;
    bool answered = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, dialog, [&] {
        if (!dialog->isVisible())
            return;
        answer.stop();
        answered = true;
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // the dialog's own, as its Save button
    });
    answer.start();
    QTimer::singleShot(30000, dialog, &QDialog::reject);
    program.ui().export_button->click();
    if (!answered || path.isEmpty())
        return answered;
    QMessageBox* box = view->messageBox;
    const bool written = waitUntil(
        [&] {
            return box->isVisible() && box->text().contains(QStringLiteral("экспортированы")) &&
                   !box->text().contains(QStringLiteral("Не удалось"));
        },
        60000);
    box->accept();
    return written && QFileInfo(path).size() > 0;
}

// Polling CPU before an export, after a cancelled one and after an accepted one: an export
// leaves nothing behind that costs the polling more.
void exportFigures(Program& program) {
    const double before = cpuPercentOver(15000);
    const bool cancelled = exportThroughDialog(program, {});
    runFor(1000);
    const double afterCancel = cpuPercentOver(15000);
    QTemporaryDir folder;
    const bool exported =
        exportThroughDialog(program, folder.filePath(QStringLiteral("ZELK_Config.json")));
    runFor(1000);
    const double afterExport = cpuPercentOver(15000);
    if (!cancelled || !exported)
        std::cout << "  the export did not run through its dialog" << std::endl;
    // A tenth of a percent of a core is the noise of a shared machine at these figures.
    report("polling CPU after an export",
           fixed(afterExport, 2) + " % against " + fixed(before, 2) + " % before (" +
               fixed(before > 0 ? afterExport / before : 0, 2) + " times; after a cancelled one " +
               fixed(afterCancel, 2) + " %)",
           "<= 1.3 times or + 0.1 %",
           cancelled && exported && afterExport <= std::max(1.3 * before, before + 0.1));
}

// Feeds the trend `count` polls one second apart, the last one now, with the values the state
// tab shows: a test seam that puts hours of points in place at once.
void feedTrend(MainViewModel& viewModel, int count) {
    QList<DeviceValue> readings;
    for (const ValueModel* model : viewModel.model->valuesR.values())
        readings.append(model->value());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i)
        viewModel.trend->addPoll(QDateTime::fromMSecsSinceEpoch(now - qint64(count - i) * 1000),
                                 readings);
}

// The trend and the recording side by side with the polling they ride on.
void trendFigures(Program& program) {
    MainViewModel& viewModel = program.app->viewModel;
    Ui_MainWindow& ui = program.ui();
    QTabWidget* tabs = ui.tabWidget;
    TrendTab* tab = viewModel.trendTab;
    tabs->setCurrentWidget(ui.status_tab);
    StallProbe probe;

    // Without and with a recording in turns, so a change of the machine's load meanwhile
    // falls on both; the probe's own ticks would count as CPU, so the stall is measured after.
    QTemporaryDir folder;
    double plain = 0;
    double recording = 0;
    qint64 rows = 0;
    for (int round = 0; round < 3; ++round) {
        plain += cpuPercentOver(15000) / 3;
        if (!viewModel.recorder->start(folder.filePath(QStringLiteral("bench.csv")))) {
            std::cout << "  the recording did not start" << std::endl;
            allMet = false;
            return;
        }
        recording += cpuPercentOver(15000) / 3;
        if (round < 2) {
            rows += viewModel.recorder->rows();
            viewModel.recorder->stop();
        }
    }
    probe.start();
    runFor(8000);
    const double recordingStall = probe.stopMs();
    rows += viewModel.recorder->rows();
    viewModel.recorder->stop();
    report("polling CPU with a recording, trend tab hidden",
           fixed(recording, 2) + " % against " + fixed(plain, 2) + " % (" +
               fixed(plain > 0 ? recording / plain : 0, 2) + " times, " + std::to_string(rows) +
               " rows)",
           "<= 1.2 times", rows > 0 && recording <= 1.2 * plain);

    // The tab's first show is with a day of points, polled while it was hidden: the plot has
    // them all already, and draws them in the one replot of its first show. The stall counts
    // the machine's first touch of the plot's paint buffer too (page faults, see below).
    // Fed into an emptied trend: the polls so far are newer than what is fed.
    viewModel.trend->clear();
    const double start = residentMiB();
    feedTrend(viewModel, 24 * 3600);
    tab->span_comboBox->setCurrentIndex(TrendTab::WholeLink);
    const long faults0 = minorFaults();
    probe.start();
    tabs->setCurrentWidget(tab);
    runFor(500);
    const double dayStall = probe.stopMs();
    const long dayFaults = minorFaults() - faults0;
    // Every point the trend keeps (a poll meanwhile lets the oldest go).
    const int drawn = tab->line(Trend::Input1)->dataCount();
    const bool wholeDay = drawn >= viewModel.trend->series(Trend::Input1).size();
    runFor(3000);
    const double day = residentMiB();
    report("resident memory after a day of points",
           fixed(start, 1) + " -> " + fixed(day, 1) + " MiB (" + std::to_string(drawn) +
               " points in the plot" + (wholeDay ? "" : ", NOT every point of the trend") + ")",
           "within 20 MiB", wholeDay && day - start <= 20.0);

    // An hour shown again later; polling with it shown.
    tabs->setCurrentWidget(ui.status_tab);
    viewModel.trend->clear();
    feedTrend(viewModel, 3600);
    tab->span_comboBox->setCurrentIndex(TrendTab::Last60Minutes);
    probe.start();
    tabs->setCurrentWidget(tab);
    runFor(500);
    const double showStall = probe.stopMs();
    int replots = 0;
    const QMetaObject::Connection counted =
        QObject::connect(tab->plot(), &QCustomPlot::afterReplot, [&] { ++replots; });
    const std::int64_t polls0 = viewModel.trend->series(Trend::ColdJunction).size();
    const double shown = cpuPercentOver(20000);
    const std::int64_t polls = viewModel.trend->series(Trend::ColdJunction).size() - polls0;
    QObject::disconnect(counted);
    probe.start();
    runFor(8000);
    const double shownStall = probe.stopMs();
    report("polling CPU with the trend tab shown over an hour of points",
           fixed(shown, 2) + " % (" + std::to_string(replots) + " replots, each " +
               fixed(tab->plot()->replotTime(true), 1) + " ms on average, for " +
               std::to_string(polls) + " polls)",
           "<= 2 %", shown <= 2.0);
    report("longest GUI stall with the trend",
           fixed(std::max(recordingStall, shownStall), 1) + " ms (recording " +
               fixed(recordingStall, 1) + ", tab shown " + fixed(shownStall, 1) + ")",
           "< 16 ms", std::max(recordingStall, shownStall) < 16.0);
    report("longest GUI stall as the trend tab shows its points",
           fixed(std::max(showStall, dayStall), 1) + " ms (the first show, a day " +
               fixed(dayStall, 1) + " with " + std::to_string(dayFaults) +
               " page faults; later, an hour " + fixed(showStall, 1) + ")",
           "< 16 ms", std::max(showStall, dayStall) < 16.0);
    std::vector<double> touches;
    for (int i = 0; i < 3; ++i)
        touches.push_back(freshMemoryMs());
    std::sort(touches.begin(), touches.end());
    std::cout << "  (this machine's first touch of 4 MiB of fresh memory, page by page: "
              << fixed(touches[1], 1) << " ms)" << std::endl;
    tabs->setCurrentWidget(ui.status_tab);
}

// The longest GUI stalls of a save that needs a restart (an input bound, so the reboot road
// follows), from the click until the reboot begins, and from there until the window is free.
struct SaveStalls {
    double saveMs = 0;
    double rebootMs = 0;
};

SaveStalls saveWithReboot(Program& program) {
    Ui_MainWindow& ui = program.ui();
    QLineEdit* max = ui.input1Max_lineEdit;
    program.edit(max, max->text() == QStringLiteral("190.0") ? QStringLiteral("180")
                                                             : QStringLiteral("190"));
    StallProbe probe;
    SaveStalls stalls;
    probe.start();
    ui.save_button->click();
    const bool blocked = waitUntil([&] { return !ui.tabWidget->isEnabled(); }, 10000);
    QMessageBox* box = program.app->viewModel.view->messageBox;
    const bool rebooting =
        waitUntil([&] { return box->text().contains(QStringLiteral("Перезагрузка")); }, 60000);
    stalls.saveMs = probe.stopMs();
    probe.start();
    const bool freed = waitUntil([&] { return ui.tabWidget->isEnabled(); }, 120000);
    stalls.rebootMs = probe.stopMs();
    if (!rebooting)
        std::cout << "  the save did not reboot the device" << std::endl;
    if (!blocked || !freed)
        std::cout << "  the save did not run to its end" << std::endl;
    allMet = allMet && rebooting && blocked && freed;
    return stalls;
}

// Only the save's stall and the polling CPU after an export, each its own figure: the quick
// check of both.
int saveAndExport(char** argv) {
    std::cout << "Save and export figures (release build, emulator at 4800 baud)" << std::endl;
    EmulatorProcess emulator;
    int appArgc = 1;
    Program program(appArgc, argv, emulator.devRoot(), emulator.sysRoot());
    if (!emulator.start() || !program.connect(60000)) {
        std::cout << "  the program did not connect to the emulator" << std::endl;
        return 1;
    }
    runFor(3000);
    const SaveStalls save = saveWithReboot(program);
    report("longest GUI stall during a save",
           fixed(save.saveMs, 1) + " ms (then the reboot " + fixed(save.rebootMs, 1) + ")",
           "< 16 ms", std::max(save.saveMs, save.rebootMs) < 16.0);
    runFor(3000);
    exportFigures(program);
    program.app->viewModel.view->close();
    program.app->viewModel.destroy();
    return allMet ? 0 : 1;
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
        starts.push_back(runChild(QStringLiteral("--child-first-window")).between({}, "painted"));
    std::sort(starts.begin(), starts.end());
    report("first window", seconds(starts[2]), "< 0.3 s", starts[2] >= 0 && starts[2] < 300);

    const ChildRun quit = runChild(QStringLiteral("--child-quit-blocked"));
    const double quitMs = quit.between("closing", {});
    report("quit with the worker blocked in a poll transfer",
           seconds(quitMs) + ", " + statusText(quit), "<= 1.5 s, status 0",
           quitMs >= 0 && quitMs <= 1500 && quit.status == 0);

    // The signal goes as "saving" comes, right after the click: the save's own time is the rest.
    bool signalSent = false;
    const ChildRun signalled = runChild(QStringLiteral("--child-signal-during-save"),
                                        [&](const QByteArray& line, qint64 pid) {
                                            if (line == "saving" && !signalSent && pid > 0)
                                                signalSent = ::kill(pid_t(pid), SIGTERM) == 0;
                                        });
    const double saveMs = signalled.between("saving", "save ended");
    const double afterSaveMs = signalled.between("save ended", {});
    const bool cut = signalled.at("save cut") >= 0;
    report("end after SIGTERM during a held save",
           seconds(signalled.between("saving", {})) + " (the save " + seconds(saveMs) +
               ", then the end " + seconds(afterSaveMs) + (cut ? ", the save cut" : "") + "), " +
               statusText(signalled),
           "the save + <= 1.5 s, status 0",
           signalSent && saveMs >= 0 && afterSaveMs >= 0 && afterSaveMs <= 1500 && !cut &&
               signalled.status == 0);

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

    const SaveStalls save = saveWithReboot(program);
    const double saveStall = save.saveMs;
    const double rebootStall = save.rebootMs;

    const double stall = std::max({connectStall, pollStall, saveStall, rebootStall});
    report("longest GUI stall",
           fixed(stall, 1) + " ms (connect " + fixed(connectStall, 1) + ", poll " +
               fixed(pollStall, 1) + ", save " + fixed(saveStall, 1) + ", reboot " +
               fixed(rebootStall, 1) + ")",
           "< 16 ms", stall < 16.0);

    exportFigures(program);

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
    if (!program.app->viewModel.view->isConnected) {
        std::cout << "  the connection ended during the run" << std::endl;
        allMet = false;
    }
    trendFigures(program);

    program.app->viewModel.view->close();
    program.app->viewModel.destroy();
    return allMet ? 0 : 1;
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
    if (argc > 1 && std::strcmp(argv[1], "--child-signal-during-save") == 0)
        return childSignalDuringSave(argv);
    if (argc > 1 && std::strcmp(argv[1], "--save-export") == 0)
        return saveAndExport(argv);
    int minutes = 1;
    if (argc > 2 && std::strcmp(argv[1], "--minutes") == 0)
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), minutes);
    else if (argc > 1) {
        std::cerr << "usage: bench_program [--minutes N | --save-export]\n";
        return 2;
    }
    return benchmark(argv, std::max(minutes, 1));
}
