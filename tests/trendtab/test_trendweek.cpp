// The trend tab over recordings of days: opened off the GUI thread and shown whole, fault runs
// as events in the band and the list, the statistics against the file's own values, the span
// saved and opened again, the picture's page, and the cursors on a short trend.
#include "TabFixture.h"

#include "Trend/CursorStatistics.h"
#include "Trend/RecordingReader.h"
#include "Window/TrendPicture.h"
#include "Window/TrendTableDialog.h"
#include "Window/TrendTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// A row of the recording's layout: the cold junction, input 1 and output 1, input 1's errors.
QByteArray row(qint64 time, double input1, int errors) {
    return CsvRecorder::timeText(QDateTime::fromMSecsSinceEpoch(time)) + ",20.0," +
           QByteArray::number(input1, 'f', 1) + ",,,,,,12.0,," + QByteArray::number(errors) +
           ",,0,\n";
}

bool legendNamesContain(QCustomPlot* plot, const QString& start) {
    for (int i = 0; i < plot->legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i)))
            if (item->plottable()->name().startsWith(start))
                return true;
    return false;
}

struct Recording {
    QByteArray bytes = CsvRecorder::header();
    QList<qint64> times;
    QList<double> values;
    QList<int> errors;
    void add(qint64 time, double value, int error, bool crlf = false) {
        QByteArray line = row(time, value, error);
        if (crlf)
            line.insert(line.size() - 1, '\r');
        bytes += line;
        times.append(time);
        values.append(value);
        errors.append(error);
    }
    bool write(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    }
};

constexpr qint64 MINUTE = 60'000;
constexpr qint64 START = 1'800'000'000'000LL;

// Eight days at a row a minute, a fault of three rows every six hours, CRLF line ends on some.
Recording days() {
    Recording r;
    for (int i = 0; i < 8 * 24 * 60; ++i)
        r.add(START + i * MINUTE, 100.0 + (i % 50) * 0.5, i % 360 < 3 ? 1 : 0, i % 7 == 0);
    return r;
}

} // namespace

class TestTrendWeek : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useUtc(); }
    void weekOpensWhole();
    void faultRunsAreEvents();
    void statisticsOfTheSpan();
    void spanSavedOpensAgain();
    void pictureFillsItsPage_data();
    void pictureFillsItsPage();
    void cursorsOnAShortTrend_data();
    void cursorsOnAShortTrend();
    void cursorsHandsAndClear();
};

// Opened while the live trend is paused on a span of its own: read off the GUI thread with a
// progress line, shown first row to last, kept a week of it; the live view back as it was.
void TestTrendWeek::weekOpensWhole() {
    TabFixture f;
    f.feed(30);
    QVERIFY(f.show());
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    QTest::mouseClick(f.tab.pause_button, Qt::LeftButton);
    const auto liveRange = f.tab.timeAxis()->range();
    QTemporaryDir dir;
    const Recording r = days();
    const QString path = dir.filePath(s("days.csv"));
    QVERIFY(r.write(path));
    // The longest turn of the event loop while it opens: the window answers throughout.
    QElapsedTimer turn;
    qint64 longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &f.tab,
                     [&] { longest = std::max(longest, turn.restart()); });
    turn.start();
    probe.start(1);
    QVERIFY(f.tab.openRecording(path));
    QVERIFY(f.tab.isOpening());
    QVERIFY(f.tab.openedRecording_label->text().startsWith(s("Открывается запись: ")));
    QTRY_VERIFY_WITH_TIMEOUT(f.tab.showsRecording(), 60000);
    probe.stop();
    qInfo("longest event-loop turn while opening: %lld ms", longest);
    f.drawn();
    const TrendSeries& in1 = f.tab.shownTrend().series(Trend::Input1);
    // A week of it kept: the newest rows, not a day's.
    QCOMPARE(in1.last().time, r.times.last());
    QCOMPARE(in1.at(0).time, r.times.last() - RecordingReader::KEPT_MS);
    QVERIFY(!f.tab.pause_button->isChecked());
    QCOMPARE(f.tab.span_comboBox->currentIndex(), int(TrendTab::WholeLink));
    QCOMPARE(f.tab.shownFrom(), in1.at(0).time);
    QCOMPARE(f.tab.shownTo(), in1.last().time);
    // The cursors came along, onto the recording's polls.
    QVERIFY(f.tab.cursorsShown());
    QVERIFY(CursorStatistics::pointAt(in1, f.tab.cursorTime(TrendTab::CursorA)).has_value());
    QVERIFY(f.tab.cursorTime(TrendTab::CursorA) < f.tab.cursorTime(TrendTab::CursorB));
    QVERIFY(!f.tab.clear_button->isEnabled());
    QTest::mouseClick(f.tab.follow_button, Qt::LeftButton);
    QVERIFY(!f.tab.showsRecording());
    QVERIFY(f.tab.pause_button->isChecked());
    QCOMPARE(f.tab.span_comboBox->currentIndex(), int(TrendTab::Last10Minutes));
    QCOMPARE(f.tab.timeAxis()->range(), liveRange);

    // Escape, and another open, drop an open under way.
    QVERIFY(f.tab.openRecording(path));
    QTest::keyClick(f.tab.plot(), Qt::Key_Escape);
    QVERIFY(!f.tab.isOpening());
    QTest::qWait(300);
    QVERIFY(!f.tab.showsRecording());
    QVERIFY(f.tab.openedRecording_label->text().startsWith(s("Открытие записи отменено")));
}

// Each run of faulty rows is one event (start, the first good row after it, duration); at a
// week's scale every event takes a pixel with the good time between them seen; the list names
// them and a double click centres the plot on one.
void TestTrendWeek::faultRunsAreEvents() {
    TabFixture f;
    f.tab.resize(1200, 600);
    QVERIFY(f.show());
    QTemporaryDir dir;
    const Recording r = days();
    const QString path = dir.filePath(s("days.csv"));
    QVERIFY(r.write(path));
    QVERIFY(f.tab.openRecording(path));
    QTRY_VERIFY_WITH_TIMEOUT(f.tab.showsRecording(), 60000);
    f.tab.plot()->replot();
    const qint64 from = f.tab.shownTrend().series(Trend::Input1).at(0).time;
    QList<std::pair<qint64, qint64>> runs;
    for (int i = 0; i < r.times.size(); ++i)
        if (r.errors[i] && r.times[i] >= from &&
            (i == 0 || !r.errors[i - 1] || r.times[i - 1] < from))
            runs.append({r.times[i], 0});
        else if (!r.errors[i] && i > 0 && r.errors[i - 1] && !runs.isEmpty() &&
                 runs.last().second == 0)
            runs.last().second = r.times[i];
    const QList<FaultEvent> events = f.tab.faultMarks(Trend::Input1)->source()->events();
    QCOMPARE(events.size(), runs.size());
    for (int k = 0; k < runs.size(); ++k) {
        QCOMPARE(events[k].start, runs[k].first);
        QCOMPARE(events[k].end, runs[k].second);
        QCOMPARE(events[k].duration(), 3 * MINUTE);
    }
    const QList<std::pair<int, int>> columns = f.tab.faultMarks(Trend::Input1)->columns();
    QCOMPARE(columns.size(), runs.size());
    for (int k = 0; k < columns.size(); ++k) {
        QVERIFY(columns[k].second - columns[k].first >= 1);
        QVERIFY(columns[k].second - columns[k].first <= 2);
        if (k > 0)
            QVERIFY(columns[k].first - columns[k - 1].second >= 3);
    }
    // The band drawn: its red pixels in as many runs as there are events.
    const QImage band = f.tab.plot()->toPixmap().toImage();
    const int y = int(f.tab.faultBand()->axis(QCPAxis::atLeft)->coordToPixel(3.0));
    int marks = 0;
    bool inMark = false;
    for (int x = f.tab.faultBand()->left(); x <= f.tab.faultBand()->right(); ++x) {
        const QColor c = band.pixelColor(x, y);
        const bool red = c.red() > 200 && c.green() < 80;
        marks += red && !inMark;
        inMark = red;
    }
    QCOMPARE(marks, runs.size());

    QTest::mouseClick(f.tab.faultEvents_button, Qt::LeftButton);
    QTableWidget* table = f.tab.eventsDialog->findChild<QTableWidget*>(s("faultEvents_table"));
    QVERIFY(table && table->isVisible());
    QCOMPARE(table->rowCount(), runs.size());
    QCOMPARE(table->item(1, 0)->text(), s("Вход 1"));
    QCOMPARE(table->item(1, 1)->text(), TrendTexts::dateTime(runs[1].first));
    QCOMPARE(table->item(1, 3)->text(), s("00:03:00.000"));
    QCOMPARE(table->item(1, 4)->text(), s("Повреждение датчика"));
    // It follows the span.
    f.tab.timeAxis()->setRange(double(runs[2].first - MINUTE), double(runs[2].second + MINUTE));
    QCOMPARE(table->rowCount(), 1);
    f.tab.timeAxis()->setRange(double(from), double(from + 24 * 60 * MINUTE));
    const QRect cell = table->visualItemRect(table->item(2, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    const qint64 middle = runs[2].first + 90 * 1000;
    QVERIFY2(std::abs((f.tab.shownFrom() + f.tab.shownTo()) / 2 - middle) <= 1,
             qPrintable(QString::number((f.tab.shownFrom() + f.tab.shownTo()) / 2 - middle)));
}

// The statistics of the span, and between the cursors, against the file's own values.
void TestTrendWeek::statisticsOfTheSpan() {
    TabFixture f;
    QVERIFY(f.show());
    QTemporaryDir dir;
    Recording r;
    for (int i = 0; i < 200; ++i)
        r.add(START + i * 1000, 50.0 + std::fmod(i * 7.3, 31.0), i >= 120 && i < 125 ? 2 : 0);
    QVERIFY(r.write(dir.filePath(s("r.csv"))));
    QVERIFY(f.tab.openRecording(dir.filePath(s("r.csv"))));
    QTRY_VERIFY(f.tab.showsRecording());
    const auto expect = [&](int from, int to) {
        double low = 1e9, high = -1e9, sum = 0, squares = 0;
        int lowAt = 0, highAt = 0, n = 0;
        for (int i = from; i <= to; ++i) {
            if (r.errors[i])
                continue;
            const double v = double(float(r.values[i]));
            if (v < low)
                low = v, lowAt = i;
            if (v > high)
                high = v, highAt = i;
            sum += v;
            ++n;
        }
        const double mean = sum / n;
        for (int i = from; i <= to; ++i)
            if (!r.errors[i])
                squares +=
                    (double(float(r.values[i])) - mean) * (double(float(r.values[i])) - mean);
        return QStringList{s("Вход 1"),
                           TrendTexts::dateTime(r.times[from]),
                           TrendTexts::dateTime(r.times[to]),
                           QString::number(to - from + 1),
                           TrendTexts::valueText(low) + s(" °С"),
                           TrendTexts::dateTime(r.times[lowAt]),
                           TrendTexts::valueText(high) + s(" °С"),
                           TrendTexts::dateTime(r.times[highAt]),
                           TrendTexts::valueText(mean) + s(" °С"),
                           TrendTexts::valueText(std::sqrt(squares / (n - 1))) + s(" °С"),
                           TrendTexts::durationText(from <= 120 && to >= 125 ? 5000 : 0)};
    };
    QTest::mouseClick(f.tab.statistics_button, Qt::LeftButton);
    QTableWidget* table = f.tab.statisticsDialog->findChild<QTableWidget*>(s("statistics_table"));
    QVERIFY(table && table->isVisible());
    const auto rowOf = [table](const QString& channel) {
        QStringList cells;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == channel)
                for (int c = 0; c < table->columnCount(); ++c)
                    cells.append(table->item(r, c)->text());
        return cells;
    };
    QCOMPARE(rowOf(s("Вход 1")), expect(0, 199));
    // Between the cursors once they show.
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    const int a = int((f.tab.cursorTime(TrendTab::CursorA) - START) / 1000);
    const int b = int((f.tab.cursorTime(TrendTab::CursorB) - START) / 1000);
    QCOMPARE(rowOf(s("Вход 1")), expect(a, b));
    // Ctrl+C on the table, as a user copies it for a report: the whole table, not one cell.
    QGuiApplication::clipboard()->clear();
    QVERIFY(QTest::qWaitForWindowExposed(f.tab.statisticsDialog));
    f.tab.statisticsDialog->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), f.tab.statisticsDialog);
    table->setFocus();
    table->setCurrentCell(0, 1);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n');
    QVERIFY(copied.first().startsWith(s("Канал\tПервая точка\t")));
    QVERIFY(copied.contains(expect(a, b).join(u'\t')));
}

// The span shown saved as a recording: opened again, the same points.
void TestTrendWeek::spanSavedOpensAgain() {
    TabFixture f;
    f.feed(
        40, [](int poll) { return poll % 9 == 4; }, 1 | 8);
    QVERIFY(f.show());
    f.tab.timeAxis()->setRange(double(f.pollTime(5)), double(f.pollTime(30)));
    QTemporaryDir dir;
    const QString path = dir.filePath(s("span.csv"));
    QVERIFY(f.tab.exportSpan(path));
    QVERIFY(f.logs.lines().contains(s("INFO Промежуток сохранён: ") + path));
    QVERIFY(f.tab.openRecording(path));
    QTRY_VERIFY(f.tab.showsRecording());
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const TrendSeries& again = f.tab.shownTrend().series(Trend::Channel(c));
        const TrendSeries& live = f.trend.series(Trend::Channel(c));
        QCOMPARE(again.size(), 26);
        for (int i = 0; i < again.size(); ++i) {
            const TrendPoint& p = again.at(i);
            const TrendPoint& q = live.at(i + 5);
            QCOMPARE(p.time, q.time);
            QCOMPARE(p.state, q.state);
            if (p.state != TrendPoint::State::Missing) {
                QCOMPARE(p.value, q.value);
                QCOMPARE(p.errors, q.errors);
            }
        }
    }
    // A pipe is no file for it.
    QVERIFY(!f.tab.exportSpan(s("/dev/null")));
}

void TestTrendWeek::pictureFillsItsPage_data() {
    QTest::addColumn<bool>("cursors");
    QTest::newRow("plot") << false;
    QTest::newRow("with the read-out") << true;
}

// The PDF is an A4 page in landscape, the plot drawn across it and the caption under it.
void TestTrendWeek::pictureFillsItsPage() {
    QFETCH(bool, cursors);
    TabFixture f;
    f.feed(60);
    QVERIFY(f.show());
    f.tab.setDeviceName(s("ZELK-2"));
    if (cursors)
        QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    QTemporaryDir dir;
    const QString path = dir.filePath(s("trend.PDF"));
    QVERIFY(f.tab.saveImage(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF"));
    QVERIFY(pdf.contains("/MediaBox [0 0 842.000000 595.000000]"));
    // The same page drawn into an image: what it covers against the page.
    const QSize page(1123 - 76, 794 - 76);
    QImage image(page, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QCPPainter painter(&image);
        TrendPicture(*f.tab.plot(), f.tab.pictureCaption(), f.tab.readoutText())
            .paint(painter, QRectF(image.rect()));
    }
    QRect drawn;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                drawn |= QRect(x, y, 1, 1);
    QVERIFY2(drawn.width() >= page.width() * 90 / 100, qPrintable(QString::number(drawn.width())));
    QVERIFY2(drawn.height() >= page.height() * 90 / 100,
             qPrintable(QString::number(drawn.height())));
    QVERIFY(f.tab.pictureCaption().join(u'\n').contains(s("Прибор: ZELK-2")));
}

void TestTrendWeek::cursorsOnAShortTrend_data() {
    QTest::addColumn<int>("polls");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::newRow("30 polls in 10 min") << 30 << 9 << 19;
    QTest::newRow("two polls") << 2 << 0 << 1;
    QTest::newRow("three polls") << 3 << 0 << 1;
}

// Switched on over a trend shorter than the span: a third and two thirds of what is drawn, two
// polls apart; the read-out keeps its lines whether a cursor is on a fault or not.
void TestTrendWeek::cursorsOnAShortTrend() {
    QFETCH(int, polls);
    QFETCH(int, a);
    QFETCH(int, b);
    TabFixture f;
    f.feed(polls, [polls](int poll) { return poll == polls - 1 && polls > 3; });
    QVERIFY(f.show());
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorA), f.pollTime(a));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(b));
    const qsizetype lines = f.tab.readoutText().count(u'\n');
    const int height = f.tab.plot()->height();
    // B onto the newest (a fault where there is one) and back.
    for (int k = 0; k < polls; ++k)
        QTest::keyClick(f.tab.plot(), Qt::Key_Right);
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.newest());
    QCOMPARE(f.tab.readoutText().count(u'\n'), lines);
    QTest::keyClick(f.tab.plot(), Qt::Key_Left);
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(polls - 2));
    f.drawn();
    QCOMPARE(f.tab.plot()->height(), height);
}

// The cursors' change with its sign, a click in the band placing one, the legend at cursor B,
// "К последним" after a zoom of the current axis, and "Очистить" clearing the cursors.
void TestTrendWeek::cursorsHandsAndClear() {
    TabFixture f;
    f.feed(40);
    QVERIFY(f.show());
    QTest::mouseClick(f.tab.cursors_button, Qt::LeftButton);
    f.tab.plot()->replot();
    const auto at = [&f](int poll, bool band) {
        const QCPAxisRect* rect = band ? f.tab.faultBand() : f.tab.plotRect();
        return QPoint(int(std::lround(f.tab.timeAxis()->coordToPixel(double(f.pollTime(poll))))),
                      rect->center().y());
    };
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, at(3, true));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorA), f.pollTime(3));
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, at(38, false));
    QCOMPARE(f.tab.cursorTime(TrendTab::CursorB), f.pollTime(38));
    // Input 1 at 103 under A and 108 under B.
    QVERIFY(f.tab.readoutText().contains(s("Вход 1, °С\n  A: 103.0\n  B: 108.0\n  Δ: 5.0\n")));
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, at(1, false));
    QVERIFY(f.tab.readoutText().contains(s("  A: 101.0\n  B: 108.0\n  Δ: 7.0\n")));
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, at(36, false));
    QTest::mouseClick(f.tab.plot(), Qt::LeftButton, Qt::NoModifier, at(2, false));
    QVERIFY(f.tab.readoutText().contains(s("  A: 102.0\n  B: 106.0\n  Δ: 4.0\n")) ||
            f.tab.readoutText().contains(s("  A: 106.0\n  B: 102.0\n  Δ: -4.0\n")));
    QVERIFY(legendNamesContain(f.tab.plot(), s("Вход 1, °С: ")));

    // The current axis zoomed by the wheel, then "К последним".
    const QPoint right(f.tab.plotRect()->right() + 10, f.tab.plotRect()->center().y());
    QWheelEvent wheel(right, f.tab.plot()->mapToGlobal(right), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.tab.plot(), &wheel);
    QVERIFY(f.tab.currentAxis()->range() != QCPRange(0.0, 24.0));
    QTest::mouseClick(f.tab.follow_button, Qt::LeftButton);
    QCOMPARE(f.tab.currentAxis()->range(), QCPRange(0.0, 24.0));

    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &f.tab, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == s("clearQuestion_messageBox") && w->isVisible())
                QTest::keyClick(w, Qt::Key_Return);
    });
    answer.start(20);
    QTest::mouseClick(f.tab.clear_button, Qt::LeftButton);
    QTRY_VERIFY(f.trend.series(Trend::Input1).isEmpty());
    answer.stop();
    QVERIFY(!f.tab.cursorsShown());
    QVERIFY(f.tab.readoutText().isEmpty());
}

QTEST_MAIN(TestTrendWeek)
#include "test_trendweek.moc"
