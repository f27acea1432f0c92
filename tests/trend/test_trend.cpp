/*
 * Exercises the trend pipeline end to end: TrendSeries as a bounded, time-ordered ring of points;
 * Trend turning each poll's readings into one point per channel; CsvRecorder writing a header and
 * one row a poll; RecordingReader reading such a file back into a Trend; and CursorStatistics
 * summing up points between two times. Every case builds its polls from the shared `models` list,
 * whose order fixes where each reading sits in a poll. initTestCase sets the process's time zone
 * and locales once, so every row and time text is checked under a +05:30 offset and a
 * decimal-comma locale; cases that switch the zone set it back before they compare. Files live in
 * a QTemporaryDir per case, and log lines are checked through LogCapture.
 */
#include "Trend/CsvRecorder.h"
#include "Trend/CursorStatistics.h"
#include "Trend/RecordingReader.h"
#include "Trend/Trend.h"
#include "Trend/TrendSeries.h"
#include "ValueModels/ReadOnlyModels.h"
#include "support/FileSizeLimit.h"
#include "support/HangGuard.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

// Builds a QString from a UTF-8 literal; the log texts and refusal reasons compared below are not
// ASCII, so plain char literals would not compare as intended.
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

using R = ReadOnlyModels;

// A poll's readings as the model hands them over, every value empty but those given.
QList<DeviceValue> readings(const ReadOnlyModels& models,
                            const QList<std::pair<ValueModel*, DeviceValue>>& values) {
    // One slot per model in `models.values()`, each a default DeviceValue, so any reading not
    // listed stays empty and reaches Trend and CsvRecorder as unread. Each listed value is then
    // placed at its model's index in that list.
    QList<DeviceValue> out(models.values().size());
    for (const auto& [model, value] : values)
        out[models.values().indexOf(model)] = value;
    return out;
}

// An unreadable file yields a marker text rather than an empty array, so a comparison against an
// expected header or rows cannot pass by accident.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The time is local, so its text and offset follow the TZ set in initTestCase or by the case.
QDateTime at(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms);
}

} // namespace

class TestTrend : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void seriesKeepsADayAtMost();
    void pointsFromAPoll_data();
    void pointsFromAPoll();
    void sectionsAndClear();
    void rowLayout_data();
    void rowLayout();
    void numberTexts_data();
    void numberTexts();
    void timeWithItsOffset();
    void recordingWritesEveryPoll();
    void recordingReplacesAChosenFile();
    void recordingRefusesWhatIsNoRegularFile_data();
    void recordingRefusesWhatIsNoRegularFile();
    void fullDiskEndsTheRecordingWithWholeRows();
    void fullDiskAtTheHeaderLeavesNoFile();
    void recordingReadsBackAsTheTrend();
    void rowsPassedOver_data();
    void rowsPassedOver();
    void otherFilesRefused_data();
    void otherFilesRefused();
    void growingFileFollowed();
    void cursorStatistics_data();
    void cursorStatistics();

private:
    // The read-only value models every case shares; the index of a model in `values()` is its
    // reading's place in a poll.
    ReadOnlyModels models;
};

void TestTrend::initTestCase() {
    // A zone with a half-hour offset, and a locale that writes a decimal comma: neither may
    // show in the file but as the offset.
    qputenv("TZ", "Asia/Kolkata");
    // tzset makes the C library take up the new TZ before any local time is worked out.
    tzset();
    // Both the C locale and Qt's default locale are switched, so a number text that followed
    // either one would show a comma and fail the row comparisons.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The ring holds at most its capacity and never points more than a day older than the newest.
void TestTrend::seriesKeepsADayAtMost() {
    // Capacity 5 and twelve points at 0 s to 11 s: only the five newest, 7 s to 11 s, stay, oldest
    // at index 0.
    TrendSeries ring(5);
    for (int i = 0; i < 12; ++i)
        ring.append({i * 1000LL, float(i), TrendPoint::State::Value, false});
    QCOMPARE(ring.size(), 5);
    QCOMPARE(ring.at(0).value, 7.0f);
    QCOMPARE(ring.last().value, 11.0f);
    // 9000 ms is the third kept point exactly, so index 2; 9500 falls between 9 s and 10 s, so the
    // next one, index 3.
    QCOMPARE(ring.firstAtOrAfter(9000), 2);
    QCOMPARE(ring.firstAtOrAfter(9500), 3);
    QCOMPARE(ring.firstAtOrAfter(0), 0);
    // A time after the newest point gives the size, 5, meaning no point is at or after it.
    QCOMPARE(ring.firstAtOrAfter(20000), 5);

    TrendSeries day;
    day.append({0, 1.0f, TrendPoint::State::Value, true});
    day.append({1000, 2.0f, TrendPoint::State::Value, false});
    // The newest point lies KEPT_MS + 500 ms after the first, which is then more than KEPT_MS
    // older and dropped; the point at 1000 ms is KEPT_MS − 500 ms older and stays, so two remain.
    day.append({TrendSeries::KEPT_MS + 500, 3.0f, TrendPoint::State::Value, false});
    QCOMPARE(day.size(), 2);
    QCOMPARE(day.at(0).time, 1000);
    // Dropping by age and growing again keeps the order.
    for (int i = 1; i <= 3; ++i)
        day.append({TrendSeries::KEPT_MS + 500 + i, float(3 + i), TrendPoint::State::Value, false});
    // Two kept plus three appended after the drop.
    QCOMPARE(day.size(), 5);
    for (qsizetype i = 1; i < day.size(); ++i)
        QVERIFY(day.at(i - 1).time < day.at(i).time);
    day.clear();
    QVERIFY(day.isEmpty());
}

void TestTrend::pointsFromAPoll_data() {
    // The raw error words of input 1 and output 1 for this row; the bools are whether the
    // channel's point must come out as a fault.
    QTest::addColumn<int>("input1Errors");
    QTest::addColumn<int>("output1Errors");
    QTest::addColumn<bool>("inputFault");
    QTest::addColumn<bool>("outputFault");
    QTest::newRow("clean") << 0 << 0 << false << false;
    QTest::newRow("sensor damaged") << 1 << 0 << true << false;
    QTest::newRow("above the range") << 4 << 0 << true << false;
    QTest::newRow("ADC") << 16 << 0 << true << false;
    // On output 1 the word 1 alone is no fault, while 4 is; on input 1 each of 1, 4 and 16 is.
    QTest::newRow("output bit 0 is no fault") << 0 << 1 << false << false;
    QTest::newRow("open circuit") << 0 << 4 << false << true;
}

// Temperatures in °C and currents in mA, a fault where the channel's error word says so, and
// a value the poll could not read is missing.
void TestTrend::pointsFromAPoll() {
    QFETCH(int, input1Errors);
    QFETCH(int, output1Errors);
    QFETCH(bool, inputFault);
    QFETCH(bool, outputFault);
    Trend trend(models.values(), 100);
    // The output current arrives as 12000.0 and must be stored as 12.0, a thousandth of the
    // reading, as the current in mA.
    trend.addPoll(at(5000), readings(models, {{R::internalSensorTemperature(), DeviceValue(21.5)},
                                              {R::externalSensor1Temperature(), DeviceValue(99.25)},
                                              {R::output1Current(), DeviceValue(12000.0)},
                                              {R::input1Errors(), DeviceValue(input1Errors)},
                                              {R::output1Errors(), DeviceValue(output1Errors)}}));
    using S = TrendPoint::State;
    const TrendPoint cold = trend.series(Trend::ColdJunction).last();
    QCOMPARE(cold.time, 5000);
    QCOMPARE(cold.state, S::Value);
    QCOMPARE(cold.value, 21.5f);
    // The first point of a fresh trend opens a section.
    QVERIFY(cold.sectionStart);
    const TrendPoint input = trend.series(Trend::Input1).last();
    QCOMPARE(input.state, inputFault ? S::Fault : S::Value);
    QCOMPARE(input.value, 99.25f);
    const TrendPoint output = trend.series(Trend::Output1).last();
    QCOMPARE(output.state, outputFault ? S::Fault : S::Value);
    QCOMPARE(output.value, 12.0f);
    // Not read by this poll.
    QCOMPARE(trend.series(Trend::Input2).last().state, S::Missing);
    QCOMPARE(trend.series(Trend::Output2).last().state, S::Missing);
}

// A new link starts a section; a one-channel device has no second channel's points; clear
// empties every series.
void TestTrend::sectionsAndClear() {
    Trend trend(models.values(), 100);
    const QList<DeviceValue> poll =
        readings(models, {{R::externalSensor2Temperature(), DeviceValue(30.0)},
                          {R::output2Current(), DeviceValue(4000.0)}});
    trend.addPoll(at(1000), poll);
    trend.addPoll(at(2000), poll);
    // The section starts with the next poll, and from then on the device counts as having one
    // channel.
    trend.startSection();
    trend.setTwoChannels(false);
    trend.addPoll(at(3000), poll);
    const TrendSeries& input2 = trend.series(Trend::Input2);
    // Three polls, three points, even for the channel the device no longer has.
    QCOMPARE(input2.size(), 3);
    QVERIFY(input2.at(0).sectionStart);
    QVERIFY(!input2.at(1).sectionStart);
    QVERIFY(input2.at(2).sectionStart);
    QCOMPARE(input2.at(1).state, TrendPoint::State::Value);
    // The third poll still carried 30.0 for input 2, yet the point is Missing because the second
    // channel is switched off.
    QCOMPARE(input2.at(2).state, TrendPoint::State::Missing);
    QCOMPARE(trend.series(Trend::Output2).at(2).state, TrendPoint::State::Missing);

    int cleared = 0;
    // The lambda captures `cleared` by reference; the count must be exactly one, so clear emits
    // once, not once per channel.
    connect(&trend, &Trend::cleared, this, [&] { ++cleared; });
    trend.clear();
    QCOMPARE(cleared, 1);
    for (int c = 0; c < Trend::CHANNELS; ++c)
        QVERIFY(trend.series(Trend::Channel(c)).isEmpty());
}

void TestTrend::rowLayout_data() {
    QTest::addColumn<bool>("twoChannels");
    QTest::addColumn<QByteArray>("row");
    // 1250 ms after the epoch is 05:30:01.250 at +05:30. Fields follow the header: input 1's
    // resistance and EMF are given, input 2's fields stay empty, 12345 becomes 12.345 mA, and the
    // error words are 9 and 0 with the second channel's words empty.
    QTest::newRow("two channels")
        << true
        << QByteArray("1970-01-01T05:30:01.250+05:30,21.5,-0.1,,109.75,,0.5,,12.345,4.0,"
                      "9,,0,\n");
    // The same poll with one channel: output 2's current 4000 was read but leaves its field empty.
    QTest::newRow("one channel")
        << false
        << QByteArray("1970-01-01T05:30:01.250+05:30,21.5,-0.1,,109.75,,0.5,,12.345,,"
                      "9,,0,\n");
}

// The header names every column with its unit; a row has the shortest text of each value, "."
// as the decimal point, currents in mA, and empty fields for what the poll could not read or the
// device does not have.
void TestTrend::rowLayout() {
    QFETCH(bool, twoChannels);
    QFETCH(QByteArray, row);
    LogCapture logs;
    CsvRecorder recorder(logs.log(), models.values());
    // The header is static and ends with a newline, like each row.
    QCOMPARE(CsvRecorder::header(),
             QByteArray("time,cold_junction_temperature_c,input1_temperature_c,"
                        "input2_temperature_c,input1_resistance_ohm,input2_resistance_ohm,"
                        "input1_emf_mv,input2_emf_mv,output1_current_ma,output2_current_ma,"
                        "input1_errors,input2_errors,output1_errors,output2_errors\n"));
    recorder.setTwoChannels(twoChannels);
    const QList<DeviceValue> poll =
        readings(models, {{R::internalSensorTemperature(), DeviceValue(double(21.5f))},
                          {R::externalSensor1Temperature(), DeviceValue(double(-0.1f))},
                          {R::externalSensor1Resistance(), DeviceValue(double(109.75f))},
                          {R::externalSensor1EMF(), DeviceValue(double(0.5f))},
                          {R::output1Current(), DeviceValue(double(12345.0f))},
                          {R::output2Current(), DeviceValue(double(4000.0f))},
                          {R::input1Errors(), DeviceValue(9)},
                          {R::output1Errors(), DeviceValue(0)}});
    // row only builds the text; no recording is running here.
    QCOMPARE(recorder.row(at(1250), poll), row);
}

void TestTrend::numberTexts_data() {
    QTest::addColumn<int>("polled"); // the model's place among the polled readings
    QTest::addColumn<QByteArray>("column");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QByteArray>("text");
    // Each row names the model by its place among the polled readings and the header column its
    // text must land in.
    const auto row = [this](const char* name, ValueModel* model, const char* column,
                            const DeviceValue& value, const char* text) {
        QTest::newRow(name) << int(models.values().indexOf(model)) << QByteArray(column) << value
                            << QByteArray(text);
    };
    // Widens a float to double, as a 32-bit reading arrives.
    const auto f = [](float value) { return DeviceValue(double(value)); };
    const double inf = std::numeric_limits<double>::infinity();
    // A real column's text always reads as a real: a point, an exponent, or nan and inf.
    row("zero", R::externalSensor1Resistance(), "input1_resistance_ohm", f(0.0f), "0.0");
    row("negative zero", R::externalSensor1EMF(), "input1_emf_mv", f(-0.0f), "-0.0");
    row("whole negative", R::externalSensor1Temperature(), "input1_temperature_c", f(-3.0f),
        "-3.0");
    row("fraction", R::externalSensor1Temperature(), "input1_temperature_c", f(162.5f), "162.5");
    row("shortest of a 32-bit real", R::internalSensorTemperature(), "cold_junction_temperature_c",
        f(23.41f), "23.41");
    // 123456790 has no exact float; the nearest one is 123456792, since floats there are 8 apart,
    // and that is what the column shows, with ".0" to keep it real.
    row("large, fixed form", R::externalSensor2Resistance(), "input2_resistance_ohm",
        f(123456790.0f), "123456792.0");
    row("large, exponent form", R::externalSensor1Temperature(), "input1_temperature_c", f(1e20f),
        "1e+20");
    row("small, exponent form", R::externalSensor2EMF(), "input2_emf_mv", f(1e-7f), "1e-07");
    row("nan", R::externalSensor1Temperature(), "input1_temperature_c",
        DeviceValue(std::numeric_limits<double>::quiet_NaN()), "nan");
    row("inf", R::externalSensor1Temperature(), "input1_temperature_c", DeviceValue(inf), "inf");
    row("-inf", R::externalSensor2Temperature(), "input2_temperature_c", DeviceValue(-inf), "-inf");
    // A value that needs a double's precision keeps its own shortest text, 0.1, instead of being
    // rounded to a float first.
    row("a double beyond a 32-bit real", R::externalSensor1Temperature(), "input1_temperature_c",
        DeviceValue(0.1), "0.1");
    row("current, whole mA", R::output1Current(), "output1_current_ma", f(4000.0f), "4.0");
    row("current, zero", R::output2Current(), "output2_current_ma", f(0.0f), "0.0");
    // Currents are divided by 1000: 12345 gives 12.345 and 4000 gives 4.0.
    row("current, fraction", R::output1Current(), "output1_current_ma", f(12345.0f), "12.345");
    // A real column given a whole number stays real; the error words stay integers.
    row("integer in a real column", R::externalSensor1Resistance(), "input1_resistance_ohm",
        DeviceValue(0), "0.0");
    row("error word", R::input1Errors(), "input1_errors", DeviceValue(9), "9");
    row("error word zero", R::output2Errors(), "output2_errors", DeviceValue(0), "0");
}

// A CSV reader gives a column one type whatever the values of a file: an all-zero resistance and
// EMF of a thermocouple input are real columns as in any other file.
void TestTrend::numberTexts() {
    QFETCH(int, polled);
    QFETCH(QByteArray, column);
    QFETCH(DeviceValue, value);
    QFETCH(QByteArray, text);
    LogCapture logs;
    CsvRecorder recorder(logs.log(), models.values());
    // A poll in which only the one reading under test is set.
    QList<DeviceValue> poll(models.values().size());
    poll[polled] = value;
    // header() ends with a newline and row() likely too; trimming before the split keeps the last
    // name and field free of it.
    const QList<QByteArray> names = CsvRecorder::header().trimmed().split(',');
    const QList<QByteArray> fields = recorder.row(at(0), poll).trimmed().split(',');
    // Every row has as many fields as the header, filled or not.
    QCOMPARE(fields.size(), names.size());
    QByteArrayList filled;
    // Index 0 is the time column, always filled, so it is left out.
    for (qsizetype i = 1; i < fields.size(); ++i)
        if (!fields[i].isEmpty())
            filled << names[i] + '=' + fields[i];
    // Exactly one column carries a text, and it is the expected one.
    QCOMPARE(filled, QByteArrayList{column + '=' + text});
}

void TestTrend::timeWithItsOffset() {
    // Local time with the zone's offset; one west of Greenwich as well.
    QCOMPARE(CsvRecorder::timeText(at(0)), QByteArray("1970-01-01T05:30:00.000+05:30"));
    qputenv("TZ", "America/St_Johns");
    tzset();
    // 200 days and 7 ms after the epoch is 1970-07-20 00:00:00.007 UTC, which the St. John's zone
    // shows at -02:30 as 21:30 the day before.
    const QByteArray west = CsvRecorder::timeText(at(86400000LL * 200 + 7));
    // The zone goes back before the comparison, as a failing QCOMPARE returns from the case and
    // would otherwise leave the later cases in St. John's time.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    QCOMPARE(west, QByteArray("1970-07-19T21:30:00.007-02:30"));
}

// From the start on, one whole row a poll; the stop says where and how many rows.
void TestTrend::recordingWritesEveryPoll() {
    QTemporaryDir dir;
    LogCapture logs;
    CsvRecorder recorder(logs.log(), models.values());
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    recorder.addPoll(at(0), readings(models, {})); // before the start: not recorded
    QVERIFY(recorder.start(path));
    QVERIFY(recorder.isRecording());
    // Starting writes the header at once, before any poll.
    QCOMPARE(fileBytes(path), CsvRecorder::header());
    QByteArray expected = CsvRecorder::header();
    for (int i = 1; i <= 3; ++i) {
        const QList<DeviceValue> poll =
            readings(models, {{R::internalSensorTemperature(), DeviceValue(20.0 + i)}});
        recorder.addPoll(at(i * 1000), poll);
        // row gives the text addPoll has just written, so the expected file is built from the
        // recorder's own formatting.
        expected += recorder.row(at(i * 1000), poll);
        // Each row is in the file as soon as its poll is.
        QCOMPARE(fileBytes(path), expected);
    }
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    // A poll after stop adds nothing to the file.
    recorder.addPoll(at(9000), readings(models, {}));
    QCOMPARE(fileBytes(path), expected);
    // One line for the start and one for the stop, the latter counting the three rows.
    QCOMPARE(logs.lines(), (QStringList{s("INFO Запись в файл начата: ") + path,
                                        s("INFO Запись в файл остановлена: ") + path +
                                            s(", строк записано: 3")}));
    // A new file gets the usual mode.
    QFileInfo info(path);
    QVERIFY(info.permissions() & QFileDevice::ReadOwner);
}

// The dialog has asked before: a chosen file's old content goes, its inode and names stay.
void TestTrend::recordingReplacesAChosenFile() {
    QTemporaryDir dir;
    LogCapture logs;
    const QString path = dir.filePath(QStringLiteral("old.csv"));
    const QString second = dir.filePath(QStringLiteral("second-name.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();
    // A second hard link to the same inode, so the second name shows whether the file was
    // rewritten in place or replaced.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    CsvRecorder recorder(logs.log(), models.values());
    QVERIFY(recorder.start(path));
    recorder.stop();
    // Both names hold only the new header: the 5000 old bytes are gone from the one inode rather
    // than left under the second name.
    QCOMPARE(fileBytes(path), CsvRecorder::header());
    QCOMPARE(fileBytes(second), CsvRecorder::header());
}

void TestTrend::recordingRefusesWhatIsNoRegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << s("fifo");
    QTest::newRow("link to a FIFO") << s("link to fifo");
    QTest::newRow("device") << s("/dev/null");
    QTest::newRow("link to a device") << s("link to /dev/zero");
    QTest::newRow("folder") << s("folder");
}

// Refused without being opened or waited on, with an error line naming it.
void TestTrend::recordingRefusesWhatIsNoRegularFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    // The FIFO is made for every kind, because the guard below opens it whatever path is tried.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString path = dir.filePath(QStringLiteral("target.csv"));
    if (kind == s("fifo"))
        path = fifo;
    else if (kind == s("link to fifo"))
        QVERIFY(QFile::link(fifo, path));
    else if (kind == s("/dev/null"))
        path = kind;
    else if (kind == s("link to /dev/zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("target.csv")));

    LogCapture logs;
    CsvRecorder recorder(logs.log(), models.values());
    int reader = -1;
    // After the timeout, the guard opens the FIFO for reading, which would release an open for
    // writing that blocked waiting for a reader; the case then requires it not to have fired.
    HangGuard guard(10000, [&] {
        reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    });
    QVERIFY(!recorder.start(path));
    guard.done();
    // The non-blocking read end is closed only if the guard's open made one.
    if (reader >= 0)
        ::close(reader);
    QVERIFY(!guard.fired());
    QVERIFY(!recorder.isRecording());
    // The one error line names the path as given, the link's name and not its target.
    QCOMPARE(logs.lines(), QStringList{s("ERROR Файл записи не является обычным файлом: ") + path});
}

// A write the disk refuses ends the recording with an error line naming the file; the rows
// written stay and the file ends with a whole one.
void TestTrend::fullDiskEndsTheRecordingWithWholeRows() {
    QTemporaryDir dir;
    LogCapture logs;
    CsvRecorder recorder(logs.log(), models.values());
    const QString path = dir.filePath(QStringLiteral("full.csv"));
    QVERIFY(recorder.start(path));
    const QList<DeviceValue> poll =
        readings(models, {{R::internalSensorTemperature(), DeviceValue(21.5)},
                          {R::externalSensor1Temperature(), DeviceValue(double(123.456f))}});
    // All polls here share one time and readings, so every row has this same text and size.
    const QByteArray row = recorder.row(at(1000), poll);
    for (int i = 0; i < 2; ++i)
        recorder.addPoll(at(1000), poll);
    // The start line is dropped, so only the lines from the failing write are counted.
    logs.clear();
    int ended = 0;
    // Counts only the signal's false values, the recording turning off.
    connect(&recorder, &CsvRecorder::recordingChanged, this, [&](bool on) { ended += !on; });
    {
        // Room for half a row more.
        FileSizeLimit limit(rlim_t(CsvRecorder::header().size() + 2 * row.size() + row.size() / 2));
        recorder.addPoll(at(1000), poll);
        recorder.addPoll(at(1000), poll);
    }
    QVERIFY(!recorder.isRecording());
    QCOMPARE(ended, 1);
    // The failed row is not counted, and the file ends after the second whole row with no part of
    // the third.
    QCOMPARE(recorder.rows(), 2);
    QCOMPARE(fileBytes(path), CsvRecorder::header() + row + row);
    const QStringList lines = logs.lines();
    // One error line for the refused write and one stop line with two rows.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(s("ERROR Не удалось записать в файл ") + path + s(": ")),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], s("INFO Запись в файл остановлена: ") + path + s(", строк записано: 2"));
}

// Not even the header fits: the recording does not start and its new file goes.
void TestTrend::fullDiskAtTheHeaderLeavesNoFile() {
    QTemporaryDir dir;
    LogCapture logs;
    CsvRecorder recorder(logs.log(), models.values());
    const QString path = dir.filePath(QStringLiteral("none.csv"));
    bool started = true;
    {
        // Ten bytes is less than the header, so even the first write fails.
        FileSizeLimit limit(10);
        started = recorder.start(path);
    }
    QVERIFY(!started);
    QVERIFY(!recorder.isRecording());
    // The file the failed start created is removed, not left empty or half written.
    QVERIFY(!QFile::exists(path));
    const QStringList lines = logs.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(s("ERROR Не удалось начать запись в файл ") + path),
             qPrintable(lines[0]));
}

// What a recording holds, read back, is the trend its polls made: each point's time, value,
// state and error word, a one-channel device's second channel missing.
void TestTrend::recordingReadsBackAsTheTrend() {
    QTemporaryDir dir;
    LogCapture logs;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    CsvRecorder recorder(logs.log(), models.values());
    Trend live(models.values());
    QVERIFY(recorder.start(path));
    // Forty polls: temperatures and currents changing each poll, and error words varying by i. At
    // i = 38 both patterns for input 1 match and the first, 1, is taken.
    for (int i = 0; i < 40; ++i) {
        const QList<DeviceValue> poll =
            readings(models, {{R::internalSensorTemperature(), DeviceValue(20.0 + i * 0.125)},
                              {R::externalSensor1Temperature(), DeviceValue(100.0 + i)},
                              {R::externalSensor2Temperature(), DeviceValue(-5.5 - i)},
                              {R::output1Current(), DeviceValue(4000.0 + 250.0 * i)},
                              {R::output2Current(), DeviceValue(20000.0)},
                              // A sensor fault now and then, an ADC fault, an open output circuit.
                              {R::input1Errors(), DeviceValue(i % 7 == 3    ? 1
                                                              : i % 11 == 5 ? 8
                                                                            : 0)},
                              {R::input2Errors(), DeviceValue(0)},
                              {R::output1Errors(), DeviceValue(i % 9 == 4 ? 4 : 1)},
                              {R::output2Errors(), DeviceValue(0)}});
        // From poll 30 on, the recorder and the live trend both treat the device as having one
        // channel, so the second channel's last ten points must read back Missing.
        if (i == 30) {
            recorder.setTwoChannels(false);
            live.setTwoChannels(false);
        }
        // Polls 0.9 s and 1.1 s apart by turns, across the half-hour zone's midnight.
        const QDateTime time = at(18LL * 3600 * 1000 + 29 * 60 * 1000 + i * 1000 + (i % 2) * 100);
        recorder.addPoll(time, poll);
        live.addPoll(time, poll);
    }
    recorder.stop();

    RecordingReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.refusal()));
    // All forty rows are read in one call, and none is passed over.
    QCOMPARE(reader.readMore(), qint64(40));
    QCOMPARE(reader.rows(), qint64(40));
    QCOMPARE(reader.passedOver(), qint64(0));
    QVERIFY(reader.atEnd());
    QVERIFY(reader.trend().twoChannels());
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const TrendSeries& read = reader.trend().series(Trend::Channel(c));
        const TrendSeries& polled = live.series(Trend::Channel(c));
        // The read trend has a point for every poll, including the Missing ones, in the same
        // order.
        QCOMPARE(read.size(), polled.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            const QString where = QStringLiteral("channel %1, row %2").arg(c).arg(i);
            QVERIFY2(read.at(i).time == polled.at(i).time, qPrintable(where));
            QVERIFY2(read.at(i).state == polled.at(i).state, qPrintable(where));
            // Values are compared exactly: the text written must give the same float back.
            QVERIFY2(read.at(i).value == polled.at(i).value, qPrintable(where));
            QVERIFY2(read.at(i).errors == polled.at(i).errors, qPrintable(where));
        }
    }
    // The summary names the path and the row count.
    QCOMPARE(reader.summary(), s("Запись: ") + path + s(" — строк: 40"));
}

void TestTrend::rowsPassedOver_data() {
    // 13:30:00.042 at +05:30 is 08:00:00.042 UTC, 1'800'000'000'042 ms after the epoch; the later
    // row is one second on, with input 1 at 101.0.
    const QByteArray good = "2027-01-15T13:30:00.042+05:30,20.0,100.0,,,,,,12.0,,0,,0,";
    const QByteArray later = "2027-01-15T13:30:01.042+05:30,20.0,101.0,,,,,,12.0,,0,,0,";
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("passedOver");
    QTest::newRow("whole rows") << good + '\n' + later + '\n' << qint64(2) << qint64(0);
    // The last row has no end in the file; it is counted as passed over for now
    // (growingFileFollowed reads it once its end arrives).
    QTest::newRow("a cut last row") << good + '\n' + later.left(40) << qint64(1) << qint64(1);
    QTest::newRow("CR LF lines") << good + "\r\n" + later + "\r\n" << qint64(2) << qint64(0);
    QTest::newRow("an empty line") << good + "\n\n" + later + '\n' << qint64(2) << qint64(0);
    // Cutting at the last comma drops the final, empty output-2 errors field, leaving one field
    // too few.
    QTest::newRow("one field too few") << good + '\n' + later.left(later.lastIndexOf(',')) + '\n'
                                       << qint64(1) << qint64(1);
    QTest::newRow("one field too many") << good + '\n' + later + ",0\n" << qint64(1) << qint64(1);
    QTest::newRow("a letter in a number")
        << good + '\n' + QByteArray(later).replace("101.0", "10l.0") + '\n'
        << qint64(1) << qint64(1);
    // The first ",0,,0," in the later row is input 1's error word, its empty neighbour and output
    // 1's word, so input 1's word becomes 0.5.
    QTest::newRow("a fraction in an error word")
        << good + '\n' + QByteArray(later).replace(",0,,0,", ",0.5,,0,") + '\n'
        << qint64(1) << qint64(1);
    QTest::newRow("the 31st of February")
        << good + '\n' + QByteArray(later).replace("01-15", "02-31") + '\n'
        << qint64(1) << qint64(1);
    // A time with "Z" for its offset is refused like any other bad row.
    QTest::newRow("no offset") << good + '\n' + QByteArray(later).replace("+05:30", "Z") + '\n'
                               << qint64(1) << qint64(1);
    // The second row lies a second before the first, so it is passed over and only the 101.0 row
    // is read.
    QTest::newRow("back in time") << later + '\n' + good + '\n' << qint64(1) << qint64(1);
    // Five MiB of one line is passed over as a single row, and the row after it is still read.
    QTest::newRow("a line longer than any row")
        << good + '\n' + QByteArray(5 * 1024 * 1024, 'x') + '\n' + later + '\n'
        << qint64(2) << qint64(1);
    // Six bytes including a NUL, taken by length so the NUL is kept; the whole line counts as one
    // row passed over.
    QTest::newRow("binary garbage") << QByteArray("\0\xff\x01,,\n", 6) + good + '\n'
                                    << qint64(1) << qint64(1);
}

// A row that does not read is passed over and counted; the rows around it are read.
void TestTrend::rowsPassedOver() {
    QFETCH(QByteArray, rows);
    QFETCH(qint64, read);
    QFETCH(qint64, passedOver);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The real header, so the reader accepts the file and judges each row on its own.
    file.write(CsvRecorder::header() + rows);
    file.close();
    RecordingReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.refusal()));
    QCOMPARE(reader.readMore(), read);
    QCOMPARE(reader.passedOver(), passedOver);
    const TrendSeries& input1 = reader.trend().series(Trend::Input1);
    QCOMPARE(input1.size(), read);
    // 13:30 at +5:30 is 08:00 UTC.
    QCOMPARE(input1.at(0).time, 1'800'000'000'042LL + (input1.at(0).value == 101.0f ? 1000 : 0));
    if (passedOver > 0)
        QVERIFY(reader.summary().endsWith(s(", пропущено испорченных: ") +
                                          QString::number(passedOver)));
}

void TestTrend::otherFilesRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("another CSV") << s("other") << s("это не запись тренда (заголовок другой)");
    QTest::newRow("a column more") << s("column") << s("это не запись тренда (заголовок другой)");
    QTest::newRow("empty") << s("empty") << s("файл пуст");
    QTest::newRow("FIFO") << s("fifo") << s("это не обычный файл");
    QTest::newRow("device") << s("/dev/zero") << s("это не обычный файл");
    QTest::newRow("folder") << s("folder") << s("это не обычный файл");
    // For a missing file the reason is the system's own text for ENOENT.
    QTest::newRow("missing") << s("missing") << qt_error_string(ENOENT);
}

// A file of another layout, or what is no regular file, is refused with a line naming why; a
// FIFO is never opened or waited on.
void TestTrend::otherFilesRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("file.csv"));
    QFile file(path);
    // "empty" opens and closes the file without writing, leaving zero bytes.
    if (kind == u"other" || kind == u"column" || kind == u"empty") {
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"other")
            file.write("time,temperature\n2027-01-15T13:30:00.042+05:30,20.0\n");
        else if (kind == u"column")
            file.write(CsvRecorder::header().chopped(1) + ",extra\n");
        file.close();
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("file.csv")));
    } else if (kind != u"missing") {
        // "/dev/zero" is used as the path itself.
        path = kind;
    }
    HangGuard guard(10000, [&] {
        // For the FIFO, an open for writing releases a reader's open that would block waiting for
        // a writer; on the other paths it only opens what is there, or fails.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    RecordingReader reader;
    QVERIFY(!reader.open(path));
    guard.done();
    QVERIFY(!guard.fired());
    QCOMPARE(reader.refusal(), s("Не удалось открыть запись ") + path + s(": ") + why);
    QVERIFY(!reader.isOpen());
    // A refused reader has nothing to read and returns 0.
    QCOMPARE(reader.readMore(), qint64(0));
}

// A file still being written is followed: new rows as they come, a row half written once its
// end is there, and the file started anew read again from its header; the recording's own
// writes are left alone.
void TestTrend::growingFileFollowed() {
    QTemporaryDir dir;
    LogCapture logs;
    const QString path = dir.filePath(QStringLiteral("growing.csv"));
    CsvRecorder recorder(logs.log(), models.values());
    QVERIFY(recorder.start(path));
    const auto poll = [&](int i) {
        // Poll i writes one row at i seconds with input 1 at i degrees.
        recorder.addPoll(at(1000LL * i), readings(models, {{R::externalSensor1Temperature(),
                                                            DeviceValue(1.0 * i)}}));
    };
    poll(1);
    RecordingReader reader;
    QVERIFY(reader.open(path));
    // The reader opens after one poll and reads it; a second call finds nothing new.
    QCOMPARE(reader.readMore(), qint64(1));
    QCOMPARE(reader.readMore(), qint64(0));
    poll(2);
    poll(3);
    QVERIFY(!reader.atEnd());
    // Rows written after the last read are there, as each poll's row reaches the file when the
    // poll is added.
    QCOMPARE(reader.readMore(), qint64(2));
    QCOMPARE(reader.trend().series(Trend::Input1).last().value, 3.0f);
    QVERIFY(recorder.isRecording());
    recorder.stop();
    QCOMPARE(recorder.rows(), qint64(3));

    // Half a row, then the rest.
    const QByteArray row = recorder.row(
        at(4000), readings(models, {{R::externalSensor1Temperature(), DeviceValue(4.0)}}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(row.left(20));
    file.flush();
    QCOMPARE(reader.readMore(), qint64(0));
    // The unfinished tail counts as passed over while it has no end.
    QCOMPARE(reader.passedOver(), qint64(1));
    file.write(row.mid(20));
    file.close();
    QCOMPARE(reader.readMore(), qint64(1));
    // Once the row is whole it is read, and the count of rows passed over drops back to 0 instead
    // of adding up.
    QCOMPARE(reader.passedOver(), qint64(0));
    QCOMPARE(reader.rows(), qint64(4));

    // A recording started anew in the same file.
    QVERIFY(recorder.start(path));
    poll(10);
    QCOMPARE(reader.readMore(), qint64(1));
    // The reader's count and trend start anew: one row, the point with 10.0, none of the four
    // earlier.
    QCOMPARE(reader.rows(), qint64(1));
    QCOMPARE(reader.trend().series(Trend::Input1).size(), 1);
    QCOMPARE(reader.trend().series(Trend::Input1).at(0).value, 10.0f);
    recorder.stop();
}

void TestTrend::cursorStatistics_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qsizetype>("values");
    QTest::addColumn<qsizetype>("faults");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("mean");
    // Values 10, 12, fault, 16, missing, 20 at 1 s to 6 s.
    QTest::newRow("all") << qint64(1000) << qint64(6000) << qsizetype(4) << qsizetype(1) << 10.0
                         << 20.0 << 14.5;
    // Cursors given the wrong way round give the same result.
    QTest::newRow("the other way round")
        << qint64(6000) << qint64(1000) << qsizetype(4) << qsizetype(1) << 10.0 << 20.0 << 14.5;
    QTest::newRow("one point") << qint64(2000) << qint64(2000) << qsizetype(1) << qsizetype(0)
                               << 12.0 << 12.0 << 12.0;
    // No value in range: low, high and mean come out 0.
    QTest::newRow("a fault alone")
        << qint64(3000) << qint64(3000) << qsizetype(0) << qsizetype(1) << 0.0 << 0.0 << 0.0;
    // 2500 to 5500 takes the points at 3 s, 4 s and 5 s: a fault, 16 and a missing point, so one
    // value and one fault.
    QTest::newRow("between polls")
        << qint64(2500) << qint64(5500) << qsizetype(1) << qsizetype(1) << 16.0 << 16.0 << 16.0;
}

// The points the cursors stand on and, between them, the lowest, highest and mean value, faults
// and unread points apart.
void TestTrend::cursorStatistics() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qsizetype, values);
    QFETCH(qsizetype, faults);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, mean);
    using S = TrendPoint::State;
    TrendSeries series;
    series.append({1000, 10.0f, S::Value, true});
    series.append({2000, 12.0f, S::Value, false});
    // The fifth field is the point's error word, read back by pointAt below.
    series.append({3000, 99.0f, S::Fault, false, 1});
    series.append({4000, 16.0f, S::Value, false});
    series.append({5000, 0.0f, S::Missing, false});
    series.append({6000, 20.0f, S::Value, false});
    const CursorStatistics::Between between = CursorStatistics::between(series, from, to);
    QCOMPARE(between.values, values);
    QCOMPARE(between.faults, faults);
    QCOMPARE(between.low, low);
    QCOMPARE(between.high, high);
    QCOMPARE(between.mean, mean);

    // A time before the first point gives index 0.
    QCOMPARE(CursorStatistics::nearest(series, 0), 0);
    QCOMPARE(CursorStatistics::nearest(series, 2400), 1);
    // 2500 is as far from 2 s as from 3 s; the tie goes to the earlier point, index 1, while 2501
    // is nearer to 3 s.
    QCOMPARE(CursorStatistics::nearest(series, 2500), 1);
    QCOMPARE(CursorStatistics::nearest(series, 2501), 2);
    QCOMPARE(CursorStatistics::nearest(series, 99000), 5);
    // An empty series has no nearest point and gives -1.
    QCOMPARE(CursorStatistics::nearest(TrendSeries(), 1000), -1);
    QCOMPARE(CursorStatistics::pointAt(series, 3000)->errors, quint16(1));
    // pointAt takes only a point at that exact time; one millisecond off gives a null pointer.
    QVERIFY(!CursorStatistics::pointAt(series, 3001));
}

QTEST_GUILESS_MAIN(TestTrend)
#include "test_trend.moc"
