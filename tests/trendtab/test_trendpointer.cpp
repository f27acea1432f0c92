#include "trendtab/TabFixture.h"

#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QToolTip>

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
    // The suite runs it under xvfb-run: anywhere else it proves nothing, and says so.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QFAIL("needs an X server: run it under xvfb-run");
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
    // Laid out and painted before the pointer comes.
    QTest::qWait(300);

    const auto globalPlace = [&f](const QCPAbstractPlottable* graph, double key, double value) {
        return f.tab.plot()->mapToGlobal(QPoint(int(graph->keyAxis()->coordToPixel(key)),
                                                int(graph->valueAxis()->coordToPixel(value))));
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

    const QPoint value =
        globalPlace(f.tab.line(Trend::Input1), double(f.pollTime(22)), f.input1(22));
    QCOMPARE(rest(value + QPoint(1, -2)), QStringLiteral("08:00:22.042  Вход 1: 102.5 °С"));
    const QPoint fault = globalPlace(f.tab.faultMarks(Trend::Input1), double(f.pollTime(30)), 3.0);
    QCOMPARE(rest(fault), QStringLiteral("08:00:30.042  Вход 1: ошибка: Повреждение датчика"));
    QCOMPARE(rest(value + QPoint(0, -20)), QString());
}

QTEST_MAIN(TestTrendPointer)
#include "test_trendpointer.moc"
