#include "Trend/TimeTicks.h"
#include "support/UserActions.h"
#include "trendtab/TabFixture.h"

#include <QAbstractSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTest>
#include <QToolTip>
#include <QValueAxis>

namespace {

constexpr qint64 MINUTE = 60 * 1000;

// The names of the legend's entries that show, sorted.
QStringList legendNames(QChart* chart) {
    QStringList names;
    for (QLegendMarker* marker : chart->legend()->markers())
        if (marker->isVisible())
            names.append(marker->label());
    names.sort();
    return names;
}

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

// What a label reads, as milliseconds of the day (UTC in these tests); -1 when it is no time.
qint64 labelTime(const QString& label) {
    const QString time = label.section(u' ', -1);
    const QTime read = QTime::fromString(time, time.size() == 5 ? u"HH:mm" : u"HH:mm:ss");
    return read.isValid() ? read.msecsSinceStartOfDay() : -1;
}

} // namespace

class TestTrendTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void chartMadeOnFirstShow();
    void followingSpanDrawsOnlyItsPoints();
    void spanShowsItsTime_data();
    void spanShowsItsTime();
    void spanChoiceFollowsAgainAfterAZoom();
    void longSpanDrawsEveryNthValueAndAllFaults();
    void drawnPointsKeepTheCap_data();
    void drawnPointsKeepTheCap();
    void pointsAfterShowPastTheCap();
    void userViewStaysUntilFollowAgain();
    void timeLabelsOnRoundTimes();
    void faultsInABandOfTheirOwn();
    void legendNamesUnitsAndFaults();
    void pauseHoldsThePicture();
    void drawingInTurnsAfterAShow();
    void userActsWhileTheFirstShowDraws_data();
    void userActsWhileTheFirstShowDraws();
    void pointerOnAPointShowsItsTimeAndValue();
};

void TestTrendTab::initTestCase() {
    useUtc();
}

// Nothing of the chart while the tab was never shown, and no drawing while it is hidden; once
// made, the chart makes room for its labels as they change.
void TestTrendTab::chartMadeOnFirstShow() {
    TabFixture f;
    f.feed(30);
    QVERIFY(!f.tab.chart());
    f.tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.tab));
    QTRY_VERIFY(f.tab.chart());
    QTRY_VERIFY(f.settled());
    QCOMPARE(f.drawnInput1().size(), 30);
    f.tab.hide();
    const int redraws = f.tab.redraws();
    f.feed(30);
    QTest::qWait(20);
    QCOMPARE(f.tab.redraws(), redraws);
    QCOMPARE(f.drawnInput1().size(), 30);
    f.tab.show();
    QTRY_VERIFY(!f.tab.isDrawing() && f.tab.redraws() > redraws);
    QCOMPARE(f.drawnInput1().size(), 60);
    // Laid out anew once shown: values with wider labels push the plot right of them.
    const double left = f.tab.chart()->plotArea().left();
    f.input1Fraction = -20000.0;
    f.feed(30);
    QTRY_VERIFY(f.tab.chart()->plotArea().left() > left + 10);
}

// Following the last minute, a new point is appended and what falls out of the minute is
// taken off, without drawing everything anew; one point before the range stays.
void TestTrendTab::followingSpanDrawsOnlyItsPoints() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(100, [](int poll) { return poll % 50 == 0; });
    QVERIFY(f.showDrawn());
    const int redraws = f.tab.redraws();
    f.feed(200, [](int poll) { return poll % 50 == 0; });
    QCOMPARE(f.tab.redraws(), redraws);
    QVERIFY(f.tab.isFollowing());
    QCOMPARE(f.tab.shownFrom(), f.newest() - 60000);
    const QList<QPointF> drawn = f.drawnInput1();
    QVERIFY(!drawn.isEmpty());
    QCOMPARE(qint64(drawn.last().x()), f.newest());
    QVERIFY2(drawn.size() <= 62, qPrintable(QString::number(drawn.size())));
    QVERIFY(drawn.size() >= 59);
    QVERIFY(qint64(drawn.first().x()) >= f.newest() - 61000);
    // Faults of the minute only: the one at poll 250.
    const QList<QPointF> faults = f.tab.drawnFaults(Trend::Input1);
    QCOMPARE(faults.size(), 1);
    QCOMPARE(qint64(faults.first().x()), f.pollTime(250));
}

void TestTrendTab::spanShowsItsTime_data() {
    QTest::addColumn<QString>("span");
    QTest::addColumn<qint64>("shown"); // 0: from the first point on
    QTest::newRow("1 мин") << QStringLiteral("1 мин") << MINUTE;
    QTest::newRow("10 мин") << QStringLiteral("10 мин") << 10 * MINUTE;
    QTest::newRow("60 мин") << QStringLiteral("60 мин") << 60 * MINUTE;
    QTest::newRow("Всё") << QStringLiteral("Всё") << qint64(0);
}

// Each choice of the list shows its own time up to the newest point, drawn from its start on,
// before and after new points come.
void TestTrendTab::spanShowsItsTime() {
    QFETCH(QString, span);
    QFETCH(qint64, shown);
    TabFixture f;
    f.feed(5000);
    QVERIFY(f.showDrawn());
    QVERIFY(chooseItem(f.tab.span_comboBox, span));
    for (int round = 0; round < 2; ++round) {
        const qint64 from = shown > 0 ? f.newest() - shown : f.start;
        QCOMPARE(f.tab.shownFrom(), from);
        QCOMPARE(f.tab.shownTo(), f.newest());
        const QList<QPointF> drawn = f.drawnInput1();
        QVERIFY(!drawn.isEmpty());
        QCOMPARE(qint64(drawn.last().x()), f.newest());
        // The line enters from the edge: its first point at the start or just before.
        QVERIFY2(qint64(drawn.first().x()) <= from && qint64(drawn.first().x()) > from - 30000,
                 qPrintable(QString::number(qint64(drawn.first().x()) - from)));
        f.feed(3);
    }
}

// A zoomed view follows again once the user picks a span in the list.
void TestTrendTab::spanChoiceFollowsAgainAfterAZoom() {
    TabFixture f;
    f.feed(1200);
    QVERIFY(f.showDrawn());
    const QRectF plot = f.tab.chart()->plotArea();
    f.tab.chart()->zoomIn(QRectF(plot.left(), plot.top(), plot.width() / 3, plot.height()));
    QTRY_VERIFY(!f.tab.isFollowing());
    f.feed(10);
    QVERIFY(f.tab.shownTo() < f.newest() - 5 * MINUTE);
    QVERIFY(chooseItem(f.tab.span_comboBox, QStringLiteral("60 мин")));
    QVERIFY(f.tab.isFollowing());
    QVERIFY(!f.tab.follow_button->isEnabled());
    QCOMPARE(f.tab.shownTo(), f.newest());
    QCOMPARE(f.tab.shownFrom(), f.newest() - 60 * MINUTE);
    f.feed(1);
    QCOMPARE(f.tab.shownTo(), f.newest());
    const QList<QPointF> drawn = f.drawnInput1();
    QVERIFY(!drawn.isEmpty());
    QCOMPARE(qint64(drawn.last().x()), f.newest());
}

// "Всё" over more points than are drawn: every n-th value, every fault, the newest.
void TestTrendTab::longSpanDrawsEveryNthValueAndAllFaults() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::WholeLink);
    f.feed(9000, [](int poll) { return poll % 1000 == 7; });
    QVERIFY(f.showDrawn());
    const QList<QPointF> drawn = f.drawnInput1();
    QVERIFY2(drawn.size() <= TrendTab::MAX_DRAWN + 40, qPrintable(QString::number(drawn.size())));
    QVERIFY(drawn.size() >= TrendTab::MAX_DRAWN / 2);
    QCOMPARE(qint64(drawn.last().x()), f.newest());
    QCOMPARE(f.tab.drawnFaults(Trend::Input1).size(), 9);
    QCOMPARE(f.tab.shownFrom(), f.start);
}

void TestTrendTab::drawnPointsKeepTheCap_data() {
    QTest::addColumn<int>("points");
    for (const int points : {999, 1000, 1001, 1500, 1999, 2000, 3001})
        QTest::newRow(qPrintable(QString::number(points))) << points;
}

// However many values are in range, no more than the cap are drawn, the first and the newest
// among them; up to the cap, all.
void TestTrendTab::drawnPointsKeepTheCap() {
    QFETCH(int, points);
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::Last60Minutes);
    f.feed(points);
    QVERIFY(f.showDrawn());
    const QList<QPointF> drawn = f.drawnInput1();
    QVERIFY(!drawn.isEmpty());
    QVERIFY2(drawn.size() <= TrendTab::MAX_DRAWN, qPrintable(QString::number(drawn.size())));
    QVERIFY2(drawn.size() >= std::min(points, TrendTab::MAX_DRAWN / 2 + 1),
             qPrintable(QString::number(drawn.size())));
    if (points <= TrendTab::MAX_DRAWN)
        QCOMPARE(drawn.size(), points);
    QCOMPARE(qint64(drawn.first().x()), f.start);
    QCOMPARE(qint64(drawn.last().x()), f.newest());
}

// Points polled while the tab shows, past the cap in range: a fault at any of them gets its
// mark, a new link starts a line piece of its own, and the cap holds.
void TestTrendTab::pointsAfterShowPastTheCap() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::Last60Minutes);
    f.feed(1500);
    QVERIFY(f.showDrawn());
    const int redraws = f.tab.redraws();
    // Two faults in a row: one of them falls between drawn values.
    f.feed(100, [](int poll) { return poll == 1520 || poll == 1521; });
    f.trend.startSection();
    const int sectionStart = f.polls;
    f.feed(1);
    f.trend.startSection();
    f.feed(50);
    QCOMPARE(f.tab.redraws(), redraws);

    const QList<QPointF> faults = f.tab.drawnFaults(Trend::Input1);
    QCOMPARE(faults.size(), 2);
    QCOMPARE(qint64(faults.at(0).x()), f.pollTime(1520));
    QCOMPARE(qint64(faults.at(1).x()), f.pollTime(1521));
    // Four pieces: up to the faults, on to the first new link, that link's single point, the
    // second link on.
    const QList<QList<QPointF>> lines = f.tab.drawnLines(Trend::Input1);
    QCOMPARE(lines.size(), 4);
    for (const QList<QPointF>& line : lines)
        QVERIFY(!line.isEmpty());
    QVERIFY(qint64(lines.at(0).last().x()) < f.pollTime(1520));
    QVERIFY(qint64(lines.at(1).first().x()) > f.pollTime(1521));
    QVERIFY(qint64(lines.at(1).last().x()) < f.pollTime(sectionStart));
    QCOMPARE(lines.at(2),
             QList<QPointF>{QPointF(double(f.pollTime(sectionStart)), 100.0 + sectionStart % 10)});
    QCOMPARE(qint64(lines.at(3).first().x()), f.pollTime(sectionStart + 1));
    // Following with a stride, the newest value may wait for the next to be drawn.
    QVERIFY(f.newest() - qint64(lines.at(3).last().x()) <= 1000);
    QVERIFY(f.drawnInput1().size() <= TrendTab::MAX_DRAWN * 2);
}

// A zoom by the user stops the following: new points leave the view where it is, until
// "К последним".
void TestTrendTab::userViewStaysUntilFollowAgain() {
    TabFixture f;
    f.feed(120);
    QVERIFY(f.showDrawn());
    QVERIFY(!f.tab.follow_button->isEnabled());
    const QRectF plot = f.tab.chart()->plotArea();
    // As the rubber band does once the user has dragged over the first half.
    f.tab.chart()->zoomIn(QRectF(plot.left(), plot.top(), plot.width() / 2, plot.height()));
    QTRY_VERIFY(!f.tab.isFollowing());
    QVERIFY(f.tab.follow_button->isEnabled());
    const qint64 from = f.tab.shownFrom();
    f.feed(30);
    QCOMPARE(f.tab.shownFrom(), from);
    QTest::mouseClick(f.tab.follow_button, Qt::LeftButton);
    QVERIFY(f.tab.isFollowing());
    QCOMPARE(f.tab.shownFrom(), f.newest() - 10 * 60000);
    const QList<QPointF> drawn = f.drawnInput1();
    QVERIFY(!drawn.isEmpty());
    QCOMPARE(qint64(drawn.last().x()), f.newest());
}

// The time labels stand on whole multiples of a round step, evenly, three or more in view and
// apart from each other, for each span, after a zoom to seconds, a turn of the wheel and a
// resize.
void TestTrendTab::timeLabelsOnRoundTimes() {
    TabFixture f;
    f.feed(3 * 3600);
    QVERIFY(f.showDrawn());
    QChart* chart = f.tab.chart();
    const auto check = [&](const char* what) {
        const QString context = QString::fromLatin1(what);
        const QList<qint64> ticks = f.tab.timeTicks();
        const QStringList labels = f.tab.timeLabels();
        QVERIFY2(ticks.size() >= 3, qPrintable(context));
        QCOMPARE(labels.size(), ticks.size());
        const qint64 step = ticks.at(1) - ticks.at(0);
        QVERIFY2(std::find(TimeTicks::STEPS_MS.begin(), TimeTicks::STEPS_MS.end(), step) !=
                     TimeTicks::STEPS_MS.end(),
                 qPrintable(context + u' ' + QString::number(step)));
        const QRectF plot = chart->plotArea();
        const double perMs = plot.width() / double(f.tab.shownTo() - f.tab.shownFrom());
        const QFontMetricsF metrics(
            static_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).value(0))->labelsFont());
        // As close as they keep apart: the next shorter step would run the labels together.
        const auto shorter =
            std::find(TimeTicks::STEPS_MS.begin(), TimeTicks::STEPS_MS.end(), step) - 1;
        if (shorter >= TimeTicks::STEPS_MS.begin()) {
            const QString widest =
                *shorter % 60000 == 0 ? QStringLiteral("00:00") : QStringLiteral("00:00:00");
            QVERIFY2(
                double(*shorter) * perMs <
                    metrics.horizontalAdvance(widest) + TimeTicks::LABEL_GAP_PX + 1,
                qPrintable(context + QStringLiteral(": a step of %1 ms would fit").arg(*shorter)));
        }
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            QVERIFY2(ticks.at(i) >= f.tab.shownFrom() && ticks.at(i) <= f.tab.shownTo(),
                     qPrintable(context));
            // The label reads the tick's own time, a whole multiple of the step.
            QCOMPARE(labelTime(labels.at(i)), ticks.at(i) % (24 * 3600 * 1000));
            QCOMPARE(ticks.at(i) % step, 0);
            if (i == 0)
                continue;
            QCOMPARE(ticks.at(i) - ticks.at(i - 1), step);
            const double room = double(step) * perMs;
            const double needed = (metrics.horizontalAdvance(labels.at(i)) +
                                   metrics.horizontalAdvance(labels.at(i - 1))) /
                                  2;
            QVERIFY2(
                room > needed,
                qPrintable(context + QStringLiteral(": %1 px for %2 px").arg(room).arg(needed)));
        }
    };
    for (const char* span : {"1 мин", "10 мин", "60 мин", "Всё"}) {
        QVERIFY(chooseItem(f.tab.span_comboBox, QString::fromUtf8(span)));
        check(span);
    }
    QVERIFY(chooseItem(f.tab.span_comboBox, QStringLiteral("1 мин")));
    // A drag over about seven seconds of the minute.
    const QRectF plot = chart->plotArea();
    chart->zoomIn(
        QRectF(plot.left() + plot.width() / 3, plot.top(), plot.width() * 7 / 60, plot.height()));
    QTRY_VERIFY(!f.tab.isFollowing());
    QVERIFY(f.tab.shownTo() - f.tab.shownFrom() < 10000);
    check("7 s zoom");
    const qint64 before = f.tab.shownFrom();
    turnWheel(f.tab.chartView()->viewport(), plot.center().toPoint(), 10);
    QVERIFY(f.tab.shownFrom() < before - 1000);
    check("wheel");
    // Closer than three labels would allow: the view stops at the shortest time shown.
    const QRectF now = chart->plotArea();
    chart->zoomIn(QRectF(now.left() + now.width() / 2, now.top(), now.width() / 10, now.height()));
    QTRY_COMPARE(f.tab.shownTo() - f.tab.shownFrom(), TrendTab::MIN_SHOWN_MS);
    check("closest zoom");
    // Ten minutes take 30 s steps on a wide chart, whole minutes on a narrower one.
    QVERIFY(chooseItem(f.tab.span_comboBox, QStringLiteral("10 мин")));
    for (const int width : {700, 1600}) {
        const double plotWidth = chart->plotArea().width();
        f.tab.resize(width, 500);
        QTRY_VERIFY(chart->plotArea().width() != plotWidth);
        check(width < 900 ? "narrow" : "wide");
    }
}

// The fault marks stand in their band above the chart, over the times of their polls, not in the
// chart among the values; the band reads "Ошибки".
void TestTrendTab::faultsInABandOfTheirOwn() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(50, [](int poll) { return poll == 30; });
    QVERIFY(f.showDrawn());
    QChart* chart = f.tab.chart();
    QChart* band = f.tab.faultChart();
    QVERIFY(band);
    // Nothing of the main chart draws a point of input 1 at the fault.
    for (QAbstractSeries* series : chart->series())
        if (auto* xy = qobject_cast<QXYSeries*>(series);
            xy && series->name().startsWith(TrendTab::channelName(Trend::Input1)))
            for (const QPointF& point : xy->points())
                QVERIFY(qint64(point.x()) != f.pollTime(30));
    const QList<QPointF> faults = f.tab.drawnFaults(Trend::Input1);
    QCOMPARE(faults.size(), 1);
    QCOMPARE(qint64(faults.first().x()), f.pollTime(30));
    QList<QAbstractSeries*> marks;
    for (QAbstractSeries* series : band->series())
        if (static_cast<QXYSeries*>(series)->count() > 0)
            marks.append(series);
    QCOMPARE(marks.size(), 1);
    // The band lies above the chart's plot and its time matches the chart's to the pixel.
    QChartView* bandView = f.tab.faultView();
    QChartView* view = f.tab.chartView();
    const QPointF inBand = band->mapToPosition(faults.first(), marks.first());
    const QPoint bandAt = bandView->mapTo(&f.tab, bandView->mapFromScene(band->mapToScene(inBand)));
    QVERIFY(!band->plotArea().isEmpty());
    QVERIFY(bandView->geometry().bottom() < view->geometry().top() + chart->plotArea().top());
    const QList<QPointF> drawn = f.drawnInput1();
    QVERIFY(!drawn.isEmpty());
    QAbstractSeries* line = nullptr;
    for (QAbstractSeries* series : chart->series())
        if (series->name().startsWith(TrendTab::channelName(Trend::Input1)) &&
            qobject_cast<QLineSeries*>(series))
            line = series;
    QVERIFY(line);
    const QPointF fault(double(f.pollTime(30)), 100.0);
    const QPoint chartAt = view->mapTo(
        &f.tab, view->mapFromScene(chart->mapToScene(chart->mapToPosition(fault, line))));
    QVERIFY2(std::abs(bandAt.x() - chartAt.x()) <= 1,
             qPrintable(QStringLiteral("%1 against %2").arg(bandAt.x()).arg(chartAt.x())));
    QVERIFY(band->axes(Qt::Vertical).value(0));
    QCOMPARE(static_cast<QCategoryAxis*>(band->axes(Qt::Vertical).value(0))->categoriesLabels(),
             QStringList{QStringLiteral("Ошибки")});
}

// The legend names each shown series with its unit, once however many pieces its line has, and
// a channel's faults once it has some; the currents dashed, their axis in their colours.
void TestTrendTab::legendNamesUnitsAndFaults() {
    TabFixture f;
    f.feed(20);
    f.trend.startSection();
    f.feed(20);
    QVERIFY(f.showDrawn());
    const QStringList noFaults =
        sorted({QStringLiteral("Холодный спай, °С"), QStringLiteral("Вход 1, °С"),
                QStringLiteral("Выход 1, мА")});
    const QStringList withFault = sorted(noFaults + QStringList{QStringLiteral("Вход 1: ошибка")});
    // The legend lays out its entries a moment after the lines come.
    QTRY_COMPARE(legendNames(f.tab.chart()), noFaults);
    f.feed(1, [](int) { return true; });
    QCOMPARE(legendNames(f.tab.chart()), withFault);
    // Off and on again: still one entry each.
    f.tab.channel_checkBoxes[Trend::Input1]->click();
    QCOMPARE(legendNames(f.tab.chart()),
             sorted({QStringLiteral("Холодный спай, °С"), QStringLiteral("Выход 1, мА")}));
    f.tab.channel_checkBoxes[Trend::Input1]->click();
    QCOMPARE(legendNames(f.tab.chart()), withFault);

    QColor temperatureLine;
    QColor currentLine;
    for (QAbstractSeries* series : f.tab.chart()->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        if (!line)
            continue;
        if (series->name() == QStringLiteral("Вход 1, °С")) {
            QCOMPARE(line->pen().style(), Qt::SolidLine);
            temperatureLine = line->pen().color();
        } else if (series->name() == QStringLiteral("Выход 1, мА")) {
            QCOMPARE(line->pen().style(), Qt::DashLine);
            currentLine = line->pen().color();
        }
    }
    QVERIFY(temperatureLine.isValid() && currentLine.isValid());
    // Warm against cold: red above blue for the current, the other way for the temperature.
    QVERIFY(currentLine.red() > currentLine.blue() + 100);
    QVERIFY(temperatureLine.blue() > temperatureLine.red() + 100);
    QValueAxis* currentAxis = nullptr;
    for (QAbstractAxis* axis : f.tab.chart()->axes(Qt::Vertical))
        if (axis->isVisible() && axis->alignment() == Qt::AlignRight)
            currentAxis = static_cast<QValueAxis*>(axis);
    QVERIFY(currentAxis);
    QCOMPARE(currentAxis->titleText(), QStringLiteral("Ток, мА"));
    QVERIFY(currentAxis->labelsColor().red() > currentAxis->labelsColor().blue() + 100);
}

// Paused, the picture stays as it was; going on draws what came meanwhile.
void TestTrendTab::pauseHoldsThePicture() {
    TabFixture f;
    f.feed(10);
    QVERIFY(f.showDrawn());
    QCOMPARE(f.drawnInput1().size(), 10);
    QTest::mouseClick(f.tab.pause_button, Qt::LeftButton);
    f.feed(10);
    QCOMPARE(f.drawnInput1().size(), 10);
    QTest::mouseClick(f.tab.pause_button, Qt::LeftButton);
    QCOMPARE(f.drawnInput1().size(), 20);
    QTest::mouseClick(f.tab.clear_button, Qt::LeftButton);
    QVERIFY(f.drawnInput1().isEmpty());
    QCOMPARE(f.trend.series(Trend::Input1).size(), 0);
}

// The lines drawn in turns after a show: a point polled meanwhile is drawn once they are through;
// hidden meanwhile, the tab draws no more until it shows again, and then all of it.
void TestTrendTab::drawingInTurnsAfterAShow() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::Last60Minutes);
    f.feed(3000);
    // One pass of the event loop at a time, to be there while the turns run.
    const auto untilDrawing = [&f] {
        QElapsedTimer clock;
        clock.start();
        while (!f.tab.isDrawing() && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
        return f.tab.isDrawing();
    };
    f.tab.show();
    QVERIFY(untilDrawing());
    f.feed(1);
    QTRY_VERIFY(f.settled());
    QList<QPointF> drawn = f.drawnInput1();
    QVERIFY(!drawn.isEmpty());
    QCOMPARE(qint64(drawn.last().x()), f.newest());

    f.tab.hide();
    f.feed(1);
    f.tab.show();
    QVERIFY(untilDrawing());
    f.tab.hide();
    const int redraws = f.tab.redraws();
    const qsizetype outputPieces = f.tab.drawnLines(Trend::Output1).size();
    QTest::qWait(100);
    QVERIFY(!f.tab.isDrawing());
    QCOMPARE(f.tab.redraws(), redraws);
    QCOMPARE(f.tab.drawnLines(Trend::Output1).size(), outputPieces);
    f.tab.show();
    QTRY_VERIFY(!f.tab.isDrawing() && f.tab.redraws() > redraws);
    drawn = f.drawnInput1();
    QVERIFY(!drawn.isEmpty());
    QCOMPARE(qint64(drawn.last().x()), f.newest());
    const QList<QList<QPointF>> output = f.tab.drawnLines(Trend::Output1);
    QVERIFY(!output.isEmpty() && !output.last().isEmpty());
    QCOMPARE(qint64(output.last().last().x()), f.newest());
}

void TestTrendTab::userActsWhileTheFirstShowDraws_data() {
    // Waits of the event loop after the show, before the act; -1: the act before the show.
    QTest::addColumn<int>("turns");
    QTest::addColumn<QString>("act");
    for (const int turns : {-1, 0, 1, 3, 6, 10, 16})
        for (const char* act : {"span", "switch", "pause", "fault"})
            QTest::addRow("%s after %d turns", act, turns) << turns << QString::fromLatin1(act);
}

// Whatever the user does while the first show draws in its turns, the chart ends up as that asks:
// a span chosen draws that span, a channel turned off is drawn and named nowhere, a pause holds
// until it is let go, a fault polled meanwhile has its mark and its legend entry.
void TestTrendTab::userActsWhileTheFirstShowDraws() {
    QFETCH(int, turns);
    QFETCH(QString, act);
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::Last60Minutes);
    // More than the hour shown, drawn with a stride.
    f.feed(4000);
    if (turns >= 0)
        f.tab.show();
    for (int turn = 0; turn < turns; ++turn) {
        // A pass with a timer due: the turns run on timers.
        QTest::qWait(2);
    }
    if (act == u"span") {
        QVERIFY(chooseItem(f.tab.span_comboBox, QStringLiteral("1 мин")));
    } else if (act == u"switch") {
        f.tab.channel_checkBoxes[Trend::Output1]->click();
    } else if (act == u"pause") {
        f.tab.pause_button->click();
        f.feed(5);
        QTest::qWait(50);
        f.tab.pause_button->click();
    } else {
        f.feed(1, [](int) { return true; });
    }
    f.tab.show();
    QTRY_VERIFY(f.settled() && f.tab.faultView());
    QVERIFY(f.tab.isFollowing());
    QTest::qWait(20);
    QVERIFY(!f.tab.isDrawing());
    const QList<QPointF> drawn = f.drawnInput1();
    QVERIFY(!drawn.isEmpty());
    // The newest value: with a fault polled last, one of the values before it.
    if (act == u"fault")
        QVERIFY(qint64(drawn.last().x()) >= f.newest() - 10000);
    else
        QCOMPARE(qint64(drawn.last().x()), f.newest());
    QCOMPARE(f.tab.shownTo(), f.newest());
    const qint64 span = act == u"span" ? MINUTE : 60 * MINUTE;
    QCOMPARE(f.tab.shownFrom(), f.newest() - span);
    QVERIFY(qint64(drawn.first().x()) <= f.newest() - span);
    QVERIFY(qint64(drawn.first().x()) > f.newest() - span - 30000);
    QStringList names = {QStringLiteral("Холодный спай, °С"), QStringLiteral("Вход 1, °С")};
    if (act != u"switch")
        names.append(QStringLiteral("Выход 1, мА"));
    if (act == u"fault") {
        names.append(QStringLiteral("Вход 1: ошибка"));
        QCOMPARE(f.tab.drawnFaults(Trend::Input1),
                 QList<QPointF>{QPointF(double(f.newest()), 3.0)});
    }
    QTRY_COMPARE(legendNames(f.tab.chart()), sorted(names));
    // Every piece of every line has its points: none left empty by a turn that gave way.
    for (int c = 0; c < Trend::CHANNELS; ++c)
        for (const QList<QPointF>& piece : f.tab.drawnLines(Trend::Channel(c)))
            QVERIFY2(!piece.isEmpty(), qPrintable(TrendTab::channelName(Trend::Channel(c))));
}

// Resting the pointer near a point of the line, or on a fault mark in the band, tells its time
// and value; away from any point, nothing.
void TestTrendTab::pointerOnAPointShowsItsTimeAndValue() {
    TabFixture f;
    f.input1Fraction = 0.5;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(40, [](int poll) { return poll == 30; });
    QVERIFY(f.showDrawn());
    // Where a point is drawn, in the viewport of its view.
    const auto placeOf = [](QChartView* view, const QPointF& point) -> QPoint {
        QChart* chart = view->chart();
        for (QAbstractSeries* series : chart->series())
            if (series->isVisible() && static_cast<QXYSeries*>(series)->points().contains(point))
                return view->mapFromScene(
                    chart->mapToScene(chart->mapToPosition(point, series)).toPoint());
        return QPoint(-1, -1);
    };
    const auto rest = [](QChartView* view, const QPoint& at) -> QString {
        // A tool tip fades out a moment after it is told to.
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000))
            return QStringLiteral("<the last tool tip stays>");
        QTest::mouseMove(view->viewport(), at + QPoint(6, 2));
        QTest::mouseMove(view->viewport(), at);
        if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000))
            return QString();
        // It stays while the pointer rests.
        const QString text = QToolTip::text();
        QTest::qWait(1000);
        return QToolTip::isVisible() ? text : QStringLiteral("<gone: %1>").arg(text);
    };
    const QPoint value = placeOf(f.tab.chartView(), QPointF(double(f.pollTime(22)), 102.5));
    QVERIFY(value.x() >= 0);
    // A few pixels off the line, as a hand rests.
    QCOMPARE(rest(f.tab.chartView(), value + QPoint(1, -3)),
             QStringLiteral("08:00:22.042  Вход 1: 102.5 °С"));
    const QPoint current = placeOf(f.tab.chartView(), QPointF(double(f.pollTime(25)), 12.0));
    QVERIFY(current.x() >= 0);
    QCOMPARE(rest(f.tab.chartView(), current), QStringLiteral("08:00:25.042  Выход 1: 12 мА"));
    const QList<QPointF> faults = f.tab.drawnFaults(Trend::Input1);
    QVERIFY(!faults.isEmpty());
    const QPoint fault = placeOf(f.tab.faultView(), faults.first());
    QVERIFY(fault.x() >= 0);
    QCOMPARE(rest(f.tab.faultView(), fault), QStringLiteral("08:00:30.042  Вход 1: ошибка"));
    // Half way between the temperatures and the current, no point is near.
    const QPoint empty(
        (value.x() + current.x()) / 2,
        (placeOf(f.tab.chartView(), QPointF(double(f.pollTime(23)), 20.0)).y() + current.y()) / 2);
    QCOMPARE(rest(f.tab.chartView(), empty), QString());
}

QTEST_MAIN(TestTrendTab)
#include "test_trendtab.moc"
