// Where Tab stops in the main window: only on widgets that show, never on the log pane while
// it is folded away or on the page's scroll area, which draws no focus; the pane takes the
// focus again once it is dragged open.
#include "MainViewTestSupport.h"
#include "support/TabCycle.h"

#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>

namespace {

// The user drags the handle above the log pane so that the pane is `height` pixels high. The
// handle moves with the mouse, so each point is taken from where the handle is then.
void dragPaneTo(MainView& view, int height) {
    QSplitter* splitter = view.ui->splitter;
    QSplitterHandle* handle = splitter->handle(1);
    const QPoint start = handle->geometry().center();
    const QPoint end = start + QPoint(0, view.ui->log_textBrowser->height() - height);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFrom(splitter, start));
    QTest::mouseMove(handle, handle->mapFrom(splitter, (start + end) / 2));
    QTest::mouseMove(handle, handle->mapFrom(splitter, end));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(splitter, end));
}

const QString kTabs = QStringLiteral("qt_tabwidget_tabbar");

} // namespace

class TestFocus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageTabStops_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("portOffered");
        QTest::addColumn<int>("paneHeight");
        QTest::addColumn<QStringList>("stops");
        const QString connection = QStringLiteral("connection_tab");
        const QString about = QStringLiteral("tab");
        QTest::newRow("first window")
            << connection << false << 0 << QStringList{kTabs, "ports_comboBox"};
        QTest::newRow("a port offered")
            << connection << true << 0
            << QStringList{kTabs, "ports_comboBox", "connect_pushButton"};
        QTest::newRow("log pane dragged open")
            << connection << true << 200
            << QStringList{kTabs, "ports_comboBox", "connect_pushButton", "log_textBrowser"};
        // Its labels take a click for a selection, and the page a click for its keys; neither
        // draws a focus, so Tab passes them by.
        QTest::newRow("about page") << about << false << 0 << QStringList{kTabs};
        QTest::newRow("about page, log pane dragged open")
            << about << false << 200 << QStringList{kTabs, "log_textBrowser"};
    }
    void pageTabStops() {
        QFETCH(QString, page);
        QFETCH(bool, portOffered);
        QFETCH(int, paneHeight);
        const auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        if (portOffered)
            view->updatePorts({port(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("A1"))});
        if (paneHeight > 0) {
            dragPaneTo(*view, paneHeight);
            QTRY_COMPARE_WITH_TIMEOUT(view->ui->log_textBrowser->height(), paneHeight, 5000);
        }
        QTabWidget* tabs = view->ui->tabWidget;
        QWidget* shown = tabs->findChild<QWidget*>(page);
        QVERIFY(shown);
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(shown)).center());
        QCOMPARE(tabs->currentWidget(), shown);
        QTEST(tabCycle(bar), "stops");
    }

    // A pane folded while it has the focus hands it on to a stop that shows; dragged open
    // again it is a stop once more.
    void foldingThePaneWithTheFocus() {
        const auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTextBrowser* pane = view->ui->log_textBrowser;
        view->on_receivedNewLogMessage(QStringLiteral("line"), Status::INFO);
        dragPaneTo(*view, 200);
        QTRY_COMPARE_WITH_TIMEOUT(pane->height(), 200, 5000);
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(QApplication::focusWidget(), pane);

        dragPaneTo(*view, 0);
        QTRY_COMPARE_WITH_TIMEOUT(pane->height(), 0, 5000);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY2(focused && focused != pane && focused->isVisible() && focused->height() > 0,
                 qPrintable(describeWidget(focused)));
        QCOMPARE(tabCycle(view->ui->tabWidget->tabBar()), (QStringList{kTabs, "ports_comboBox"}));

        dragPaneTo(*view, 120);
        QTRY_COMPARE_WITH_TIMEOUT(pane->height(), 120, 5000);
        QCOMPARE(tabCycle(view->ui->tabWidget->tabBar()),
                 (QStringList{kTabs, "ports_comboBox", "log_textBrowser"}));
        QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QCOMPARE(QApplication::focusWidget(), pane);
    }
};

static RegisterTestClass<TestFocus> registration;

#include "test_focus.moc"
