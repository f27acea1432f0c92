// Where Tab stops in the main window: only on widgets that show, never on the log pane while
// it is folded away or on the page's scroll area, which draws no focus; the pane takes the
// focus again once it is dragged open.
#include "MainViewTestSupport.h"
#include "support/TabCycle.h"

#include <QSplitter>
#include <QSplitterHandle>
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
    void connectionTabStops_data() {
        QTest::addColumn<bool>("portOffered");
        QTest::addColumn<int>("paneHeight");
        QTest::addColumn<QStringList>("stops");
        QTest::newRow("first window") << false << 0 << QStringList{kTabs, "ports_comboBox"};
        QTest::newRow("a port offered")
            << true << 0 << QStringList{kTabs, "ports_comboBox", "connect_pushButton"};
        QTest::newRow("log pane dragged open")
            << true << 200
            << QStringList{kTabs, "ports_comboBox", "connect_pushButton", "log_textBrowser"};
    }
    void connectionTabStops() {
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
        QTEST(tabCycle(view->ui->tabWidget->tabBar()), "stops");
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
