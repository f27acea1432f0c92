#include "trendtab/TabFixture.h"

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QToolTip>
#include <QXYSeries>

// The tool tip of a point under a real X server: the pointer is moved by the server (a warp, as
// a mouse does), so the events come as a user's would, not posted by the test.
class TestTrendPointer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void restingPointerShowsThePoint();
};

void TestTrendPointer::initTestCase() {
    useUtc();
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X server (the suite runs it under xvfb-run)");
}

void TestTrendPointer::restingPointerShowsThePoint() {
    TabFixture f;
    f.input1Fraction = 0.5;
    f.tab.resize(1000, 600);
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(40, [](int poll) { return poll == 30; });
    f.tab.show();
    // Tool tips show for the active window, as the user's is.
    f.tab.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.tab));
    QTRY_VERIFY(f.settled());
    // Laid out and painted before the pointer comes.
    QTest::qWait(300);

    const auto globalPlace = [](QChartView* view, const QPointF& point) -> QPoint {
        QChart* chart = view->chart();
        for (QAbstractSeries* series : chart->series())
            if (series->isVisible() && static_cast<QXYSeries*>(series)->points().contains(point))
                return view->viewport()->mapToGlobal(view->mapFromScene(
                    chart->mapToScene(chart->mapToPosition(point, series)).toPoint()));
        return QPoint(-1, -1);
    };
    const auto rest = [](const QPoint& at) -> QString {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000))
            return QStringLiteral("<the last tool tip stays>");
        // Along a short way in, then still.
        for (int step = 4; step >= 0; --step) {
            QCursor::setPos(at + QPoint(3 * step, 2 * step));
            QTest::qWait(30);
        }
        if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000))
            return QString();
        // And it stays while the pointer rests, past the moment the view's own tool tip comes.
        const QString text = QToolTip::text();
        QTest::qWait(1500);
        return QToolTip::isVisible() ? text : QStringLiteral("<gone: %1>").arg(text);
    };

    const QPoint value = globalPlace(f.tab.chartView(), QPointF(double(f.pollTime(22)), 102.5));
    QVERIFY(value.x() >= 0);
    QCOMPARE(rest(value + QPoint(1, -2)), QStringLiteral("08:00:22.042  Вход 1: 102.5 °С"));
    const QList<QPointF> faults = f.tab.drawnFaults(Trend::Input1);
    QVERIFY(!faults.isEmpty());
    const QPoint fault = globalPlace(f.tab.faultView(), faults.first());
    QVERIFY(fault.x() >= 0);
    QCOMPARE(rest(fault), QStringLiteral("08:00:30.042  Вход 1: ошибка"));
    QCOMPARE(rest(value + QPoint(0, -20)), QString());
}

QTEST_MAIN(TestTrendPointer)
#include "test_trendpointer.moc"
