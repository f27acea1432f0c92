#pragma once

#include "Connection/SlcanBusFactory.h"
#include "DeviceEmulator.h"
#include "Process/BuildDate.h"
#include "Process/BuildVersion.h"
#include "Window/MainView.h"
#include "Window/MainViewModel.h"
#include "Worker/MainModel.h"
#include "support/FakeCanBusFactory.h"
#include "support/FakePortEnumerator.h"
#include "support/FakeSdoDevice.h"
#include "support/LogCapture.h"
#include "support/ModelNames.h"
#include "support/TypicalDevice.h"

#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// The whole view model offscreen as the program builds it: the window, and the model and the
// port listener in their worker thread, wired and bound. The port list is scripted, and the
// device is either the scripted fake bus with a typical device behind it (fast and exact, on a
// virtual clock) or the emulator on a pseudo-terminal (end to end). The shared value models
// start and end every fixture unread, so each case gets its own fixture.
//
// A test area that uses it:
//   zelk_add_test(test_x test_x.cpp ../support/FakeSdoDevice.cpp ../support/FakeCanBus.cpp
//                 ../support/FakeCanBusFactory.cpp)
//   target_link_libraries(test_x PRIVATE zelk_emulator)
class ViewModelFixture {
public:
    enum class Device { Fake, Emulator };

    struct Options {
        Device device = Device::Fake;
        // The port listener's period (the program's is 1000 ms).
        std::chrono::milliseconds scanPeriod{100};
        // The model's poll period, a real timer with either device.
        int pollPeriodMs = MainModelTiming::POLL_PERIOD_MS;
        // The model's pauses; with the fake bus they pass on its virtual clock.
        int savePauseMs = 50;
        int rebootPauseMs = 50;
        // Emulator only: the SDO times (the real ones unless a case shortens them) and the
        // adapter's pause after opening the port (the real adapter needs 2 s).
        SdoTiming sdo;
        double adapterPause = 0.05;
        // The device's port is in the scripted list from the start.
        bool portPresent = true;
        // Builds the view model in the constructor; otherwise the case calls build() once it
        // has prepared what must come first (a log line, a value).
        bool buildNow = true;
        // Stands for the desktop's link opener: nothing is opened, and it tells success.
        QString linkOpener = QStringLiteral("true");
    };

    ViewModelFixture()
        : ViewModelFixture(Options()) {}

    explicit ViewModelFixture(const Options& options) {
        resetSharedModels();
        MainViewModel::Setup setup;
        setup.portEnumerator = std::make_unique<FakePortEnumerator>(ports);
        setup.scanPeriod = options.scanPeriod;
        setup.modelTiming.pollPeriodMs = options.pollPeriodMs;
        setup.modelTiming.savePauseMs = options.savePauseMs;
        setup.modelTiming.rebootPauseMs = options.rebootPauseMs;
        setup.linkOpener = options.linkOpener;
        if (options.device == Device::Fake) {
            bus = std::make_shared<FakeCanBusFactory>();
            device = std::make_unique<FakeSdoDevice>(bus);
            loadTypicalDevice(*device);
            setup.busFactory = bus;
            setup.modelTiming.sdo = bus->timing();
            m_port = QStringLiteral("/dev/ttyUSB0");
        } else {
            emulator = std::make_unique<DeviceEmulator>(DeviceEmulator::Options{
                linkDir.filePath(QStringLiteral("ttyZELK")).toStdString(), 0});
            SlcanTiming slcan;
            slcan.adapterPause = options.adapterPause;
            setup.busFactory = std::make_shared<SlcanBusFactory>(slcan);
            setup.modelTiming.sdo = options.sdo;
            m_port = QString::fromStdString(emulator->portPath());
        }
        if (options.portPresent)
            offerPort();
        m_setup = std::move(setup);
        if (options.buildNow)
            build();
    }

    // Builds the view model as the application does: the worker starts, the scan is requested
    // and the window is shown.
    void build() {
        started = FakePortEnumerator::Clock::now();
        viewModel = std::make_unique<MainViewModel>(QString::fromUtf8(build_version),
                                                    QString::fromUtf8(build_date), logs.log(),
                                                    std::move(m_setup));
    }

    ~ViewModelFixture() {
        if (viewModel && !m_quit)
            viewModel->destroy();
        viewModel.reset();
        resetSharedModels();
    }

    ViewModelFixture(const ViewModelFixture&) = delete;
    ViewModelFixture& operator=(const ViewModelFixture&) = delete;

    MainView& view() { return *viewModel->view; }
    Ui_MainWindow& ui() { return *viewModel->view->ui; }
    MainModel& model() { return *viewModel->model; }

    // The device's port path.
    QString port() const { return m_port; }
    // Puts the device's port (alone) into the scripted list; the next scan reports it.
    void offerPort() { ports->set(QStringList{m_port}); }

    // Runs fn in the worker and waits for it: whatever was queued there before has been handled
    // when this returns. The fake bus and device may be read safely from inside.
    template <typename Fn> void inWorker(Fn&& fn) {
        QMetaObject::invokeMethod(viewModel->model.get(), std::forward<Fn>(fn),
                                  Qt::BlockingQueuedConnection);
    }
    // Lets the worker handle what was requested, then delivers what it sent to this thread.
    void settle() {
        inWorker([] {});
        QCoreApplication::processEvents();
    }

    // Clicks the connect button once the device's port is offered, and waits until the window
    // shows the connected state.
    bool connectDevice(int timeoutMs = 20000) {
        QPushButton* button = ui().connect_pushButton;
        if (!QTest::qWaitFor([&] { return button->isEnabled(); }, timeoutMs))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return view().isConnected; }, timeoutMs);
    }

    // The quit path of the program: what the application runs on its about-to-quit.
    void quit() {
        viewModel->destroy();
        m_quit = true;
    }

    LogCapture logs;
    std::shared_ptr<FakePortEnumerator::Script> ports =
        std::make_shared<FakePortEnumerator::Script>();
    // Fake bus only.
    std::shared_ptr<FakeCanBusFactory> bus;
    std::unique_ptr<FakeSdoDevice> device;
    // Emulator only; the port is a link of this fixture's own, since a pseudo-terminal's name
    // is soon given to another one (of a test running beside this).
    QTemporaryDir linkDir;
    std::unique_ptr<DeviceEmulator> emulator;
    // Just before the view model was made.
    FakePortEnumerator::Clock::time_point started;
    std::unique_ptr<MainViewModel> viewModel;

private:
    MainViewModel::Setup m_setup;
    QString m_port;
    bool m_quit = false;
};
