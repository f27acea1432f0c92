// The program's run as main does it (start line, application, event loop, end), with a scripted
// port list that offers one port, steered by lines on standard input so that a test can act at
// moments of its choosing:
//   connect   asks the model to connect to the port, as the connect button does
//   save      edits the sensor-fault error current (one step up) and asks for a save, as an
//             edit and the save button do
//   saveWithReboot
//             edits the sensor-fault error current (one step up) and input 1's measuring
//             minimum (one degree down, a setting the device takes only after a restart), and
//             clicks the save button, as the user does, then prints "saveWithReboot: clicked"
//   saveClicked
//             edits the sensor-fault error current (one step up) and clicks the save button, as
//             the user does (a save that needs no restart), then prints "saveClicked: clicked"
//   saveWidened
//             moves input 1's measuring range past its old one (minimum one degree above the
//             old maximum, maximum two), so the save opens the pair wide first, and clicks the
//             save button, then prints "saveWidened: clicked"
//   importHeld NAME
//             writes the settings file NAME in the working directory with the settings as the
//             window holds them, the sensor-fault error current one step up and input 1's
//             measuring minimum one degree down, then clicks the import button and answers its
//             dialog with it
//   importFile NAME
//             clicks the import button and answers its dialog with the file NAME in the working
//             directory, as it stands
//   style     prints "style: " and the names of the application's and the window's styles
//   rawError N
//             writes a line of N bytes straight to descriptor 2, as a library does, then
//             prints "rawError: " and what the write gave
//   rawLines COUNT N
//             writes COUNT numbered lines of N bytes each ("ZT-LIB line 000042 xxx...")
//             straight to descriptor 2, one write each as a library does (a line whose write
//             fails is lost), then prints "rawLines: done, " and how many writes failed
//   rawLineThenAbort
//             writes "ZT-LIB last words" straight to descriptor 2 and aborts, as a library that
//             reports a fault it cannot go on from does
//   qtWarnings COUNT N
//             has Qt warn COUNT times with a text of N bytes, then prints "qtWarnings: done"
//   mixedLines COUNT N
//             has Qt warn COUNT times with numbered lines of N bytes ("ZT-OWN line 000042
//             www...") while another thread writes COUNT lines as rawLines does, prints
//             "mixedLines: own lines logged" once the warnings are given and "mixedLines: done"
//             once the other thread has written its lines
//   errorFinish
//             gives the program's own lines to standard error up to a minute to go out, then
//             prints "errorFinish: " and whether they went
//   exportHeld NAME
//             clicks the export button and answers its dialogs with NAME in the working
//             directory (and Yes to replacing it); the export's flush to the disk then holds
//             the worker for a minute, after printing "export: flush held"
//   pane      prints the log pane's lines as the window shows them, each after "pane: ", then
//             "pane end"
//   grab FILE opens the log pane to its last lines, as a user drags it up, and saves a picture
//             of the window as FILE, then prints "grab: done"
//   openManual
//             shows the help tab and clicks the manual's link, as the user does, then prints
//             "openManual: clicked"
//   close     closes the main window, as the user does
// The process is set up as main does it. Arguments after the SDO time-out go to the application
// object, as the program's own do (Qt's options, such as -style). With --fail-while-building the
// application object fails once it is built and its window shown, before the event loop runs.
// With --no-reopen standard error cannot be opened anew, as for a program that runs under
// another account than its terminal's or pipe's. With --opener PATH a link of the window is
// opened by starting PATH with the address, as the desktop's opener is started.
//
// usage: driven_program [--no-reopen] [--fail-while-building] [--opener PATH] PORT
//                       [SDO_TIMEOUT_SECONDS [QT_OPTION...]]

#include "App/App.h"
#include "App/ProgramRun.h"
#include "Connection/SlcanBusFactory.h"
#include "Log/ErrorOutput.h"
#include "Log/Log.h"
#include "Process/ProcessSetup.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Window/MainView.h"
#include "Worker/SettingsFile.h"
#include "support/FakePortEnumerator.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Set by exportHeld: the export's flush holds the worker.
std::atomic<bool> holdExportFlush{false};

int heldFlush(int fd) {
    if (holdExportFlush.exchange(false)) {
        std::fputs("export: flush held\n", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::minutes(1));
    }
    return ::fsync(fd);
}

// Answers the file dialog with the path and the question before a replace with Yes, as a user
// does, until the window holds the request (at most 10 s).
void answerFileDialogs(MainView* view, const QString& path, MainView::Request request) {
    auto* poll = new QTimer(view);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [view, poll, ticks, path, request] {
        if (view->heldRequest() == request || ++*ticks > 500) {
            poll->deleteLater();
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->button(QMessageBox::Yes)) {
                box->button(QMessageBox::Yes)->click();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(w);
            auto* name =
                dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (name) {
                name->setText(path);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                return;
            }
        }
    });
    poll->start(20);
}

// Reads what standard input holds and runs each complete line.
class Commands {
public:
    Commands(MainViewModel& viewModel, QString port)
        : m_viewModel(viewModel)
        , m_port(std::move(port)) {}

    void readAvailable(QSocketNotifier* notifier) {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            return;
        }
        m_pending.append(buffer, std::size_t(n));
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            run(m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
    }

private:
    void run(const std::string& command) {
        if (command == "connect")
            Q_EMIT m_viewModel.view->connectionRequested(m_port);
        else if (command == "save")
            save();
        else if (command == "saveWithReboot")
            saveWithReboot();
        else if (command == "saveClicked")
            saveClicked();
        else if (command == "saveWidened")
            saveWidened();
        else if (command.rfind("importHeld ", 0) == 0)
            importHeld(command.substr(11));
        else if (command.rfind("importFile ", 0) == 0)
            importFile(command.substr(11));
        else if (command == "style")
            printStyles();
        else if (command.rfind("rawError ", 0) == 0)
            rawError(command.substr(9));
        else if (command.rfind("rawLines ", 0) == 0)
            rawLines(command.substr(9));
        else if (command == "rawLineThenAbort")
            rawLineThenAbort();
        else if (command.rfind("qtWarnings ", 0) == 0)
            qtWarnings(command.substr(11));
        else if (command.rfind("mixedLines ", 0) == 0)
            mixedLines(command.substr(11));
        else if (command == "errorFinish")
            errorFinish();
        else if (command.rfind("exportHeld ", 0) == 0)
            exportHeld(command.substr(11));
        else if (command == "pane")
            printPane();
        else if (command.rfind("grab ", 0) == 0)
            grab(command.substr(5));
        else if (command == "openManual")
            openManual();
        else if (command == "close")
            m_viewModel.view->close();
        else
            std::fprintf(stderr, "driven_program: unknown command %s\n", command.c_str());
    }

    void save() {
        ValueModel* current = ReadWriteModels::errorSensorValue();
        current->setValue(DeviceValue(current->value().toInt() + 1));
        Q_EMIT m_viewModel.view->saveRequested();
    }

    void saveWithReboot() {
        ValueModel* current = ReadWriteModels::errorSensorValue();
        current->setValue(DeviceValue(current->value().toInt() + 1));
        ValueModel* min = ReadWriteModels::input1Min();
        min->setValue(DeviceValue(min->value().toReal() - 1.0));
        m_viewModel.view->ui->save_button->click();
        std::puts("saveWithReboot: clicked");
        std::fflush(stdout);
    }

    void saveClicked() {
        ValueModel* current = ReadWriteModels::errorSensorValue();
        current->setValue(DeviceValue(current->value().toInt() + 1));
        m_viewModel.view->ui->save_button->click();
        std::puts("saveClicked: clicked");
        std::fflush(stdout);
    }

    void saveWidened() {
        const double oldMax = ReadWriteModels::input1Max()->value().toReal();
        ReadWriteModels::input1Min()->setValue(DeviceValue(oldMax + 1.0));
        ReadWriteModels::input1Max()->setValue(DeviceValue(oldMax + 2.0));
        m_viewModel.view->ui->save_button->click();
        std::puts("saveWidened: clicked");
        std::fflush(stdout);
    }

    void importHeld(const std::string& name) {
        const QString path = QDir::current().absoluteFilePath(QString::fromLocal8Bit(name.c_str()));
        const ReadWriteModels settings;
        QList<SettingsFile::Entry> entries;
        for (qsizetype i = 0; i < settings.values().size(); ++i) {
            const ValueModel* model = settings.values()[i];
            DeviceValue value = model->value();
            if (model == ReadWriteModels::errorSensorValue())
                value = DeviceValue(value.toInt() + 1);
            else if (model == ReadWriteModels::input1Min())
                value = DeviceValue(value.toReal() - 1.0);
            entries.append({settings.names()[i], value});
        }
        if (!SettingsFile::write(path, entries).ok) {
            std::puts("importHeld: the file could not be written");
            std::fflush(stdout);
            return;
        }
        answerFileDialogs(m_viewModel.view.get(), path, MainView::Request::Import);
        // Opens the dialog in a loop of its own, from which this returns once it is answered.
        m_viewModel.view->ui->import_button->click();
    }

    void importFile(const std::string& name) {
        const QString path = QDir::current().absoluteFilePath(QString::fromLocal8Bit(name.c_str()));
        answerFileDialogs(m_viewModel.view.get(), path, MainView::Request::Import);
        m_viewModel.view->ui->import_button->click();
    }

    static void rawError(const std::string& count) {
        std::size_t size = 0;
        std::from_chars(count.data(), count.data() + count.size(), size);
        std::string line(std::max<std::size_t>(size, 1) - 1, 'e');
        line += '\n';
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        const int error = written < 0 ? errno : 0;
        std::printf("rawError: %zd %s\n", written, error == EAGAIN ? "EAGAIN" : "");
        std::fflush(stdout);
    }

    // "COUNT N" as two numbers.
    static std::pair<std::size_t, std::size_t> countAndSize(const std::string& arguments) {
        std::size_t count = 0;
        std::size_t size = 0;
        const char* const end = arguments.data() + arguments.size();
        const auto counted = std::from_chars(arguments.data(), end, count);
        std::from_chars(std::min(counted.ptr + 1, end), end, size);
        return {count, size};
    }

    // "PREFIX line 000042 " filled with `fill` to size - 1 bytes.
    static std::string numberedLine(const char* prefix, std::size_t i, std::size_t size,
                                    char fill) {
        char number[48];
        const int length = std::snprintf(number, sizeof number, "%s line %06zu ", prefix, i);
        std::string line(number, std::size_t(std::max(length, 0)));
        line.resize(std::max(size, line.size() + 1) - 1, fill);
        return line;
    }

    // The library's lines, one write each; gives how many writes failed.
    static std::size_t libraryLines(std::size_t count, std::size_t size) {
        std::size_t failed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string line = numberedLine("ZT-LIB", i, size, 'x') + '\n';
            for (std::size_t done = 0; done < line.size();) {
                const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    ++failed;
                    break;
                }
                done += std::size_t(n);
            }
        }
        return failed;
    }

    static void rawLines(const std::string& arguments) {
        const auto [count, size] = countAndSize(arguments);
        const std::size_t failed = libraryLines(count, size);
        std::printf("rawLines: done, %zu writes failed\n", failed);
        std::fflush(stdout);
    }

    static void mixedLines(const std::string& arguments) {
        const auto [count, size] = countAndSize(arguments);
        std::thread library([count = count, size = size] { (void)libraryLines(count, size); });
        for (std::size_t i = 0; i < count; ++i)
            qWarning("%s", numberedLine("ZT-OWN", i, size, 'w').c_str());
        std::puts("mixedLines: own lines logged");
        std::fflush(stdout);
        library.join();
        std::puts("mixedLines: done");
        std::fflush(stdout);
    }

    static void errorFinish() {
        const bool went = ErrorOutput::finish(60000);
        std::printf("errorFinish: %s\n", went ? "done" : "timed out");
        std::fflush(stdout);
    }

    [[noreturn]] static void rawLineThenAbort() {
        static const char line[] = "ZT-LIB last words\n";
        (void)!::write(STDERR_FILENO, line, sizeof line - 1);
        std::abort();
    }

    static void qtWarnings(const std::string& arguments) {
        const auto [count, size] = countAndSize(arguments);
        const std::string text(size, 'w');
        for (std::size_t i = 0; i < count; ++i)
            qWarning("%s", text.c_str());
        std::puts("qtWarnings: done");
        std::fflush(stdout);
    }

    void exportHeld(const std::string& name) {
        holdExportFlush = true;
        answerFileDialogs(m_viewModel.view.get(),
                          QDir::current().absoluteFilePath(QString::fromLocal8Bit(name.c_str())),
                          MainView::Request::Export);
        // Opens the dialog in a loop of its own, from which this returns once it is answered.
        m_viewModel.view->ui->export_button->click();
    }

    void openManual() {
        Ui_MainWindow& ui = *m_viewModel.view->ui;
        ui.tabWidget->setCurrentWidget(ui.help_tab);
        // Once the tab is laid out.
        QTimer::singleShot(200, m_viewModel.view.get(), [label = ui.openManual_label] {
            const QPointF at = QRectF(label->rect()).center();
            const QPointF global = label->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(label, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(label, &release);
            std::puts("openManual: clicked");
            std::fflush(stdout);
        });
    }

    void printStyles() {
        const QByteArray app = QApplication::style()->name().toUtf8();
        const QByteArray window = m_viewModel.view->style()->name().toUtf8();
        std::printf("style: %s %s\n", app.constData(), window.constData());
        std::fflush(stdout);
    }

    void grab(const std::string& file) {
        MainView* view = m_viewModel.view.get();
        QSplitter* splitter = view->ui->splitter;
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({total - 160, 160});
        QCoreApplication::processEvents();
        view->grab().save(QString::fromLocal8Bit(file.c_str()));
        std::printf("grab: done\n");
        std::fflush(stdout);
    }

    void printPane() {
        const QString text = m_viewModel.view->ui->log_textBrowser->toPlainText();
        for (const QString& line : text.split(u'\n'))
            std::printf("pane: %s\n", line.toUtf8().constData());
        std::printf("pane end\n");
        std::fflush(stdout);
    }

    MainViewModel& m_viewModel;
    QString m_port;
    std::string m_pending;
};

// An application object whose construction fails after the whole of it has been built: the
// worker runs and the window is shown.
class AppThatFails : public App {
public:
    AppThatFails(int& argc, char** argv, Log& log, MainViewModel::Setup setup)
        : App(argc, argv, log, std::move(setup)) {
        throw std::runtime_error("the application object failed while being built");
    }
};

// Refuses what a program under another account is refused: its standard streams through /proc,
// and the controlling terminal.
int refusingOpen(const char* path, int flags) {
    if (std::strncmp(path, "/proc/self/fd/", 14) == 0 || std::strcmp(path, "/dev/tty") == 0) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags);
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool noReopen = argc > first && std::strcmp(argv[first], "--no-reopen") == 0;
    if (noReopen)
        ++first;
    setUpProcess(noReopen ? ConsoleWriter::Open(refusingOpen) : ConsoleWriter::Open());
    const bool failWhileBuilding =
        argc > first && std::strcmp(argv[first], "--fail-while-building") == 0;
    if (failWhileBuilding)
        ++first;
    QString opener;
    if (argc > first + 1 && std::strcmp(argv[first], "--opener") == 0) {
        opener = QString::fromLocal8Bit(argv[first + 1]);
        first += 2;
    }
    if (argc <= first) {
        std::fputs("usage: driven_program [--no-reopen] [--fail-while-building] [--opener PATH] "
                   "PORT [SDO_TIMEOUT_SECONDS [QT_OPTION...]]\n",
                   stderr);
        return 2;
    }
    const QString port = QString::fromLocal8Bit(argv[first]);
    double sdoTimeout = SdoTiming::RESPONSE_TIMEOUT;
    if (argc > first + 1)
        std::from_chars(argv[first + 1], argv[first + 1] + std::strlen(argv[first + 1]),
                        sdoTimeout);
    // The program's name and whatever follows the time-out.
    std::vector<char*> appArgv{argv[0]};
    for (int i = first + 2; i < argc; ++i)
        appArgv.push_back(argv[i]);
    appArgv.push_back(nullptr);
    int appArgc = int(appArgv.size()) - 1;

    Log log;
    ReadOnlyModels::internalSensorTemperature();
    ReadWriteModels::input1Mode();
    log.add(QStringLiteral("Запуск программы..."));

    MainViewModel::Setup setup;
    auto ports = std::make_shared<FakePortEnumerator::Script>();
    ports->set(QStringList{port});
    setup.portEnumerator = std::make_unique<FakePortEnumerator>(ports);
    SlcanTiming slcan;
    slcan.adapterPause = 0.05;
    setup.busFactory = std::make_shared<SlcanBusFactory>(slcan);
    setup.modelTiming.sdo.responseTimeout = sdoTimeout;
    setup.exportCalls.fsync = heldFlush;
    if (!opener.isEmpty())
        setup.linkOpener = opener;

    return runApplication(log, [&]() -> std::unique_ptr<App> {
        std::unique_ptr<App> app =
            failWhileBuilding
                ? std::make_unique<AppThatFails>(appArgc, appArgv.data(), log, std::move(setup))
                : std::make_unique<App>(appArgc, appArgv.data(), log, std::move(setup));
        // The commands go as long as the window: the notifier is its child.
        MainView* view = app->viewModel.view.get();
        auto commands = std::make_shared<Commands>(app->viewModel, port);
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, view);
        QObject::connect(input, &QSocketNotifier::activated, view,
                         [commands, input] { commands->readAvailable(input); });
        return app;
    });
}
