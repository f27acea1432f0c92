// The window as construction leaves it: title, icon, palettes, the one message box and file
// dialog, the images, every control's first state, and the buttons that emit at once.
#include "MainViewTestSupport.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>

// Each test slot builds its own view through makeView and lets it go at the end of the slot, so no
// state carries from one check to the next.
class TestConstruction : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The title is the fixed program name plus the version exactly as passed. The date never
    // enters it. In the "kept as given" row, " 1.0 <b>x</b> " follows "Версия " untrimmed and
    // unescaped, so the title holds two spaces before 1.0 and ends in a space.
    void titleAndVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("title");
        QTest::newRow("program version")
            << kVersion << kDate << QStringLiteral("Vantel Tune Bench ZELK - Версия 201.05.02.09");
        // With an empty version the title still ends in the space after "Версия", and both labels
        // read as empty strings.
        QTest::newRow("empty version")
            << QString() << QString() << QStringLiteral("Vantel Tune Bench ZELK - Версия ");
        QTest::newRow("kept as given")
            << QStringLiteral(" 1.0 <b>x</b> ") << QStringLiteral(" today ")
            << QStringLiteral("Vantel Tune Bench ZELK - Версия  1.0 "
                              "<b>x</b> ");
    }
    // Besides title and labels, this checks that construction alone leaves the window hidden.
    void titleAndVersion() {
        QFETCH(QString, version);
        QFETCH(QString, date);
        QFETCH(QString, title);
        const auto view = makeView(version, date);
        QCOMPARE(view->windowTitle(), title);
        QCOMPARE(view->ui->appVersion_label->text(), version);
        QCOMPARE(view->ui->appBuildDate_label->text(), date);
        QVERIFY(!view->isVisible());
    }

    void iconFromTheResources() {
        const auto view = makeView();
        // The icon must offer exactly one size, 28x28. Both sides are converted to ARGB32 so that
        // only pixels are compared, not the pixmap's and the resource image's storage formats.
        QCOMPARE(view->windowIcon().availableSizes(), QList<QSize>({QSize(28, 28)}));
        QCOMPARE(view->windowIcon().pixmap(28, 28).toImage().convertToFormat(QImage::Format_ARGB32),
                 QImage(QStringLiteral(":/icon.ico")).convertToFormat(QImage::Format_ARGB32));
    }

    // Each row names a widget by object name and a Qt property read back through
    // QObject::property, so adding a row needs no new code. Rows are titled "widget.property",
    // such as "save_button.enabled".
    void initialState_data() {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        auto row = [](const char* widget, const char* property, const QVariant& expected) {
            QTest::addRow("%s.%s", widget, property)
                << QString::fromLatin1(widget) << QString::fromLatin1(property) << expected;
        };
        row("tabWidget", "currentIndex", 0);
        row("tabWidget", "enabled", true);
        row("connectionState_label", "text", QStringLiteral("Отключено"));
        row("connectionState_label", "styleSheet", QStringLiteral("QLabel {color: grey}"));
        row("connect_pushButton", "text", QStringLiteral("Подключиться"));
        row("connect_pushButton", "enabled", false);
        row("ports_comboBox", "enabled", true);
        row("ports_comboBox", "count", 0);
        row("save_button", "enabled", false);
        row("undo_button", "enabled", false);
        // Unlike save and undo, these six buttons are enabled before any connection.
        for (const char* button :
             {"restart_button", "reset_button", "import_button", "export_button",
              "startADCErrorEmulation_button", "stopADCErrorEmulation_button"})
            row(button, "enabled", true);
        row("log_textBrowser", "plainText", QString());
        row("log_textBrowser", "openLinks", false);
        row("log_textBrowser", "enabled", true);
        row("appVersion_label", "text", kVersion);
        row("appBuildDate_label", "text", kDate);
    }
    // findChild searches all descendants by object name. A misspelt name fails at QVERIFY before
    // any property is read. Every row also confirms that the view starts with isConnected false.
    void initialState() {
        QFETCH(QString, widget);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        const auto view = makeView();
        const QWidget* target = view->findChild<QWidget*>(widget);
        QVERIFY(target);
        QCOMPARE(target->property(property.toLatin1().constData()), expected);
        QCOMPARE(view->isConnected, false);
    }

    // Hidden tabs keep their places, so a connection can show them by index.
    void settingsAndStateTabsHidden() {
        // Five tabs exist and only indices 1 and 2 are hidden. The indexOf checks tie those two
        // indices to the settings and status pages.
        const auto view = makeView();
        QTabWidget* tabs = view->ui->tabWidget;
        QCOMPARE(tabs->count(), 5);
        const QList<bool> visible{true, false, false, true, true};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(tabs->isTabVisible(i), visible[i]);
        QCOMPARE(tabs->indexOf(view->ui->settings_tab), 1);
        QCOMPARE(tabs->indexOf(view->ui->status_tab), 2);
    }

    // All three colour groups are checked because a palette entry can be set in one group and left
    // unset in another.
    void palettes() {
        const auto view = makeView();
        const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive,
                                               QPalette::Disabled};

        // the form's own: white ground, the rest inherited
        QCOMPARE(view->defaultPalette, view->palette());
        for (QPalette::ColorGroup group : groups) {
            QCOMPARE(view->defaultPalette.color(group, QPalette::Base), QColor(255, 255, 255));
            QCOMPARE(view->defaultPalette.color(group, QPalette::Window), QColor(255, 255, 255));
            // isBrushSet separates roles the code set explicitly from roles resolved from a parent
            // or the application. That is why WindowText must stay unset here even though it has a
            // colour.
            QVERIFY(view->defaultPalette.isBrushSet(group, QPalette::Window));
            QVERIFY(!view->defaultPalette.isBrushSet(group, QPalette::WindowText));
        }

        // red text only, every other entry left to the parent
        for (QPalette::ColorGroup group : groups) {
            QCOMPARE(view->redPalette.color(group, QPalette::WindowText), QColor(255, 0, 0));
            QCOMPARE(view->redPalette.color(group, QPalette::Text), QColor(255, 0, 0));
            QVERIFY(view->redPalette.isBrushSet(group, QPalette::WindowText));
            QVERIFY(view->redPalette.isBrushSet(group, QPalette::Text));
            for (QPalette::ColorRole role :
                 {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::ButtonText})
                QVERIFY(!view->redPalette.isBrushSet(group, role));
        }

        // disabled button text as a disabled button face, nothing else set
        const QColor face = QPalette().color(QPalette::Disabled, QPalette::Button);
        // QPalette() is the application default, so the expected colour follows the platform style
        // rather than a fixed value.
        QCOMPARE(view->disabledPalette.color(QPalette::Disabled, QPalette::ButtonText), face);
        QVERIFY(view->disabledPalette.isBrushSet(QPalette::Disabled, QPalette::ButtonText));
        // The entry is set only in the Disabled group; Active and Inactive button text stay
        // inherited.
        QVERIFY(!view->disabledPalette.isBrushSet(QPalette::Active, QPalette::ButtonText));
        QVERIFY(!view->disabledPalette.isBrushSet(QPalette::Inactive, QPalette::ButtonText));
        QVERIFY(!view->disabledPalette.isBrushSet(QPalette::Disabled, QPalette::Button));
        QVERIFY(!view->disabledPalette.isBrushSet(QPalette::Disabled, QPalette::Text));

        // These four boxes carry disabledPalette. Their Active Window colour still being white
        // shows that the palette is merged with the window's, not replacing it.
        for (QWidget* box : {static_cast<QWidget*>(view->ui->input1Scheme_comboBox),
                             static_cast<QWidget*>(view->ui->input2Scheme_comboBox),
                             static_cast<QWidget*>(view->ui->input1ColdTh_comboBox),
                             static_cast<QWidget*>(view->ui->input2ColdTh_comboBox)}) {
            QCOMPARE(box->palette().color(QPalette::Disabled, QPalette::ButtonText), face);
            // still the window's white ground
            QCOMPARE(box->palette().color(QPalette::Active, QPalette::Window),
                     QColor(255, 255, 255));
        }
        // other combo boxes keep the inherited colour
        QCOMPARE(view->ui->input1Mode_comboBox->palette().color(QPalette::Disabled,
                                                                QPalette::ButtonText),
                 view->palette().color(QPalette::Disabled, QPalette::ButtonText));
    }

    // The message box and file dialog are built once at construction as hidden children of the
    // view.
    void messageBoxAndFileDialog() {
        const auto view = makeView();
        QMessageBox* box = view->messageBox;
        QVERIFY(box);
        QCOMPARE(box->parent(), view.get());
        QVERIFY(!box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Уведомление"));
        QVERIFY(box->isModal());
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        // findChildren is recursive, so a count of 1 means no second message box exists anywhere
        // under the view.
        QCOMPARE(view->findChildren<QMessageBox*>().size(), 1);

        QFileDialog* dialog = view->fileDialog;
        QVERIFY(dialog);
        QCOMPARE(dialog->parent(), view.get());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->nameFilters(), QStringList({QStringLiteral("JSON File (*.json)")}));
        QCOMPARE(dialog->viewMode(), QFileDialog::Detail);
        // The default file name is read from the dialog's child line edit named "fileNameEdit";
        // QVERIFY fails if the dialog has no such child.
        const QLineEdit* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("ZELK_Config.json"));
        QCOMPARE(view->findChildren<QFileDialog*>().size(), 1);
    }

    void images() {
        const auto view = makeView();
        QCOMPARE(view->redCircle.size(), QSize(199, 199));
        QCOMPARE(view->greenCircle.size(), QSize(199, 199));
        // The resource image is converted to the pixmap's own format, so a difference in storage
        // format alone cannot fail the comparison.
        QCOMPARE(view->redCircle.toImage(),
                 QImage(QStringLiteral(":/red_circle.png"))
                     .convertToFormat(view->redCircle.toImage().format()));
        // A sanity check that the two circles are not the same picture loaded twice.
        QVERIFY(view->redCircle.toImage() != view->greenCircle.toImage());
        // The test expects the scheme picture at 552 by 686 pixels.
        QCOMPARE(view->ui->scheme_pixmap->pixmap().size(), QSize(552, 686));
    }

    // Moving the handle to the top before the window has a size leaves the log pane collapsed
    // when the window first shows: the tab widget takes the whole height and the log is
    // reached by dragging the handle up. The tab widget itself can never be collapsed.
    void splitter() {
        const auto view = makeView();
        QSplitter* splitter = view->ui->splitter;
        // Index 0 is the tab widget and index 1 the log pane.
        QVERIFY(!splitter->isCollapsible(0));
        QVERIFY(splitter->isCollapsible(1));

        view->show();
        // Splitter sizes only reflect the layout once the window has been exposed, so they are
        // read after that.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QList<int> first = splitter->sizes();
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[1], 0);
        // The tab widget must hold practically the whole height while the pane is collapsed at 0.
        QVERIFY(first[0] > 800);

        // dragged up, the pane shows at most its 300 pixels
        splitter->setSizes({first[0] - 400, 400});
        QCOMPARE(splitter->sizes()[1], 300);
        QCOMPARE(view->ui->log_textBrowser->height(), 300);
        // dragged to the top, the tab widget keeps its minimum
        splitter->setSizes({0, first[0]});
        QVERIFY(splitter->sizes()[0] > 0);
    }

    // Each row expects exactly one signal, from its own button, and none from the other two.
    void buttonsThatEmitAtOnce_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<int>>("counts"); // save, undo, restart
        QTest::newRow("save") << QStringLiteral("save_button") << QList<int>{1, 0, 0};
        QTest::newRow("undo") << QStringLiteral("undo_button") << QList<int>{0, 1, 0};
        QTest::newRow("restart") << QStringLiteral("restart_button") << QList<int>{0, 0, 1};
    }
    void buttonsThatEmitAtOnce() {
        QFETCH(QString, button);
        QFETCH(QList<int>, counts);
        const auto view = makeView();
        // Connecting first and then enabling save and undo puts all three buttons in a clickable
        // state; without the second call, save and undo would stay disabled.
        view->on_connected();
        view->setEnabledSaveUndoButtons(true);
        QSignalSpy save(view.get(), &MainView::saveRequested);
        QSignalSpy undo(view.get(), &MainView::undoChangesRequested);
        QSignalSpy restart(view.get(), &MainView::restartRequested);
        // This spy checks that none of these buttons emits restoreSettingsRequested.
        QSignalSpy other(view.get(), &MainView::restoreSettingsRequested);
        auto* target = view->findChild<QPushButton*>(button);
        QTest::mouseClick(target, Qt::LeftButton);
        QTest::mouseClick(target, Qt::LeftButton);
        // The first click is taken and blocks the window until the model reports its end; the
        // second does nothing.
        QCOMPARE(QList<int>({int(save.size()), int(undo.size()), int(restart.size())}), counts);
        // All three signals carry no arguments, so every recorded call must be an empty list.
        for (const QSignalSpy* spy : {&save, &undo, &restart})
            for (const QList<QVariant>& call : *spy)
                QVERIFY(call.isEmpty());
        QCOMPARE(other.size(), 0);
        // After the accepted click, the message box is showing and the tab widget is disabled.
        QVERIFY(view->messageBox->isVisible());
        QVERIFY(!view->ui->tabWidget->isEnabled());
    }

    // As the window first stands, save and undo cannot be pressed.
    void saveAndUndoStartDisabled() {
        // Only on_connected is called here, so the buttons keep their construction state and
        // clicks on them deliver no signal.
        const auto view = makeView();
        view->on_connected();
        QSignalSpy save(view.get(), &MainView::saveRequested);
        QSignalSpy undo(view.get(), &MainView::undoChangesRequested);
        QTest::mouseClick(view->ui->save_button, Qt::LeftButton);
        QTest::mouseClick(view->ui->undo_button, Qt::LeftButton);
        QCOMPARE(save.size(), 0);
        QCOMPARE(undo.size(), 0);
    }
};

// A static instance of the registration template for this test class, built at program start.
static RegisterTestClass<TestConstruction> registration;

#include "test_construction.moc"
