// The mouse wheel over the settings page, in a window too small for the whole page: it scrolls
// the page over every combo box the user is not working in and changes none of them; a combo
// box that has the focus takes the wheel. Tab stops there only on widgets that show.
#include "LogicFixture.h"
#include "support/TabCycle.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

namespace {

// Connected to the typical device, settings tab shown, the window smaller than the page.
struct SmallWindow {
    SmallWindow() {
        if (!f.connectDevice())
            return;
        f.settle();
        f.view().resize(1000, 520);
        connected =
            QTest::qWaitForWindowActive(&f.view()) &&
            QTest::qWaitFor([this] { return page()->verticalScrollBar()->maximum() > 0; }, 5000);
    }
    QScrollArea* page() { return f.ui().settings_scrollArea; }
    QScrollBar* bar() { return page()->verticalScrollBar(); }

    ViewModelFixture f;
    bool connected = false;
};

} // namespace

class TestWheel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unfocusedComboBoxesLetThePageScroll() {
        SmallWindow w;
        QVERIFY(w.connected);
        Ui_MainWindow& ui = w.f.ui();
        QCOMPARE(ui.tabWidget->currentWidget(), ui.settings_tab);
        QVERIFY(!ui.save_button->isEnabled());
        const QList<QComboBox*> comboBoxes = ui.settings_widget->findChildren<QComboBox*>();
        int turnedOver = 0;
        for (QComboBox* comboBox : comboBoxes) {
            if (!comboBox->isVisible())
                continue;
            ++turnedOver;
            const QString name = comboBox->objectName();
            w.page()->ensureWidgetVisible(comboBox);
            ui.tabWidget->tabBar()->setFocus(Qt::TabFocusReason); // working elsewhere
            const int shown = comboBox->currentIndex();
            const int scrolled = w.bar()->value();
            // Three notches towards the end of the page, or back when it is there.
            const int notches = scrolled < w.bar()->maximum() ? -3 : 3;
            turnWheel(comboBox, comboBox->rect().center(), notches);
            QCoreApplication::processEvents();
            QVERIFY2(comboBox->currentIndex() == shown, qPrintable(name));
            QVERIFY2(!comboBox->hasFocus(), qPrintable(name));
            QVERIFY2(w.bar()->value() != scrolled, qPrintable(name));
            QVERIFY2(!ui.save_button->isEnabled(), qPrintable(name)); // nothing pending
        }
        QVERIFY(turnedOver >= 6); // both inputs' mode, type and scheme at least
    }

    // Once the user works in it (Tab or a click gave it the focus), a combo box
    // takes the wheel and the page stays.
    void focusedComboBoxTakesTheWheel() {
        SmallWindow w;
        QVERIFY(w.connected);
        Ui_MainWindow& ui = w.f.ui();
        QComboBox* type = ui.input1Type_comboBox;
        w.page()->ensureWidgetVisible(type);
        type->setFocus(Qt::TabFocusReason);
        const int shown = type->currentIndex();
        QVERIFY(shown + 1 < type->count());
        const int scrolled = w.bar()->value();
        turnWheel(type, type->rect().center(), -1);
        QCoreApplication::processEvents();
        QCOMPARE(type->currentIndex(), shown + 1);
        QCOMPARE(w.bar()->value(), scrolled);
        QVERIFY(ui.save_button->isEnabled());
    }

    // Every Tab stop of the settings tab shows: the page scrolls to each, and neither the
    // folded log pane nor the page itself is a stop. A click on the page still gives it the
    // keys that scroll it.
    void settingsTabStopsShow() {
        SmallWindow w;
        QVERIFY(w.connected);
        Ui_MainWindow& ui = w.f.ui();
        const QStringList stops = tabCycle(ui.tabWidget->tabBar());
        const QString all = stops.join(QStringLiteral(", "));
        QVERIFY2(!stops.last().contains(u' '), qPrintable(all));
        QVERIFY2(!stops.contains(QStringLiteral("settings_scrollArea")), qPrintable(all));
        QVERIFY2(stops.contains(QStringLiteral("input1Type_comboBox")), qPrintable(all));
        QVERIFY2(stops.contains(QStringLiteral("restart_button")), qPrintable(all));

        w.page()->ensureWidgetVisible(ui.label_input1);
        const int scrolled = w.bar()->value();
        QTest::mouseClick(ui.label_input1, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w.page());
        QTest::keyClick(w.page(),
                        scrolled < w.bar()->maximum() ? Qt::Key_PageDown : Qt::Key_PageUp);
        QVERIFY(w.bar()->value() != scrolled);
    }
};

static RegisterTestClass<TestWheel> registration;

#include "test_wheel.moc"
