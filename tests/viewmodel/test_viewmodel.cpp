#include "App/WindowTermination.h"
#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "Process/TerminationSignals.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Window/MainView.h"
#include "Window/MainViewModel.h"
#include "Worker/MainModel.h"
#include "Worker/PortListener.h"
#include "support/ViewModelFixture.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace {

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

using Options = ViewModelFixture::Options;

Options emulated() {
    Options o;
    o.device = ViewModelFixture::Device::Emulator;
    return o;
}

bool tabShown(ViewModelFixture& f, QWidget* page) {
    QTabWidget* tabs = f.ui().tabWidget;
    return tabs->isTabVisible(tabs->indexOf(page));
}

// Answers the next file dialog that opens with the path, as a user who types it into the name
// field and accepts.
void answerFileDialog(const QString& path) {
    auto* poll = new QTimer(qApp);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ticks, path] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            auto* name =
                dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (name && dialog->isVisible()) {
                name->setText(path);
                QMetaObject::invokeMethod(dialog, "accept");
                poll->deleteLater();
                return;
            }
        }
        if (++*ticks > 500)
            poll->deleteLater();
    });
    poll->start(20);
}

// The plain text of the view's message box, when it is shown.
QString shownMessage(ViewModelFixture& f) {
    QMessageBox* box = f.view().messageBox;
    if (!box || !box->isVisible())
        return QString();
    return QTextDocumentFragment::fromHtml(box->text()).toPlainText().trimmed();
}

// The writes of the ADC-error emulation entry the device received, as "start" or "stop".
QStringList adcCommands(ViewModelFixture& f) {
    QStringList out;
    const Descriptor& entry = eds.descriptor("Store parameters", "Save Manufacturer Parameters 1");
    f.inWorker([&] {
        for (const FakeSdoDevice::Write& w : f.device->writes) {
            if (w.index != entry.index || w.subindex != entry.subindex)
                continue;
            const auto word = std::uint32_t(w.value.toInt());
            out << (word == MainModel::ADC_ERROR_EMULATION_START  ? QStringLiteral("start")
                    : word == MainModel::ADC_ERROR_EMULATION_STOP ? QStringLiteral("stop")
                                                                  : QStringLiteral("?"));
        }
    });
    return out;
}

QString entryText(const Descriptor& entry, const DeviceValue& value) {
    return QString::number(entry.index, 16) + u':' + QString::number(entry.subindex) + u'=' +
           value.toText();
}

// The downloads the device received, as "index:sub=value".
QStringList writtenEntries(ViewModelFixture& f) {
    QStringList written;
    f.inWorker([&] {
        for (const FakeSdoDevice::Write& w : f.device->writes)
            written << entryText(Descriptor(w.index, w.subindex, 0), w.value);
    });
    return written;
}

// As a user replaces a field's text and presses Return.
void typeInto(QLineEdit* lineEdit, const QString& text) {
    lineEdit->setFocus();
    QTest::keyClick(lineEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(lineEdit, Qt::Key_Delete);
    QTest::keyClicks(lineEdit, text);
    QTest::keyClick(lineEdit, Qt::Key_Return);
}

// Answers every question of the view's box with the button while it lives.
class QuestionAnswerer {
public:
    QuestionAnswerer(ViewModelFixture& f, QMessageBox::StandardButton answer) {
        QMessageBox* box = f.view().messageBox;
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [box, answer] {
            if (box->isVisible() && box->button(answer))
                box->button(answer)->click();
        });
        m_poll.start(20);
    }

private:
    QTimer m_poll;
};

// The user closes the window; the program then quits as it does when its last window closes.
bool closeAsTheUser(ViewModelFixture& f) {
    if (!f.view().close())
        return false;
    f.quit();
    return true;
}

DeviceValue deviceValue(ViewModelFixture& f, ValueModel* model) {
    DeviceValue value;
    f.inWorker([&] { value = f.device->value(model->descriptor()); });
    return value;
}

int rebootsSent(ViewModelFixture& f) {
    const Descriptor& entry = eds.descriptor("General Status", "Reboot");
    int count = 0;
    f.inWorker([&] {
        for (const FakeSdoDevice::Write& w : f.device->writes)
            count += w.index == entry.index && w.subindex == entry.subindex;
    });
    return count;
}

// Keeps the worker inside one task from its creation until release(), at the latest until it
// goes, so that a failing case cannot leave the worker stuck at the fixture's end. Make it after
// the fixture.
class BusyWorker {
public:
    explicit BusyWorker(ViewModelFixture& f) {
        QMetaObject::invokeMethod(
            f.viewModel->model.get(),
            [busy = m_busy, done = m_done] {
                busy->release();
                done->acquire();
            },
            Qt::QueuedConnection);
    }
    ~BusyWorker() { release(); }
    BusyWorker(const BusyWorker&) = delete;
    BusyWorker& operator=(const BusyWorker&) = delete;

    // The worker has entered the task.
    bool busy() { return m_busy->tryAcquire(1, 10000); }
    void release() {
        if (!m_released)
            m_done->release();
        m_released = true;
    }

private:
    std::shared_ptr<QSemaphore> m_busy = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_done = std::make_shared<QSemaphore>();
    bool m_released = false;
};

} // namespace

class TestViewModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    // Building and quitting
    void workerObjectsAndTimersLiveInTheWorker();
    void quitStopsEveryWorkerTimerInTheWorker();
    void quitWhileConnectedSendsNothingUntilTheModelGoes();
    void quitWaitsAboutASecondForABusyWorker();

    // The first window
    void startShowsTheDisconnectedWindow();
    void startLineReachesTheFileButNotThePane();
    void firstPortListComesOnePeriodAfterStart();

    // Model, listener and view wiring
    void connectOutcomeIsShown_data();
    void connectOutcomeIsShown();
    void portScanPausesWhileConnected();
    void scanRequestPrecedesTheWindowsConnectionState();
    void saveWithRebootBlocksAndUnblocksTheWindow();
    void savePressedTwiceBeforeTheWorkerTakesItRunsOneSave();
    void saveUndoButtonsFollowPendingChanges_data();
    void saveUndoButtonsFollowPendingChanges();
    void settingsFileOutcomeIsShown_data();
    void settingsFileOutcomeIsShown();
    void eachAdcEmulationClickSendsOneRequest();

    // Requests taken at the click
    void requestActsOnWhatTheWindowHeldAtItsClick_data();
    void requestActsOnWhatTheWindowHeldAtItsClick();
    void repeatedClicksTakeOneRequest_data();
    void repeatedClicksTakeOneRequest();
    void closeWhileARequestWaitsIsRefused_data();
    void closeWhileARequestWaitsIsRefused();
    void linkLostWhileARequestWaitsFreesTheWindow();
    void terminationSignalEndsAfterTheHeldRequest_data();
    void terminationSignalEndsAfterTheHeldRequest();
    void helpLinkThatCannotOpenIsLogged_data();
    void helpLinkThatCannotOpenIsLogged();
    void helpLinkOpenerStillRunningAtTheEnd();
};

void TestViewModel::init() {
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("QThread|Timers cannot|another thread")));
}

void TestViewModel::workerObjectsAndTimersLiveInTheWorker() {
    ViewModelFixture f;
    MainViewModel& vm = *f.viewModel;
    QVERIFY(vm.model_thread->isRunning());
    QCOMPARE(vm.model_thread->parent(), &vm);
    QCOMPARE(vm.model->thread(), vm.model_thread);
    QCOMPARE(vm.portListener->thread(), vm.model_thread);
    QCOMPARE(vm.view->thread(), QThread::currentThread());
    QCOMPARE(vm.thread(), QThread::currentThread());
    // The containers stay behind: the GUI side reads and writes them directly.
    QCOMPARE(vm.model->valuesRW.thread(), QThread::currentThread());
    QCOMPARE(vm.model->valuesR.thread(), QThread::currentThread());
    const QList<QTimer*> timers =
        vm.model->findChildren<QTimer*>() + vm.portListener->findChildren<QTimer*>();
    QVERIFY(timers.size() >= 2);
    for (QTimer* timer : timers)
        QCOMPARE(timer->thread(), vm.model_thread);
    QTRY_VERIFY_WITH_TIMEOUT(f.ports->scans() >= 1, 5000);
    QCOMPARE(f.ports->lastThread(), vm.model_thread);
    QVERIFY(vm.view->isVisible());
}

// Connected, so the poll is armed; after the quit no timer is left running, and the model goes
// without a warning about timers of another thread (failOnWarning).
void TestViewModel::quitStopsEveryWorkerTimerInTheWorker() {
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    f.quit();
    MainViewModel& vm = *f.viewModel;
    QVERIFY(vm.model_thread->isFinished());
    for (QTimer* timer :
         vm.model->findChildren<QTimer*>() + vm.portListener->findChildren<QTimer*>())
        QVERIFY(!timer->isActive());
    f.viewModel.reset();
}

void TestViewModel::quitWhileConnectedSendsNothingUntilTheModelGoes() {
    Options o;
    o.pollPeriodMs = 60000;
    ViewModelFixture f(o);
    QVERIFY(f.connectDevice());
    f.settle();
    f.inWorker([&] { f.bus->clearEvents(); });
    const int requests = f.device->requests;
    f.quit();
    QCOMPARE(f.device->requests, requests);
    QCOMPARE(f.bus->count(FakeCanEvent::Kind::Send), 0);
    QCOMPARE(f.bus->count(FakeCanEvent::Kind::Shutdown), 0);
    f.viewModel.reset();
    QCOMPARE(f.bus->count(FakeCanEvent::Kind::Send), 0);
    QCOMPARE(f.bus->count(FakeCanEvent::Kind::Shutdown), 1);
}

// The worker is inside a long piece of work when the program quits: the window's thread waits
// for it about one second, no longer, and the worker finishes afterwards.
void TestViewModel::quitWaitsAboutASecondForABusyWorker() {
    ViewModelFixture f;
    BusyWorker worker(f);
    QVERIFY(worker.busy());

    QElapsedTimer waited;
    waited.start();
    f.quit();
    const qint64 waitedMs = waited.elapsed();
    QVERIFY(f.viewModel->model_thread->isRunning());
    worker.release();
    QVERIFY(f.viewModel->model_thread->wait(10000));
    // A coarse deadline may end up to 5 % early; a loaded machine may end it late, and the bound
    // only tells it from a wait for the worker, which lasts until it is released.
    QVERIFY2(waitedMs >= 940 && waitedMs < 20000, qPrintable(QString::number(waitedMs)));
}

void TestViewModel::startShowsTheDisconnectedWindow() {
    Options o;
    o.portPresent = false;
    ViewModelFixture f(o);
    QCOMPARE(f.view().windowTitle(), s("Vantel Tune Bench ZELK - Версия 201.05.02.09"));
    QCOMPARE(f.ui().tabWidget->currentWidget(), f.ui().connection_tab);
    QVERIFY(tabShown(f, f.ui().connection_tab));
    QVERIFY(!tabShown(f, f.ui().settings_tab));
    QVERIFY(!tabShown(f, f.ui().status_tab));
    QVERIFY(tabShown(f, f.ui().help_tab));
    QCOMPARE(f.ui().connectionState_label->text(), s("Отключено"));
    QVERIFY(!f.ui().connect_pushButton->isEnabled());
    // An empty list changes nothing: the button waits for a port.
    QTRY_VERIFY_WITH_TIMEOUT(f.ports->scans() >= 2, 5000);
    QCoreApplication::processEvents();
    QVERIFY(!f.ui().connect_pushButton->isEnabled());
}

void TestViewModel::startLineReachesTheFileButNotThePane() {
    Options o;
    o.buildNow = false;
    ViewModelFixture f(o);
    f.logs.log().add(s("Запуск программы..."));
    f.build();
    f.logs.log().info(s("строка из окна"));
    QThread* worker = f.viewModel->model_thread;
    f.inWorker([&] {
        QCOMPARE(QThread::currentThread(), worker);
        f.logs.log().info(s("строка из рабочего потока"));
    });

    const QStringList records = f.logs.records();
    QVERIFY(records.contains(s("INFO Запуск программы...")));
    const QTextBrowser* pane = f.ui().log_textBrowser;
    QVERIFY(pane->toPlainText().contains(s("строка из окна")));
    QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().contains(s("строка из рабочего потока")), 5000);
    QVERIFY(!pane->toPlainText().contains(s("Запуск программы...")));
}

void TestViewModel::firstPortListComesOnePeriodAfterStart() {
    Options o;
    o.scanPeriod = 400ms;
    ViewModelFixture f(o);
    QCOMPARE(f.ui().ports_comboBox->count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(f.ports->scans() >= 1, 5000);
    // A coarse timer may fire up to 5 % early.
    QVERIFY(f.ports->times().front() - f.started >= 380ms);
    QTRY_COMPARE_WITH_TIMEOUT(f.ui().ports_comboBox->count(), 1, 5000);
    QCOMPARE(f.ui().ports_comboBox->itemData(0).toString(), f.port());
    QVERIFY(f.ui().connect_pushButton->isEnabled());
}

void TestViewModel::connectOutcomeIsShown_data() {
    QTest::addColumn<QString>("fault"); // "", "open", "identify"
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("state");

    QTest::newRow("connected") << QString() << true << s("Подключено");
    QTest::newRow("adapter not opened")
        << QStringLiteral("open") << false << s("Не удалось подключиться к устройству");
    QTest::newRow("device not identified")
        << QStringLiteral("identify") << false << s("Не удалось подключиться к устройству");
}

void TestViewModel::connectOutcomeIsShown() {
    QFETCH(QString, fault);
    QFETCH(bool, connected);
    QFETCH(QString, state);

    ViewModelFixture f;
    if (fault == QLatin1String("open"))
        f.bus->openSteps.push_back(FakeCanStep::canError("no adapter"));
    if (fault == QLatin1String("identify"))
        f.device->set(eds.descriptor("Identification", "Controller ID"), DeviceValue(7));

    QTRY_VERIFY_WITH_TIMEOUT(f.ui().connect_pushButton->isEnabled(), 5000);
    QTest::mouseClick(f.ui().connect_pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.ui().connectionState_label->text(), state, 10000);
    QCOMPARE(f.view().isConnected, connected);
    QVERIFY(f.ui().connectionState_label->styleSheet().contains(connected ? QStringLiteral("green")
                                                                          : QStringLiteral("red")));
    QCOMPARE(tabShown(f, f.ui().settings_tab), connected);
    QCOMPARE(tabShown(f, f.ui().status_tab), connected);
    QVERIFY(f.ui().connect_pushButton->isEnabled());
    QCOMPARE(f.ui().connect_pushButton->text(), connected ? s("Отключиться") : s("Подключиться"));
    if (!connected) {
        // The scan, never stopped, goes on.
        const int scans = f.ports->scans();
        QTRY_VERIFY_WITH_TIMEOUT(f.ports->scans() > scans, 5000);
        return;
    }

    QTest::mouseClick(f.ui().connect_pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.ui().connectionState_label->text(), s("Отключено"), 10000);
    QVERIFY(!f.view().isConnected);
    QCOMPARE(f.ui().tabWidget->currentWidget(), f.ui().connection_tab);
    QVERIFY(!tabShown(f, f.ui().settings_tab));
}

void TestViewModel::portScanPausesWhileConnected() {
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    // A scan that was due while the worker connected may still come after connected.
    f.settle();
    QTest::qWait(150);
    f.settle();
    const int scans = f.ports->scans();
    QTest::qWait(500);
    QCOMPARE(f.ports->scans(), scans);

    QTest::mouseClick(f.ui().connect_pushButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.view().isConnected, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(f.ports->scans() >= scans + 2, 5000);
}

// The view model's receiver of connected and disconnected runs before the view's: the scan is
// asked to stop while the window still shows "Подключение...", and to start again while it still
// shows "Отключение...".
void TestViewModel::scanRequestPrecedesTheWindowsConnectionState() {
    ViewModelFixture f;
    QStringList requests;
    QObject context;
    PortListener* listener = f.viewModel->portListener.get();
    QLabel* state = f.ui().connectionState_label;
    connect(
        listener, &PortListener::stop, &context,
        [&requests, state] { requests << QStringLiteral("stop: ") + state->text(); },
        Qt::DirectConnection);
    connect(
        listener, &PortListener::start, &context,
        [&requests, state] { requests << QStringLiteral("start: ") + state->text(); },
        Qt::DirectConnection);

    QVERIFY(f.connectDevice());
    QTest::mouseClick(f.ui().connect_pushButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.view().isConnected, 10000);
    QCOMPARE(requests, (QStringList{s("stop: Подключение..."), s("start: Отключение...")}));
}

// A setting that needs a restart: the save shows its notice, then the reboot's, and the window
// is free again after both ends.
void TestViewModel::saveWithRebootBlocksAndUnblocksTheWindow() {
    Options o = emulated();
    o.savePauseMs = 600;
    o.rebootPauseMs = 900;
    ViewModelFixture f(o);
    QVERIFY(f.connectDevice());
    ValueModel* mode = ReadWriteModels::input1Mode();
    mode->setValue(DeviceValue(mode->value().toInt() == 0 ? 1 : 0));
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().save_button->isEnabled(), 5000);

    QTest::mouseClick(f.ui().save_button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(shownMessage(f), s("Сохранение..."), 5000);
    QVERIFY(!f.ui().tabWidget->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(shownMessage(f), s("Перезагрузка..."), 10000);
    QVERIFY(!f.ui().tabWidget->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().tabWidget->isEnabled(), 20000);
    QCOMPARE(shownMessage(f), QString());
    QCOMPARE(f.emulator->rebootCount(), 1);
    f.settle();
    QVERIFY(f.ui().tabWidget->isEnabled());
    QVERIFY(f.view().isConnected);
    QVERIFY(!f.ui().save_button->isEnabled());
}

// The user presses save twice before the worker, busy with something else, has taken the first
// request: the first press is taken and blocks the window at once, the second does nothing. One
// save runs and writes the edit.
void TestViewModel::savePressedTwiceBeforeTheWorkerTakesItRunsOneSave() {
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    ValueModel* current = ReadWriteModels::errorSensorValue();
    const DeviceValue edited(current->value().toInt() + 1);
    current->setValue(edited);
    QVERIFY(f.ui().save_button->isEnabled());
    f.inWorker([&] { f.device->writes.clear(); });
    f.logs.clear();

    // What the window shows right after each start and end of a save reached it (these
    // receivers come after the view model's own).
    QStringList shown;
    QObject context;
    QMessageBox* box = f.view().messageBox;
    const auto record = [&] {
        shown << (f.ui().tabWidget->isEnabled() ? QString() : s("blocked: ")) + shownMessage(f);
    };
    connect(&f.model(), &MainModel::saveStarted, &context, record);
    connect(&f.model(), &MainModel::saveStopped, &context, record);

    BusyWorker worker(f);
    QVERIFY(worker.busy());
    QTest::mouseClick(f.ui().save_button, Qt::LeftButton);
    QTest::mouseClick(f.ui().save_button, Qt::LeftButton);
    QCoreApplication::processEvents();
    // Nothing has reached the worker yet, and the window shows the request was taken.
    QVERIFY(!f.ui().tabWidget->isEnabled());
    QCOMPARE(shownMessage(f), s("Сохранение..."));
    worker.release();
    f.settle();

    QCOMPARE(shown, (QStringList{s("blocked: Сохранение..."), QString()}));
    QCOMPARE(f.logs.lines().count(s("INFO Сохранение...")), 1);
    QCOMPARE(f.logs.lines().count(s("OK Сохранено")), 1);
    QCOMPARE(writtenEntries(f), QStringList{entryText(current->descriptor(), edited)});
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().tabWidget->isEnabled(), 5000);
    QVERIFY(!box->isVisible());
    QVERIFY(!f.ui().save_button->isEnabled());
    QVERIFY(!f.ui().undo_button->isEnabled());
    QCOMPARE(current->defaultValue(), edited);
}

void TestViewModel::saveUndoButtonsFollowPendingChanges_data() {
    QTest::addColumn<bool>("inWorker");
    QTest::newRow("edit in the window's thread") << false;
    QTest::newRow("write in the worker") << true;
}

void TestViewModel::saveUndoButtonsFollowPendingChanges() {
    QFETCH(bool, inWorker);
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    QVERIFY(!f.ui().save_button->isEnabled());
    ValueModel* min = ReadWriteModels::input1Min();
    const DeviceValue before = min->value();
    const auto write = [&](const DeviceValue& value) {
        if (inWorker)
            f.inWorker([&] { min->setValue(value); });
        else
            min->setValue(value);
    };

    write(DeviceValue(before.toReal() + 1.0));
    if (!inWorker) {
        // The GUI thread's own change reaches the buttons at once.
        QVERIFY(f.ui().save_button->isEnabled());
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().save_button->isEnabled(), 5000);
    QVERIFY(f.ui().undo_button->isEnabled());

    write(before);
    QTRY_VERIFY_WITH_TIMEOUT(!f.ui().save_button->isEnabled(), 5000);
    QVERIFY(!f.ui().undo_button->isEnabled());

    // Undo goes to the worker and comes back as no pending changes.
    write(DeviceValue(before.toReal() + 2.0));
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().undo_button->isEnabled(), 5000);
    QTest::mouseClick(f.ui().undo_button, Qt::LeftButton);
    // The undo holds the window until its end, which comes after the pending state.
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().tabWidget->isEnabled(), 5000);
    QVERIFY(!f.ui().undo_button->isEnabled());
    QCOMPARE(min->value(), before);
}

void TestViewModel::settingsFileOutcomeIsShown_data() {
    QTest::addColumn<bool>("import");
    QTest::addColumn<QString>("file"); // in the case's folder; "missing/" has no folder
    QTest::addColumn<QString>("message");

    QTest::newRow("export") << false << QStringLiteral("settings.json")
                            << s("Настройки были успешно экспортированы!");
    QTest::newRow("export into a missing folder")
        << false << QStringLiteral("missing/settings.json")
        << s("Не удалось экспортировать настройки");
    QTest::newRow("import of an exported file")
        << true << QStringLiteral("exported.json") << s("Настройки были успешно импортированы!");
    QTest::newRow("import of a file without settings")
        << true << QStringLiteral("broken.json") << s("Не удалось импортировать настройки");
}

void TestViewModel::settingsFileOutcomeIsShown() {
    QFETCH(bool, import);
    QFETCH(QString, file);
    QFETCH(QString, message);

    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    if (file == QLatin1String("exported.json")) {
        f.inWorker([&] { f.model().exportSettings(path); });
        QVERIFY(QFile::exists(path));
    } else if (file == QLatin1String("broken.json")) {
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("[1, 2");
    }
    f.settle();

    answerFileDialog(path);
    QTest::mouseClick(import ? f.ui().import_button : f.ui().export_button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(shownMessage(f), message, 10000);
    if (!import)
        QCOMPARE(QFile::exists(path), message.contains(s("успешно")));
    // The pane and the day file name the file, also when the request failed.
    const QString line =
        (import ? s("Импорт настроек из файла ") : s("Экспорт настроек в файл ")) + path;
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().log_textBrowser->toPlainText().contains(line), 5000);
    QVERIFY2(f.logs.records().contains(s("INFO ") + line),
             qPrintable(f.logs.records().join(u'\n')));
}

void TestViewModel::eachAdcEmulationClickSendsOneRequest() {
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    QTest::mouseClick(f.ui().startADCErrorEmulation_button, Qt::LeftButton);
    f.settle();
    QCOMPARE(adcCommands(f), QStringList{QStringLiteral("start")});
    QTest::mouseClick(f.ui().stopADCErrorEmulation_button, Qt::LeftButton);
    QTest::mouseClick(f.ui().startADCErrorEmulation_button, Qt::LeftButton);
    QTest::mouseClick(f.ui().stopADCErrorEmulation_button, Qt::LeftButton);
    f.settle();
    QCOMPARE(adcCommands(f), (QStringList{QStringLiteral("start"), QStringLiteral("stop"),
                                          QStringLiteral("start"), QStringLiteral("stop")}));
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().log_textBrowser->toPlainText().contains(
                                 s("Отправлена команда остановки Эмуляции Ошибки АЦП")),
                             5000);
}

void TestViewModel::requestActsOnWhatTheWindowHeldAtItsClick_data() {
    QTest::addColumn<bool>("saveFirst");
    QTest::newRow("save at 1.6, then 1.7 and undo") << true;
    QTest::newRow("undo, then 1.9 and save") << false;
}

// The worker is busy (at 4800 baud a poll takes most of every period), so the first click waits
// in its queue while the user goes on. The window takes nothing more until that request's end:
// the device gets what the window showed at the click. Then the next round goes as usual.
void TestViewModel::requestActsOnWhatTheWindowHeldAtItsClick() {
    QFETCH(bool, saveFirst);
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    Ui_MainWindow& ui = f.ui();
    ValueModel* current = ReadWriteModels::errorSensorValue();
    const DeviceValue original = current->defaultValue();
    const QString originalText = ui.errorSensor_lineEdit->text();
    QVERIFY(original != DeviceValue(1600) && original != DeviceValue(1900));
    typeInto(ui.errorSensor_lineEdit, QStringLiteral("1.6"));
    QCOMPARE(current->value(), DeviceValue(1600));
    f.inWorker([&] { f.device->writes.clear(); });
    f.logs.clear();

    {
        BusyWorker worker(f);
        QVERIFY(worker.busy());
        QTest::mouseClick(saveFirst ? ui.save_button : ui.undo_button, Qt::LeftButton);
        typeInto(ui.errorSensor_lineEdit,
                 saveFirst ? QStringLiteral("1.7") : QStringLiteral("1.9"));
        QTest::mouseClick(saveFirst ? ui.undo_button : ui.save_button, Qt::LeftButton);
        QVERIFY(!ui.tabWidget->isEnabled());
    }
    f.settle();
    QTRY_VERIFY_WITH_TIMEOUT(ui.tabWidget->isEnabled(), 5000);
    f.settle();

    const DeviceValue held = saveFirst ? DeviceValue(1600) : original;
    QCOMPARE(deviceValue(f, current), held);
    QCOMPARE(current->value(), held);
    QCOMPARE(current->defaultValue(), held);
    QCOMPARE(writtenEntries(f),
             saveFirst ? QStringList{entryText(current->descriptor(), held)} : QStringList());
    QCOMPARE(f.logs.lines().count(s("INFO Сохранение...")), saveFirst ? 1 : 0);
    QCOMPARE(ui.errorSensor_lineEdit->text(), saveFirst ? QStringLiteral("1.6") : originalText);
    QVERIFY(!ui.save_button->isEnabled());
    QVERIFY(!shownMessage(f).size());

    typeInto(ui.errorSensor_lineEdit, QStringLiteral("1.9"));
    QTest::mouseClick(ui.save_button, Qt::LeftButton);
    f.settle();
    QTRY_VERIFY_WITH_TIMEOUT(ui.tabWidget->isEnabled(), 5000);
    QCOMPARE(deviceValue(f, current), DeviceValue(1900));
    QCOMPARE(current->defaultValue(), DeviceValue(1900));
}

void TestViewModel::repeatedClicksTakeOneRequest_data() {
    QTest::addColumn<bool>("restore");
    QTest::newRow("five clicks on Перезагрузить") << false;
    QTest::newRow("two Yes to the restore question") << true;
}

// Quick clicks while the worker is busy: the first is taken and blocks the window, the others
// reach a blocked window. One reboot, one restore with its one reboot.
void TestViewModel::repeatedClicksTakeOneRequest() {
    QFETCH(bool, restore);
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    f.inWorker([&] { f.device->writes.clear(); });
    f.logs.clear();

    {
        BusyWorker worker(f);
        QVERIFY(worker.busy());
        const QuestionAnswerer yes(f, QMessageBox::Yes);
        for (int click = 0; click < (restore ? 2 : 5); ++click)
            QTest::mouseClick(restore ? f.ui().reset_button : f.ui().restart_button,
                              Qt::LeftButton);
        QVERIFY(!f.ui().tabWidget->isEnabled());
    }
    f.settle();
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().tabWidget->isEnabled(), 10000);
    f.settle();

    QCOMPARE(rebootsSent(f), 1);
    QCOMPARE(f.logs.lines().count(s("INFO Перезагрузка...")), 1);
    QCOMPARE(f.logs.lines().count(s("OK Перезагрузка завершена")), 1);
    QCOMPARE(f.logs.lines().count(s("INFO Восстановление настроек...")), restore ? 1 : 0);
    QVERIFY(f.view().isConnected);
    QCOMPARE(shownMessage(f), QString());
}

void TestViewModel::closeWhileARequestWaitsIsRefused_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("save") << QStringLiteral("save");
    QTest::newRow("import") << QStringLiteral("import");
    QTest::newRow("export") << QStringLiteral("export");
}

// The user closes the window right after the click, while the request waits for the busy
// worker: the close is refused, the request runs to its end, and afterwards the window closes.
void TestViewModel::closeWhileARequestWaitsIsRefused() {
    QFETCH(QString, request);
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    ValueModel* current = ReadWriteModels::errorSensorValue();
    const DeviceValue edited(current->defaultValue().toInt() + 100);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    if (request == u"import") {
        // A file exported from the device, with one setting changed.
        f.inWorker([&] { f.model().exportSettings(path); });
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        text.replace(QRegularExpression(QStringLiteral("\"errorSensorValue\": \\d+")),
                     QStringLiteral("\"errorSensorValue\": ") + edited.toText());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    } else if (request == u"save") {
        typeInto(f.ui().errorSensor_lineEdit, QString::number(edited.toInt() / 1000.0));
        QCOMPARE(current->value(), edited);
    }
    f.settle();
    f.logs.clear();

    {
        BusyWorker worker(f);
        QVERIFY(worker.busy());
        if (request == u"save") {
            QTest::mouseClick(f.ui().save_button, Qt::LeftButton);
        } else {
            answerFileDialog(path);
            QTest::mouseClick(request == u"import" ? f.ui().import_button : f.ui().export_button,
                              Qt::LeftButton);
        }
        QVERIFY(!f.ui().tabWidget->isEnabled());
        QVERIFY(!closeAsTheUser(f));
        QVERIFY(f.view().isVisible());
    }
    f.settle();
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().tabWidget->isEnabled(), 10000);
    f.settle();

    if (request == u"export") {
        QCOMPARE(shownMessage(f), s("Настройки были успешно экспортированы!"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("\n}"));
        // Nothing left beside it, hidden or not.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("settings.json")});
    } else {
        if (request == u"import")
            QCOMPARE(shownMessage(f), s("Настройки были успешно импортированы!"));
        QCOMPARE(deviceValue(f, current), edited);
        QCOMPARE(current->defaultValue(), edited);
        QCOMPARE(f.logs.lines().count(s("OK Сохранено")), 1);
        QVERIFY(f.ui().log_textBrowser->toPlainText().contains(s("Сохранено")));
    }
    if (f.view().messageBox->isVisible())
        QTest::mouseClick(f.view().messageBox->button(QMessageBox::Ok), Qt::LeftButton);
    QVERIFY(closeAsTheUser(f));
}

// The link is lost while a reboot waits for the worker: the window is not left blocked.
void TestViewModel::linkLostWhileARequestWaitsFreesTheWindow() {
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    f.inWorker([&] { f.device->goSilentAfter(0); });
    {
        BusyWorker worker(f);
        QVERIFY(worker.busy());
        QTest::mouseClick(f.ui().restart_button, Qt::LeftButton);
        QVERIFY(!f.ui().tabWidget->isEnabled());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!f.view().isConnected, 20000);
    f.settle();
    QTRY_VERIFY_WITH_TIMEOUT(f.ui().tabWidget->isEnabled(), 5000);
    // The command went; whether the silent device restarted, nothing shows.
    QTRY_VERIFY_WITH_TIMEOUT(shownMessage(f).startsWith(s("Перезагрузка не подтверждена\n")), 5000);
    QVERIFY(f.ui().connect_pushButton->isEnabled());
    QVERIFY(closeAsTheUser(f));
}

void TestViewModel::terminationSignalEndsAfterTheHeldRequest_data() {
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("secondSignal");
    QTest::addColumn<bool>("cut");
    QTest::newRow("the save ends") << 20000 << false << false;
    QTest::newRow("the save outlasts the bound") << 2000 << false << true;
    QTest::newRow("a second signal") << 20000 << true << true;
}

// A termination signal while a save waits for the busy worker closes the window once the save
// has ended; once the bound has passed (not before), or at a second signal, it closes it at
// once and logs the cut.
void TestViewModel::terminationSignalEndsAfterTheHeldRequest() {
    QFETCH(int, boundMs);
    QFETCH(bool, secondSignal);
    QFETCH(bool, cut);
    ViewModelFixture f;
    QVERIFY(f.connectDevice());
    f.settle();
    WindowTermination window(f.view());
    TerminationSignals termination(
        f.logs.log(), window,
        [&f](const std::function<void()>& announce) { f.viewModel->cutHeldRequest(announce); },
        boundMs);
    ValueModel* current = ReadWriteModels::errorSensorValue();
    const DeviceValue edited(current->defaultValue().toInt() + 100);
    typeInto(f.ui().errorSensor_lineEdit, QString::number(edited.toInt() / 1000.0));
    f.logs.clear();

    bool savedWhenClosed = false;
    QObject context;
    connect(&f.view(), &MainView::heldRequestEnded, &context,
            [&] { savedWhenClosed = f.logs.lines().contains(s("OK Сохранено")); });
    {
        BusyWorker worker(f);
        QVERIFY(worker.busy());
        QTest::mouseClick(f.ui().save_button, Qt::LeftButton);
        // Started before the signal, so the bound's own clock never runs ahead of it.
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(f.logs.lines().contains(s("INFO Получен сигнал SIGTERM")), 5000);
        QVERIFY(f.logs.lines().contains(s("INFO Ожидание окончания запроса: сохранение")));
        if (secondSignal)
            QCOMPARE(::raise(SIGINT), 0);
        if (cut) {
            QTRY_VERIFY_WITH_TIMEOUT(!f.view().isVisible(), boundMs + 5000);
            QCOMPARE(f.logs.lines().count(s("WARNING Прерван запрос: сохранение")), 1);
            // Cut by the bound, not before it (a coarse timer may fire up to 5 % early).
            if (!secondSignal)
                QVERIFY2(sinceSignal.elapsed() >= boundMs * 9 / 10,
                         qPrintable(QString::number(sinceSignal.elapsed())));
        } else {
            QTest::qWait(300);
            QVERIFY(f.view().isVisible());
        }
    }
    if (!cut) {
        QTRY_VERIFY_WITH_TIMEOUT(!f.view().isVisible(), 10000);
        QVERIFY(savedWhenClosed);
        QCOMPARE(deviceValue(f, current), edited);
        QVERIFY(!f.logs.lines().join(u'\n').contains(s("Прерван")));
    }
    f.quit();
    if (cut) {
        // The save the busy worker had not begun sends nothing once cut, and says so after
        // the cut's line.
        const QStringList lines = f.logs.lines();
        const qsizetype at = lines.indexOf(s("WARNING Прерван запрос: сохранение"));
        QCOMPARE(lines.value(at + 1), s("WARNING В устройство ничего не записано"));
        QVERIFY2(lines.value(at + 2).startsWith(s("WARNING Не записано в устройство: ")),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(lines.value(at + 2).contains(QStringLiteral("errorSensorValue")));
        QCOMPARE(lines.count(s("INFO Сохранение...")), 0);
        QCOMPARE(lines.count(s("OK Сохранено")), 0);
        // The worker has stopped: the device is read here.
        QVERIFY(f.device->value(current->descriptor()) != edited);
    }
}

namespace {

// A shell script of the body, executable by its owner, as an opener stands in for xdg-open.
bool writeScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("#!/bin/sh\n" + body + "\n") > 0 &&
           file.flush() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner);
}

// The user shows the help tab and clicks the manual's link.
bool clickManualLink(ViewModelFixture& f) {
    f.ui().tabWidget->setCurrentWidget(f.ui().help_tab);
    QLabel* link = f.ui().openManual_label;
    if (!QTest::qWaitForWindowExposed(&f.view()))
        return false;
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    return true;
}

} // namespace

void TestViewModel::helpLinkThatCannotOpenIsLogged_data() {
    QTest::addColumn<QByteArray>("script"); // the opener's body; empty: there is no opener
    QTest::addColumn<QString>("cause");     // in the pane line; empty: it opens
    QTest::newRow("opens") << QByteArray("exit 0") << QString();
    QTest::newRow("no opener") << QByteArray() << s("программа не запускается");
    QTest::newRow("no browser") << QByteArray("echo 'no method' >&2; exit 3")
                                << s("не найдена программа, которая открывает такие ссылки");
    QTest::newRow("the browser fails") << QByteArray("exit 4") << s("сообщила об ошибке");
    QTest::newRow("another status") << QByteArray("exit 7") << s("код завершения 7");
    QTest::newRow("killed") << QByteArray("kill -9 $$") << s("завершена сигналом");
}

// The user clicks the manual's link on the help tab: it goes to the desktop's opener with the
// address as its argument; one that cannot open it (no opener, no browser, or it reports a
// failure) gives an error line in the log pane that names the address and the cause.
void TestViewModel::helpLinkThatCannotOpenIsLogged() {
    QFETCH(QByteArray, script);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString opener = dir.filePath(QStringLiteral("opener.sh"));
    if (!script.isEmpty())
        QVERIFY(writeScript(
            opener, "printf '%s\\n' \"$*\" > \"$0.tmp\"; mv \"$0.tmp\" \"$0.asked\"\n" + script));
    Options o;
    o.linkOpener = opener;
    ViewModelFixture f(o);
    QVERIFY(clickManualLink(f));
    const QString manual = s("https://example.com/zelk/manual.pdf");
    const QString line = s("Не удалось открыть ссылку: ") + manual;
    if (!script.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opener + s(".asked")), 20000);
        QFile file(opener + s(".asked"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), manual + u'\n');
    }
    if (cause.isEmpty()) {
        // Once the opener has ended, nothing more comes of it.
        QTest::qWait(300);
        QVERIFY(!f.ui().log_textBrowser->toPlainText().contains(s("Не удалось открыть")));
        QVERIFY(f.logs.lines().filter(QStringLiteral("ERROR")).isEmpty());
        QVERIFY(!f.view().findChild<QMessageBox*>(s("linkFailure_messageBox")));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(f.ui().log_textBrowser->toPlainText().contains(line), 20000);
        const QString pane = f.ui().log_textBrowser->toPlainText();
        QVERIFY2(pane.contains(cause), qPrintable(pane));
        const QStringList errors = f.logs.lines().filter(s("ERROR ") + line);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(cause), qPrintable(errors[0]));
        // Beside the pane, which may be folded, a box over the window says it, the address as
        // text to select and copy; the user answers it.
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = f.view().findChild<QMessageBox*>(s("linkFailure_messageBox"))) &&
                box->isVisible(),
            20000);
        QVERIFY2(box->text().contains(manual) && box->text().contains(cause),
                 qPrintable(box->text()));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        const QPointer<QMessageBox> shown(box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(shown.isNull() || !shown->isVisible(), 20000);
    }
}

// An opener that waits for the browser it started (xdg-open on a desktop it does not know) is
// still running when the window closes: it is ended with the window, quietly, and nothing of it
// is left behind.
void TestViewModel::helpLinkOpenerStillRunningAtTheEnd() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString opener = dir.filePath(QStringLiteral("opener.sh"));
    QVERIFY(writeScript(opener, "echo $$ > \"$0.tmp\"; mv \"$0.tmp\" \"$0.pid\"\nexec sleep 60"));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QProcess")));
    qint64 pid = 0;
    {
        Options o;
        o.linkOpener = opener;
        ViewModelFixture f(o);
        QVERIFY(clickManualLink(f));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opener + s(".pid")), 20000);
        QFile file(opener + s(".pid"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        pid = file.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), 0), 0);
    }
    // Ended and reaped: no such process, not even a zombie.
    QCOMPARE(::kill(pid_t(pid), 0), -1);
    QCOMPARE(errno, ESRCH);
}

QTEST_MAIN(TestViewModel)
#include "test_viewmodel.moc"
