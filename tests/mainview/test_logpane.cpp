// The log pane: stamp, kind tag and colour per kind, lines from the worker thread, links that
// must not replace the pane, resources that must not load, and a long run of lines.
#include "MainViewTestSupport.h"
#include "support/LogCapture.h"
#include "support/MemoryCeiling.h"
#include "support/OpenWatch.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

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

// How many image objects the pane holds, or -1 if one of them takes room: a picture or a
// placeholder would push the text after it aside.
int imagesTakingNoRoom(MainView& view) {
    QTextDocument* document = pane(view)->document();
    int images = 0;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
        document->documentLayout()->blockBoundingRect(block); // laid out now
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            for (int i = 0; i < it.fragment().length(); ++i, ++images) {
                const int at = it.fragment().position() - block.position() + i;
                const QTextLine line = block.layout()->lineForTextPosition(at);
                // Text positions snap to whole pixels; a placeholder alone is 16 wide.
                if (!line.isValid() || qAbs(line.cursorToX(at + 1) - line.cursorToX(at)) > 1)
                    return -1;
            }
        }
    }
    return images;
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
        // The pane tells plain from rich text by itself: a tag makes the whole line markup,
        // blanks included.
        QTest::newRow("markup is read as rich text")
            << QStringLiteral("<b>name</b>") << "[09:05:03.123][INFO] name";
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

    // A link that reaches the pane in a line (a rich separator line here) is not followed.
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
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
        const QPoint onLink = browser->cursorRect(cursor).center();
        QCOMPARE(browser->anchorAt(onLink), QStringLiteral("file:///etc/hostname"));
        QSignalSpy clicked(browser, &QTextBrowser::anchorClicked);
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, onLink);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(browser->toPlainText(), before);
        QVERIFY(browser->source().isEmpty());
    }

    // A line that quotes a settings file or the device may be markup naming a resource (%1):
    // a picture in a file of the test's own, or /dev/zero, which never ends. The pane still
    // reads the line as rich text, but opens nothing, looks exactly as if the resource did not
    // exist, and gives an image no room at all: no picture, no placeholder.
    void resourcesAreNeverLoaded_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("devZero");
        QTest::addColumn<int>("images"); // image objects of the two lines
        const auto row = [](const char* name, const char* line, int images) {
            for (const bool devZero : {false, true})
                QTest::newRow(qPrintable(QString::fromUtf8(name) +
                                         (devZero ? QStringLiteral(", /dev/zero") : QString())))
                    << QString::fromUtf8(line) << devZero << images;
        };
        row("image", "a<img src='%1'>b", 2);
        row("image as a URL", "a<img src=\"file://%1\">b", 2);
        row("image with a size", "a<img src='%1' width='64' height='64'>b", 2);
        row("skipped limits line",
            "Пределы input1Min и input1Max не сохранены: минимум \"<img src='%1'>\" не "
            "меньше максимума \"b\"",
            2);
        row("background of a table", "<table background='%1'><tr><td>a</td></tr></table>", 0);
        row("background in a style", "<p style=\"background-image: url(%1)\">a</p>", 0);
        row("style sheet link", "<link rel='stylesheet' type='text/css' href='%1'>a", 0);
        row("style sheet import", "<style>@import url(%1);</style>a", 0);
    }
    void resourcesAreNeverLoaded() {
        QFETCH(QString, line);
        QFETCH(bool, devZero);
        QFETCH(int, images);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("picture.png"));
        QVERIFY(QFile::copy(QStringLiteral(":/red_circle.png"), picture));
        OpenWatch watch(picture);
        QVERIFY(watch.watching());
        // Reading /dev/zero fills the memory: a relapse ends the process here, not the machine.
        const MemoryCeiling ceiling(1024);

        const auto view = viewAt(kMorning);
        const auto reference = viewAt(kMorning);
        const QString source = devZero ? QStringLiteral("/dev/zero") : picture;
        for (const Status status : {Status::INFO, Status::SEPARATOR}) {
            view->on_receivedNewLogMessage(line.arg(source), status);
            reference->on_receivedNewLogMessage(line.arg(dir.filePath(QStringLiteral("none.png"))),
                                                status);
        }
        const QImage shown = shownPane(*view);
        QVERIFY(!shown.isNull());
        QCOMPARE(shown, shownPane(*reference));
        QCOMPARE(imagesTakingNoRoom(*view), images);
        QVERIFY(!watch.opened());
        QVERIFY2(ceiling.grownMiB() < 256, qPrintable(QString::number(ceiling.grownMiB())));
    }

    // The pane's own document keeps what the browser's had: the form's font, and no undo
    // history, which would grow with every line.
    void paneDocumentKeepsFontAndNoUndo() {
        const auto view = makeView();
        QTextBrowser* browser = pane(*view);
        QCOMPARE(browser->document()->defaultFont(), browser->font());
        QCOMPARE(browser->document()->defaultFont().family(), QStringLiteral("Liberation Mono"));
        QVERIFY(!browser->document()->isUndoRedoEnabled());
        view->on_receivedNewLogMessage(QStringLiteral("x"), Status::INFO);
        QCOMPARE(browser->document()->availableUndoSteps(), 0);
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
