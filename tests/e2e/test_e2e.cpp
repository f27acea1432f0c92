#include "E2eRun.h"

#include "Binders/FirmwareVersionBinder.h"
#include "Resources/Resources.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "Worker/SettingsFile.h"
#include "support/HangGuard.h"
#include "support/HostileFiles.h"
#include "support/MemoryCeiling.h"
#include "support/OpenWatch.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <tuple>

namespace {

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString disconnectedText = s("Отключено");
const QString connectedText = s("Подключено");
const QString savingText = s("Сохранение...");
const QString rebootingText = s("Перезагрузка...");

// Tabs of the window: connection, settings, state, trend, help, about.
QList<bool> visibleTabs(const QTabWidget* tabs) {
    QList<bool> out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->isTabVisible(i);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QJsonObject readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The longest time the GUI thread went without running its event loop while the probe ran,
// seen by a timer of 10 ms. Time the thread spent waiting for a processor (the scheduler's
// run-queue delay) does not count: a busy machine is no stalled window.
class StallProbe {
public:
    StallProbe() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_lastQueued = queuedMs();
        m_timer.start();
    }
    qint64 worstGapMs() {
        tick();
        return m_worst;
    }
    qint64 worstWallGapMs() const { return m_worstWall; }

private:
    // The calling thread's run-queue delay so far (/proc/thread-self/schedstat: time on a
    // processor, time waiting for one, both in nanoseconds).
    static qint64 queuedMs() {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() / 1000000 : 0;
    }
    void tick() {
        if (!m_clock.isValid())
            return;
        const qint64 now = m_clock.elapsed();
        const qint64 queued = queuedMs();
        m_worstWall = std::max(m_worstWall, now - m_last);
        m_worst = std::max(m_worst, now - m_last - (queued - m_lastQueued));
        m_last = now;
        m_lastQueued = queued;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastQueued = 0;
    qint64 m_worst = 0;
    qint64 m_worstWall = 0;
};

// The longest the window may stand still: only tells a window that goes on from one that lays
// out a million characters, which takes seconds. The sanitizers slow the window's own work,
// chiefly repainting it when a save blocks it, to some 35 ms here and past 100 ms on a loaded
// machine (about 20 ms without them); the bound keeps its margin in that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kMaxStallMs = 1000;
#else
constexpr qint64 kMaxStallMs = 100;
#endif

// Imports the file through the dialog and waits for the notice and the window's release.
bool importThroughWindow(E2eRun& run, const QString& path, const QString& notice) {
    run.answerFileDialog(path);
    E2eRun::click(run.ui().import_button);
    // A warning's box begins with its heading and goes on with what the device holds.
    const auto shown = [&] {
        const QStringList texts = run.messageBoxTexts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const QString& text) { return text.startsWith(notice); });
    };
    return QTest::qWaitFor(shown, 30000) &&
           QTest::qWaitFor([&] { return run.ui().tabWidget->isEnabled(); }, 30000);
}

// Drags the log pane open, as the user does: it starts collapsed, and then draws nothing.
void openLogPane(E2eRun& run) {
    QSplitter* splitter = run.ui().splitter;
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    splitter->setSizes({total - 300, 300});
}

// The pane's line that holds the text, or an invalid block.
QTextBlock paneLine(E2eRun& run, const QString& text) {
    const QTextDocument* document = run.ui().log_textBrowser->document();
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        if (block.text().contains(text))
            return block;
    return {};
}

// Waits until the window is blocked and then free again.
bool blockedAndFreed(E2eRun& run, int timeoutMs) {
    QTabWidget* tabs = run.ui().tabWidget;
    if (!QTest::qWaitFor([&] { return !tabs->isEnabled(); }, timeoutMs))
        return false;
    return QTest::qWaitFor([&] { return tabs->isEnabled(); }, timeoutMs);
}

// A reboot whose confirmation reaches the port as the program closes it: held there until the
// program opens the port again, or kept by the adapter and sent after the reopen.
void addLateRebootAnswers() {
    QTest::addColumn<DeviceEmulator::RebootAnswer>("when");
    QTest::newRow("kept by the port") << DeviceEmulator::RebootAnswer::AfterClose;
    QTest::newRow("kept by the adapter") << DeviceEmulator::RebootAnswer::AfterReopen;
}

// The log lines from the last reboot on.
QStringList linesFromReboot(const E2eRun& run) {
    const QStringList lines = run.logs.lines();
    return lines.mid(lines.lastIndexOf(s("INFO Перезагрузка...")));
}

// A settings file whose markup names a file to load: /dev/zero, which never ends, or a picture
// of the test's own. The picture is there either way, so a watch can tell it was never opened.
struct MarkupFile {
    explicit MarkupFile(bool devZero)
        : picture(folder.filePath(QStringLiteral("picture.png")))
        , path(folder.filePath(QStringLiteral("settings.json")))
        , named(devZero ? QStringLiteral("/dev/zero") : picture)
        , copied(QFile::copy(QStringLiteral(":/red_circle.png"), picture)) {}

    // Writes the members beside the device name; false when the file or the picture is missing.
    bool write(QJsonObject members) const {
        members.insert(QStringLiteral("deviceName"), QStringLiteral("ZELK-02QX"));
        return copied && writeFile(path, QJsonDocument(members).toJson());
    }

    const QTemporaryDir folder;
    const QString picture;
    const QString path;
    const QString named; // what the markup names
    const bool copied;
};

} // namespace

Q_DECLARE_METATYPE(DeviceEmulator::RebootAnswer)
Q_DECLARE_METATYPE(DeviceEmulator::LineEnd)

class TestEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void start();
    void connect_data();
    void connect();
    void pollShowsNewReadings();
    void pollShowsFaultsRedAndBack();
    void saveWithReboot();
    void saveErrorCurrentOnly();
    void undo();
    void rebootButton();
    void factoryReset_data();
    void factoryReset();
    void rebootAnswerLeftInThePort_data();
    void rebootAnswerLeftInThePort();
    void factoryResetAnswerLeftInThePort_data();
    void factoryResetAnswerLeftInThePort();
    void exportAndImportIntoAnotherDevice();
    void brokenFileIsRefused();
    void markupFromAFileLoadsNothing_data();
    void markupFromAFileLoadsNothing();
    void restingOnAMarkupLineShowsNoToolTip_data();
    void restingOnAMarkupLineShowsNoToolTip();
    void longValueFromAFileKeepsTheWindowLive_data();
    void longValueFromAFileKeepsTheWindowLive();
    void importOfNoSettingsFileIsRefused_data();
    void importOfNoSettingsFileIsRefused();
    void importThatSavesNotAllFails_data();
    void importThatSavesNotAllFails();
    void adcErrorEmulation();
    void linkLostWhilePolling_data();
    void linkLostWhilePolling();
    void refusedConnect();
    void garbageLines();
    void strayBells();
    void slowDeviceBehindStrayBells_data();
    void slowDeviceBehindStrayBells();
    void refusedFramesWithAHeartbeat();
    void busyBusBehindRefusalsOfOpenFate_data();
    void busyBusBehindRefusalsOfOpenFate();
    void refusedRebootFrame_data();
    void refusedRebootFrame();
    void repeatedAnswers();
    void oneByteFramesBeforeSegments();
    void paddingAfterTheData();
    void adapterLineEnds_data();
    void adapterLineEnds();
};

// The first window: connection tab only, grey state, the port about one scan period later.
void TestEndToEnd::start() {
    E2eRun run;
    QElapsedTimer sinceStart;
    sinceStart.start();
    run.start();
    Ui_MainWindow& ui = run.ui();

    QCOMPARE(run.view().windowTitle(),
             s("Vantel Tune Bench ZELK - Версия ") + QString::fromUtf8(build_version));
    QVERIFY(run.view().isVisible());
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
    QCOMPARE(visibleTabs(ui.tabWidget), (QList<bool>{true, false, false, false, true, true}));
    QCOMPARE(ui.connectionState_label->text(), disconnectedText);
    QVERIFY(ui.connectionState_label->styleSheet().contains(QStringLiteral("grey")));
    QVERIFY(!ui.connect_pushButton->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(ui.connect_pushButton->isEnabled(), 5000);
    // Not before the first scan period; how late it comes on a loaded machine is no fault.
    const qint64 portMs = sinceStart.elapsed();
    QVERIFY2(portMs >= 900, qPrintable(QString::number(portMs)));
    QCOMPARE(ui.ports_comboBox->count(), 1);
    QCOMPARE(ui.ports_comboBox->currentText(), run.portEntry());
    QCOMPARE(ui.connect_pushButton->text(), s("Подключиться"));
    // Nothing is sent to a port before the user connects.
    QCOMPARE(run.emulator.sessionCount(), 0);
}

// Connecting shows the intermediate state, then the device on the settings tab, its name and
// firmware and measured values, with the layout for its channel count.
void TestEndToEnd::connect_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("twoChannels");
    QTest::newRow("two channels") << s("ZELK-02QX-EMULATOR") << true;
    QTest::newRow("one channel") << s("ZELK-01QX-EMULATOR") << false;
}

void TestEndToEnd::connect() {
    QFETCH(QString, name);
    QFETCH(bool, twoChannels);

    E2eRun::Options options;
    options.deviceName = name.toStdString();
    E2eRun run(options);
    run.set(ReadOnlyModels::externalSensor1Temperature(), DeviceValue(21.25));
    run.set(ReadOnlyModels::output1Current(), DeviceValue(12345.0));
    run.start();
    Ui_MainWindow& ui = run.ui();

    QTRY_VERIFY_WITH_TIMEOUT(ui.connect_pushButton->isEnabled(), 5000);
    E2eRun::click(ui.connect_pushButton);
    QCOMPARE(ui.connectionState_label->text(), s("Подключение..."));
    QCOMPARE(ui.connect_pushButton->text(), s("Подключение..."));
    QVERIFY(!ui.connect_pushButton->isEnabled());
    QVERIFY(!ui.ports_comboBox->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(ui.connectionState_label->text(), connectedText, 20000);
    QVERIFY(ui.connectionState_label->styleSheet().contains(QStringLiteral("green")));
    QCOMPARE(ui.connect_pushButton->text(), s("Отключиться"));
    QVERIFY(ui.connect_pushButton->isEnabled());
    QCOMPARE(ui.tabWidget->currentIndex(), 1);
    QCOMPARE(visibleTabs(ui.tabWidget), (QList<bool>{true, true, true, true, true, true}));

    QTRY_COMPARE_WITH_TIMEOUT(ui.deviceName_label->text(), name, 10000);
    const DeviceValue firmware = run.device(ReadWriteModels::firmwareVersion());
    QCOMPARE(ui.firmwareVersion_label->text(),
             FirmwareVersionBinder::_get_version(std::uint32_t(firmware.toInt())));
    QCOMPARE(ui.externalSensor1Temperature_label->text(), s("21.25 °С"));
    QCOMPARE(ui.output1Current_label->text(), s("12.345 мА"));
    QCOMPARE(ui.output1RealValue_label->text(), s("12.345 мА"));
    // A connect leaves nothing to save.
    QVERIFY(!ui.save_button->isEnabled());
    QVERIFY(!ui.undo_button->isEnabled());

    const QList<QWidget*> secondChannel = {
        ui.label_input2,     ui.label_output2,        ui.input2Mode_comboBox,
        ui.label_channel2_2, ui.output2Current_label, ui.externalSensor2Temperature_label};
    for (QWidget* second : secondChannel) {
        QCOMPARE(!second->isHidden(), twoChannels);
    }
    QVERIFY(!ui.label_input1->isHidden());

    // Disconnecting by the same button gives the port list back.
    E2eRun::click(ui.connect_pushButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui.connectionState_label->text(), disconnectedText, 10000);
    QVERIFY(ui.connectionState_label->styleSheet().contains(QStringLiteral("grey")));
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
    QCOMPARE(visibleTabs(ui.tabWidget), (QList<bool>{true, false, false, false, true, true}));
    QVERIFY(ui.ports_comboBox->isEnabled());
    QCOMPARE(ui.ports_comboBox->currentText(), run.portEntry());
}

// A reading changed in the device reaches its label within about two poll periods.
void TestEndToEnd::pollShowsNewReadings() {
    E2eRun run;
    run.set(ReadOnlyModels::internalSensorTemperature(), DeviceValue(20.0));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    QCOMPARE(ui.internalSensorTemperature_label->text(), s("20 °С"));

    run.set(ReadOnlyModels::internalSensorTemperature(), DeviceValue(22.5));
    run.set(ReadOnlyModels::externalSensor2Resistance(), DeviceValue(109.75));
    // Within about two poll periods; the bound only catches a reading that never comes. A pass
    // may read the resistance before it changed and the temperature after: each is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(ui.internalSensorTemperature_label->text(), s("22.5 °С"), 10000);
    QCOMPARE(ui.internalSensorTemperature2_label->text(), s("22.5 °С"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.externalSensor2Resistance_label->text(), s("109.75 Ом"), 10000);
}

// An error register and an output current at an error current turn the caption, the error
// text and the indicator red, and a clean reading turns them back.
void TestEndToEnd::pollShowsFaultsRedAndBack() {
    E2eRun run;
    run.set(ReadOnlyModels::output1Current(), DeviceValue(12000.0));
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(3600));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    MainView& view = run.view();
    QVERIFY(!view.redCircle.isNull());
    QVERIFY(view.redCircle.toImage() != view.greenCircle.toImage());
    QVERIFY(!run.isRed(ui.label_input1));
    QVERIFY(!run.isRed(ui.label_output1));
    QCOMPARE(ui.input1Error_label->text(), s("ОК"));
    QVERIFY(E2eRun::shows(ui.sensor1Indicator_label, view.greenCircle));

    // A sensor fault and an ADC fault.
    run.set(ReadOnlyModels::input1Errors(), DeviceValue(1 | 8));
    run.set(ReadOnlyModels::output1Current(), DeviceValue(3600.0));
    QTRY_VERIFY_WITH_TIMEOUT(run.isRed(ui.label_input1), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(run.isRed(ui.label_output1), 10000);
    QVERIFY(run.isRed(ui.output1RealValue_label));
    QCOMPARE(ui.externalSensor1State_label->text(), s("Повреждение датчика"));
    QCOMPARE(ui.input1Error_label->text(), s("Аппаратная ошибка АЦП"));
    QVERIFY(E2eRun::shows(ui.sensor1Indicator_label, view.redCircle));
    QVERIFY(E2eRun::shows(ui.min1Indicator_label, view.greenCircle));
    QCOMPARE(ui.output1RealValue_label->text(), s("3.6 мА"));

    run.set(ReadOnlyModels::input1Errors(), DeviceValue(0));
    run.set(ReadOnlyModels::output1Current(), DeviceValue(12000.0));
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRed(ui.label_input1), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRed(ui.label_output1), 10000);
    QCOMPARE(ui.input1Error_label->text(), s("ОК"));
    QCOMPARE(ui.externalSensor1State_label->text(), s("ОК"));
    QVERIFY(E2eRun::shows(ui.sensor1Indicator_label, view.greenCircle));
}

// Mode, type and bounds edited in the window: the save writes them (a range that passes the
// old one is first opened wide), reboots, reads everything back and leaves nothing pending.
void TestEndToEnd::saveWithReboot() {
    E2eRun run;
    run.set(ReadWriteModels::input1Mode(), DeviceValue(0));
    run.set(ReadWriteModels::input1Min(), DeviceValue(0.0));
    run.set(ReadWriteModels::input1Max(), DeviceValue(100.0));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    QCOMPARE(ui.input1Mode_comboBox->currentText(), s("Термосопротивление"));

    QVERIFY(E2eRun::choose(ui.input1Mode_comboBox, s("Термопара")));
    QTRY_VERIFY_WITH_TIMEOUT(ui.input1Type_comboBox->count() > 1, 10000);
    const QString type = ui.input1Type_comboBox->itemText(1);
    QVERIFY(E2eRun::choose(ui.input1Type_comboBox, type));
    E2eRun::type(ui.input1Min_lineEdit, QStringLiteral("200"));
    E2eRun::type(ui.input1Max_lineEdit, QStringLiteral("300"));
    QVERIFY(ui.save_button->isEnabled());
    QVERIFY(ui.undo_button->isEnabled());
    // The edits stay in the window until saved.
    QCOMPARE(run.device(ReadWriteModels::input1Mode()), DeviceValue(0));

    run.clearMessageBoxTexts();
    E2eRun::click(ui.save_button);
    QVERIFY(blockedAndFreed(run, 20000));
    QCOMPARE(run.messageBoxTexts(), (QStringList{savingText, rebootingText}));
    QVERIFY(!run.view().messageBox->isVisible());

    const QStringList writes = run.writes();
    QVERIFY2(writes.contains(QStringLiteral("input1Mode=1")), qPrintable(writes.join(u' ')));
    const QStringList limits = {QStringLiteral("input1Min=-inf"), QStringLiteral("input1Max=inf"),
                                QStringLiteral("input1Min=200"), QStringLiteral("input1Max=300")};
    const qsizetype first = writes.indexOf(limits.first());
    QVERIFY2(first >= 0, qPrintable(writes.join(u' ')));
    QCOMPARE(writes.mid(first, 4), limits);
    QCOMPARE(writes.last(), QStringLiteral("reboot"));
    QCOMPARE(writes.count(QStringLiteral("reboot")), 1);
    QCOMPARE(run.emulator.rebootCount(), 1);

    QCOMPARE(run.device(ReadWriteModels::input1Mode()), DeviceValue(1));
    QCOMPARE(run.device(ReadWriteModels::input1Min()), DeviceValue(200.0));
    QCOMPARE(run.device(ReadWriteModels::input1Max()), DeviceValue(300.0));
    QCOMPARE(ui.connectionState_label->text(), connectedText);
    QCOMPARE(ui.input1Mode_comboBox->currentText(), s("Термопара"));
    QCOMPARE(ui.input1Type_comboBox->currentText(), type);
    QCOMPARE(ui.input1Min_lineEdit->text(), QStringLiteral("200.0"));
    QCOMPARE(ui.input1Max_lineEdit->text(), QStringLiteral("300.0"));
    QVERIFY(!ui.save_button->isEnabled());
    QVERIFY(!ui.undo_button->isEnabled());
}

// An error current alone needs no restart: one write, the entries read back, no reboot.
void TestEndToEnd::saveErrorCurrentOnly() {
    E2eRun run;
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(1000));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    QCOMPARE(ui.errorSensor_lineEdit->text(), QStringLiteral("1.0"));

    E2eRun::type(ui.errorSensor_lineEdit, QStringLiteral("3.5"));
    QVERIFY(ui.save_button->isEnabled());
    run.clearMessageBoxTexts();
    E2eRun::click(ui.save_button);
    QVERIFY(blockedAndFreed(run, 10000));

    QCOMPARE(run.messageBoxTexts(), QStringList{savingText});
    QCOMPARE(run.writes(), QStringList{QStringLiteral("errorSensorValue=3500")});
    QCOMPARE(run.emulator.rebootCount(), 0);
    QCOMPARE(run.device(ReadWriteModels::errorSensorValue()), DeviceValue(3500));
    QCOMPARE(ui.errorSensor_lineEdit->text(), QStringLiteral("3.5"));
    QVERIFY(!ui.save_button->isEnabled());
    QVERIFY(!ui.undo_button->isEnabled());
    QCOMPARE(ui.connectionState_label->text(), connectedText);
}

// Undo puts the device's values back into the window and writes nothing.
void TestEndToEnd::undo() {
    E2eRun run;
    run.set(ReadWriteModels::output1Min(), DeviceValue(4000.0));
    run.set(ReadWriteModels::errorMaxLimitValue(), DeviceValue(21000));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();

    E2eRun::type(ui.output1Min_lineEdit, QStringLiteral("5.5"));
    E2eRun::type(ui.errorMax_lineEdit, QStringLiteral("22"));
    QVERIFY(ui.undo_button->isEnabled());
    E2eRun::click(ui.undo_button);
    // The window is held from the click until the undo's end.
    QVERIFY(!ui.tabWidget->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(ui.tabWidget->isEnabled(), 10000);
    QVERIFY(!ui.undo_button->isEnabled());
    QCOMPARE(ui.output1Min_lineEdit->text(), QStringLiteral("4.0"));
    QCOMPARE(ui.errorMax_lineEdit->text(), QStringLiteral("21.0"));
    QVERIFY(!ui.save_button->isEnabled());
    QTest::qWait(300);
    QCOMPARE(run.writes(), QStringList());
}

// The restart button reboots the device and the window reconnects by itself.
void TestEndToEnd::rebootButton() {
    E2eRun run;
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    const int sessions = run.emulator.sessionCount();

    run.clearMessageBoxTexts();
    E2eRun::click(ui.restart_button);
    QVERIFY(blockedAndFreed(run, 15000));
    QCOMPARE(run.messageBoxTexts(), QStringList{rebootingText});
    QCOMPARE(run.writes().value(0), QStringLiteral("reboot"));
    QCOMPARE(run.emulator.rebootCount(), 1);
    QCOMPARE(run.emulator.sessionCount(), sessions + 1);
    QCOMPARE(ui.connectionState_label->text(), connectedText);
    QCOMPARE(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName));
}

// Restoring the factory settings asks first: No sends nothing; Yes writes every setting's
// factory value and reboots.
void TestEndToEnd::factoryReset_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

void TestEndToEnd::factoryReset() {
    QFETCH(bool, yes);
    E2eRun run;
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(3300));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();

    run.answerMessageBox(yes ? QMessageBox::Yes : QMessageBox::No);
    E2eRun::click(ui.reset_button);
    if (!yes) {
        QTest::qWait(500);
        QCOMPARE(run.writes(), QStringList());
        QVERIFY(ui.tabWidget->isEnabled());
        QCOMPARE(run.device(ReadWriteModels::errorSensorValue()), DeviceValue(3300));
        return;
    }
    QVERIFY(blockedAndFreed(run, 20000));
    const QStringList writes = run.writes();
    QCOMPARE(writes.size(), 62);
    QCOMPARE(writes.count(QStringLiteral("reboot")), 1);
    QCOMPARE(writes.last(), QStringLiteral("reboot"));
    const Descriptor& errorSensor = ReadWriteModels::errorSensorValue()->descriptor();
    QCOMPARE(run.device(ReadWriteModels::errorSensorValue()),
             DeviceValue(std::int64_t(errorSensor.defaultInteger)));
    QCOMPARE(ui.connectionState_label->text(), connectedText);
}

// The reboot's confirmation, left in the port, is no answer to the first request after it: the
// window reconnects.
void TestEndToEnd::rebootAnswerLeftInThePort_data() {
    addLateRebootAnswers();
}

void TestEndToEnd::rebootAnswerLeftInThePort() {
    QFETCH(DeviceEmulator::RebootAnswer, when);
    E2eRun run;
    run.emulator.setRebootAnswer(when);
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    openLogPane(run);

    E2eRun::click(ui.restart_button);
    QVERIFY(blockedAndFreed(run, 15000));
    const QStringList lines = linesFromReboot(run);
    QVERIFY2(lines.contains(s("OK Перезагрузка завершена")), qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^ERROR |^INFO Отключено"))).isEmpty(),
             qPrintable(lines.join(u'\n')));
    QVERIFY(paneLine(run, s("Перезагрузка завершена")).isValid());
    QCOMPARE(ui.connectionState_label->text(), connectedText);
    QCOMPARE(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName));
    QCOMPARE(run.emulator.rebootCount(), 1);
    QCOMPARE(run.emulator.lateAnswersSent(), 1);
    // The port held the confirmation until it was opened again; the program dropped it then.
    if (when == DeviceEmulator::RebootAnswer::AfterClose)
        QCOMPARE(run.emulator.bytesLeftInPortAtReopen(), std::optional<std::size_t>(0));
}

void TestEndToEnd::factoryResetAnswerLeftInThePort_data() {
    addLateRebootAnswers();
}

void TestEndToEnd::factoryResetAnswerLeftInThePort() {
    QFETCH(DeviceEmulator::RebootAnswer, when);
    E2eRun run;
    run.emulator.setRebootAnswer(when);
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(3300));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    openLogPane(run);

    run.answerMessageBox(QMessageBox::Yes);
    E2eRun::click(ui.reset_button);
    QVERIFY(blockedAndFreed(run, 20000));
    QCOMPARE(run.writes().last(), QStringLiteral("reboot"));
    const QStringList lines = linesFromReboot(run);
    QVERIFY2(lines.contains(s("OK Перезагрузка завершена")), qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^ERROR |^INFO Отключено"))).isEmpty(),
             qPrintable(lines.join(u'\n')));
    QVERIFY(paneLine(run, s("Перезагрузка завершена")).isValid());
    QCOMPARE(ui.connectionState_label->text(), connectedText);
    const Descriptor& errorSensor = ReadWriteModels::errorSensorValue()->descriptor();
    QCOMPARE(run.device(ReadWriteModels::errorSensorValue()),
             DeviceValue(std::int64_t(errorSensor.defaultInteger)));
    QCOMPARE(run.emulator.lateAnswersSent(), 1);
    if (when == DeviceEmulator::RebootAnswer::AfterClose)
        QCOMPARE(run.emulator.bytesLeftInPortAtReopen(), std::optional<std::size_t>(0));
}

// Settings exported through the dialog come back into another device through the dialog: that
// device ends with the first one's values.
void TestEndToEnd::exportAndImportIntoAnotherDevice() {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("settings.json"));
    const QList<std::pair<ValueModel*, DeviceValue>> first = {
        {ReadWriteModels::errorSensorValue(), DeviceValue(3500)},
        {ReadWriteModels::errorInputValue(), DeviceValue(22500)},
        {ReadWriteModels::input1Min(), DeviceValue(-20.0)},
        {ReadWriteModels::input1Max(), DeviceValue(150.0)},
        {ReadWriteModels::output1Max(), DeviceValue(16000.0)},
        {ReadWriteModels::input2ThermoresistanceScheme(), DeviceValue(3)},
    };
    {
        E2eRun run;
        for (const auto& [model, value] : first)
            run.set(model, value);
        QVERIFY(run.startAndConnect());
        run.answerFileDialog(path);
        E2eRun::click(run.ui().export_button);
        QTRY_COMPARE_WITH_TIMEOUT(
            run.messageBoxTexts(),
            (QStringList{s("Экспорт настроек..."), s("Настройки были успешно экспортированы!")}),
            5000);
        const QJsonObject json = readJson(path);
        QCOMPARE(json.value(QStringLiteral("deviceName")).toString(),
                 s(DeviceEmulator::kDefaultDeviceName));
        QCOMPARE(json.value(QStringLiteral("errorSensorValue")).toInt(), 3500);
        QCOMPARE(json.value(QStringLiteral("input1Min")).toDouble(), -20.0);
        QCOMPARE(json.value(QStringLiteral("output1Max")).toDouble(), 16000.0);
        QCOMPARE(run.writes(), QStringList());
    }

    E2eRun run;
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(1000));
    run.set(ReadWriteModels::errorInputValue(), DeviceValue(21000));
    run.set(ReadWriteModels::input1Min(), DeviceValue(0.0));
    run.set(ReadWriteModels::input1Max(), DeviceValue(100.0));
    run.set(ReadWriteModels::output1Max(), DeviceValue(20000.0));
    run.set(ReadWriteModels::input2ThermoresistanceScheme(), DeviceValue(4));
    QVERIFY(run.startAndConnect());
    run.answerFileDialog(path);
    E2eRun::click(run.ui().import_button);
    QTRY_VERIFY_WITH_TIMEOUT(
        run.messageBoxTexts().contains(s("Настройки были успешно импортированы!")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(run.ui().tabWidget->isEnabled(), 20000);
    for (const auto& [model, value] : first)
        QCOMPARE(run.device(model), value);
    QCOMPARE(run.ui().errorSensor_lineEdit->text(), QStringLiteral("3.5"));
    QCOMPARE(run.ui().connectionState_label->text(), connectedText);
}

// A file that is no settings object is refused with the notice, and nothing is written.
void TestEndToEnd::brokenFileIsRefused() {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("broken.json"));
    QVERIFY(writeFile(path, "{\"deviceName\": \"ZELK-02QX\", \"errorSensorValue\": "));
    E2eRun run;
    QVERIFY(run.startAndConnect());
    run.answerFileDialog(path);
    E2eRun::click(run.ui().import_button);
    QTRY_COMPARE_WITH_TIMEOUT(
        run.messageBoxTexts(),
        (QStringList{s("Импорт настроек..."), s("Не удалось импортировать настройки")}), 5000);
    QVERIFY(run.view().messageBox->button(QMessageBox::Ok));
    QTest::qWait(300);
    QCOMPARE(run.writes(), QStringList());
    QCOMPARE(run.ui().connectionState_label->text(), connectedText);
}

// A limit from a file that names an image: the save skips the pair, and its warning quotes the
// markup, which the pane shows as plain text, loading nothing. /dev/zero never ends and ended
// the program once; the picture file must not even be opened.
void TestEndToEnd::markupFromAFileLoadsNothing_data() {
    QTest::addColumn<bool>("devZero");
    QTest::newRow("/dev/zero") << true;
    QTest::newRow("a picture file") << false;
}

void TestEndToEnd::markupFromAFileLoadsNothing() {
    QFETCH(bool, devZero);
    const MarkupFile file(devZero);
    const QString image = QStringLiteral("<img src='%1'>").arg(file.named);
    QVERIFY(file.write({{QStringLiteral("input1Min"), image},
                        {QStringLiteral("input1Max"), QStringLiteral("b")}}));
    const QString& path = file.path;
    OpenWatch watch(file.picture);
    QVERIFY(watch.watching());
    const MemoryCeiling ceiling(1024);

    E2eRun run;
    QVERIFY(run.startAndConnect());
    openLogPane(run);
    const DeviceValue minimum = run.device(ReadWriteModels::input1Min());
    // The save ends with the reboot the limits ask for, but the pair left out is no success:
    // the warning names it, its markup as text.
    QVERIFY(importThroughWindow(run, path, s("Не удалось импортировать настройки<br>")));
    QVERIFY(!run.messageBoxTexts().contains(s("Настройки были успешно импортированы!")));
    QVERIFY2(run.messageBoxTexts().last().contains(image.toHtmlEscaped()),
             qPrintable(run.messageBoxTexts().last()));
    QCOMPARE(run.writes(), QStringList{QStringLiteral("reboot")});
    QCOMPARE(run.device(ReadWriteModels::input1Min()), minimum);
    QCOMPARE(run.ui().connectionState_label->text(), connectedText);
    QVERIFY(run.logs.lines().contains(
        s("WARNING Пределы input1Min и input1Max не сохранены: минимум \"") + image +
        s("\" не меньше максимума \"b\"")));

    // In the pane the markup is the text it is, and no image object.
    QTextBrowser* pane = run.ui().log_textBrowser;
    const QTextBlock line = paneLine(run, s("не сохранены"));
    QVERIFY(line.isValid());
    QCOMPARE(line.text().mid(14),
             s("[WARNING]  Пределы input1Min и input1Max не сохранены: минимум \"") + image +
                 s("\" не меньше максимума \"b\""));
    // Drawn once more, as the user sees it.
    QVERIFY(!pane->viewport()->grab().isNull());
    for (auto it = line.begin(); !it.atEnd(); ++it)
        QVERIFY(!it.fragment().charFormat().isImageFormat());
    QVERIFY(!watch.opened());
    // Well above what AddressSanitizer's quarantine of freed memory (256 MB) adds to the peak;
    // a read of what the name points at (/dev/zero) ends at the ceiling.
    QVERIFY2(ceiling.grownMiB() < 640, qPrintable(QString::number(ceiling.grownMiB())));
}

// A number from a file that is markup whose tool tip names an image: the refused write quotes
// it, and the user rests the mouse on that line of the pane. The line is plain text, so no tool
// tip comes up and nothing is opened; on /dev/zero the program once ended here.
void TestEndToEnd::restingOnAMarkupLineShowsNoToolTip_data() {
    QTest::addColumn<bool>("devZero");
    QTest::newRow("/dev/zero") << true;
    QTest::newRow("a picture file") << false;
}

void TestEndToEnd::restingOnAMarkupLineShowsNoToolTip() {
    QFETCH(bool, devZero);
    const MarkupFile file(devZero);
    const QString value = QStringLiteral("<b title=\"<img src='%1'>\">hover</b>").arg(file.named);
    QVERIFY(file.write({{QStringLiteral("errorSensorValue"), value}}));
    const QString& path = file.path;
    OpenWatch watch(file.picture);
    QVERIFY(watch.watching());
    const MemoryCeiling ceiling(1024);

    E2eRun run;
    QVERIFY(run.startAndConnect());
    openLogPane(run);
    // The value is refused by the link, so the import did not apply the whole file.
    QVERIFY(importThroughWindow(run, path, s("Не удалось импортировать настройки")));
    QTest::mouseClick(run.view().messageBox->button(QMessageBox::Ok), Qt::LeftButton);
    const QString refused = s("Значение не может быть записано: 0x3224:1=") + value +
                            s(" (uint16): значение не целое число");
    QVERIFY(run.logs.lines().contains(s("ERROR ") + refused));
    QTextBrowser* pane = run.ui().log_textBrowser;
    const QTextBlock line = paneLine(run, s("Значение не может быть записано"));
    QVERIFY(line.isValid());
    QCOMPARE(line.text().mid(14), s("[ERROR] ") + refused);

    // The line scrolled into view, the mouse on the word the markup wraps.
    pane->verticalScrollBar()->setValue(
        int(pane->document()->documentLayout()->blockBoundingRect(line).top()));
    QTextCursor onWord(line);
    onWord.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                        int(line.text().indexOf(QStringLiteral("hover")) + 2));
    const QPoint at = pane->cursorRect(onWord).center();
    QVERIFY(pane->viewport()->rect().contains(at));
    QHelpEvent hover(QEvent::ToolTip, at, pane->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pane->viewport(), &hover);
    QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));

    // The program goes on polling the device.
    const std::size_t received = run.emulator.receivedLines().size();
    QTRY_VERIFY_WITH_TIMEOUT(run.emulator.receivedLines().size() > received, 10000);
    QCOMPARE(run.ui().connectionState_label->text(), connectedText);
    QVERIFY(!watch.opened());
    // Well above what AddressSanitizer's quarantine of freed memory (256 MB) adds to the peak;
    // a read of what the name points at (/dev/zero) ends at the ceiling.
    QVERIFY2(ceiling.grownMiB() < 640, qPrintable(QString::number(ceiling.grownMiB())));
}

// A value of a million characters from a file reaches the log lines of the save: the skipped
// pair and the refused write. Each quotes the value cut short, so the window never stops
// answering for 100 ms.
void TestEndToEnd::longValueFromAFileKeepsTheWindowLive_data() {
    QTest::addColumn<QByteArray>("member"); // LONG stands for the value
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("notice");
    const QString cut = QString(200, u'x') + s("… (1000000 симв.)");
    QTest::newRow("skipped limit pair")
        << QByteArray(R"("input1Min": "LONG")")
        << s("WARNING Пределы input1Min и input1Max не сохранены: минимум \"") + cut +
               s("\" не меньше максимума 100.0")
        << s("Не удалось импортировать настройки");
    // A value not written fails the import, as a pair left out does.
    QTest::newRow("refused write") << QByteArray(R"("errorSensorValue": "LONG")")
                                   << s("ERROR Значение не может быть записано: 0x3224:1=") + cut +
                                          s(" (uint16): значение не целое число")
                                   << s("Не удалось импортировать настройки");
}

void TestEndToEnd::longValueFromAFileKeepsTheWindowLive() {
    QFETCH(QByteArray, member);
    QFETCH(QString, line);
    QFETCH(QString, notice);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("settings.json"));
    QVERIFY(writeFile(path, R"({"deviceName": "ZELK-02QX", )" +
                                member.replace("LONG", QByteArray(1000000, 'x')) + "}"));

    E2eRun run;
    run.set(ReadWriteModels::input1Max(), DeviceValue(100.0));
    QVERIFY(run.startAndConnect());
    openLogPane(run);
    StallProbe probe;
    // From the moment the dialog hands over the file.
    QObject::connect(&run.view(), &MainView::importRequested, &run.view(),
                     [&probe] { probe.start(); });
    QVERIFY(importThroughWindow(run, path, notice));
    QVERIFY(run.logs.lines().contains(line));
    QVERIFY(paneLine(run, line.mid(line.indexOf(u' ') + 1)).isValid());
    const qint64 worst = probe.worstGapMs();
    QVERIFY2(worst < kMaxStallMs,
             qPrintable(QStringLiteral("the window stood still for %1 ms (%2 ms "
                                       "with the waits for a processor)")
                            .arg(worst)
                            .arg(probe.worstWallGapMs())));
}

// A pipe with no writer or a link to /dev/zero chosen in the import dialog: the failure notice
// comes at once with a line naming the file, nothing is written, and the device stays connected
// and polled.
void TestEndToEnd::importOfNoSettingsFileIsRefused_data() {
    QTest::addColumn<HostileFile>("kind");
    QTest::newRow("a pipe with no writer") << HostileFile::Fifo;
    QTest::newRow("a .json link to /dev/zero") << HostileFile::LinkToDevZero;
}

void TestEndToEnd::importOfNoSettingsFileIsRefused() {
    QFETCH(HostileFile, kind);
    QTemporaryDir files;
    const QString path = hostile::make(kind, files.path(), SettingsFile::MAX_FILE_BYTES);
    QVERIFY(!path.isEmpty());
    const MemoryCeiling ceiling(512);

    E2eRun run;
    run.set(ReadOnlyModels::internalSensorTemperature(), DeviceValue(20.0));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    run.clearMessageBoxTexts();
    {
        // Shorter than the wait below, so a blocked worker is freed before the case ends.
        HangGuard guard(8000, [&] { hostile::releasePipeReader(path); });
        run.answerFileDialog(path);
        E2eRun::click(ui.import_button);
        QTRY_VERIFY_WITH_TIMEOUT(
            run.messageBoxTexts().contains(s("Не удалось импортировать настройки")), 20000);
        guard.done();
        QVERIFY2(!guard.fired(), "the import waited on the file");
    }
    QCOMPARE(run.messageBoxTexts(),
             (QStringList{s("Импорт настроек..."), s("Не удалось импортировать настройки")}));
    QVERIFY(
        run.logs.lines().contains(s("ERROR Файл настроек не является обычным файлом: ") + path));
    QCOMPARE(ui.connectionState_label->text(), connectedText);
    QVERIFY(ui.tabWidget->isEnabled());

    run.set(ReadOnlyModels::internalSensorTemperature(), DeviceValue(22.5));
    QTRY_COMPARE_WITH_TIMEOUT(ui.internalSensorTemperature_label->text(), s("22.5 °С"), 10000);
    QCOMPARE(ui.connectionState_label->text(), connectedText);
    QCOMPARE(run.writes(), QStringList());
}

// An import whose save could not write every value, or whose restart never came, says it
// failed, although the save ran to its end, and what the device holds: never the success box.
void TestEndToEnd::importThatSavesNotAllFails_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("goodValueWritten");
    QTest::addColumn<bool>("rebootDropped"); // the adapter drops the reboot frame unheard
    QByteArray wrongKinds = R"({"deviceName": 1)";
    const ReadWriteModels container;
    for (const QString& name : container.names())
        if (name != QStringLiteral("deviceName") && name != QStringLiteral("firmwareVersion"))
            wrongKinds += R"(, ")" + name.toLatin1() + R"(": "x")";
    wrongKinds += '}';
    QTest::newRow("every member of a wrong kind") << wrongKinds << false << false;
    QTest::newRow("one refused value beside a good one")
        << QByteArray(
               R"({"deviceName": "x", "errorSensorValue": "loud", "errorInputValue": 22500})")
        << true << false;
    QTest::newRow("written whole, the restart never came")
        << QByteArray(R"({"deviceName": "x", "input1ThermocoupleType": 3})") << false << true;
}

void TestEndToEnd::importThatSavesNotAllFails() {
    QFETCH(QByteArray, file);
    QFETCH(bool, goodValueWritten);
    QFETCH(bool, rebootDropped);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("settings.json"));
    QVERIFY(writeFile(path, file));

    E2eRun run;
    run.set(ReadWriteModels::errorInputValue(), DeviceValue(21000));
    QVERIFY(run.startAndConnect());
    run.clearMessageBoxTexts();
    if (rebootDropped)
        run.emulator.setRefuseRebootFrames(1, std::chrono::milliseconds(2000));
    QVERIFY(importThroughWindow(run, path, s("Не удалось импортировать настройки")));
    QVERIFY(!run.messageBoxTexts().contains(s("Настройки были успешно импортированы!")));
    // The warning says what the device took and what it did not.
    const QString box = run.messageBoxTexts().last();
    QVERIFY2(box.startsWith(s("Не удалось импортировать настройки<br>")), qPrintable(box));
    QCOMPARE(box.contains(s("Записано в устройство: errorInputValue")), goodValueWritten);
    if (rebootDropped) {
        QCOMPARE(box, s("Не удалось импортировать настройки<br>Записано в устройство: "
                        "input1ThermocoupleType<br>Устройство не перезагрузилось: настройки, "
                        "которым нужна перезагрузка, не действуют"));
        QCOMPARE(run.device(ReadWriteModels::input1ThermocoupleType()), DeviceValue(3));
        QCOMPARE(run.emulator.rebootCount(), 0);
    } else {
        QVERIFY2(box.contains(s("Не записано в устройство: ")), qPrintable(box));
        QVERIFY(run.logs.lines().contains(s("ERROR Не все значения были сохранены")));
    }
    QCOMPARE(run.device(ReadWriteModels::errorInputValue()),
             DeviceValue(goodValueWritten ? 22500 : 21000));
    QCOMPARE(run.ui().connectionState_label->text(), connectedText);
    QVERIFY(!run.ui().save_button->isEnabled());
}

// The two emulation buttons start and stop the device's ADC error, which the next polls show.
void TestEndToEnd::adcErrorEmulation() {
    E2eRun run;
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();

    E2eRun::click(ui.startADCErrorEmulation_button);
    QTRY_VERIFY_WITH_TIMEOUT(run.emulator.adcErrorEmulation(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(run.isRed(ui.label_input1), 10000);
    QCOMPARE(ui.input1Error_label->text(), s("Аппаратная ошибка АЦП"));

    E2eRun::click(ui.stopADCErrorEmulation_button);
    QTRY_VERIFY_WITH_TIMEOUT(!run.emulator.adcErrorEmulation(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRed(ui.label_input1), 10000);
    QCOMPARE(run.writes(), (QStringList{QStringLiteral("adc start"), QStringLiteral("adc stop")}));
}

// A link lost while polling ends in the grey disconnected state within the transfer's
// time-outs, and the port scan runs again.
void TestEndToEnd::linkLostWhilePolling_data() {
    QTest::addColumn<bool>("unplugged"); // otherwise one measured entry goes silent
    QTest::newRow("adapter unplugged") << true;
    QTest::newRow("entry silent") << false;
}

void TestEndToEnd::linkLostWhilePolling() {
    QFETCH(bool, unplugged);
    E2eRun::Options options;
    options.sdoTimeout = 0.3;
    E2eRun run(options);
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();

    if (unplugged)
        run.emulator.unplug();
    else
        run.emulator.setSilentEntry(ReadOnlyModels::output1Current()->descriptor().index,
                                    ReadOnlyModels::output1Current()->descriptor().subindex);
    // A poll period, then five tries of 0.3 s.
    QTRY_COMPARE_WITH_TIMEOUT(ui.connectionState_label->text(), disconnectedText, 15000);
    QVERIFY(ui.connectionState_label->styleSheet().contains(QStringLiteral("grey")));
    QCOMPARE(ui.tabWidget->currentIndex(), 0);
    QVERIFY(!ui.tabWidget->isTabVisible(1));
    QVERIFY(ui.ports_comboBox->isEnabled());
    if (unplugged) {
        // The next scan no longer finds the port.
        QTRY_COMPARE_WITH_TIMEOUT(ui.ports_comboBox->count(), 0, 10000);
        QVERIFY(!ui.connect_pushButton->isEnabled());
    } else {
        QCOMPARE(ui.ports_comboBox->currentText(), run.portEntry());
        QVERIFY(ui.connect_pushButton->isEnabled());
    }
}

// A device of another kind is refused: red text, connect offered again.
void TestEndToEnd::refusedConnect() {
    E2eRun run;
    run.emulator.setValue(0x2000, 1, DeviceValue(7));
    run.start();
    Ui_MainWindow& ui = run.ui();
    QTRY_VERIFY_WITH_TIMEOUT(ui.connect_pushButton->isEnabled(), 5000);
    E2eRun::click(ui.connect_pushButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui.connectionState_label->text(),
                              s("Не удалось подключиться к устройству"), 10000);
    QVERIFY(ui.connectionState_label->styleSheet().contains(QStringLiteral("red")));
    QVERIFY(!run.view().isConnected);
    QVERIFY(ui.connect_pushButton->isEnabled());
    QCOMPARE(ui.connect_pushButton->text(), s("Подключиться"));
    QVERIFY(!ui.tabWidget->isTabVisible(1));
}

// Connects and shows what the device holds (its whole name, a measured value), then what a
// poll brings (the value changed in the device), still connected.
static bool connectsAndPolls(E2eRun& run) {
    run.set(ReadOnlyModels::externalSensor1EMF(), DeviceValue(1.5));
    if (!run.startAndConnect())
        return false;
    Ui_MainWindow& ui = run.ui();
    [&] {
        QCOMPARE(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName));
        QCOMPARE(ui.externalSensor1EMF_label->text(), s("1.5 мВ"));
        run.set(ReadOnlyModels::externalSensor1EMF(), DeviceValue(2.25));
        QTRY_COMPARE_WITH_TIMEOUT(ui.externalSensor1EMF_label->text(), s("2.25 мВ"), 10000);
        QCOMPARE(ui.connectionState_label->text(), connectedText);
    }();
    return !QTest::currentTestFailed();
}

// Malformed lines and foreign frames on the line do not disturb a connect and the polls.
void TestEndToEnd::garbageLines() {
    E2eRun run;
    run.emulator.setGarbageBeforeAnswer(true);
    run.emulator.setHeartbeatBeforeAnswer(true);
    QVERIFY(connectsAndPolls(run));
}

// An adapter that sends stray BELLs, in place of its acknowledgement of a frame that reaches the
// device and after its acknowledgement: the connect reads every entry once, the device name
// comes whole, and the polls go on with no request sent twice.
void TestEndToEnd::strayBells() {
    E2eRun run;
    run.emulator.setStrayBells(true);
    QVERIFY(connectsAndPolls(run));
    const std::vector<std::string> lines = run.emulator.receivedLines();
    for (std::size_t i = 1; i < lines.size(); ++i)
        QVERIFY2(lines[i] != lines[i - 1] || lines[i][0] != 't', lines[i].c_str());
    for (const QString& line : run.logs.lines())
        QVERIFY2(!line.startsWith(QStringLiteral("ERROR")), qPrintable(line));
}

// An adapter that refuses one frame in ten (a full transmit queue), with the device's own
// heartbeat on the bus: each refused frame goes again after its pause, so the connect and the
// polls go on as through a clean adapter.
void TestEndToEnd::refusedFramesWithAHeartbeat() {
    E2eRun run;
    run.emulator.setRefuseEveryNthFrame(10);
    run.emulator.setPeriodicHeartbeat(std::chrono::milliseconds(500));
    QVERIFY(connectsAndPolls(run));
    for (const QString& line : run.logs.lines())
        QVERIFY2(!line.startsWith(QStringLiteral("ERROR")), qPrintable(line));
}

// Twenty settings a file brings, each with the value the device holds before the import.
static const QList<std::tuple<ValueModel*, DeviceValue, DeviceValue>>& twentySettings() {
    using RW = ReadWriteModels;
    static const QList<std::tuple<ValueModel*, DeviceValue, DeviceValue>> settings = {
        {RW::errorSensorValue(), DeviceValue(3500), DeviceValue(1000)},
        {RW::errorInputValue(), DeviceValue(22500), DeviceValue(21000)},
        {RW::errorMinLimitValue(), DeviceValue(3600), DeviceValue(3800)},
        {RW::errorMaxLimitValue(), DeviceValue(21000), DeviceValue(20500)},
        {RW::input1Min(), DeviceValue(-20.0), DeviceValue(0.0)},
        {RW::input1Max(), DeviceValue(150.0), DeviceValue(100.0)},
        {RW::input2Min(), DeviceValue(-10.0), DeviceValue(0.0)},
        {RW::input2Max(), DeviceValue(120.0), DeviceValue(100.0)},
        {RW::output1Min(), DeviceValue(4000.0), DeviceValue(4500.0)},
        {RW::output1Max(), DeviceValue(16000.0), DeviceValue(20000.0)},
        {RW::output2Min(), DeviceValue(4500.0), DeviceValue(4000.0)},
        {RW::output2Max(), DeviceValue(18000.0), DeviceValue(20000.0)},
        {RW::manualInput1(), DeviceValue(2.5), DeviceValue(0.0)},
        {RW::manualInput2(), DeviceValue(3.5), DeviceValue(0.0)},
        {RW::input1ThermoresistanceScheme(), DeviceValue(3), DeviceValue(4)},
        {RW::input2ThermoresistanceScheme(), DeviceValue(3), DeviceValue(4)},
        {RW::input1ThermoresistanceType(), DeviceValue(2), DeviceValue(1)},
        {RW::input2ThermoresistanceType(), DeviceValue(2), DeviceValue(1)},
        {RW::input1ThermocoupleType(), DeviceValue(2), DeviceValue(1)},
        {RW::input2ThermocoupleType(), DeviceValue(2), DeviceValue(1)},
    };
    return settings;
}

// Types 3.3 into the error sensor value and saves: the device holds 3300, the link stays.
static bool savesTheErrorSensorValue(E2eRun& run, int guardMs) {
    Ui_MainWindow& ui = run.ui();
    E2eRun::type(ui.errorSensor_lineEdit, QStringLiteral("3.3"));
    run.clearMessageBoxTexts();
    E2eRun::click(ui.save_button);
    [&] {
        QVERIFY(blockedAndFreed(run, guardMs));
        QCOMPARE(run.device(ReadWriteModels::errorSensorValue()), DeviceValue(3300));
        QCOMPARE(ui.connectionState_label->text(), connectedText);
    }();
    return !QTest::currentTestFailed();
}

void TestEndToEnd::slowDeviceBehindStrayBells_data() {
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<int>("bellEvery"); // one frame passed on in this many gets a BELL
    QTest::newRow("a device answering in 100 ms") << 100 << 1;
    QTest::newRow("a device answering in 200 ms") << 200 << 1;
    QTest::newRow("one BELL in three, a device answering in 200 ms") << 200 << 3;
}

// An adapter that sends a stray BELL for every frame it passes on, and a device that answers
// late, at 4800 baud: the connect, the polls, a save and an import of twenty settings go
// through, the device holds every value, and no request reached it once its answer could come.
void TestEndToEnd::slowDeviceBehindStrayBells() {
    QFETCH(int, latencyMs);
    QFETCH(int, bellEvery);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("settings.json"));
    {
        E2eRun source;
        for (const auto& [model, value, before] : twentySettings())
            source.set(model, value);
        QVERIFY(source.startAndConnect());
        source.answerFileDialog(path);
        E2eRun::click(source.ui().export_button);
        QTRY_VERIFY_WITH_TIMEOUT(
            source.messageBoxTexts().contains(s("Настройки были успешно экспортированы!")), 10000);
    }

    E2eRun::Options options;
    options.baudrate = 4800;
    E2eRun run(options);
    for (const auto& [model, value, before] : twentySettings())
        run.set(model, before);
    run.emulator.setStrayBells(true, bellEvery);
    run.emulator.setAnswerLatency(std::chrono::milliseconds(latencyMs));
    // Some sixty requests of some 0.3 s each: the bounds below only catch a hang.
    constexpr int kGuardMs = 120000;
    run.set(ReadOnlyModels::externalSensor1EMF(), DeviceValue(1.5));
    QVERIFY(run.startAndConnect(kGuardMs));
    Ui_MainWindow& ui = run.ui();
    QCOMPARE(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName));
    QCOMPARE(ui.externalSensor1EMF_label->text(), s("1.5 мВ"));
    run.set(ReadOnlyModels::externalSensor1EMF(), DeviceValue(2.25));
    QTRY_COMPARE_WITH_TIMEOUT(ui.externalSensor1EMF_label->text(), s("2.25 мВ"), kGuardMs);

    QVERIFY(savesTheErrorSensorValue(run, kGuardMs));

    run.answerFileDialog(path);
    E2eRun::click(ui.import_button);
    QTRY_VERIFY_WITH_TIMEOUT(
        run.messageBoxTexts().contains(s("Настройки были успешно импортированы!")), kGuardMs);
    QTRY_VERIFY_WITH_TIMEOUT(ui.tabWidget->isEnabled(), kGuardMs);
    for (const auto& [model, value, before] : twentySettings())
        QVERIFY2(run.device(model) == value, qPrintable(modelName(model)));
    QCOMPARE(ui.connectionState_label->text(), connectedText);

    // A segment request reached the device once; any other, when every frame gets a BELL,
    // never once its answer could come. A lone stray BELL before the adapter is caught looks
    // like a true refusal: an initiate request's copy goes after the pause.
    QStringList beyond;
    for (const auto& request : run.emulator.requestCopies()) {
        const bool segment =
            request.line.compare(0, 6, "t61F86") == 0 || request.line.compare(0, 6, "t61F87") == 0;
        if (!segment && bellEvery > 1)
            continue;
        if (request.received > (segment ? 1 : std::max(1, request.refusedBeforeAnswer)))
            beyond << QString::fromStdString(request.line);
    }
    QCOMPARE(beyond.join(u' '), QString());
    for (const QString& line : run.logs.lines())
        QVERIFY2(!line.startsWith(QStringLiteral("ERROR")), qPrintable(line));
}

void TestEndToEnd::busyBusBehindRefusalsOfOpenFate_data() {
    QTest::addColumn<int>("baudrate"); // 0: not throttled
    QTest::newRow("unthrottled") << 0;
    QTest::newRow("at 4800 baud") << 4800;
}

// An adapter that acknowledges each frame with z and refuses one in ten with z and a BELL, on a
// bus where another node sends its heartbeat every 20 ms: the connect, an export and a save go
// through with no error line and the link kept, as each refused frame's copy goes once its
// answer could no longer come, however busy the line.
void TestEndToEnd::busyBusBehindRefusalsOfOpenFate() {
    QFETCH(int, baudrate);
    E2eRun::Options options;
    options.baudrate = baudrate;
    E2eRun run(options);
    run.emulator.setAcknowledgeFrames(true);
    run.emulator.setRefusalReply(DeviceEmulator::RefusalReply::ZThenBell);
    run.emulator.setRefuseEveryNthFrame(10);
    run.emulator.setOtherNodeFrames(std::chrono::milliseconds(20));
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(1000));
    constexpr int kGuardMs = 120000; // only catches a hang
    QVERIFY(run.startAndConnect(kGuardMs));
    Ui_MainWindow& ui = run.ui();
    QCOMPARE(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName));

    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("settings.json"));
    run.answerFileDialog(path);
    E2eRun::click(ui.export_button);
    QTRY_VERIFY_WITH_TIMEOUT(
        run.messageBoxTexts().contains(s("Настройки были успешно экспортированы!")), kGuardMs);
    QVERIFY(QFileInfo(path).size() > 0);

    QVERIFY(savesTheErrorSensorValue(run, kGuardMs));
    for (const QString& line : run.logs.lines())
        QVERIFY2(!line.startsWith(QStringLiteral("ERROR")), qPrintable(line));
}

void TestEndToEnd::refusedRebootFrame_data() {
    QTest::addColumn<int>("bellAfterMs"); // 0: refused at once; -1: stray BELLs
    QTest::addColumn<int>("rebootFrames");
    QTest::addColumn<int>("restarts");
    // The frame never goes twice: the device, whose count stays and whose time from start goes
    // on, shows that it did not restart.
    QTest::newRow("refused at once") << 0 << 1 << 0;
    // The BELL comes once the link has stopped listening for the frame: nothing tells the link
    // it was dropped but the device's own restart count.
    QTest::newRow("taken, then dropped without a word in time") << 2000 << 1 << 0;
    // A BELL for a frame the adapter passed on, the device confirming in 300 ms: one frame,
    // one restart, and the device shows it.
    QTest::newRow("stray BELLs, a device confirming in 300 ms") << -1 << 1 << 1;
}

// A save that changes the sensor type through an adapter that refuses the reboot frame, or
// sends a BELL for one it passed on. Whatever it says, the frame goes once and the link stays;
// the device shows what happened. Restarted, the window shows the new type in force. Refused
// or dropped, the device never restarts: the window says that the settings that need a restart
// are not in force, never that the reboot ended, and goes on.
void TestEndToEnd::refusedRebootFrame() {
    QFETCH(int, bellAfterMs);
    QFETCH(int, rebootFrames);
    QFETCH(int, restarts);
    E2eRun run;
    run.set(ReadWriteModels::input1Mode(), DeviceValue(0));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    QTRY_VERIFY_WITH_TIMEOUT(ui.input1Type_comboBox->count() > 1, 10000);
    const int other = ui.input1Type_comboBox->currentIndex() == 1 ? 2 : 1;
    const QString type = ui.input1Type_comboBox->itemText(other);
    QVERIFY(E2eRun::choose(ui.input1Type_comboBox, type));
    QVERIFY(ui.save_button->isEnabled());

    const DeviceValue before = run.device(ReadWriteModels::input1ThermoresistanceType());
    if (bellAfterMs >= 0) {
        run.emulator.setRefuseRebootFrames(1, std::chrono::milliseconds(bellAfterMs));
    } else {
        run.emulator.setStrayBells(true);
        run.emulator.setAnswerLatencyFor(DeviceEmulator::RequestKind::Reboot,
                                         std::chrono::milliseconds(300));
    }
    run.clearMessageBoxTexts();
    E2eRun::click(ui.save_button);
    QVERIFY(blockedAndFreed(run, 20000));
    // A restart that did not happen is told in a warning once the save has ended: the setting
    // the device took, and that it is not in force.
    QTRY_COMPARE_WITH_TIMEOUT(run.messageBoxTexts().size(), restarts == 0 ? 3 : 2, 5000);
    QCOMPARE(run.messageBoxTexts().mid(0, 2), (QStringList{savingText, rebootingText}));
    if (restarts == 0) {
        const QString box = run.messageBoxTexts().last();
        QVERIFY2(box.startsWith(s("Сохранение выполнено не полностью<br>Записано в устройство: "
                                  "input1ThermoresistanceType")),
                 qPrintable(box));
        QVERIFY2(box.endsWith(s("<br>Устройство не перезагрузилось: настройки, которым нужна "
                                "перезагрузка, не действуют")),
                 qPrintable(box));
    }
    const QStringList writes = run.writes();
    const DeviceValue written = run.device(ReadWriteModels::input1ThermoresistanceType());
    QVERIFY(written != before);
    QVERIFY2(writes.contains(QStringLiteral("input1ThermoresistanceType=") + written.toText()),
             qPrintable(writes.join(u' ')));
    QCOMPARE(writes.count(QStringLiteral("reboot")), rebootFrames);
    QCOMPARE(run.emulator.rebootCount(), restarts);
    QCOMPARE(ui.connectionState_label->text(), connectedText);
    QCOMPARE(ui.input1Type_comboBox->currentText(), type);
    QVERIFY(!ui.save_button->isEnabled());
    const QStringList lines = run.logs.lines();
    const QStringList errors = lines.filter(QRegularExpression(QStringLiteral("^ERROR")));
    QCOMPARE(lines.contains(s("OK Перезагрузка завершена")), restarts == 1);
    QCOMPARE(errors, restarts == 1
                         ? QStringList{}
                         : QStringList{s("ERROR Устройство не перезагрузилось: настройки, "
                                         "которым нужна перезагрузка, не действуют")});
    // The link goes on as after any reboot: the values read again, the poll on.
    const int requests = run.emulator.requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(run.emulator.requestCount() > requests + 5, 20000);
}

// An adapter that sends every answer twice: the repeat of an answer about the entry in flight
// is no answer to the next request about that entry. The device name comes whole, a save writes,
// reboots and reads back the values written.
void TestEndToEnd::repeatedAnswers() {
    E2eRun run;
    run.emulator.setRepeatAnswers(true);
    run.set(ReadWriteModels::input1Mode(), DeviceValue(0));
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(1000));
    run.set(ReadOnlyModels::externalSensor1EMF(), DeviceValue(1.5));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    QCOMPARE(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName));
    QCOMPARE(ui.externalSensor1EMF_label->text(), s("1.5 мВ"));
    QCOMPARE(ui.errorSensor_lineEdit->text(), QStringLiteral("1.0"));

    QVERIFY(E2eRun::choose(ui.input1Mode_comboBox, s("Термопара")));
    E2eRun::type(ui.errorSensor_lineEdit, QStringLiteral("3.5"));
    run.clearMessageBoxTexts();
    E2eRun::click(ui.save_button);
    QVERIFY(blockedAndFreed(run, 20000));
    QCOMPARE(run.messageBoxTexts(), (QStringList{savingText, rebootingText}));
    const QStringList writes = run.writes();
    QVERIFY2(writes.contains(QStringLiteral("input1Mode=1")), qPrintable(writes.join(u' ')));
    QVERIFY2(writes.contains(QStringLiteral("errorSensorValue=3500")),
             qPrintable(writes.join(u' ')));
    QCOMPARE(run.emulator.rebootCount(), 1);
    QCOMPARE(run.device(ReadWriteModels::input1Mode()), DeviceValue(1));
    QCOMPARE(run.device(ReadWriteModels::errorSensorValue()), DeviceValue(3500));

    QCOMPARE(ui.connectionState_label->text(), connectedText);
    QCOMPARE(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName));
    QCOMPARE(ui.input1Mode_comboBox->currentText(), s("Термопара"));
    QCOMPARE(ui.errorSensor_lineEdit->text(), QStringLiteral("3.5"));
    QVERIFY(!ui.save_button->isEnabled());
    QVERIFY(!ui.undo_button->isEnabled());
    run.set(ReadOnlyModels::externalSensor1EMF(), DeviceValue(2.25));
    QTRY_COMPARE_WITH_TIMEOUT(ui.externalSensor1EMF_label->text(), s("2.25 мВ"), 10000);
    QCOMPARE(ui.connectionState_label->text(), connectedText);
}

// An adapter that passes on a one-byte frame with the awaited toggle before every segment answer:
// the frame cut short is no segment, so the device name comes whole and the window lays out both
// channels of the two-channel device.
void TestEndToEnd::oneByteFramesBeforeSegments() {
    E2eRun run;
    run.emulator.setOneByteFrameBeforeSegments(true);
    run.set(ReadOnlyModels::externalSensor2Temperature(), DeviceValue(21.25));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    QTRY_COMPARE_WITH_TIMEOUT(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName),
                              10000);
    const QList<QWidget*> secondChannel = {
        ui.label_input2,     ui.label_output2,        ui.input2Mode_comboBox,
        ui.label_channel2_2, ui.output2Current_label, ui.externalSensor2Temperature_label};
    for (QWidget* second : secondChannel)
        QVERIFY2(!second->isHidden(), qPrintable(second->objectName()));
    QCOMPARE(ui.externalSensor2Temperature_label->text(), s("21.25 °С"));
    QCOMPARE(ui.connectionState_label->text(), connectedText);
    for (const QString& line : run.logs.lines())
        QVERIFY2(!line.startsWith(QStringLiteral("ERROR")), qPrintable(line));
}

// What the settings tab shows of every value: each combo box's and line edit's text.
QStringList settingsTexts(Ui_MainWindow& ui) {
    QStringList texts;
    for (const QComboBox* combo : ui.tabWidget->widget(1)->findChildren<QComboBox*>())
        texts << combo->objectName() + u'=' + combo->currentText();
    for (const QLineEdit* edit : ui.tabWidget->widget(1)->findChildren<QLineEdit*>()) {
        if (!edit->parent()->inherits("QComboBox"))
            texts << edit->objectName() + u'=' + edit->text();
    }
    return texts;
}

// A device that leaves old bytes after the data of its answers: the window shows what the
// device holds, as it shows a device that pads with zeros.
void TestEndToEnd::paddingAfterTheData() {
    E2eRun run;
    run.emulator.setPaddingGarbage(true);
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(1000));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    QTRY_COMPARE_WITH_TIMEOUT(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName),
                              10000);
    QCOMPARE(ui.errorSensor_lineEdit->text(), QStringLiteral("1.0"));
    for (const QComboBox* type : {ui.input1Type_comboBox, ui.input2Type_comboBox})
        QVERIFY2(!type->currentText().isEmpty(), qPrintable(type->objectName()));
    QVERIFY(!ui.input2Mode_comboBox->isHidden());
    const QStringList padded = settingsTexts(ui);
    for (const QString& line : run.logs.lines())
        QVERIFY2(!line.startsWith(QStringLiteral("ERROR")), qPrintable(line));

    // The same device without the old bytes, connected anew.
    run.emulator.setPaddingGarbage(false);
    E2eRun::click(ui.connect_pushButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui.connectionState_label->text(), disconnectedText, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ui.connect_pushButton->isEnabled(), 5000);
    E2eRun::click(ui.connect_pushButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui.connectionState_label->text(), connectedText, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(settingsTexts(ui), padded, 5000);
}

// An adapter that ends its lines otherwise than with a lone CR: connect and poll as ever.
void TestEndToEnd::adapterLineEnds_data() {
    QTest::addColumn<DeviceEmulator::LineEnd>("end");
    QTest::addColumn<bool>("noise"); // NUL and 0xFF before every line, and a CR lost
    QTest::newRow("CR LF") << DeviceEmulator::LineEnd::CrLf << false;
    QTest::newRow("LF") << DeviceEmulator::LineEnd::Lf << false;
    QTest::newRow("CR LF, noise before lines, a heartbeat without its CR")
        << DeviceEmulator::LineEnd::CrLf << true;
}

void TestEndToEnd::adapterLineEnds() {
    QFETCH(DeviceEmulator::LineEnd, end);
    QFETCH(bool, noise);
    E2eRun run;
    run.emulator.setLineEnd(end);
    run.emulator.setNoiseBeforeLines(noise);
    run.emulator.setLostCarriageReturn(noise);
    run.set(ReadOnlyModels::internalSensorTemperature(), DeviceValue(20.0));
    QVERIFY(run.startAndConnect());
    Ui_MainWindow& ui = run.ui();
    QTRY_COMPARE_WITH_TIMEOUT(ui.deviceName_label->text(), s(DeviceEmulator::kDefaultDeviceName),
                              10000);
    QCOMPARE(ui.internalSensorTemperature_label->text(), s("20 °С"));
    run.set(ReadOnlyModels::internalSensorTemperature(), DeviceValue(23.5));
    QTRY_COMPARE_WITH_TIMEOUT(ui.internalSensorTemperature_label->text(), s("23.5 °С"), 10000);
    QCOMPARE(ui.connectionState_label->text(), connectedText);
}

int main(int argc, char** argv) {
    // As the program does: the indicator images are registered before the application object.
    registerResources();
    QApplication app(argc, argv);
    TestEndToEnd cases;
    return QTest::qExec(&cases, argc, argv);
}

#include "test_e2e.moc"
