// The log pane: stamp, kind tag and colour per kind, lines from the worker thread, markup from
// outside shown as the characters it holds, and a long run of lines.
#include "Log/ClippedText.h"
#include "MainViewTestSupport.h"
#include "support/LogCapture.h"
#include "support/MemoryCeiling.h"
#include "support/OpenWatch.h"
#include "support/UserActions.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QToolTip>

#include <chrono>

namespace {

using namespace std::chrono;

system_clock::time_point at(sys_days day, int h, int m, int s, long long us) {
    return system_clock::time_point(day) + hours(h) + minutes(m) + seconds(s) + microseconds(us);
}

const sys_days kDay = sys_days(year(2025) / September / 12);
const system_clock::time_point kMorning = at(kDay, 9, 5, 3, 123456);

std::unique_ptr<MainView> viewAt(system_clock::time_point time) {
    auto view = makeView();
    view->setLogClock([time] { return time; });
    return view;
}

QTextBrowser* pane(MainView& view) {
    return view.ui->log_textBrowser;
}

QColor colourOf(const QTextBlock& block) {
    return block.begin().fragment().charFormat().foreground().color();
}

// The pane as the user sees it, its window on screen and the pane dragged open (it starts
// collapsed).
QImage shownPane(MainView& view) {
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return {};
    QSplitter* splitter = view.ui->splitter;
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    splitter->setSizes({total - 300, 300});
    return pane(view)->viewport()->grab().toImage();
}

// Each run of one colour in the first `blocks` lines, as "colour:text".
QStringList colouredRuns(const QTextDocument* document, int blocks) {
    QStringList runs;
    QTextBlock block = document->firstBlock();
    for (int i = 0; i < blocks && block.isValid(); ++i, block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            runs << it.fragment().charFormat().foreground().color().name() + u':' +
                        it.fragment().text();
    return runs;
}

// The text of the line at the bottom of the pane's view.
QString lineAtBottom(QTextBrowser* browser) {
    const QPoint bottomLeft(4, browser->viewport()->height() - 2);
    return browser->cursorForPosition(bottomLeft).block().text();
}

// The text of the line at the top of the pane's view.
QString lineAtTop(QTextBrowser* browser) {
    return browser->cursorForPosition(QPoint(4, 2)).block().text();
}

// The user drags the splitter's handle by dy pixels (positive: down), in a few steps. Each
// move is given in the handle's coordinates of the moment, as the handle follows the pointer.
void dragHandle(QSplitter* splitter, int dy) {
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint grip = handle->mapToGlobal(handle->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(grip));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(handle, handle->mapFromGlobal(grip + QPoint(0, dy * step / 4)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(grip + QPoint(0, dy)));
}

// Counts the spontaneous hide and show events a widget gets: those the window system's
// minimise and restore bring, as against the widget itself being hidden or shown.
class SpontaneousShowHide : public QObject {
public:
    explicit SpontaneousShowHide(QWidget* widget) { widget->installEventFilter(this); }
    int hides = 0;
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->spontaneous() && event->type() == QEvent::Hide)
            ++hides;
        else if (event->spontaneous() && event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// moveSplitter, which a drag of the handle calls, is protected.
struct SplitterAccess : QSplitter {
    using QSplitter::moveSplitter;
};

// The user drags the mouse over the pane from one document position to another.
void dragSelect(QTextBrowser* browser, int from, int to) {
    QTextCursor cursor(browser->document());
    cursor.setPosition(from);
    const QPoint start = browser->cursorRect(cursor).center();
    cursor.setPosition(to);
    const QPoint end = browser->cursorRect(cursor).center();
    QTest::mousePress(browser->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(browser->viewport(), (start + end) / 2);
    QTest::mouseMove(browser->viewport(), end);
    QTest::mouseRelease(browser->viewport(), Qt::LeftButton, {}, end);
}

} // namespace

Q_DECLARE_METATYPE(system_clock::time_point)

class TestLogPane : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kinds_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("textColumn"); // where the message starts, counted from 1
        QTest::addColumn<QColor>("colour");
        const QColor black(0, 0, 0), green(0, 128, 0), red(255, 0, 0);
        QTest::newRow("info") << Status::INFO << "[09:05:03.123][INFO]  abc" << 23 << black;
        QTest::newRow("ok") << Status::OK << "[09:05:03.123][OK]    abc" << 23 << green;
        QTest::newRow("error") << Status::ERROR << "[09:05:03.123][ERROR] abc" << 23 << red;
        QTest::newRow("critical") << Status::CRITICAL << "[09:05:03.123][CRITICAL] abc" << 26
                                  << red;
        QTest::newRow("warning") << Status::WARNING << "[09:05:03.123][WARNING]  abc" << 26 << red;
        QTest::newRow("separator") << Status::SEPARATOR << "abc" << 1 << black;
    }
    void kinds() {
        QFETCH(Status, status);
        QFETCH(QString, line);
        QFETCH(int, textColumn);
        QFETCH(QColor, colour);
        const auto view = viewAt(kMorning);
        // a line of another colour first, so each kind is seen to set its own
        view->on_receivedNewLogMessage(QStringLiteral("first"),
                                       status == Status::OK ? Status::ERROR : Status::OK);
        view->on_receivedNewLogMessage(QStringLiteral("abc"), status);
        QTextDocument* document = pane(*view)->document();
        QCOMPARE(document->blockCount(), 2);
        const QTextBlock last = document->lastBlock();
        QCOMPARE(last.text(), line);
        QCOMPARE(last.text().indexOf(QStringLiteral("abc")), textColumn - 1);
        QCOMPARE(colourOf(last), colour);
        QCOMPARE(pane(*view)->textColor(), colour);
    }

    void debugLeavesPaneAndColour() {
        const auto view = viewAt(kMorning);
        view->on_receivedNewLogMessage(QStringLiteral("done"), Status::OK);
        const QString before = pane(*view)->toHtml();
        view->on_receivedNewLogMessage(QStringLiteral("hidden"), Status::DEBUG);
        QCOMPARE(pane(*view)->document()->blockCount(), 1);
        QCOMPARE(pane(*view)->toHtml(), before);
        QCOMPARE(pane(*view)->textColor(), QColor(0, 128, 0));
        // not even the first line of an empty pane
        const auto fresh = viewAt(kMorning);
        fresh->on_receivedNewLogMessage(QStringLiteral("hidden"), Status::DEBUG);
        QVERIFY(pane(*fresh)->document()->isEmpty());
    }

    void separatorsBare_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("sixty equals") << QString(60, u'=');
        QTest::newRow("one blank") << QStringLiteral(" ");
        QTest::newRow("indented") << QStringLiteral("    ----");
    }
    void separatorsBare() {
        QFETCH(QString, message);
        const auto view = viewAt(kMorning);
        view->on_receivedNewLogMessage(QStringLiteral("x"), Status::ERROR);
        view->on_receivedNewLogMessage(message, Status::SEPARATOR);
        const QTextBlock last = pane(*view)->document()->lastBlock();
        QCOMPARE(pane(*view)->document()->blockCount(), 2);
        QCOMPARE(last.text(), message);
        QCOMPARE(colourOf(last), QColor(0, 0, 0));
    }

    void messageKeptAsReceived_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty") << QString() << "[09:05:03.123][INFO]  ";
        QTest::newRow("indent") << QStringLiteral("    Чтение параметров")
                                << "[09:05:03.123][INFO]      Чтение параметров";
        QTest::newRow("markup stays text")
            << QStringLiteral("<b>name</b>") << "[09:05:03.123][INFO]  <b>name</b>";
        QTest::newRow("a lone angle bracket stays text")
            << QStringLiteral("a < b") << "[09:05:03.123][INFO]  a < b";
    }
    void messageKeptAsReceived() {
        QFETCH(QString, message);
        const auto view = viewAt(kMorning);
        view->on_receivedNewLogMessage(message, Status::INFO);
        QTEST(pane(*view)->document()->lastBlock().text(), "line");
    }

    void stamps_data() {
        QTest::addColumn<system_clock::time_point>("time");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("last microsecond of the day")
            << at(kDay, 23, 59, 59, 999999) << "[23:59:59.999]";
        QTest::newRow("midnight") << at(kDay, 0, 0, 0, 0) << "[00:00:00.000]";
        QTest::newRow("cut, not rounded") << at(kDay, 12, 34, 56, 999) << "[12:34:56.000]";
        QTest::newRow("one millisecond") << at(kDay, 7, 8, 9, 1000) << "[07:08:09.001]";
        QTest::newRow("before 1970")
            << at(sys_days(year(1969) / December / 31), 23, 59, 59, 999999) << "[23:59:59.999]";
        QTest::newRow("after 2038")
            << at(sys_days(year(2040) / February / 29), 3, 14, 8, 500000) << "[03:14:08.500]";
    }
    void stamps() {
        QFETCH(system_clock::time_point, time);
        QFETCH(QString, stamp);
        const auto view = viewAt(time);
        view->on_receivedNewLogMessage(QStringLiteral("x"), Status::OK);
        const QString line = pane(*view)->document()->lastBlock().text();
        QCOMPARE(line.left(14), stamp);
        QCOMPARE(line.mid(14), QStringLiteral("[OK]    x"));
    }

    // The real clock: the stamp is UTC, taken when the line arrives.
    void realClockIsUtc() {
        const auto view = makeView();
        const QTime before = QDateTime::currentDateTimeUtc().time();
        view->on_receivedNewLogMessage(QStringLiteral("now"), Status::INFO);
        const QTime after = QDateTime::currentDateTimeUtc().time();
        const QTime stamped = QTime::fromString(
            pane(*view)->document()->lastBlock().text().mid(1, 12), QStringLiteral("HH:mm:ss.zzz"));
        QVERIFY(stamped.isValid());
        if (before <= after) // not across midnight
            QVERIFY(before <= stamped && stamped <= after);
    }

    // Lines logged in the worker arrive queued, in order, with their kind; lines of the GUI
    // thread are in the pane when the logging call returns.
    void linesFromBothThreads() {
        LogCapture capture;
        const auto view = viewAt(kMorning);
        connect(&capture.log(), &Log::receivedNewMessage, view.get(),
                &MainView::on_receivedNewLogMessage);
        QThread* worker = QThread::create([&capture] {
            capture.log().info(QStringLiteral("worker one"));
            capture.log().ok(QStringLiteral("worker two"));
            capture.log().debug(QStringLiteral("worker debug"));
            capture.log().error(QStringLiteral("worker three"));
        });
        worker->start();
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(pane(*view)->document()->isEmpty()); // queued, not yet delivered

        capture.log().info(QStringLiteral("gui"));
        QCOMPARE(pane(*view)->document()->blockCount(), 1);
        QCOMPARE(pane(*view)->document()->firstBlock().text(),
                 QStringLiteral("[09:05:03.123][INFO]  gui"));

        QTRY_COMPARE_WITH_TIMEOUT(pane(*view)->document()->blockCount(), 4, 5000);
        QTextBlock block = pane(*view)->document()->firstBlock().next();
        QCOMPARE(block.text(), QStringLiteral("[09:05:03.123][INFO]  worker one"));
        QCOMPARE(colourOf(block), QColor(0, 0, 0));
        block = block.next();
        QCOMPARE(block.text(), QStringLiteral("[09:05:03.123][OK]    worker two"));
        QCOMPARE(colourOf(block), QColor(0, 128, 0));
        block = block.next();
        QCOMPARE(block.text(), QStringLiteral("[09:05:03.123][ERROR] worker three"));
        QCOMPARE(colourOf(block), QColor(255, 0, 0));
    }

    // A link written in a line (a separator line here) is text: a click on it follows nothing
    // and leaves the pane as it was.
    // The pane's document takes U+FDD0 and U+FDD1 as frame marks and the bidirectional marks
    // reorder what follows; a quoted value shows them escaped, on the one line it stands in.
    void quotedMarksStayOnTheirLine() {
        const auto view = viewAt(kMorning);
        const QString value = QStringLiteral("a\ufdd0b\ufdd1c\u200fd\uffffe");
        view->on_receivedNewLogMessage(QStringLiteral("Значение: ") + clippedText(value),
                                       Status::ERROR);
        view->on_receivedNewLogMessage(QStringLiteral("later"), Status::OK);
        QTextDocument* document = pane(*view)->document();
        QCOMPARE(document->blockCount(), 2);
        QCOMPARE(document->firstBlock().text(),
                 QStringLiteral("[09:05:03.123][ERROR] Значение: "
                                "a\\ufdd0b\\ufdd1c\\u200fd\\uffffe"));
        QVERIFY(document->rootFrame()->childFrames().isEmpty());
    }

    void linksDoNotReplaceThePane() {
        const auto view = viewAt(kMorning);
        view->on_receivedNewLogMessage(QStringLiteral("before"), Status::INFO);
        view->on_receivedNewLogMessage(QStringLiteral("<a href=\"file:///etc/hostname\">there</a>"),
                                       Status::SEPARATOR);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QSplitter* splitter = view->ui->splitter;
        const int total = splitter->sizes()[0] + splitter->sizes()[1];
        splitter->setSizes({total - 300, 300});
        QTRY_VERIFY_WITH_TIMEOUT(pane(*view)->height() > 100, 5000);

        QTextBrowser* browser = pane(*view);
        const QString before = browser->toPlainText();
        QTextCursor cursor(browser->document()->lastBlock());
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                            int(cursor.block().text().indexOf(QStringLiteral("there")) + 2));
        const QPoint onLink = browser->cursorRect(cursor).center();
        QCOMPARE(browser->anchorAt(onLink), QString());
        QSignalSpy clicked(browser, &QTextBrowser::anchorClicked);
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, onLink);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(browser->toPlainText(), before);
        QVERIFY(browser->source().isEmpty());
    }

    // A line that quotes a settings file, the device or a port name may hold markup (%1 names
    // a picture of the test's own, or /dev/zero, which never ends). The pane shows the
    // characters as they are, in the line's colour: no tool tip, image, table or link comes of
    // them, nothing is opened, laying them out is quick, and the lines after them stay in view.
    void outsideTextIsShownLiterally_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("prefix"); // what the pane puts before the message
        QTest::addColumn<QColor>("colour");
        const QColor black(0, 0, 0), red(255, 0, 0);
        const QString error = QStringLiteral("[09:05:03.123][ERROR] ");
        const QString warning = QStringLiteral("[09:05:03.123][WARNING]  ");
        const QString info = QStringLiteral("[09:05:03.123][INFO]  ");
        const auto row = [](const char* name, const QString& message, Status status,
                            const QString& prefix, const QColor& colour) {
            for (const bool devZero : {false, true}) {
                if (devZero && !message.contains(u"%1"))
                    continue;
                QTest::newRow(qPrintable(QString::fromUtf8(name) +
                                         (devZero ? QStringLiteral(", /dev/zero") : QString())))
                    << QString(message).replace(QStringLiteral("%1"),
                                                devZero ? QStringLiteral("/dev/zero")
                                                        : QStringLiteral("%1"))
                    << status << prefix << colour;
            }
        };
        const auto write = [](const QString& value) {
            return QStringLiteral("Значение не может быть записано: 0x3224:1=") + value +
                   QStringLiteral(" (uint16): значение не целое число");
        };
        const auto skipped = [](const QString& minimum, const QString& maximum) {
            return QStringLiteral("Пределы input1Min и input1Max не сохранены: минимум \"") +
                   minimum + QStringLiteral("\" не меньше максимума \"") + maximum + u'"';
        };
        row("tool tip naming an image",
            write(QStringLiteral("<b title=\"<img src='%1'>\">hover</b>")), Status::ERROR, error,
            red);
        const std::pair<const char*, const char*> tables[] = {
            {"cell padding", "<table cellpadding=100000000><tr><td>x</td></tr></table>"},
            {"cell spacing", "<table cellspacing=100000000><tr><td>x</td></tr></table>"},
            {"negative cell padding", "<table cellpadding=-100000000><tr><td>x</td></tr></table>"},
            {"padding in a style",
             "<table><tr><td style='padding:100000000px'>x</td></tr></table>"}};
        for (const auto& [name, table] : tables)
            row(name, write(QString::fromLatin1(table)), Status::ERROR, error, red);
        const QString nested = QStringLiteral("<table><tr><td>").repeated(13);
        row("13 nested tables in each limit", skipped(nested, nested), Status::WARNING, warning,
            red);
        row("huge margin", write(QStringLiteral("<p style='margin-top:100000000px'>x</p>")),
            Status::ERROR, error, red);
        row("image", skipped(QStringLiteral("<img src='%1'>"), QStringLiteral("b")),
            Status::WARNING, warning, red);
        row("image as a URL", write(QStringLiteral("a<img src=\"file://%1\">b")), Status::ERROR,
            error, red);
        row("image with a size", write(QStringLiteral("<img src='%1' width='64' height='64'>")),
            Status::ERROR, error, red);
        row("background of a table",
            write(QStringLiteral("<table background='%1'><tr><td>a</td></tr></table>")),
            Status::ERROR, error, red);
        row("background in a style",
            write(QStringLiteral("<p style=\"background-image: url(%1)\">a</p>")), Status::ERROR,
            error, red);
        row("style sheet link",
            write(QStringLiteral("<link rel='stylesheet' type='text/css' href='%1'>a")),
            Status::ERROR, error, red);
        row("style sheet import", write(QStringLiteral("<style>@import url(%1);</style>a")),
            Status::ERROR, error, red);
        row("type value",
            QStringLiteral("No such input_type_value=<img src='%1'>, input=1, mode=0"),
            Status::INFO, info, black);
        row("port name",
            QStringLiteral("Не удалось подключиться к порту <a href='file://%1'>/dev/ttyUSB0</a>"),
            Status::ERROR, error, red);
        row("separator", QStringLiteral("<b>==</b><img src='%1'>"), Status::SEPARATOR, QString(),
            black);
    }
    void outsideTextIsShownLiterally() {
        QFETCH(QString, message);
        QFETCH(Status, status);
        QFETCH(QString, prefix);
        QFETCH(QColor, colour);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        QVERIFY(QFile::copy(QStringLiteral(":/red_circle.png"), picture));
        OpenWatch watch(picture);
        QVERIFY(watch.watching());
        // Reading /dev/zero fills the memory: a relapse ends the process here, not the machine.
        const MemoryCeiling ceiling(1024);
        message.replace(QStringLiteral("%1"), picture);

        const auto view = viewAt(kMorning);
        QVERIFY(!shownPane(*view).isNull());
        QTextBrowser* browser = pane(*view);
        QTextDocument* document = browser->document();
        // More lines than the pane shows, so it scrolls along.
        for (int i = 0; i < 40; ++i)
            view->on_receivedNewLogMessage(QStringLiteral("before %1").arg(i), Status::INFO);
        QElapsedTimer clock;
        clock.start();
        view->on_receivedNewLogMessage(message, status);
        view->on_receivedNewLogMessage(QStringLiteral("later"), Status::OK);
        document->documentLayout()->documentSize(); // laid out now
        QVERIFY(!browser->viewport()->grab().isNull());
        // Generous: plain lines take milliseconds; the markup took minutes or never ended.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(document->blockCount(), 42);
        const QTextBlock line = document->lastBlock().previous();
        QCOMPARE(line.text(), prefix + message);
        QCOMPARE(document->toPlainText().split(u'\n').at(40), prefix + message);
        QVERIFY(document->rootFrame()->childFrames().isEmpty()); // no table
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                QVERIFY(format.toolTip().isEmpty());
                QVERIFY(!format.isImageFormat());
                QVERIFY(!format.isAnchor());
            }
        }
        for (auto it = line.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().foreground().color(), colour);

        // The pane stays at its end: the line after the markup is in view.
        const QTextBlock later = document->lastBlock();
        QCOMPARE(later.text(), QStringLiteral("[09:05:03.123][OK]    later"));
        const QRectF rect = document->documentLayout()->blockBoundingRect(later).translated(
            0, -browser->verticalScrollBar()->value());
        QVERIFY2(rect.top() >= 0 && rect.bottom() <= browser->viewport()->height() + 1,
                 qPrintable(QStringLiteral("%1..%2").arg(rect.top()).arg(rect.bottom())));

        // The mouse resting on the line asks the pane for a tool tip, as Qt does on hover.
        qsizetype column = line.text().indexOf(QStringLiteral("hover"));
        if (column < 0)
            column = line.text().size() / 2;
        QTextCursor onLine(line);
        onLine.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, int(column + 2));
        const QPoint at = browser->cursorRect(onLine).center();
        QHelpEvent hover(QEvent::ToolTip, at, browser->viewport()->mapToGlobal(at));
        QApplication::sendEvent(browser->viewport(), &hover);
        QVERIFY(!QToolTip::isVisible());

        QVERIFY(!watch.opened());
        QVERIFY2(ceiling.grownMiB() < 256, qPrintable(QString::number(ceiling.grownMiB())));
    }

    // The pane keeps to its end: opened, however it comes open, its last line is at the bottom
    // of its view; a new line keeps it there while it is at the end, and leaves it where the
    // user scrolled it otherwise, until the user scrolls back to the end. Lines that came while
    // it was folded (a folded pane has no height to be at the end of) or hidden count alike.
    void keepsToItsEnd_data() {
        QTest::addColumn<QString>("opening");
        QTest::newRow("open throughout") << "open";
        QTest::newRow("dragged open") << "drag";
        QTest::newRow("the splitter moved as a drag moves it") << "move";
        QTest::newRow("dragged open, the lines before the window showed") << "drag, later shown";
        QTest::newRow("hidden, then shown") << "show";
    }
    void keepsToItsEnd() {
        QFETCH(QString, opening);
        const auto view = viewAt(kMorning);
        QTextBrowser* browser = pane(*view);
        QScrollBar* bar = browser->verticalScrollBar();
        QSplitter* splitter = view->ui->splitter;
        const auto showWindow = [&] { return QTest::qWaitForWindowExposed(view.get()); };
        if (opening != u"drag, later shown") {
            view->show();
            QVERIFY(showWindow());
        }
        if (opening == u"open")
            QVERIFY(!shownPane(*view).isNull());
        if (opening == u"show") {
            QVERIFY(!shownPane(*view).isNull());
            browser->hide();
        }
        for (int i = 0; i < 300; ++i)
            view->on_receivedNewLogMessage(QStringLiteral("line %1").arg(i), Status::INFO);

        const int total = splitter->sizes()[0] + splitter->sizes()[1];
        if (opening.startsWith(u"drag")) {
            if (opening == u"drag, later shown") {
                view->show();
                QVERIFY(showWindow());
            }
            QCOMPARE(browser->height(), 0);
            QSplitterHandle* handle = splitter->handle(1);
            const QPoint grip = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            for (int step = 1; step <= 6; ++step)
                QTest::mouseMove(handle, grip - QPoint(0, 50 * step));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 300));
        } else if (opening == u"move") {
            QCOMPARE(browser->height(), 0);
            (splitter->*&SplitterAccess::moveSplitter)(total - 300, 1);
        } else if (opening == u"show") {
            browser->show();
        }
        QTRY_VERIFY_WITH_TIMEOUT(browser->viewport()->height() > 200, 5000);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(lineAtBottom(browser), QStringLiteral("[09:05:03.123][INFO]  line 299"));

        for (int i = 0; i < 40; ++i)
            view->on_receivedNewLogMessage(QStringLiteral("more %1").arg(i), Status::OK);
        QCOMPARE(lineAtBottom(browser), QStringLiteral("[09:05:03.123][OK]    more 39"));

        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        const QString top = lineAtBottom(browser);
        view->on_receivedNewLogMessage(QStringLiteral("read above"), Status::ERROR);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(lineAtBottom(browser), top);

        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        view->on_receivedNewLogMessage(QStringLiteral("back at the end"), Status::OK);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(lineAtBottom(browser), QStringLiteral("[09:05:03.123][OK]    back at the end"));
    }

    // What happens to the window around an open pane is not opening it: a resize of the
    // window, the splitter dragged to another height, a minimise and restore (the window system
    // hides and shows the pane then) leave a pane the user scrolled up where it was, until the
    // user scrolls back to the end; a pane at its end stays there and follows new lines.
    void keepsWhereTheUserLeftIt_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("scrolledUp");
        for (const char* action : {"window resized", "splitter moved", "minimised and restored"})
            for (const bool scrolledUp : {true, false})
                QTest::newRow(qPrintable(QString::fromLatin1(action) +
                                         (scrolledUp ? QStringLiteral(", scrolled up")
                                                     : QStringLiteral(", at its end"))))
                    << QString::fromLatin1(action) << scrolledUp;
    }
    void keepsWhereTheUserLeftIt() {
        QFETCH(QString, action);
        QFETCH(bool, scrolledUp);
        const auto view = viewAt(kMorning);
        QTextBrowser* browser = pane(*view);
        QScrollBar* bar = browser->verticalScrollBar();
        QSplitter* splitter = view->ui->splitter;
        for (int i = 0; i < 300; ++i)
            view->on_receivedNewLogMessage(QStringLiteral("line %1").arg(i), Status::INFO);
        QVERIFY(!shownPane(*view).isNull());
        QTRY_VERIFY_WITH_TIMEOUT(browser->viewport()->height() > 200, 5000);
        QCOMPARE(lineAtBottom(browser), QStringLiteral("[09:05:03.123][INFO]  line 299"));

        const QPoint inView(browser->viewport()->width() / 2, browser->viewport()->height() / 2);
        if (scrolledUp)
            for (int notch = 0; notch < 5; ++notch)
                turnWheel(browser->viewport(), inView, 1);
        const int value = bar->value();
        const QString top = lineAtTop(browser);
        QCOMPARE(value < bar->maximum(), scrolledUp);

        const QSize viewSize = browser->viewport()->size();
        if (action == u"window resized") {
            view->resize(view->size() - QSize(200, 100));
            QTRY_VERIFY_WITH_TIMEOUT(browser->viewport()->size() != viewSize, 5000);
        } else if (action == u"splitter moved") {
            dragHandle(splitter, 100);
            QTRY_COMPARE_WITH_TIMEOUT(browser->viewport()->height(), viewSize.height() - 100, 5000);
        } else if (action == u"minimised and restored") {
            const SpontaneousShowHide events(browser);
            view->showMinimized();
            QTRY_VERIFY_WITH_TIMEOUT(view->isMinimized(), 5000);
            QCOMPARE(events.hides, 1); // as the window system hides it, or nothing was tested
            view->showNormal();
            QTRY_VERIFY_WITH_TIMEOUT(!view->isMinimized(), 5000);
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            QCOMPARE(events.shows, 1);
            QCOMPARE(browser->viewport()->size(), viewSize);
        }
        QVERIFY(browser->viewport()->height() > 0);

        if (scrolledUp) {
            QCOMPARE(bar->value(), value);
            QVERIFY(bar->value() < bar->maximum());
            QCOMPARE(lineAtTop(browser), top);
            view->on_receivedNewLogMessage(QStringLiteral("read above"), Status::ERROR);
            QCOMPARE(bar->value(), value);
            QCOMPARE(lineAtTop(browser), top);
            // Back at the end by the wheel, it follows again.
            for (int notch = 0; notch < 1000 && bar->value() < bar->maximum(); ++notch)
                turnWheel(browser->viewport(), inView, -1);
        }
        QCOMPARE(bar->value(), bar->maximum());
        view->on_receivedNewLogMessage(QStringLiteral("at the end"), Status::OK);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(lineAtBottom(browser), QStringLiteral("[09:05:03.123][OK]    at the end"));
    }

    // The pane's document has the form's font, and no undo history, which would grow with
    // every line.
    void paneDocumentKeepsFontAndNoUndo() {
        const auto view = makeView();
        QTextBrowser* browser = pane(*view);
        QCOMPARE(browser->document()->defaultFont(), browser->font());
        QCOMPARE(browser->document()->defaultFont().family(), QStringLiteral("Liberation Mono"));
        QVERIFY(!browser->document()->isUndoRedoEnabled());
        view->on_receivedNewLogMessage(QStringLiteral("x"), Status::INFO);
        QCOMPARE(browser->document()->availableUndoSteps(), 0);
    }

    // The user's selection keeps the colours of its lines while lines of other kinds arrive,
    // and each new line still gets its own colour.
    void selectionKeepsItsColours_data() {
        QTest::addColumn<int>("fromLine");
        QTest::addColumn<int>("fromColumn");
        QTest::addColumn<int>("toLine"); // -1: the end of the last line
        QTest::addColumn<int>("toColumn");
        QTest::newRow("part of an OK line") << 1 << 16 << 1 << 25;
        QTest::newRow("lines of three colours") << 0 << 3 << 3 << 10;
        QTest::newRow("up to the end") << 2 << 0 << -1 << 0;
    }
    void selectionKeepsItsColours() {
        QFETCH(int, fromLine);
        QFETCH(int, fromColumn);
        QFETCH(int, toLine);
        QFETCH(int, toColumn);
        const auto view = viewAt(kMorning);
        QVERIFY(!shownPane(*view).isNull());
        QTextBrowser* browser = pane(*view);
        QTextDocument* document = browser->document();
        const Status earlier[] = {Status::INFO, Status::OK, Status::ERROR, Status::OK,
                                  Status::SEPARATOR};
        for (const Status status : earlier)
            view->on_receivedNewLogMessage(QStringLiteral("строка"), status);
        const int lines = document->blockCount();
        const QStringList before = colouredRuns(document, lines);
        QCOMPARE(before.size(), lines);

        const int from = document->findBlockByNumber(fromLine).position() + fromColumn;
        const int to = toLine < 0 ? document->characterCount() - 1
                                  : document->findBlockByNumber(toLine).position() + toColumn;
        dragSelect(browser, from, to);
        QTextCursor selection = browser->textCursor();
        QCOMPARE(selection.selectionStart(), from);
        QCOMPARE(selection.selectionEnd(), to);
        const QString selected = selection.selectedText();

        const std::pair<Status, QColor> later[] = {
            {Status::ERROR, QColor(255, 0, 0)},   {Status::INFO, QColor(0, 0, 0)},
            {Status::WARNING, QColor(255, 0, 0)}, {Status::OK, QColor(0, 128, 0)},
            {Status::SEPARATOR, QColor(0, 0, 0)}, {Status::CRITICAL, QColor(255, 0, 0)}};
        for (const auto& [status, colour] : later) {
            view->on_receivedNewLogMessage(QStringLiteral("новая"), status);
            QCOMPARE(colouredRuns(document, lines), before);
            QCOMPARE(colourOf(document->lastBlock()), colour);
        }
        QCOMPARE(document->blockCount(), lines + int(std::size(later)));
        selection = browser->textCursor();
        QCOMPARE(selection.selectionStart(), from);
        if (toLine >= 0)
            QCOMPARE(selection.selectedText(), selected);
        else // a selection that reaches the end takes in what is appended there
            QVERIFY(selection.selectedText().startsWith(selected));

        // Once the selection is gone the next line is coloured as ever.
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {},
                          browser->cursorRect(QTextCursor(document)).center());
        QVERIFY(!browser->textCursor().hasSelection());
        view->on_receivedNewLogMessage(QStringLiteral("после"), Status::OK);
        QCOMPARE(colouredRuns(document, lines), before);
        QCOMPARE(colourOf(document->lastBlock()), QColor(0, 128, 0));
        QCOMPARE(browser->textColor(), QColor(0, 128, 0));
    }

    void thousandsOfLinesKeepTheFirst() {
        const auto view = viewAt(kMorning);
        constexpr int lines = 3000;
        for (int i = 0; i < lines; ++i)
            view->on_receivedNewLogMessage(QStringLiteral("line %1").arg(i),
                                           i % 2 ? Status::OK : Status::INFO);
        QTextDocument* document = pane(*view)->document();
        QCOMPARE(document->blockCount(), lines);
        QCOMPARE(document->firstBlock().text(), QStringLiteral("[09:05:03.123][INFO]  line 0"));
        QCOMPARE(document->lastBlock().text(),
                 QStringLiteral("[09:05:03.123][OK]    line %1").arg(lines - 1));
    }
};

static RegisterTestClass<TestLogPane> registration;

#include "test_logpane.moc"
