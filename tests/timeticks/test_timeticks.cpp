#include "Trend/TimeTicks.h"

#include <QTest>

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

QTEST_MAIN(TestTimeTicks)
#include "test_timeticks.moc"
