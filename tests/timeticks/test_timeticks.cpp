#include "Trend/TimeTicks.h"
#include "Window/TimeAxisTicker.h"

#include <QDateTime>
#include <QTest>

#include <ctime>

namespace {

constexpr qint64 SECOND = 1000;
constexpr qint64 MINUTE = 60 * SECOND;
constexpr qint64 HOUR = 60 * MINUTE;
constexpr qint64 DAY = 24 * HOUR;
// About what "00:00:00" and "00:00" take in the chart's font.
constexpr double SECONDS_LABEL = 50;
constexpr double MINUTES_LABEL = 32;
// A time of day that falls on no round step: 2027-01-15 08:03:17.042 UTC.
constexpr qint64 ODD = 1'800'000'197'042LL;

} // namespace

class TestTimeTicks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepForSpanAndWidth_data();
    void stepForSpanAndWidth();
    void ticksOnLocalMultiples_data();
    void ticksOnLocalMultiples();
    void roundInLocalTime_data();
    void roundInLocalTime();
    void tickerLabels_data();
    void tickerLabels();
};

void TestTimeTicks::stepForSpanAndWidth_data() {
    QTest::addColumn<qint64>("span");
    QTest::addColumn<double>("width");
    QTest::addColumn<qint64>("step");
    QTest::newRow("1 min, 800 px") << MINUTE << 800.0 << 5 * SECOND;
    QTest::newRow("1 min, 300 px") << MINUTE << 300.0 << 15 * SECOND;
    QTest::newRow("10 min, 800 px") << 10 * MINUTE << 800.0 << MINUTE;
    QTest::newRow("10 min, 1600 px") << 10 * MINUTE << 1600.0 << 30 * SECOND;
    QTest::newRow("60 min, 800 px") << HOUR << 800.0 << 5 * MINUTE;
    QTest::newRow("60 min, 1600 px") << HOUR << 1600.0 << 2 * MINUTE;
    QTest::newRow("60 min, 300 px") << HOUR << 300.0 << 10 * MINUTE;
    QTest::newRow("7 s zoom, 800 px") << 7 * SECOND << 800.0 << SECOND;
    QTest::newRow("7 s zoom, 300 px") << 7 * SECOND << 300.0 << 2 * SECOND;
    QTest::newRow("25 min zoom, 800 px") << 25 * MINUTE << 800.0 << 2 * MINUTE;
    QTest::newRow("4 h, 800 px") << 4 * HOUR << 800.0 << 15 * MINUTE;
    QTest::newRow("a day, 800 px") << DAY << 800.0 << 2 * HOUR;
    QTest::newRow("a day, 1600 px") << DAY << 1600.0 << HOUR;
    QTest::newRow("a day, 400 px") << DAY << 400.0 << 3 * HOUR;
    QTest::newRow("two days, 3000 px") << 2 * DAY << 3000.0 << HOUR;
    QTest::newRow("a week, 600 px") << 7 * DAY << 600.0 << DAY;
    // Too narrow for the gap: three labels in view still.
    QTest::newRow("a day, 100 px") << DAY << 100.0 << 6 * HOUR;
    QTest::newRow("5 s, 100 px") << 5 * SECOND << 100.0 << SECOND;
    // Shorter than any three steps, and nothing.
    QTest::newRow("2 s") << 2 * SECOND << 800.0 << SECOND;
    QTest::newRow("empty") << qint64(0) << 800.0 << SECOND;
}

// The shortest round step whose labels keep apart, no longer than a third of the span.
void TestTimeTicks::stepForSpanAndWidth() {
    QFETCH(qint64, span);
    QFETCH(double, width);
    QFETCH(qint64, step);
    const qint64 chosen = TimeTicks::step(span, width, SECONDS_LABEL, MINUTES_LABEL);
    QCOMPARE(chosen, step);
    if (span < 3 * SECOND || width < 150)
        return;
    // Labels apart, and at least three of them wherever the span lies.
    const double label = chosen % MINUTE == 0 ? MINUTES_LABEL : SECONDS_LABEL;
    QVERIFY(double(chosen) / double(span) * width >= label + TimeTicks::LABEL_GAP_PX);
    for (const qint64 from : {ODD, ODD - 197'042, ODD + 1}) {
        const QList<qint64> ticks = TimeTicks::ticks(from, from + span, chosen, 0);
        QVERIFY2(ticks.size() >= 3, qPrintable(QString::number(ticks.size())));
    }
}

void TestTimeTicks::ticksOnLocalMultiples_data() {
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QList<qint64>>("ticks");
    // 08:03:17.042 to 08:04:17.042 UTC.
    const qint64 minuteOn = ODD - 17'042;
    QTest::newRow("1 min by 15 s") << ODD << ODD + MINUTE << 15 * SECOND << 0
                                   << QList<qint64>{minuteOn + 30 * SECOND, minuteOn + 45 * SECOND,
                                                    minuteOn + MINUTE, minuteOn + 75 * SECOND};
    QTest::newRow("on a tick at both ends")
        << minuteOn << minuteOn + 2 * MINUTE << MINUTE << 0
        << QList<qint64>{minuteOn, minuteOn + MINUTE, minuteOn + 2 * MINUTE};
    // 08:00 UTC is 11:00 in Moscow: the hours fall on the same instants.
    const qint64 hourOn = ODD - 197'042;
    QTest::newRow("hours at +3:00")
        << ODD << ODD + 3 * HOUR << HOUR << 3 * 3600
        << QList<qint64>{hourOn + HOUR, hourOn + 2 * HOUR, hourOn + 3 * HOUR};
    // At +5:30 a local hour begins at half past the UTC hour.
    QTest::newRow("hours at +5:30")
        << ODD << ODD + 3 * HOUR << HOUR << 5 * 3600 + 1800
        << QList<qint64>{hourOn + 30 * MINUTE, hourOn + 90 * MINUTE, hourOn + 150 * MINUTE};
    // 6 h steps fall on local midnight, 06:00, 12:00 and 18:00: 08:00 UTC at -2:00 is 06:00.
    QTest::newRow("6 h at -2:00") << hourOn - HOUR << hourOn + 13 * HOUR << 6 * HOUR << -7200
                                  << QList<qint64>{hourOn, hourOn + 6 * HOUR, hourOn + 12 * HOUR};
    QTest::newRow("a day at +3:00: local midnight")
        << hourOn << hourOn + DAY << DAY << 3 * 3600 << QList<qint64>{hourOn + 13 * HOUR};
    QTest::newRow("before the epoch")
        << qint64(-2500) << qint64(1500) << SECOND << 0 << QList<qint64>{-2000, -1000, 0, 1000};
    QTest::newRow("empty range") << ODD << ODD - 1 << SECOND << 0 << QList<qint64>{};
    QTest::newRow("no step") << ODD << ODD + MINUTE << qint64(0) << 0 << QList<qint64>{};
}

// Every tick a whole multiple of the step in local time, equal steps, the whole range covered.
void TestTimeTicks::ticksOnLocalMultiples() {
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, step);
    QFETCH(int, offset);
    QFETCH(QList<qint64>, ticks);
    QCOMPARE(TimeTicks::ticks(from, to, step, offset), ticks);
}

namespace {

void useZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}

// The zones as POSIX writes them: the offset is west of Greenwich.
const char* const zones[][2] = {{"UTC", "UTC0"}, {"+3:00", "MSK-3"}, {"+5:30", "IST-5:30"}};

// Every step the axis may take, written out here on its own.
const std::pair<const char*, qint64> steps[] = {
    {"1 s", SECOND},         {"2 s", 2 * SECOND},     {"5 s", 5 * SECOND},
    {"10 s", 10 * SECOND},   {"15 s", 15 * SECOND},   {"30 s", 30 * SECOND},
    {"1 min", MINUTE},       {"2 min", 2 * MINUTE},   {"5 min", 5 * MINUTE},
    {"10 min", 10 * MINUTE}, {"15 min", 15 * MINUTE}, {"30 min", 30 * MINUTE},
    {"1 h", HOUR},           {"2 h", 2 * HOUR},       {"3 h", 3 * HOUR},
    {"6 h", 6 * HOUR},       {"12 h", 12 * HOUR},     {"a day", DAY},
};

} // namespace

void TestTimeTicks::roundInLocalTime_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    for (const auto& [name, zone] : zones)
        for (const auto& [stepName, step] : steps) {
            // Ten steps from an odd time; the same across the zone's midnight (about 21:00 UTC
            // for the east, 00:00 for UTC); and two days.
            const qint64 eveningUtc = ODD - 8 * HOUR + 20 * HOUR + 37 * MINUTE;
            QTest::addRow("%s, %s, a morning", name, stepName)
                << QByteArray(zone) << step << ODD << ODD + 10 * step;
            QTest::addRow("%s, %s, across midnight", name, stepName)
                << QByteArray(zone) << step << eveningUtc - 5 * step << eveningUtc + 5 * step;
            // Over two days the steps the axis takes there (the ticks are bounded in number).
            if (step >= 30 * SECOND)
                QTest::addRow("%s, %s, two days", name, stepName)
                    << QByteArray(zone) << step << ODD << ODD + 2 * DAY;
        }
}

// Each tick is a round time of day in local time: its time since local midnight a whole number
// of steps, as the zone's own clock reads it; the ticks a step apart and none missed at either
// end.
void TestTimeTicks::roundInLocalTime() {
    QFETCH(QByteArray, zone);
    QFETCH(qint64, step);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    useZone(zone.constData());
    const QList<qint64> ticks =
        TimeTicks::ticks(from, to, step, QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc());
    QVERIFY(!ticks.isEmpty());
    for (const qint64 tick : ticks) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(tick);
        QVERIFY2(local.time().msecsSinceStartOfDay() % step == 0,
                 qPrintable(local.toString(Qt::ISODateWithMs)));
        QVERIFY(tick >= from && tick <= to);
    }
    for (qsizetype i = 1; i < ticks.size(); ++i)
        QCOMPARE(ticks[i] - ticks[i - 1], step);
    QVERIFY(ticks.first() - from < step);
    QVERIFY(to - ticks.last() < step);
    useZone("UTC0");
}

void TestTimeTicks::tickerLabels_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("span");
    QTest::addColumn<QStringList>("labels");
    // 08:03:17 UTC is 11:03:17 at +3:00 and 13:33:17 at +5:30.
    QTest::newRow("a minute at UTC")
        << QByteArray("UTC0") << ODD << MINUTE
        << QStringList{"08:03:20", "08:03:30", "08:03:40", "08:03:50", "08:04:00", "08:04:10"};
    QTest::newRow("an hour at +5:30")
        << QByteArray("IST-5:30") << ODD << HOUR
        << QStringList{"13:35", "13:40", "13:45", "13:50", "13:55", "14:00",
                       "14:05", "14:10", "14:15", "14:20", "14:25", "14:30"};
    // 20:50 to 01:50 at +3:00: every label with its date.
    QTest::newRow("across midnight at +3:00")
        << QByteArray("MSK-3") << ODD + 9 * HOUR + 47 * MINUTE - 17'042 << 5 * HOUR
        << QStringList{"21:00\n15.01", "21:30\n15.01", "22:00\n15.01", "22:30\n15.01",
                       "23:00\n15.01", "23:30\n15.01", "00:00\n16.01", "00:30\n16.01",
                       "01:00\n16.01", "01:30\n16.01"};
    // Steps of hours that the zone's offset is no multiple of (13:33 and 11:03 local): still on
    // local round hours, and a week's days on local midnight.
    QTest::newRow("a day at +5:30")
        << QByteArray("IST-5:30") << ODD << DAY
        << QStringList{"14:00\n15.01", "16:00\n15.01", "18:00\n15.01", "20:00\n15.01",
                       "22:00\n15.01", "00:00\n16.01", "02:00\n16.01", "04:00\n16.01",
                       "06:00\n16.01", "08:00\n16.01", "10:00\n16.01", "12:00\n16.01"};
    QTest::newRow("two days at +3:00")
        << QByteArray("MSK-3") << ODD << 2 * DAY
        << QStringList{"12:00\n15.01", "18:00\n15.01", "00:00\n16.01", "06:00\n16.01",
                       "12:00\n16.01", "18:00\n16.01", "00:00\n17.01", "06:00\n17.01"};
    QTest::newRow("a week at +5:30")
        << QByteArray("IST-5:30") << ODD << 7 * DAY
        << QStringList{"00:00\n16.01", "00:00\n17.01", "00:00\n18.01", "00:00\n19.01",
                       "00:00\n20.01", "00:00\n21.01", "00:00\n22.01"};
}

// The plot's ticker: TimeTicks' step for the axis' width, the labels in local time, and the
// date under each label where the time shown crosses a day.
void TestTimeTicks::tickerLabels() {
    QFETCH(QByteArray, zone);
    QFETCH(qint64, from);
    QFETCH(qint64, span);
    QFETCH(QStringList, labels);
    useZone(zone.constData());
    QCustomPlot plot;
    plot.resize(700, 300);
    plot.replot();
    TimeAxisTicker ticker(plot.xAxis);
    QVector<double> ticks;
    QVector<QString> texts;
    ticker.generate(QCPRange(double(from), double(from + span)), QLocale(), u'g', 6, ticks, nullptr,
                    &texts);
    QCOMPARE(QStringList(texts.cbegin(), texts.cend()).join(u' '), labels.join(u' '));
    for (qsizetype i = 0; i < ticks.size(); ++i)
        QCOMPARE(TimeAxisTicker::label(qint64(ticks[i]), ticker.step(),
                                       TimeAxisTicker::crossesDay(from, from + span)),
                 texts[i]);
    useZone("UTC0");
}

QTEST_MAIN(TestTimeTicks)
#include "test_timeticks.moc"
