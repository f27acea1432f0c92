#pragma once

#include "Connection/Descriptor.h"
#include "Connection/Enums.h"
#include "Connection/SerialPortEnumerator.h"
#include "Connection/SlcanBusFactory.h"
#include "DeviceEmulator.h"
#include "Process/BuildDate.h"
#include "Process/BuildVersion.h"
#include "ValueModels/ValueModel.h"
#include "Window/MainView.h"
#include "Window/MainViewModel.h"
#include "Worker/MainModel.h"
#include "Worker/SaveWriteList.h"
#include "support/LogCapture.h"
#include "support/ModelNames.h"

#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

// The whole program in this process as a user meets it: the window offscreen, the real model,
// port listener and serial port enumerator in their worker thread, and the device emulator
// behind a ttyUSB0 link in a device folder of the run's own (with an empty kernel tree beside
// it, so the port reports no serial number). Only the pauses that nobody watches are short.
class E2eRun {
public:
    struct Options {
        // Applied to the emulator before the window exists.
        std::string deviceName = DeviceEmulator::kDefaultDeviceName;
        // Per try; the program waits 1 s. Cases that wait for silence shorten it.
        double sdoTimeout = SdoTiming::RESPONSE_TIMEOUT;
        int savePauseMs = 200;
        int rebootPauseMs = 300;
        // The emulator's line speed; 0: not throttled.
        int baudrate = 0;
        // A recording named on the command line (--open).
        QString openRecording;
    };

    E2eRun()
        : E2eRun(Options()) {}

    explicit E2eRun(const Options& options)
        : emulator(DeviceEmulator::Options{devicePath().toStdString(), options.baudrate}) {
        resetSharedModels();
        emulator.setDeviceName(options.deviceName);
        // Both outputs on 0-24 mA, the range every save forces: a connect leaves no edit.
        for (ValueModel* range :
             {ReadWriteModels::output1SignalRange(), ReadWriteModels::output2SignalRange()})
            set(range, DeviceValue(SaveWriteList::FORCED_OUTPUT_RANGE));

        MainViewModel::Setup setup;
        setup.portEnumerator = std::make_unique<SerialPortEnumerator>(
            root.filePath(QStringLiteral("dev")), root.filePath(QStringLiteral("sys")));
        SlcanTiming slcan;
        slcan.adapterPause = 0.05;
        setup.busFactory = std::make_shared<SlcanBusFactory>(slcan);
        setup.modelTiming.sdo.responseTimeout = options.sdoTimeout;
        setup.modelTiming.sdo.pauseBeforeSend = 0.005;
        setup.modelTiming.savePauseMs = options.savePauseMs;
        setup.modelTiming.rebootPauseMs = options.rebootPauseMs;
        setup.openRecording = options.openRecording;
        m_options = options;
        m_setup = std::move(setup);
    }

    ~E2eRun() {
        if (viewModel)
            viewModel->destroy();
        viewModel.reset();
        resetSharedModels();
    }

    E2eRun(const E2eRun&) = delete;
    E2eRun& operator=(const E2eRun&) = delete;

    // Starts the program's side: the window shows and the port scan begins.
    void start() {
        viewModel = std::make_unique<MainViewModel>(QString::fromUtf8(build_version),
                                                    QString::fromUtf8(build_date), logs.log(),
                                                    std::move(m_setup));
        m_boxWatch.setInterval(5);
        QObject::connect(&m_boxWatch, &QTimer::timeout, viewModel->view.get(),
                         [this] { noteMessageBox(); });
        m_boxWatch.start();
        // The notice a click shows may be gone before the next look when the worker is quick
        // (a refused import): it is noted as the click's request leaves the window.
        MainView* v = viewModel->view.get();
        const auto note = [this] { noteMessageBox(); };
        QObject::connect(v, &MainView::saveRequested, v, note);
        QObject::connect(v, &MainView::undoChangesRequested, v, note);
        QObject::connect(v, &MainView::restartRequested, v, note);
        QObject::connect(v, &MainView::restoreSettingsRequested, v, note);
        QObject::connect(v, &MainView::importRequested, v, note);
        QObject::connect(v, &MainView::exportRequested, v, note);
    }

    MainView& view() { return *viewModel->view; }
    Ui_MainWindow& ui() { return *viewModel->view->ui; }

    // The port as the program's enumerator finds it.
    QString devicePath() const { return root.filePath(QStringLiteral("dev/ttyUSB0")); }
    QString portEntry() const { return devicePath() + QStringLiteral(", SN:None"); }

    // Starts the program, waits for the port and clicks the connect button; true once the
    // window shows the connected device.
    // `connectMs` bounds the connect (a hang guard).
    bool startAndConnect(int connectMs = 20000) {
        start();
        QAbstractButton* button = ui().connect_pushButton;
        if (!QTest::qWaitFor([&] { return button->isEnabled(); }, 10000))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return view().isConnected; }, connectMs))
            return false;
        // The announcements that follow the connect reach the widgets in the same turn.
        QTest::qWait(50);
        emulator.clearReceivedLines();
        return true;
    }

    // --- What a user does ---
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Selects the entry as the user does with the mouse: the selection changes, then the combo
    // box reports it activated.
    static bool choose(QComboBox* combo, const QString& text) {
        const int index = combo->findText(text);
        if (index < 0)
            return false;
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
        return true;
    }
    static void type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Answers the next modal question of the window with the given button.
    void answerMessageBox(QMessageBox::StandardButton answer) {
        QPointer<MainView> v(&view());
        auto* poll = new QTimer(v.data());
        QObject::connect(poll, &QTimer::timeout, v.data(), [v, poll, answer] {
            QMessageBox* box = v->messageBox;
            if (!box || !box->isVisible() || !box->button(answer))
                return;
            poll->deleteLater();
            poll->stop();
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        });
        poll->start(10);
    }
    // Answers the next file dialog with the path, as the user who types it and presses Open or
    // Save, or cancels it when the path is empty.
    void answerFileDialog(const QString& path) {
        MainView* v = &view();
        answerFileDialogOf(
            v, [v] { return v->fileDialog; }, path);
    }
    // The same for the file dialog `dialogOf` gives once it shows (a widget's own, owned by
    // `owner`).
    static void answerFileDialogOf(QObject* owner, std::function<QFileDialog*()> dialogOf,
                                   const QString& path) {
        auto* poll = new QTimer(owner);
        QObject::connect(poll, &QTimer::timeout, owner, [dialogOf, poll, path] {
            QFileDialog* dialog = dialogOf();
            if (!dialog || !dialog->isVisible())
                return;
            poll->deleteLater();
            poll->stop();
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            const QFileInfo file(path);
            dialog->setDirectory(file.absolutePath());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name) {
                name->setText(file.fileName());
                QTest::keyClick(name, Qt::Key_Return);
            }
            // A dialog that did not take the name is answered directly, so no case hangs.
            if (dialog->isVisible()) {
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        poll->start(10);
    }

    // --- What the window showed ---
    // Every distinct text the notification box showed while visible, in order, markup removed.
    QStringList messageBoxTexts() const { return m_boxTexts; }
    void clearMessageBoxTexts() {
        m_boxTexts.clear();
        m_lastBoxText.clear();
    }
    bool isRed(const QWidget* w) const {
        return w->palette().color(QPalette::WindowText) ==
               viewModel->view->redPalette.color(QPalette::WindowText);
    }
    static bool shows(const QLabel* label, const QPixmap& pixmap) {
        return label->pixmap().toImage() == pixmap.toImage();
    }

    // --- The device ---
    void set(const ValueModel* model, const DeviceValue& value) {
        emulator.setValue(model->descriptor().index, model->descriptor().subindex, value);
    }
    DeviceValue device(const ValueModel* model) const {
        return emulator.value(model->descriptor().index, model->descriptor().subindex);
    }
    // The expedited downloads the device received, as "member=value" ("reboot" for the reboot
    // word, "adc start"/"adc stop" for the emulation words), in order.
    QStringList writes() const {
        QStringList out;
        for (const std::string& line : emulator.receivedLines()) {
            if (line.size() != 21 || line.compare(0, 5, "t61F8") != 0)
                continue;
            std::uint8_t b[8];
            for (int i = 0; i < 8; ++i)
                b[i] = std::uint8_t(std::stoi(line.substr(5 + 2 * i, 2), nullptr, 16));
            if ((b[0] & 0xE0) != 0x20)
                continue;
            const int index = b[1] | (b[2] << 8);
            const int subindex = b[3];
            const std::uint32_t word = std::uint32_t(b[4]) | (std::uint32_t(b[5]) << 8) |
                                       (std::uint32_t(b[6]) << 16) | (std::uint32_t(b[7]) << 24);
            if (index == DeviceEmulator::kRebootIndex &&
                subindex == DeviceEmulator::kRebootSubindex)
                out << (word == DeviceEmulator::kRebootWord ? QStringLiteral("reboot")
                                                            : QStringLiteral("reboot?"));
            else if (index == DeviceEmulator::kAdcEmulationIndex &&
                     subindex == DeviceEmulator::kAdcEmulationSubindex)
                out << (word == DeviceEmulator::kAdcEmulationStartWord
                            ? QStringLiteral("adc start")
                            : QStringLiteral("adc stop"));
            else
                out << entryName(index, subindex) + u'=' + valueText(index, subindex, word);
        }
        return out;
    }

    QTemporaryDir root;

private:
    // Made before the emulator puts its link there.
    const bool m_treeMade = QDir(root.path()).mkpath(QStringLiteral("dev")) &&
                            QDir(root.path()).mkpath(QStringLiteral("sys/class/tty"));

public:
    LogCapture logs;
    DeviceEmulator emulator;
    std::unique_ptr<MainViewModel> viewModel;

private:
    static QString entryName(int index, int subindex) {
        for (const auto& [name, model] : namedModels())
            if (model->descriptor().index == index && model->descriptor().subindex == subindex)
                return name;
        return QString::number(index, 16) + u':' + QString::number(subindex);
    }
    static QString valueText(int index, int subindex, std::uint32_t word) {
        for (const auto& [name, model] : namedModels()) {
            const Descriptor& d = model->descriptor();
            if (d.index != index || d.subindex != subindex)
                continue;
            if (d.datatype == DataType::real32) {
                float f;
                std::memcpy(&f, &word, sizeof f);
                return QString::number(double(f));
            }
            break;
        }
        return QString::number(word);
    }
    void noteMessageBox() {
        QMessageBox* box = viewModel->view->messageBox;
        if (!box || !box->isVisible())
            return;
        QString text = box->text();
        text.remove(QStringLiteral("<center>")).remove(QStringLiteral("</center>"));
        if (text != m_lastBoxText)
            m_boxTexts << text;
        m_lastBoxText = text;
    }

    Options m_options;
    MainViewModel::Setup m_setup;
    QTimer m_boxWatch;
    QStringList m_boxTexts;
    QString m_lastBoxText;
};
