#include "Binders/FormattedFloat.h"
#include "Window/RecordFileDialog.h"
#include "Window/TrendGraphData.h"
#include "support/HangGuard.h"
#include "support/UserActions.h"
#include "trendtab/TabFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 MINUTE = 60 * 1000;

QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The names of the legend's entries, sorted.
QStringList legendNames(QCustomPlot* plot) {
    QStringList names;
    for (int i = 0; i < plot->legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i)))
            // The name without the value the legend shows beside it.
            names.append(item->plottable()->name().section(
                QStringLiteral(": "), 0, item->plottable()->name().contains(u',') ? 0 : 1));
    names.sort();
    return names;
}

QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

// The visible message box over the window, if one shows.
QMessageBox* shownBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Where a time falls on the plot, in its own pixels, halfway down.
QPoint placeOf(TrendTab& tab, qint64 time) {
    const QRect plot = tab.plotRect()->rect();
    return QPoint(int(std::lround(tab.timeAxis()->coordToPixel(double(time)))), plot.center().y());
}

// Pixels of a colour (give or take a little) in a picture.
int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 &&
                std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

} // namespace

class TestTrendTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyPointDrawn_data();
    void everyPointDrawn();
    void spanShowsItsTime_data();
    void spanShowsItsTime();
    void userViewStaysUntilFollowAgain();
    void wheelZoomsTheAxisUnderIt_data();
    void wheelZoomsTheAxisUnderIt();
    void valueAxes();
    void bandSharesTheTime_data();
    void bandSharesTheTime();
    void faultsNamedAndShaded();
    void legendNamesUnitsAndFaults();
    void pauseHoldsThePicture();
    void plotLetsGoWithTheRing();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void cursorsReadOut();
    void cursorsOnAZoomAndAPause();
    void recordingOpened();
    void recordingRefused();
    void imageSaved_data();
    void imageSaved();
    void grabShowsTheLines();
};

void TestTrendTab::initTestCase() {
    useUtc();
}

void TestTrendTab::everyPointDrawn_data() {
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("10 min, 300, polled while shown") << int(TrendTab::Last10Minutes) << 300 << true;
    QTest::newRow("60 min, 5000, polled while hidden")
        << int(TrendTab::Last60Minutes) << 5000 << false;
    QTest::newRow("all of a day, polled while hidden")
        << int(TrendTab::WholeLink) << 86400 << false;
}

// Every value of the trend is in the plot's line, whatever the span, polled while the tab shows
// or before: no stride, no drawing in turns; a fault and a new link break the line.
void TestTrendTab::everyPointDrawn() {
    QFETCH(int, span);
    QFETCH(int, points);
    QFETCH(bool, shownFirst);
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(span);
    if (shownFirst)
        QVERIFY(f.show());
    const auto fault = [points](int poll) { return poll == points / 2; };
    f.feed(points / 4, fault);
    f.trend.startSection();
    f.feed(points - points / 4, fault);
    if (!shownFirst)
        QVERIFY(f.show());
    const QList<QPointF> drawn = f.drawnInput1();
    QCOMPARE(drawn.size(), points - 1);
    QCOMPARE(qint64(drawn.first().x()), f.start);
    QCOMPARE(qint64(drawn.last().x()), f.newest());
    QCOMPARE(drawn.at(1).y(), f.input1(1));
    QCOMPARE(linePieces(f.tab.line(Trend::Input1)).size(), 3);
    QCOMPARE(graphPoints(f.tab.line(Trend::Output1)).size(), points);
    QCOMPARE(linePieces(f.tab.line(Trend::Output1)).size(), 2);
    QCOMPARE(eventMarks(f.tab.faultMarks(Trend::Input1)),
             QList<QPointF>{QPointF(double(f.pollTime(points / 2)), 3.0)});
    QVERIFY(f.tab.line(Trend::Input1)->adaptiveSampling());
    QCOMPARE(f.tab.shownTo(), f.newest());
}

void TestTrendTab::spanShowsItsTime_data() {
    QTest::addColumn<QString>("span");
    QTest::addColumn<qint64>("shown"); // 0: from the first point on
    QTest::newRow("1 мин") << s("1 мин") << MINUTE;
    QTest::newRow("10 мин") << s("10 мин") << 10 * MINUTE;
    QTest::newRow("60 мин") << s("60 мин") << 60 * MINUTE;
    QTest::newRow("Всё") << s("Всё") << qint64(0);
}

// Each choice of the list shows its own time up to the newest point, before and after new points.
void TestTrendTab::spanShowsItsTime() {
    QFETCH(QString, span);
    QFETCH(qint64, shown);
    TabFixture f;
    f.feed(5000);
    QVERIFY(f.show());
    QVERIFY(chooseItem(f.tab.span_comboBox, span));
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(f.tab.shownFrom(), shown > 0 ? f.newest() - shown : f.start);
        QCOMPARE(f.tab.shownTo(), f.newest());
        f.feed(3);
    }
}

// A drag over the plot zooms into the time dragged over and stops the following, until
// "К последним"; no closer than the shortest time shown; a right click zooms out.
void TestTrendTab::userViewStaysUntilFollowAgain() {
    TabFixture f;
    f.feed(600);
    QVERIFY(f.show());
    f.tab.plot()->replot();
    QVERIFY(!f.tab.follow_button->isEnabled());
    const QPoint from = placeOf(f.tab, f.pollTime(100));
    const QPoint to = placeOf(f.tab, f.pollTime(300));
    QTest::mousePress(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(f.tab.plot(), (from + to) / 2);
    QTest::mouseMove(f.tab.plot(), to);
    QTest::mouseRelease(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, to);
    QVERIFY(!f.tab.isFollowing());
    QVERIFY(f.tab.follow_button->isEnabled());
    QVERIFY(std::abs(f.tab.shownFrom() - f.pollTime(100)) < 3000);
    QVERIFY(std::abs(f.tab.shownTo() - f.pollTime(300)) < 3000);
    const qint64 shownFrom = f.tab.shownFrom();
    f.feed(10);
    QCOMPARE(f.tab.shownFrom(), shownFrom);
    // The closest zoom.
    f.tab.plot()->replot();
    const QPoint near = placeOf(f.tab, f.pollTime(200));
    QTest::mousePress(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, near);
    QTest::mouseMove(f.tab.plot(), near + QPoint(5, 0));
    QTest::mouseRelease(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, near + QPoint(10, 0));
    QCOMPARE(f.tab.shownTo() - f.tab.shownFrom(), TrendTab::MIN_SHOWN_MS);
    QTest::mouseClick(f.tab.plot(), Qt::RightButton, Qt::NoModifier, near);
    QCOMPARE(f.tab.shownTo() - f.tab.shownFrom(), 2 * TrendTab::MIN_SHOWN_MS);
    QTest::mouseClick(f.tab.follow_button, Qt::LeftButton);
    QVERIFY(f.tab.isFollowing());
    QCOMPARE(f.tab.shownTo(), f.newest());
    QCOMPARE(f.tab.shownFrom(), f.newest() - 10 * MINUTE);
}

void TestTrendTab::wheelZoomsTheAxisUnderIt_data() {
    QTest::addColumn<QString>("over");
    QTest::newRow("temperature axis") << s("temperature");
    QTest::newRow("current axis") << s("current");
    QTest::newRow("plot") << s("plot");
    QTest::newRow("band") << s("band");
}

// The wheel over a value axis zooms that axis alone, over the plot or the band the time.
void TestTrendTab::wheelZoomsTheAxisUnderIt() {
    QFETCH(QString, over);
    TabFixture f;
    f.feed(600);
    QVERIFY(f.show());
    f.tab.plot()->replot();
    const QRect plot = f.tab.plotRect()->rect();
    QPoint at = plot.center();
    if (over == u"temperature")
        at = QPoint(plot.left() - 10, plot.center().y());
    else if (over == u"current")
        at = QPoint(plot.right() + 10, plot.center().y());
    else if (over == u"band")
        at = f.tab.faultBand()->rect().center();
    const QCPRange time = f.tab.timeAxis()->range();
    const QCPRange temperature = f.tab.temperatureAxis()->range();
    const QCPRange current = f.tab.currentAxis()->range();
    turnWheel(f.tab.plot(), at, 2);
    const bool timeZoomed = over == u"plot" || over == u"band";
    QCOMPARE(f.tab.timeAxis()->range().size() < time.size(), timeZoomed);
    QCOMPARE(f.tab.temperatureAxis()->range().size() < temperature.size(), over == u"temperature");
    QCOMPARE(f.tab.currentAxis()->range().size() < current.size(), over == u"current");
    if (timeZoomed) {
        // Round the pointer: the time under it stays where it was.
        QVERIFY(!f.tab.isFollowing());
        QVERIFY(std::abs(f.tab.timeAxis()->pixelToCoord(at.x()) -
                         (time.lower + time.size() * (at.x() - plot.left()) / plot.width())) <
                2000);
    }
    // A new point keeps a zoomed value axis.
    const QCPRange zoomed = f.tab.temperatureAxis()->range();
    f.feed(1);
    if (over == u"temperature")
        QCOMPARE(f.tab.temperatureAxis()->range(), zoomed);
}

// The current axis stands at 0 to 24 mA whatever the currents, hidden while no current shows;
// the temperature axis fits the temperatures shown, with a margin.
void TestTrendTab::valueAxes() {
    TabFixture f;
    f.feed(120);
    QVERIFY(f.show());
    QCPAxis* current = f.tab.currentAxis();
    QVERIFY(current->visible());
    QCOMPARE(current->range(), QCPRange(0.0, 24.0));
    QCOMPARE(f.tab.line(Trend::Output1)->valueAxis(), current);
    const QCPRange temperature = f.tab.temperatureAxis()->range();
    // 20 °C to 109 °C, at least half a degree more each way, no more than a tenth of the span.
    QVERIFY(temperature.lower < 20.0 - 0.4 && temperature.lower > 20.0 - 10.0);
    QVERIFY(temperature.upper > 109.0 + 0.4 && temperature.upper < 109.0 + 10.0);
    // The cold junction off: input 1 alone.
    QTest::mouseClick(f.tab.channel_checkBoxes[Trend::ColdJunction], Qt::LeftButton);
    QVERIFY(f.tab.temperatureAxis()->range().lower > 99.0);
    QTest::mouseClick(f.tab.channel_checkBoxes[Trend::Output1], Qt::LeftButton);
    QVERIFY(!current->visible());
    QTest::mouseClick(f.tab.channel_checkBoxes[Trend::Output1], Qt::LeftButton);
    QVERIFY(current->visible());
    QCOMPARE(current->range(), QCPRange(0.0, 24.0));
    // A device whose outputs are off reads 0 mA: the axis stays put.
    f.trend.setTwoChannels(false);
    QVERIFY(!f.tab.channel_checkBoxes[Trend::Output2]->isVisible());
    QCOMPARE(current->range(), QCPRange(0.0, 24.0));
}

void TestTrendTab::bandSharesTheTime_data() {
    QTest::addColumn<QString>("after");
    QTest::newRow("following") << s("following");
    QTest::newRow("a zoom") << s("zoom");
    QTest::newRow("a resize") << s("resize");
}

// The fault band is an axis rect of the plot, above it: its time is the plot's, to the pixel,
// after following, a zoom and a resize.
void TestTrendTab::bandSharesTheTime() {
    QFETCH(QString, after);
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(100, [](int poll) { return poll % 7 == 0; });
    QVERIFY(f.show());
    if (after == u"following") {
        f.feed(30, [](int poll) { return poll % 7 == 0; });
    } else if (after == u"zoom") {
        f.tab.timeAxis()->setRange(double(f.pollTime(70)), double(f.pollTime(90)));
    } else {
        f.tab.resize(1400, 700);
        f.drawn();
    }
    f.tab.plot()->replot();
    QCOMPARE(f.tab.bandTimeAxis()->range(), f.tab.timeAxis()->range());
    const QRect band = f.tab.faultBand()->rect();
    const QRect plot = f.tab.plotRect()->rect();
    QCOMPARE(band.left(), plot.left());
    QCOMPARE(band.right(), plot.right());
    QVERIFY(band.bottom() < plot.top());
    const QList<QPointF> marks = eventMarks(f.tab.faultMarks(Trend::Input1));
    QVERIFY(!marks.isEmpty());
    for (const QPointF& mark : marks)
        QCOMPARE(f.tab.bandTimeAxis()->coordToPixel(mark.x()),
                 f.tab.timeAxis()->coordToPixel(mark.x()));
}

// A fault's mark sits in the band, its time is shaded across the plot, and its tool tip names
// the error word's bits as the state tab does, at the local time of day.
void TestTrendTab::faultsNamedAndShaded() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(30);
    f.feed(
        3, [](int) { return true; }, 1 | 8);
    f.feed(10);
    QVERIFY(f.show());
    f.tab.plot()->replot();
    // Shaded from the first fault to the poll after the last.
    const QList<FaultEvent> shade = f.tab.faultShade(Trend::Input1)->source()->events();
    QCOMPARE(shade.size(), 1);
    QCOMPARE(shade.first().start, f.pollTime(30));
    QCOMPARE(shade.first().end, f.pollTime(33));
    QCOMPARE(f.tab.faultShade(Trend::Input1)->columns().size(), 1);
    QCOMPARE(f.tab.faultShade(Trend::Input1)->valueAxis()->range(), QCPRange(0.0, 1.0));

    QCOMPARE(TrendTab::faultText(Trend::Input1, 1 | 8),
             s("ошибка: Повреждение датчика, Аппаратная ошибка АЦП"));
    QCOMPARE(TrendTab::faultText(Trend::Output1, 4 | 1), s("ошибка: Обрыв цепи"));
    QCOMPARE(TrendTab::faultText(Trend::Input2, 4), s("ошибка: Выход за верхнюю границу"));
    // Output 2's error word is an output's, as output 1's.
    QCOMPARE(TrendTab::faultText(Trend::Output2, 4 | 1), s("ошибка: Обрыв цепи"));
    // The pointer resting on a mark in the band, and on a value of the line.
    const auto tipAt = [&f](const QPoint& at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, f.tab.plot()->mapToGlobal(at));
        QCoreApplication::sendEvent(f.tab.plot(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QPoint mark(int(f.tab.bandTimeAxis()->coordToPixel(double(f.pollTime(31)))),
                      int(f.tab.faultBand()->axis(QCPAxis::atLeft)->coordToPixel(3.0)));
    QCOMPARE(tipAt(mark + QPoint(1, 1)),
             s("08:00:31.042  Вход 1: ошибка: Повреждение датчика, Аппаратная ошибка АЦП"));
    const QPoint value(int(f.tab.timeAxis()->coordToPixel(double(f.pollTime(22)))),
                       int(f.tab.temperatureAxis()->coordToPixel(f.input1(22))));
    QCOMPARE(tipAt(value + QPoint(0, -3)), s("08:00:22.042  Вход 1: 102.0 °С"));
    // The times of day are the user's own: 08:00 UTC is 13:30 at +5:30.
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    const QString markTip = tipAt(mark + QPoint(1, 1));
    const QString valueTip = tipAt(value + QPoint(0, -3));
    useUtc();
    QVERIFY2(markTip.startsWith(s("13:30:31.042  Вход 1: ошибка")), qPrintable(markTip));
    QCOMPARE(valueTip, s("13:30:22.042  Вход 1: 102.0 °С"));
    // Hidden, a channel's points have no tip.
    QTest::mouseClick(f.tab.channel_checkBoxes[Trend::Input1], Qt::LeftButton);
    QCOMPARE(tipAt(value + QPoint(0, -3)), QString());
    QCOMPARE(tipAt(mark), QString());
}

// The legend names each shown series with its unit, and a channel's faults once it has some;
// the currents dashed, their axis in their colours.
void TestTrendTab::legendNamesUnitsAndFaults() {
    TabFixture f;
    f.feed(20);
    f.trend.startSection();
    f.feed(20);
    QVERIFY(f.show());
    const QStringList noFaults = sorted({s("Холодный спай, °С"), s("Вход 1, °С"), s("Вход 2, °С"),
                                         s("Выход 1, мА"), s("Выход 2, мА")});
    QCOMPARE(legendNames(f.tab.plot()), noFaults);
    f.feed(1, [](int) { return true; });
    const QStringList withFault = sorted(noFaults + QStringList{s("Вход 1: ошибка")});
    QCOMPARE(legendNames(f.tab.plot()), withFault);
    // Each entry whole, with its value, beside the cursors' read-out too: none squeezed by
    // another.
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    QTRY_VERIFY(f.tab.cursor_readout->isVisible());
    QCoreApplication::processEvents();
    f.tab.plot()->replot();
    QCPLegend* legend = f.tab.plot()->legend;
    int entries = 0;
    for (int i = 0; i < legend->itemCount(); ++i) {
        const QCPAbstractLegendItem* entry = legend->item(i);
        if (!entry)
            continue;
        ++entries;
        QVERIFY2(entry->outerRect().width() >= entry->minimumOuterSizeHint().width(),
                 qPrintable(QString::number(i)));
    }
    QCOMPARE(entries, 6);
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    QTest::mouseClick(f.tab.channel_checkBoxes[Trend::Input1], Qt::LeftButton);
    QCOMPARE(legendNames(f.tab.plot()),
             sorted({s("Холодный спай, °С"), s("Вход 2, °С"), s("Выход 1, мА"), s("Выход 2, мА")}));
    QTest::mouseClick(f.tab.channel_checkBoxes[Trend::Input1], Qt::LeftButton);
    QCOMPARE(legendNames(f.tab.plot()), withFault);
    QCOMPARE(f.tab.line(Trend::Input1)->pen().style(), Qt::SolidLine);
    QCOMPARE(f.tab.line(Trend::Output1)->pen().style(), Qt::DashLine);
    const QColor current = f.tab.line(Trend::Output1)->pen().color();
    const QColor temperature = f.tab.line(Trend::Input1)->pen().color();
    QVERIFY(current.red() > current.blue() + 100);
    QVERIFY(temperature.blue() > temperature.red() + 100);
    QCOMPARE(f.tab.currentAxis()->label(), s("Ток, мА"));
    QVERIFY(f.tab.currentAxis()->tickLabelColor().red() >
            f.tab.currentAxis()->tickLabelColor().blue() + 100);
}

// Paused, the picture stays as it was; going on draws what came meanwhile.
void TestTrendTab::pauseHoldsThePicture() {
    TabFixture f;
    f.feed(10);
    QVERIFY(f.show());
    QCOMPARE(f.drawnInput1().size(), 10);
    QTest::mouseClick(f.tab.pause_button, Qt::LeftButton);
    const qint64 to = f.tab.shownTo();
    f.feed(10);
    QCOMPARE(f.drawnInput1().size(), 10);
    QCOMPARE(f.tab.shownTo(), to);
    QTest::mouseClick(f.tab.pause_button, Qt::LeftButton);
    QCOMPARE(f.drawnInput1().size(), 20);
    QCOMPARE(f.tab.shownTo(), f.newest());
}

// What the trend's rings let go of (points more than a day older than the newest) goes from the
// plot too: its lines hold exactly the ring's points, polled while shown or hidden. A graph's
// list takes the room the oldest left again: one-in-one-out points never regrow it.
void TestTrendTab::plotLetsGoWithTheRing() {
    for (const bool shown : {true, false}) {
        TabFixture f;
        f.tab.span_comboBox->setCurrentIndex(TrendTab::WholeLink);
        if (shown)
            QVERIFY(f.show());
        f.feed(40);
        // Nearly a day on: by the last poll, the first 25 are more than a day older than it.
        f.polls += 24 * 60 * 60 - 44;
        f.feed(30);
        if (!shown)
            QVERIFY(f.show());
        const TrendSeries& ring = f.trend.series(Trend::Input1);
        QCOMPARE(ring.size(), 45);
        QList<QPointF> kept;
        for (qsizetype i = 0; i < ring.size(); ++i)
            kept.append(QPointF(double(ring.at(i).time), double(ring.at(i).value)));
        QCOMPARE(f.drawnInput1(), kept);
        QCOMPARE(graphPoints(f.tab.line(Trend::ColdJunction)).size(), 45);
        QCOMPARE(f.tab.shownFrom(), ring.at(0).time);
    }

    TrendGraphData data;
    data.makeRoom(100);
    QVERIFY(data.capacity() >= 100);
    qsizetype room = 0;
    for (int i = 0; i < 20000; ++i) {
        data.append(i, 2.0 * i);
        data.removeBefore(i - 80.5);
        if (i == 2000)
            room = data.capacity();
    }
    QCOMPARE(data.capacity(), room);
    QCOMPARE(data.size(), 81);
    for (int i = 0; i < 81; ++i) {
        QCOMPARE((data.constBegin() + i)->key, 20000.0 - 81 + i);
        QCOMPARE((data.constBegin() + i)->value, 2.0 * (20000 - 81 + i));
    }
}

void TestTrendTab::clearAsksFirst_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
}

// "Очистить" asks before the points go: Return clears, Escape keeps them.
void TestTrendTab::clearAsksFirst() {
    QFETCH(int, key);
    QFETCH(bool, cleared);
    TabFixture f;
    f.feed(10);
    QVERIFY(f.show());
    QTest::mouseClick(f.tab.clear_button, Qt::LeftButton);
    QCOMPARE(f.trend.series(Trend::Input1).size(), 10);
    QTRY_VERIFY(shownBox());
    QMessageBox* box = shownBox();
    QCOMPARE(box->text(), s("Удалить все точки тренда?"));
    QCOMPARE(box->icon(), QMessageBox::Question);
    QTest::keyClick(box, Qt::Key(key));
    QTRY_VERIFY(!shownBox());
    QCOMPARE(f.trend.series(Trend::Input1).isEmpty(), cleared);
    QCOMPARE(f.drawnInput1().isEmpty(), cleared);
}

// Two cursors: a click places the nearer on the nearest poll, a drag moves it, Left and Right
// step the last moved a poll; the read-out tells their times, each shown channel's values, their
// difference, and the lowest, highest and mean value between, a fault as its bits; Ctrl+C
// copies it.
void TestTrendTab::cursorsReadOut() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(60, [](int poll) { return poll == 45; });
    QVERIFY(f.show());
    QVERIFY(!f.tab.cursor_readout->isVisible());
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    QVERIFY(f.tab.cursor_readout->isVisible());
    f.tab.plot()->replot();
    // Near poll 12 (A is nearer there), then a drag of B to near poll 31.
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier,
                      placeOf(f.tab, f.pollTime(12) + 300));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorA), f.pollTime(12));
    const QPoint b = placeOf(f.tab, f.tab.cursorTime(TrendTab::CursorB));
    QTest::mousePress(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, b);
    QTest::mouseMove(f.tab.plot(), placeOf(f.tab, f.pollTime(31) - 350));
    QTest::mouseRelease(f.tab.plot(), Qt::LeftButton, Qt::NoModifier,
                        placeOf(f.tab, f.pollTime(31) - 350));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(31));
    QTest::keyClick(f.tab.plot(), Qt::Key_Right);
    QTest::keyClick(f.tab.plot(), Qt::Key_Right);
    QTest::keyClick(f.tab.plot(), Qt::Key_Left);
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(32));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorA), f.pollTime(12));
    // What the test fed between polls 12 and 32: input 1 at 100 + poll % 10.
    double low = 1e9, high = -1e9, sum = 0;
    for (int poll = 12; poll <= 32; ++poll) {
        low = std::min(low, f.input1(poll));
        high = std::max(high, f.input1(poll));
        sum += f.input1(poll);
    }
    QCOMPARE(low, 100.0);
    const QString noEvents = s("  события ошибок: нет");
    const QString nothing = s("  Δ: —\n  мин: —\n  макс: —\n  среднее: —\n") + noEvents;
    const QString expected = s("A: 15.01.2027 08:00:12.042\n"
                               "B: 15.01.2027 08:00:32.042\n"
                               "Δt: 00:00:20.000\n\n"
                               "Холодный спай, °С\n  A: 20.0\n  B: 20.0\n  Δ: 0.0\n"
                               "  мин: 20.0\n  макс: 20.0\n  среднее: 20.0\n") +
                             noEvents + s("\n\nВход 1, °С\n  A: 102.0\n  B: 102.0\n  Δ: 0.0\n") +
                             s("  мин: ") + formatted_float(low, 3) + s("\n  макс: ") +
                             formatted_float(high, 3) + s("\n  среднее: ") +
                             formatted_float(sum / 21, 3) + u'\n' + noEvents +
                             s("\n\nВход 2, °С\n  A: нет\n  B: нет\n") + nothing +
                             s("\n\nВыход 1, мА\n  A: 12.0\n  B: 12.0\n  Δ: 0.0\n"
                               "  мин: 12.0\n  макс: 12.0\n  среднее: 12.0\n") +
                             noEvents + s("\n\nВыход 2, мА\n  A: нет\n  B: нет\n") + nothing;
    QCOMPARE(f.tab.cursor_readout->text(), expected);
    // B onto the fault, the cold junction and the second channel off.
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, placeOf(f.tab, f.pollTime(45)));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(45));
    f.trend.setTwoChannels(false);
    QTest::mouseClick(f.tab.channel_checkBoxes[Trend::ColdJunction], Qt::LeftButton);
    QTest::mouseClick(f.tab.channel_checkBoxes[Trend::Output1], Qt::LeftButton);
    const QStringList lines = f.tab.cursor_readout->text().split(u'\n');
    QCOMPARE(lines.mid(4, 3), (QStringList{s("Вход 1, °С"), s("  A: 102.0"),
                                           s("  B: ошибка: Повреждение датчика")}));
    QVERIFY(f.tab.cursor_readout->text().contains(s("  события ошибок: 1, ")));
    QVERIFY(!f.tab.cursor_readout->text().contains(s("Холодный спай")));
    QVERIFY(!f.tab.cursor_readout->text().contains(s("Выход")));
    QVERIFY(!f.tab.cursor_readout->text().contains(s("Вход 2")));
    QGuiApplication::clipboard()->clear();
    f.tab.plot()->setFocus();
    QTest::keyClick(f.tab.plot(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), f.tab.cursor_readout->text());
    // Off: no read-out, and a drag zooms again.
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    QVERIFY(!f.tab.cursor_readout->isVisible());
    QCOMPARE(f.tab.plot()->selectionRectMode(), QCP::srmZoom);
}

// The cursors stay on their polls while the view follows, zoomed and paused.
void TestTrendTab::cursorsOnAZoomAndAPause() {
    TabFixture f;
    f.feed(120);
    QVERIFY(f.show());
    f.tab.timeAxis()->setRange(double(f.pollTime(40)), double(f.pollTime(70)));
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    f.tab.plot()->replot();
    // Placed inside the zoom.
    QVERIFY(f.tab.cursorTime(TrendTab::CursorA) >= f.pollTime(40));
    QVERIFY(f.tab.cursorTime(TrendTab::CursorB) <= f.pollTime(70));
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, placeOf(f.tab, f.pollTime(69)));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(69));
    QTest::mouseClick(f.tab.pause_button, Qt::LeftButton);
    f.feed(5);
    QTest::keyClick(f.tab.plot(), Qt::Key_Right);
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(70));
    QTest::mouseClick(f.tab.follow_button, Qt::LeftButton);
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(70));
    QVERIFY(f.tab.cursor_readout->text().startsWith(s("A: ")));
}

// A recording of the tool, opened through its button: its rows become the plot, the cursors
// read them, a cut last row is counted, the file followed as it grows; "К последним" brings the
// live trend back; the recording under way is not disturbed.
void TestTrendTab::recordingOpened() {
    TabFixture f;
    f.tab.setConnected(true);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("opened.csv"));
    // Recorded by a recorder of its own, as an earlier run of the tool did.
    CsvRecorder earlier(f.logs.log(), f.models.values());
    QVERIFY(earlier.start(path));
    QObject::connect(&f.trend, &Trend::pointAdded, &earlier, [&] {
        QList<DeviceValue> readings(f.models.values().size());
        const TrendPoint& point = f.trend.series(Trend::Input1).last();
        readings[f.models.values().indexOf(ReadOnlyModels::externalSensor1Temperature())] =
            DeviceValue(double(point.value) + 50.0);
        earlier.addPoll(QDateTime::fromMSecsSinceEpoch(point.time), readings);
    });
    f.feed(30);
    earlier.stop();
    QObject::disconnect(&f.trend, &Trend::pointAdded, &earlier, nullptr);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("2027-01-15T08:00:30.042+00:00,20");
    }
    // The live trend's own recording goes on meanwhile.
    const QString live = dir.filePath(s("live.csv"));
    QVERIFY(f.recorder.start(live));
    QVERIFY(f.show());
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &f.tab, [&] {
        if (!f.tab.openDialog->isVisible())
            return;
        f.tab.openDialog->setDirectory(dir.path());
        auto* name = f.tab.openDialog->findChild<QLineEdit*>(s("fileNameEdit"));
        name->setText(QFileInfo(path).fileName());
        QTest::keyClick(name, Qt::Key_Return);
    });
    answer.start(20);
    QTest::mouseClick(f.tab.openRecording_button, Qt::LeftButton);
    answer.stop();
    QTRY_VERIFY(f.tab.showsRecording());
    QCOMPARE(f.tab.shownTrend().series(Trend::Input1).size(), 30);
    QCOMPARE(f.tab.openedRecording_label->text(),
             s("Запись: ") + path + s(" — строк: 30, пропущено испорченных: 1"));
    QVERIFY(f.logs.lines().contains(s("INFO Открыта запись: ") + path + s(", строк: 30")));
    const QList<QPointF> drawn = f.drawnInput1();
    QCOMPARE(drawn.size(), 30);
    QCOMPARE(drawn.at(3).y(), f.input1(3) + 50.0);
    QCOMPARE(f.tab.shownFrom(), f.start);
    QVERIFY(f.tab.follow_button->isEnabled());
    QVERIFY(!f.tab.channel_checkBoxes[Trend::Input2]->isVisible());
    // The cursors on the recording.
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    f.tab.plot()->replot();
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, placeOf(f.tab, f.pollTime(2)));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorA), f.pollTime(2));
    QVERIFY(f.tab.cursor_readout->text().contains(s("  A: ") + formatted_float(f.input1(2) + 50)));
    // Growing: the cut row ended, and more.
    f.feed(5);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(".0,,,,,,,,,,,,\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.tab.shownTrend().series(Trend::Input1).size(), 31, 10000);
    // That row has the cold junction alone.
    QCOMPARE(f.drawnInput1().size(), 30);
    QCOMPARE(graphPoints(f.tab.line(Trend::ColdJunction)).size(), 1);
    QCOMPARE(f.tab.openedRecording_label->text(), s("Запись: ") + path + s(" — строк: 31"));
    // Looked at again: drawn anew only when the file brought something new.
    QTimer* follow = nullptr;
    for (QTimer* timer : f.tab.findChildren<QTimer*>())
        if (timer->isActive() && timer->interval() == TrendTab::FOLLOW_FILE_MS)
            follow = timer;
    QVERIFY(follow);
    // Its turns come from here alone meanwhile.
    follow->stop();
    int replots = 0;
    const auto counted =
        QObject::connect(f.tab.plot(), &QCustomPlot::afterReplot, [&] { ++replots; });
    const auto lookAgain = [&] {
        replots = 0;
        QVERIFY(QMetaObject::invokeMethod(follow, "timeout"));
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    };
    lookAgain();
    QCOMPARE(replots, 0);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("garbled\n");
    }
    lookAgain();
    QCOMPARE(replots, 1);
    QCOMPARE(f.tab.openedRecording_label->text(),
             s("Запись: ") + path + s(" — строк: 31, пропущено испорченных: 1"));
    lookAgain();
    QCOMPARE(replots, 0);
    // Started anew with as many rows and a shorter garbled line: the same counts, and the plot,
    // emptied with the trend, has the rows again.
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes.replace("garbled\n", "x\n");
        QVERIFY(file.resize(0));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    lookAgain();
    QCOMPARE(f.tab.openedRecording_label->text(),
             s("Запись: ") + path + s(" — строк: 31, пропущено испорченных: 1"));
    QCOMPARE(f.drawnInput1().size(), 30);
    QCOMPARE(replots, 1);
    QObject::disconnect(counted);
    follow->start();
    // Back to the live trend, which went on.
    QTest::mouseClick(f.tab.follow_button, Qt::LeftButton);
    QVERIFY(!f.tab.showsRecording());
    QCOMPARE(f.drawnInput1().size(), 35);
    QCOMPARE(f.drawnInput1().at(3).y(), f.input1(3));
    QVERIFY(f.tab.openedRecording_label->text().isEmpty());
    QVERIFY(f.recorder.isRecording());
    QFile liveFile(live);
    QVERIFY(liveFile.open(QIODevice::ReadOnly));
    QCOMPARE(liveFile.readAll(), CsvRecorder::header());
    f.recorder.stop();
}

// A file of another layout is refused with a line naming why, in the window and the log; the
// live trend stays.
void TestTrendTab::recordingRefused() {
    TabFixture f;
    f.feed(10);
    QVERIFY(f.show());
    QTemporaryDir dir;
    const QString path = dir.filePath(s("foreign.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Date;Value\n15.01.2027;1,5\n");
    file.close();
    QVERIFY(!f.tab.openRecording(path));
    const QString line =
        s("Не удалось открыть запись ") + path + s(": это не запись тренда (заголовок другой)");
    QTRY_VERIFY(shownBox());
    QCOMPARE(shownBox()->text(), line);
    QCOMPARE(shownBox()->textFormat(), Qt::PlainText);
    QTest::keyClick(shownBox(), Qt::Key_Return);
    QVERIFY(f.logs.lines().contains(s("ERROR ") + line));
    QCOMPARE(f.tab.openedRecording_label->text(), line);
    QVERIFY(!f.tab.showsRecording());
    QCOMPARE(f.drawnInput1().size(), 10);
}

void TestTrendTab::imageSaved_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("PNG") << s("png");
    QTest::newRow("PDF") << s("pdf");
    QTest::newRow("existing PNG, asked once") << s("existing");
    QTest::newRow("FIFO") << s("fifo");
}

// "Сохранить изображение…" writes a PNG or a PDF of the plot, through its dialog; an existing
// file is asked about once; a FIFO is refused without being opened or waited on.
void TestTrendTab::imageSaved() {
    QFETCH(QString, kind);
    TabFixture f;
    f.feed(60);
    QVERIFY(f.show());
    QTemporaryDir dir;
    QString path = dir.filePath(kind == u"pdf" ? s("trend.pdf") : s("trend.png"));
    if (kind == u"existing") {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    int asked = 0;
    bool typed = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &f.tab, [&] {
        if (QMessageBox* box = shownBox()) {
            if (box->text().contains(s("trend.png")) && box->button(QMessageBox::Yes)) {
                ++asked;
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            }
            return;
        }
        if (!f.tab.imageDialog->isVisible() || typed)
            return;
        typed = true;
        f.tab.imageDialog->setDirectory(dir.path());
        auto* name = f.tab.imageDialog->findChild<QLineEdit*>(s("fileNameEdit"));
        QVERIFY(name);
        name->setText(QFileInfo(path).fileName());
        // Out of this timer's turn: the question it may bring is answered by the next.
        QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
    });
    answer.start(20);
    HangGuard guard(10000, [&] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    QTest::mouseClick(f.tab.saveImage_button, Qt::LeftButton);
    guard.done();
    QVERIFY(!guard.fired());
    answer.stop();
    if (kind == u"fifo") {
        const QString line = s("Файл изображения не является обычным файлом: ") + path;
        QTRY_VERIFY(shownBox());
        QCOMPARE(shownBox()->text(), line);
        QVERIFY(f.logs.lines().contains(s("ERROR ") + line));
        QTest::keyClick(shownBox(), Qt::Key_Return);
        return;
    }
    QCOMPARE(asked, kind == u"existing" ? 1 : 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (kind == u"pdf") {
        QVERIFY(bytes.startsWith("%PDF"));
    } else {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        // The plot as on the screen, its caption under it.
        QCOMPARE(image.width(), f.tab.plot()->width());
        QVERIFY(image.height() > f.tab.plot()->height());
        QVERIFY(pixelsOf(image, f.tab.line(Trend::Input1)->pen().color()) > 100);
    }
    QVERIFY(f.logs.lines().contains(s("INFO Изображение сохранено: ") + path));
}

// Shown, the plot paints its lines: a grab of the tab has the colours of input 1 and of the
// fault shading.
void TestTrendTab::grabShowsTheLines() {
    TabFixture f;
    f.tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
    f.feed(60, [](int poll) { return poll >= 30 && poll < 40; });
    QVERIFY(f.show());
    f.drawn();
    const QImage image = f.tab.grab().toImage();
    QVERIFY(pixelsOf(image, f.tab.line(Trend::Input1)->pen().color()) > 200);
    QVERIFY(pixelsOf(image, f.tab.line(Trend::Output1)->pen().color()) > 100);
    // The shading's pink over white.
    QVERIFY(pixelsOf(image, QColor(0xfa, 0xdc, 0xdc)) > 2000);
    // Points polled since, after the replot they ask for.
    f.tab.channel_checkBoxes[Trend::Input1]->click();
    f.drawn();
    QVERIFY(pixelsOf(f.tab.grab().toImage(), f.tab.line(Trend::Input1)->pen().color()) < 50);
}

QTEST_MAIN(TestTrendTab)
#include "test_trendtab.moc"
