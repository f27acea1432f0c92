#include "E2eRun.h"

#include "App/WindowTermination.h"
#include "Binders/FormattedFloat.h"
#include "Process/TerminationSignals.h"
#include "Resources/Resources.h"
#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Window/RecordFileDialog.h"
#include "Window/TrendTab.h"
#include "support/FileSizeLimit.h"
#include "support/PlotData.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

namespace {

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

using R = ReadOnlyModels;

QList<QByteArray> fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    // Every line whole: the file ends with a line feed.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        return {QByteArray("<torn last line>")};
    bytes.chop(1);
    return bytes.split('\n');
}

// The number a window label shows before its unit.
double shownNumber(const QLabel* label) {
    const QString text = label->text();
    return readNumberText(QStringView(text).left(text.indexOf(u' '))).value_or(-12345.0);
}

// The trend tab of the program, the page after the state tab.
TrendTab* trendTab(E2eRun& run) {
    return run.viewModel->trendTab;
}

// The times of the polls the worker ends, as they end, whatever reaches the window later.
class PollTimes {
public:
    explicit PollTimes(MainModel& model) {
        QObject::connect(
            &model, &MainModel::polled, &m_context,
            [this](const QDateTime& time) {
                const QMutexLocker lock(&m_mutex);
                m_times.append(CsvRecorder::timeText(time));
                m_count.store(int(m_times.size()));
            },
            Qt::DirectConnection);
    }
    int count() const { return m_count.load(); }
    QList<QByteArray> times() const {
        const QMutexLocker lock(&m_mutex);
        return m_times;
    }

private:
    QObject m_context;
    mutable QMutex m_mutex;
    QList<QByteArray> m_times;
    std::atomic<int> m_count{0};
};

// The time field of each row of a recording's file, the header left out.
QList<QByteArray> rowTimes(const QList<QByteArray>& lines) {
    QList<QByteArray> times;
    for (qsizetype i = 1; i < lines.size(); ++i)
        times.append(lines[i].left(lines[i].indexOf(',')));
    return times;
}

// The polls from the one of the file's first row on, as many as `count` or all of them: what the
// file holds when no poll is missing, whenever the recording's start fell between two polls.
QList<QByteArray> pollsFrom(const QList<QByteArray>& polls, const QList<QByteArray>& rows,
                            qsizetype count = -1) {
    const qsizetype first = rows.isEmpty() ? -1 : polls.indexOf(rows.first());
    if (first < 0)
        return {QByteArray("<first row is no poll>")};
    return polls.mid(first, count);
}

// Shows the trend tab and starts a recording into the path through its button and dialog.
bool startRecording(E2eRun& run, const QString& path) {
    TrendTab* tab = trendTab(run);
    run.ui().tabWidget->setCurrentWidget(tab);
    E2eRun::answerFileDialogOf(
        tab, [tab] { return tab->fileDialog; }, path);
    E2eRun::click(tab->record_button);
    return QTest::qWaitFor([&] { return tab->stopRecord_button->isEnabled(); }, 5000);
}

QString stoppedLine(const QString& path, int rows) {
    return s("INFO Запись в файл остановлена: ") + path + s(", строк записано: ") +
           QString::number(rows);
}

} // namespace

class TestTrendEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerResources(); }
    void pollsGivePointsAndRows();
    void recordingEndsWithEveryRow_data();
    void recordingEndsWithEveryRow();
    void fullDiskEndsTheRecording();
    void oneChannelDevice();
    void faultsAreMarked();
    void linkLostWhileTheDialogIsOpen();
    void rebootStartsASection();
    void openedFromTheCommandLine();
};

// N polls give N points a series, each the value the state tab showed after that poll, and N
// rows in the file with the emulator's values; the tab comes and goes with the state tab.
void TestTrendEndToEnd::pollsGivePointsAndRows() {
    E2eRun run;
    run.start();
    QTabWidget* tabs = run.ui().tabWidget;
    QCOMPARE(tabs->count(), 6);
    QCOMPARE(tabs->indexOf(trendTab(run)), tabs->indexOf(run.ui().status_tab) + 1);
    QCOMPARE(tabs->tabText(3), s("Тренд"));
    QVERIFY(!tabs->isTabVisible(3));
    QTRY_VERIFY_WITH_TIMEOUT(run.ui().connect_pushButton->isEnabled(), 10000);
    E2eRun::click(run.ui().connect_pushButton);
    QTRY_VERIFY_WITH_TIMEOUT(run.view().isConnected, 20000);
    QVERIFY(tabs->isTabVisible(3));

    // Each poll's values differ from the one before: set in the worker as a poll ends, a second
    // before the next begins, whatever keeps the window busy.
    Ui_MainWindow& ui = run.ui();
    QList<std::array<double, 3>> shown;
    std::atomic<int> step{0};
    const auto setDevice = [&run](int k) {
        run.set(R::internalSensorTemperature(), DeviceValue(20.0 + 0.5 * k));
        run.set(R::externalSensor1Temperature(), DeviceValue(100.0 + 1.25 * k));
        run.set(R::output1Current(), DeviceValue(4000.0 + 1000.0 * k));
    };
    setDevice(0);
    QObject worker;
    QObject::connect(
        run.viewModel->model.get(), &MainModel::polled, &worker, [&] { setDevice(++step); },
        Qt::DirectConnection);
    Trend& trend = *run.viewModel->trend;
    QObject::connect(&trend, &Trend::pointAdded, trendTab(run), [&] {
        shown.append({shownNumber(ui.internalSensorTemperature_label),
                      shownNumber(ui.externalSensor1Temperature_label),
                      shownNumber(ui.output1Current_label)});
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(s("run.csv"));
    const qsizetype before = trend.series(Trend::Input1).size();
    QVERIFY(startRecording(run, path));
    CsvRecorder& recorder = *run.viewModel->recorder;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.rows() >= 4, 30000);
    E2eRun::click(trendTab(run)->stopRecord_button);
    const int rows = int(recorder.rows());

    // Each row one poll's values, the polls one after another.
    const QList<QByteArray> lines = fileLines(path);
    QCOMPARE(lines.size(), rows + 1);
    QCOMPARE(lines[0] + '\n', CsvRecorder::header());
    int first = -1;
    for (int r = 1; r <= rows; ++r) {
        const QList<QByteArray> fields = lines[r].split(',');
        QCOMPARE(fields.size(), 14);
        const int k = int(std::lround((fields[1].toDouble() - 20.0) / 0.5));
        if (first < 0)
            first = k;
        QCOMPARE(k, first + r - 1);
        QCOMPARE(fields[1].toDouble(), 20.0 + 0.5 * k);
        QCOMPARE(fields[2].toDouble(), 100.0 + 1.25 * k);
        QCOMPARE(fields[8].toDouble(), 4.0 + k);
        // The emulator's own values of what this case leaves alone.
        QCOMPARE(fields[4].toDouble(), run.device(R::externalSensor1Resistance()).toReal());
        QCOMPARE(fields[10], QByteArray("0"));
    }
    QVERIFY(run.logs.lines().contains(stoppedLine(path, rows)));

    // A point a poll in every series, each the value the state tab showed.
    for (int c = 0; c < Trend::CHANNELS; ++c)
        QCOMPARE(trend.series(Trend::Channel(c)).size(), shown.size() + before);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QCOMPARE(double(trend.series(Trend::ColdJunction).at(before + i).value), shown[i][0]);
        QCOMPARE(double(trend.series(Trend::Input1).at(before + i).value), shown[i][1]);
        QCOMPARE(double(trend.series(Trend::Output1).at(before + i).value), shown[i][2]);
    }
    // What the plot draws is those points.
    const QList<QList<QPointF>> drawn = linePieces(trendTab(run)->line(Trend::Input1));
    QCOMPARE(drawn.size(), 1);
    QCOMPARE(drawn[0].size(), trend.series(Trend::Input1).size());
    QCOMPARE(drawn[0].last().y(), shown.last()[1]);

    // Disconnected, the tab goes with the state tab; its points stay.
    E2eRun::click(ui.connect_pushButton);
    QTRY_VERIFY_WITH_TIMEOUT(!run.view().isConnected, 20000);
    QObject::disconnect(run.viewModel->model.get(), &MainModel::polled, &worker, nullptr);
    QVERIFY(!tabs->isTabVisible(3));
    QVERIFY(!tabs->isTabVisible(2));
    QCOMPARE(trend.series(Trend::Input1).size(), shown.size() + before);
}

void TestTrendEndToEnd::recordingEndsWithEveryRow_data() {
    QTest::addColumn<QString>("end");
    for (const char* end : {"stop", "disconnect", "lost link", "close", "close as a poll ends",
                            "SIGTERM", "second SIGTERM"})
        QTest::newRow(end) << s(end);
}

// Each end leaves every polled row in the file, the last line whole, and says so in the log. The
// rows are compared with the polls by their times, from the file's first row on: a poll that
// ends while the recording starts may or may not be in the file, but none after it may be
// missing.
void TestTrendEndToEnd::recordingEndsWithEveryRow() {
    QFETCH(QString, end);
    E2eRun::Options options;
    options.sdoTimeout = 0.3;
    E2eRun run(options);
    QVERIFY(run.startAndConnect());
    PollTimes polls(*run.viewModel->model);
    WindowTermination window(run.view());
    TerminationSignals signals_(
        run.logs.log(), window,
        [&run](const std::function<void()>& announce) { run.viewModel->cutHeldRequest(announce); });
    QTemporaryDir dir;
    const QString path = dir.filePath(s("end.csv"));
    QVERIFY(startRecording(run, path));
    CsvRecorder& recorder = *run.viewModel->recorder;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.rows() >= 2, 30000);

    if (end == s("stop")) {
        E2eRun::click(trendTab(run)->stopRecord_button);
    } else if (end == s("disconnect")) {
        run.ui().tabWidget->setCurrentIndex(0);
        E2eRun::click(run.ui().connect_pushButton);
    } else if (end == s("lost link")) {
        run.emulator.unplug();
    } else if (end == s("close")) {
        QVERIFY(run.view().close());
        // What the application object does once its loop has ended.
        run.viewModel->destroy();
    } else if (end == s("close as a poll ends")) {
        // The window takes the close as the worker ends a poll, before the poll's news reaches
        // the recording: the end must still write its row.
        const qint64 rows = recorder.rows();
        const int seen = polls.count();
        QDeadlineTimer deadline(30000);
        while (polls.count() == seen && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        QVERIFY(polls.count() > seen);
        QCOMPARE(recorder.rows(), rows);
        QVERIFY(run.view().close());
        run.viewModel->destroy();
    } else if (end == s("SIGTERM")) {
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!run.view().isVisible(), 10000);
        run.viewModel->destroy();
    } else {
        // A save held from its click, cut by a second signal: the end that waits for the
        // worker no longer than the cut allows still ends the recording.
        ValueModel* edited = ReadWriteModels::errorSensorValue();
        edited->setValue(DeviceValue(edited->value().toInt() + 1));
        QTRY_VERIFY_WITH_TIMEOUT(run.ui().save_button->isEnabled(), 10000);
        E2eRun::click(run.ui().save_button);
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            run.logs.lines().filter(s("Ожидание окончания запроса")).size() == 1, 10000);
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!run.view().isVisible(), 10000);
        run.viewModel->destroy();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRecording(), 20000);
    const QList<QByteArray> lines = fileLines(path);
    const QList<QByteArray> rows = rowTimes(lines);
    QVERIFY(rows.size() >= 2);
    QCOMPARE(recorder.rows(), rows.size());
    QVERIFY2(run.logs.lines().contains(stoppedLine(path, int(rows.size()))),
             qPrintable(run.logs.lines().join(u'\n')));
    // A stop leaves the polling on: the rows are the polls up to it, none missing. Any other end
    // leaves no poll after the last row (the close's end waits for the worker), so every poll
    // since the first row is there; only a worker that outlasted that wait may end a poll after
    // the recording, which is then no longer the file's.
    const bool linkEnded = end == s("disconnect") || end == s("lost link");
    const bool polling =
        end == s("stop") || (!linkEnded && run.viewModel->model_thread->isRunning());
    QCOMPARE(rows, pollsFrom(polls.times(), rows, polling ? rows.size() : -1));
}

// A full disk ends the recording with the error line naming the file; the rows written stay
// whole and the link and the polling go on.
void TestTrendEndToEnd::fullDiskEndsTheRecording() {
    E2eRun run;
    QVERIFY(run.startAndConnect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("full.csv"));
    QVERIFY(startRecording(run, path));
    CsvRecorder& recorder = *run.viewModel->recorder;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.rows() >= 1, 30000);
    const qint64 size = QFileInfo(path).size();
    const qint64 rowBytes = size - CsvRecorder::header().size();
    Trend& trend = *run.viewModel->trend;
    qsizetype points = 0;
    {
        // Room for one row and a half more.
        FileSizeLimit limit(rlim_t(size + rowBytes + rowBytes / 2));
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRecording(), 30000);
        points = trend.series(Trend::Input1).size();
    }
    const QList<QByteArray> lines = fileLines(path);
    QCOMPARE(lines.size(), 1 + 2);
    const QStringList log = run.logs.lines();
    QVERIFY(std::any_of(log.cbegin(), log.cend(), [&](const QString& line) {
        return line.startsWith(s("ERROR Не удалось записать в файл ") + path + s(": "));
    }));
    QVERIFY(log.contains(stoppedLine(path, 2)));
    // The polling goes on.
    QTRY_VERIFY_WITH_TIMEOUT(trend.series(Trend::Input1).size() >= points + 2, 30000);
    QVERIFY(run.view().isConnected);
    QVERIFY(trendTab(run)->record_button->isEnabled());
}

// A one-channel device: no input 2 or output 2 series, switch or column.
void TestTrendEndToEnd::oneChannelDevice() {
    E2eRun::Options options;
    options.deviceName = "ZELK-01QX-EMULATOR";
    E2eRun run(options);
    run.set(R::externalSensor2Temperature(), DeviceValue(55.0));
    QVERIFY(run.startAndConnect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("one.csv"));
    QVERIFY(startRecording(run, path));
    CsvRecorder& recorder = *run.viewModel->recorder;
    QTRY_VERIFY_WITH_TIMEOUT(recorder.rows() >= 2, 30000);
    E2eRun::click(trendTab(run)->stopRecord_button);

    TrendTab* tab = trendTab(run);
    QVERIFY(!tab->channel_checkBoxes[Trend::Input2]->isVisible());
    QVERIFY(!tab->channel_checkBoxes[Trend::Output2]->isVisible());
    QVERIFY(tab->channel_checkBoxes[Trend::Input1]->isVisible());
    QVERIFY(linePieces(tab->line(Trend::Input2)).isEmpty());
    QVERIFY(linePieces(tab->line(Trend::Output2)).isEmpty());
    QCOMPARE(linePieces(tab->line(Trend::Input1)).size(), 1);
    const QList<QByteArray> lines = fileLines(path);
    QVERIFY(lines.size() >= 3);
    for (qsizetype r = 1; r < lines.size(); ++r) {
        const QList<QByteArray> fields = lines[r].split(',');
        QCOMPARE(fields.size(), 14);
        for (int column : {3, 5, 7, 9, 11, 13})
            QVERIFY2(fields[column].isEmpty(), lines[r].constData());
        QVERIFY(!fields[2].isEmpty());
    }
}

// Values polled while the input's error word reports a fault are marks, not numbers, and the
// line goes on in a new piece once the fault has gone; a reconnect starts a new section too.
void TestTrendEndToEnd::faultsAreMarked() {
    E2eRun run;
    run.set(R::externalSensor1Temperature(), DeviceValue(150.0));
    QVERIFY(run.startAndConnect());
    TrendTab* tab = trendTab(run);
    run.ui().tabWidget->setCurrentWidget(tab);
    Trend& trend = *run.viewModel->trend;
    const TrendSeries& input1 = trend.series(Trend::Input1);
    QTRY_VERIFY_WITH_TIMEOUT(input1.size() >= 1, 30000);
    run.set(R::input1Errors(), DeviceValue(1));
    QTRY_VERIFY_WITH_TIMEOUT(input1.last().state == TrendPoint::State::Fault, 30000);
    const qsizetype faultAt = input1.size() - 1;
    run.set(R::input1Errors(), DeviceValue(0));
    QTRY_VERIFY_WITH_TIMEOUT(
        input1.size() >= faultAt + 2 && input1.last().state == TrendPoint::State::Value, 30000);
    // The output's own error word leaves the temperature alone.
    QCOMPARE(trend.series(Trend::Output1).at(faultAt).state, TrendPoint::State::Value);

    // In the plot as the points come, whether the tab was drawn yet or not.
    const QList<QPointF> faults = eventMarks(tab->faultMarks(Trend::Input1));
    QVERIFY(!faults.isEmpty());
    QCOMPARE(qint64(faults.first().x()), input1.at(faultAt).time);
    const QList<QList<QPointF>> lines = linePieces(tab->line(Trend::Input1));
    QCOMPARE(lines.size(), 2);
    for (const QList<QPointF>& line : lines)
        for (const QPointF& point : line)
            QVERIFY(qint64(point.x()) != input1.at(faultAt).time);
    QVERIFY(TrendTab::pointText(Trend::Input1, input1.at(faultAt))
                .endsWith(s("Вход 1: ошибка: Повреждение датчика")));
    QVERIFY(TrendTab::pointText(Trend::Input1, input1.last()).endsWith(s("Вход 1: 150.0 °С")));

    // Switched off, a series' line and marks go.
    E2eRun::click(tab->channel_checkBoxes[Trend::Input1]);
    QVERIFY(!tab->line(Trend::Input1)->visible());
    QVERIFY(!tab->faultMarks(Trend::Input1)->visible());
    E2eRun::click(tab->channel_checkBoxes[Trend::Input1]);

    // A reconnect: the points stay and a new section begins.
    const qsizetype before = input1.size();
    E2eRun::click(run.ui().connect_pushButton);
    QTRY_VERIFY_WITH_TIMEOUT(!run.view().isConnected, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(run.ui().connect_pushButton->isEnabled(), 10000);
    E2eRun::click(run.ui().connect_pushButton);
    QTRY_VERIFY_WITH_TIMEOUT(run.view().isConnected, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(input1.size() > before, 30000);
    QVERIFY(input1.at(before).sectionStart);
    run.ui().tabWidget->setCurrentWidget(tab);
    QCOMPARE(linePieces(tab->line(Trend::Input1)).size(), 3);
}

// The link goes while the user picks the file: the dialog's answer starts no recording, and
// nothing is made under the name.
void TestTrendEndToEnd::linkLostWhileTheDialogIsOpen() {
    E2eRun::Options options;
    options.sdoTimeout = 0.3;
    E2eRun run(options);
    QVERIFY(run.startAndConnect());
    TrendTab* tab = trendTab(run);
    run.ui().tabWidget->setCurrentWidget(tab);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("late.csv"));
    bool lost = false;
    auto* watch = new QTimer(tab);
    QObject::connect(watch, &QTimer::timeout, tab, [&, watch] {
        if (!tab->fileDialog->isVisible() || lost)
            return;
        watch->stop();
        run.emulator.unplug();
        lost = QTest::qWaitFor([&] { return !run.view().isConnected; }, 20000);
        E2eRun::answerFileDialogOf(
            tab, [tab] { return tab->fileDialog; }, path);
    });
    watch->start(10);
    E2eRun::click(tab->record_button);
    QVERIFY(lost);
    QVERIFY(!run.viewModel->recorder->isRecording());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!tab->record_button->isEnabled());
}

// The device back after a reboot: the points go on in a new section, the recording with them.
void TestTrendEndToEnd::rebootStartsASection() {
    E2eRun run;
    QVERIFY(run.startAndConnect());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("reboot.csv"));
    Trend& trend = *run.viewModel->trend;
    const TrendSeries& input1 = trend.series(Trend::Input1);
    CsvRecorder& recorder = *run.viewModel->recorder;
    // The rows are counted against the points from the recording's start on, both in the
    // window, where a poll's row follows its point.
    qsizetype atStart = -1;
    QObject::connect(&recorder, &CsvRecorder::recordingChanged, trendTab(run), [&](bool on) {
        if (on)
            atStart = input1.size();
    });
    QVERIFY(startRecording(run, path));
    QTRY_VERIFY_WITH_TIMEOUT(input1.size() >= 2, 30000);
    run.ui().tabWidget->setCurrentWidget(run.ui().settings_tab);
    const qsizetype clicked = input1.size();
    E2eRun::click(run.ui().restart_button);
    QTRY_VERIFY_WITH_TIMEOUT(run.emulator.rebootCount() == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(input1.size() >= clicked + 3, 30000);
    QList<qsizetype> starts;
    for (qsizetype i = 1; i < input1.size(); ++i)
        if (input1.at(i).sectionStart)
            starts << i;
    QCOMPARE(starts.size(), 1);
    QVERIFY(starts.first() >= clicked);
    QVERIFY(recorder.isRecording());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.rows(), qint64(input1.size() - atStart), 5000);
    QVERIFY(recorder.rows() >= 3);
}

// --open FILE: the window shows at once with the trend's tab chosen and shown without a link,
// the file read meanwhile; then the recording's points.
void TestTrendEndToEnd::openedFromTheCommandLine() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("day.csv"));
    QByteArray bytes = CsvRecorder::header();
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3600'000;
    for (int i = 0; i < 120; ++i)
        bytes += CsvRecorder::timeText(QDateTime::fromMSecsSinceEpoch(start + i * 1000)) +
                 ",20.0," + QByteArray::number(100 + i) + ".0,,,,,,12.0,,0,,0,\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush());
    file.close();

    E2eRun::Options options;
    options.openRecording = path;
    E2eRun run(options);
    run.start();
    QTabWidget* tabs = run.ui().tabWidget;
    TrendTab* tab = trendTab(run);
    // Before the read is done: the window is up, on the trend's tab, with the progress line.
    QVERIFY(run.view().isVisible());
    QVERIFY(tab->isOpening());
    QCOMPARE(tabs->currentWidget(), tab);
    QVERIFY(tabs->isTabVisible(tabs->indexOf(tab)));
    QVERIFY(tab->openedRecording_label->text().startsWith(s("Открывается запись: ")));
    QTRY_VERIFY_WITH_TIMEOUT(tab->showsRecording(), 20000);
    QVERIFY(!tab->isConnected());
    QVERIFY(tabs->isTabVisible(tabs->indexOf(tab)));
    QCOMPARE(tabs->currentWidget(), tab);
    const TrendSeries& input1 = tab->shownTrend().series(Trend::Input1);
    QCOMPARE(input1.size(), 120);
    QCOMPARE(input1.at(119).value, 219.0);
    QCOMPARE(tab->shownFrom(), input1.at(0).time);
}

QTEST_MAIN(TestTrendEndToEnd)
#include "test_trend_e2e.moc"
