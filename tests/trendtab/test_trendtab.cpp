#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"
#include "ValueModels/ReadOnlyModels.h"
#include "Window/TrendTab.h"
#include "support/LogCapture.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

namespace {

using R = ReadOnlyModels;

// The tab over a trend of its own, shown as the only window.
struct TabFixture {
    TabFixture()
        : trend(models.values())
        , recorder(logs.log(), models.values())
        , tab(trend, recorder) {
        tab.resize(900, 500);
    }
    // One poll a second from `start`; input 1 at a fault where `fault` says so.
    void feed(int count, const std::function<bool(int)>& fault = {}) {
        for (int i = 0; i < count; ++i, ++polls) {
            QList<DeviceValue> readings(models.values().size());
            readings[models.values().indexOf(R::internalSensorTemperature())] = DeviceValue(20.0);
            readings[models.values().indexOf(R::externalSensor1Temperature())] =
                DeviceValue(100.0 + polls % 10);
            readings[models.values().indexOf(R::output1Current())] = DeviceValue(12000.0);
            readings[models.values().indexOf(R::input1Errors())] =
                DeviceValue(fault && fault(polls) ? 1 : 0);
            trend.addPoll(QDateTime::fromMSecsSinceEpoch(start + polls * 1000LL), readings);
        }
    }
    qint64 newest() const { return start + (polls - 1) * 1000LL; }
    // Every drawn point of input 1's line pieces.
    QList<QPointF> drawnInput1() const {
        QList<QPointF> all;
        for (const QList<QPointF>& line : tab.drawnLines(Trend::Input1))
            all += line;
        return all;
    }
    qint64 shownFrom() const {
        return static_cast<QDateTimeAxis*>(tab.chart()->axes(Qt::Horizontal).first())
            ->min()
            .toMSecsSinceEpoch();
    }

    ReadOnlyModels models;
    LogCapture logs;
    Trend trend;
    CsvRecorder recorder;
    TrendTab tab;
    const qint64 start = 1'800'000'000'000LL;
    int polls = 0;
};

} // namespace

class TestTrendTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chartMadeOnFirstShow();
    void followingSpanDrawsOnlyItsPoints();
    void longSpanDrawsEveryNthValueAndAllFaults();
    void userViewStaysUntilFollowAgain();
    void pauseHoldsThePicture();
    void pointerOnAPointShowsItsTimeAndValue();
};

// Nothing of the chart while the tab was never shown, and no drawing while it is hidden.
void TestTrendTab::chartMadeOnFirstShow() {
    TabFixture f;
    f.feed(30);
    QVERIFY(!f.tab.chart());
    f.tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.tab));
    QVERIFY(f.tab.chart());
    QCOMPARE(f.drawnInput1().size(), 30);
    f.tab.hide();
    const int redraws = f.tab.redraws();
    f.feed(30);
    QCOMPARE(f.tab.redraws(), redraws);
    QCOMPARE(f.drawnInput1().size(), 30);
    f.tab.show();
    QCOMPARE(f.drawnInput1().size(), 60);
}

// Following the last minute, a new point is appended and what falls out of the minute is
// taken off, without drawing everything anew; one point before the range stays.
void TestTrendTab::followingSpanDrawsOnlyItsPoints() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(100, [](int poll) { return poll % 50 == 0; });
    f.tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.tab));
    const int redraws = f.tab.redraws();
    f.feed(200, [](int poll) { return poll % 50 == 0; });
    QCOMPARE(f.tab.redraws(), redraws);
    QVERIFY(f.tab.isFollowing());
    QCOMPARE(f.shownFrom(), f.newest() - 60000);
    const QList<QPointF> drawn = f.drawnInput1();
    QCOMPARE(qint64(drawn.last().x()), f.newest());
    QVERIFY2(drawn.size() <= 62, qPrintable(QString::number(drawn.size())));
    QVERIFY(drawn.size() >= 59);
    QVERIFY(qint64(drawn.first().x()) >= f.newest() - 61000);
    // Faults of the minute only: the one at poll 250.
    const QList<QPointF> faults = f.tab.drawnFaults(Trend::Input1);
    QCOMPARE(faults.size(), 1);
    QCOMPARE(qint64(faults.first().x()), f.start + 250 * 1000LL);
}

// "Всё" over more points than are drawn: every n-th value, every fault, the newest.
void TestTrendTab::longSpanDrawsEveryNthValueAndAllFaults() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::WholeLink);
    f.feed(9000, [](int poll) { return poll % 1000 == 7; });
    f.tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.tab));
    const QList<QPointF> drawn = f.drawnInput1();
    QVERIFY2(drawn.size() <= TrendTab::MAX_DRAWN + 40, qPrintable(QString::number(drawn.size())));
    QVERIFY(drawn.size() >= TrendTab::MAX_DRAWN / 2);
    QCOMPARE(qint64(drawn.last().x()), f.newest());
    QCOMPARE(f.tab.drawnFaults(Trend::Input1).size(), 9);
    QCOMPARE(f.shownFrom(), f.start);
}

// A zoom by the user stops the following: new points leave the view where it is, until
// "К последним".
void TestTrendTab::userViewStaysUntilFollowAgain() {
    TabFixture f;
    f.feed(120);
    f.tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.tab));
    QVERIFY(!f.tab.follow_button->isEnabled());
    const QRectF plot = f.tab.chart()->plotArea();
    // As the rubber band does once the user has dragged over the first half.
    f.tab.chart()->zoomIn(QRectF(plot.left(), plot.top(), plot.width() / 2, plot.height()));
    QTRY_VERIFY(!f.tab.isFollowing());
    QVERIFY(f.tab.follow_button->isEnabled());
    const qint64 from = f.shownFrom();
    f.feed(30);
    QCOMPARE(f.shownFrom(), from);
    QTest::mouseClick(f.tab.follow_button, Qt::LeftButton);
    QVERIFY(f.tab.isFollowing());
    QCOMPARE(f.shownFrom(), f.newest() - 10 * 60000);
    QCOMPARE(qint64(f.drawnInput1().last().x()), f.newest());
}

// Paused, the picture stays as it was; going on draws what came meanwhile.
void TestTrendTab::pauseHoldsThePicture() {
    TabFixture f;
    f.feed(10);
    f.tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.tab));
    QTest::mouseClick(f.tab.pause_button, Qt::LeftButton);
    f.feed(10);
    QCOMPARE(f.drawnInput1().size(), 10);
    QTest::mouseClick(f.tab.pause_button, Qt::LeftButton);
    QCOMPARE(f.drawnInput1().size(), 20);
    QTest::mouseClick(f.tab.clear_button, Qt::LeftButton);
    QVERIFY(f.drawnInput1().isEmpty());
    QCOMPARE(f.trend.series(Trend::Input1).size(), 0);
}

// Resting the pointer on a point of the line, or on a fault mark, tells its time and value.
void TestTrendTab::pointerOnAPointShowsItsTimeAndValue() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(40, [](int poll) { return poll == 30; });
    f.tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.tab));
    QChart* chart = f.tab.chart();
    QWidget* viewport = f.tab.chartView()->viewport();
    const auto hover = [&](const QPointF& point, const QString& name) -> QString {
        for (QAbstractSeries* series : chart->series()) {
            if (series->name() != name || !series->isVisible())
                continue;
            const QPoint at = f.tab.chartView()->mapFromScene(
                chart->mapToScene(chart->mapToPosition(point, series)));
            QTest::mouseMove(viewport, at + QPoint(3, 3));
            QTest::mouseMove(viewport, at);
            if (QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000))
                return QToolTip::text();
        }
        return QString();
    };
    const QPointF value = f.tab.drawnLines(Trend::Input1).first()[20];
    QCOMPARE(hover(value, TrendTab::channelName(Trend::Input1)),
             TrendTab::pointText(Trend::Input1, value, false));
    QVERIFY(TrendTab::pointText(Trend::Input1, value, false).endsWith(QStringLiteral("°С")));
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    const QPointF fault = f.tab.drawnFaults(Trend::Input1).first();
    QCOMPARE(hover(fault, TrendTab::channelName(Trend::Input1) + QString::fromUtf8(": ошибка")),
             TrendTab::pointText(Trend::Input1, fault, true));
}

QTEST_MAIN(TestTrendTab)
#include "test_trendtab.moc"
