// The blocking notice during save and reboot, the import and export result notices, the
// confirmation before restoring defaults, and the import and export file dialogs.
#include "MainViewTestSupport.h"
#include "Worker/RequestAccount.h"
#include "support/MemoryCeiling.h"
#include "support/OpenWatch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kSaving = QStringLiteral("Сохранение...");
const QString kRebooting = QStringLiteral("Перезагрузка...");
const QString kConfirmation =
    QStringLiteral("<center>Все настройки будут сброшены, а устройство перезагрузится.<br>"
                   "Вы уверены, что хотите продолжить?</center>");

QString centred(const QString& text) {
    return QStringLiteral("<center>") + text + QStringLiteral("</center>");
}

// The window after a connection, as the settings tab's buttons are reached.
std::unique_ptr<MainView> connectedView() {
    auto view = makeView();
    view->updatePorts({port(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("A1"))});
    QTest::mouseClick(view->ui->connect_pushButton, Qt::LeftButton);
    view->on_connected();
    return view;
}

void typeFileName(QFileDialog* dialog, const QString& name) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, name);
    // The name completer's list is up after typing; it goes when the user clicks elsewhere.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // Typing selects rows that merely match on the way (the folder itself among them); the
    // typed name alone is to count.
    for (auto* view : dialog->findChildren<QAbstractItemView*>())
        view->clearSelection();
}

// The dialog's Open or Save button.
QAbstractButton* acceptButton(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons)
        return nullptr;
    QAbstractButton* open = buttons->button(QDialogButtonBox::Open);
    return open ? open : buttons->button(QDialogButtonBox::Save);
}

// A key pressed with the box active reaches the widget that has its focus.
void press(QWidget* window, Qt::Key key) {
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, key);
}

// Answers a box as the user can: a click on one of its buttons ("Ok", "Yes", "No"), Return,
// Escape, or a close of its window ("close", as the window manager's title bar or Alt+F4).
void answerBox(QMessageBox* box, const QString& how) {
    if (how == u"Return")
        press(box, Qt::Key_Return);
    else if (how == u"Escape")
        press(box, Qt::Key_Escape);
    else if (how == u"close")
        box->close();
    else if (QAbstractButton* button = box->button(how == u"Ok"    ? QMessageBox::Ok
                                                   : how == u"Yes" ? QMessageBox::Yes
                                                                   : QMessageBox::No))
        QTest::mouseClick(button, Qt::LeftButton);
}

// A settings file for the import dialog to list.
bool writeSettingsFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("{}") == 2;
}

} // namespace

class TestNotices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt gives a box shown without buttons an Ok button of its own unless told otherwise.
    void blockingBoxHasNoButtonOnFirstUse() {
        const auto view = connectedView();
        view->blockWindow(kSaving);
        QMessageBox* box = view->messageBox;
        QVERIFY(box->isVisible());
        QVERIFY(box->buttons().isEmpty());
        QCOMPARE(box->standardButtons(), QMessageBox::NoButton);
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->text(), centred(kSaving));
        QCOMPARE(box->windowTitle(), QStringLiteral("Уведомление"));

        // Escape and closing do not take it away; only unblockWindow does.
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        QVERIFY(box->isVisible());
    }

    void blockingDisablesOnlyTheTabs() {
        const auto view = connectedView();
        view->setEnabledSaveUndoButtons(true);
        view->blockWindow(kSaving);
        const Ui_MainWindow& ui = *view->ui;
        QVERIFY(!ui.tabWidget->isEnabled());
        QVERIFY(!ui.save_button->isEnabled());
        QVERIFY(!ui.connect_pushButton->isEnabled());
        QVERIFY(ui.log_textBrowser->isEnabled());
        // the controls keep their own settings and show them again afterwards
        QVERIFY(ui.save_button->isEnabledTo(ui.tabWidget));
        QVERIFY(ui.connect_pushButton->isEnabledTo(ui.tabWidget));
        QVERIFY(!ui.ports_comboBox->isEnabledTo(ui.tabWidget));
        QCOMPARE(ui.connect_pushButton->text(), QStringLiteral("Отключиться"));
        view->unblockWindow();
        QVERIFY(ui.save_button->isEnabled());
        QVERIFY(ui.connect_pushButton->isEnabled());
        QVERIFY(!ui.ports_comboBox->isEnabled());
    }

    // A save that needs a restart: two starts, then two ends; the first end releases.
    void saveThenReboot() {
        const auto view = connectedView();
        QMessageBox* box = view->messageBox;
        QTabWidget* tabs = view->ui->tabWidget;
        view->blockWindow(kSaving);
        QCOMPARE(box->text(), centred(kSaving));
        view->blockWindow(kRebooting);
        QCOMPARE(box->text(), centred(kRebooting));
        QVERIFY(box->isVisible());
        QVERIFY(box->buttons().isEmpty());
        QVERIFY(!tabs->isEnabled());
        view->unblockWindow();
        QVERIFY(tabs->isEnabled());
        QVERIFY(!box->isVisible());
        view->unblockWindow();
        QVERIFY(tabs->isEnabled());
        QVERIFY(!box->isVisible());
        QCOMPARE(view->findChildren<QMessageBox*>().size(), 1);
    }

    // A request taken at a click holds the window until its own end: an end inside it (the
    // reboot of a save, the save of an import) does not free the window, and the close is
    // refused meanwhile. A disconnect ends what needs the device.
    void heldRequestEndsAtItsOwnEnd_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("notifications"); // the last one frees the window
        QTest::newRow("save with its reboot")
            << "save_button"
            << QStringList{"saveStarted", "rebootStarted", "rebootStopped", "saveStopped"};
        QTest::newRow("undo") << "undo_button" << QStringList{"saveStopped", "undoStopped"};
        QTest::newRow("reboot") << "restart_button" << QStringList{"saveStopped", "rebootStopped"};
        QTest::newRow("restore") << "reset_button"
                                 << QStringList{"saveStarted", "rebootStarted", "rebootStopped",
                                                "saveStopped"};
        QTest::newRow("import") << "import_button"
                                << QStringList{"saveStarted", "saveStopped", "importSucceeded"};
        QTest::newRow("export") << "export_button"
                                << QStringList{"saveStopped", "undoStopped", "exportSucceeded"};
        QTest::newRow("save, the link lost")
            << "save_button" << QStringList{"undoStopped", "disconnected"};
        QTest::newRow("import, the link lost")
            << "import_button" << QStringList{"saveStarted", "disconnected"};
    }
    void heldRequestEndsAtItsOwnEnd() {
        QFETCH(QString, button);
        QFETCH(QStringList, notifications);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(writeSettingsFile(folder.filePath(QStringLiteral("saved.json"))));
        const auto view = connectedView();
        view->show();
        view->setEnabledSaveUndoButtons(true);
        view->fileDialog->setDirectory(folder.path());
        QSignalSpy ended(view.get(), &MainView::heldRequestEnded);
        WhenShown<QFileDialog> choose([&](QFileDialog* dialog) {
            typeFileName(dialog, QStringLiteral("saved.json"));
            QTest::mouseClick(acceptButton(dialog), Qt::LeftButton);
        });
        WhenShown<QMessageBox> ask([&](QMessageBox* box) {
            if (box->button(QMessageBox::Yes))
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QTest::mouseClick(view->findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(view->heldRequest() != MainView::Request::None);

        QTabWidget* tabs = view->ui->tabWidget;
        for (qsizetype i = 0; i < notifications.size(); ++i) {
            QVERIFY2(!tabs->isEnabled(), qPrintable(notifications[i]));
            QVERIFY(view->messageBox->isVisible());
            QVERIFY(!view->close());
            QVERIFY(view->isVisible());
            const QString& n = notifications[i];
            if (n == u"saveStarted")
                view->blockWindow(kSaving);
            else if (n == u"rebootStarted")
                view->blockWindow(kRebooting);
            else if (n == u"saveStopped")
                view->on_saveStopped();
            else if (n == u"rebootStopped")
                view->on_rebootStopped();
            else if (n == u"undoStopped")
                view->on_undoStopped();
            else if (n == u"importSucceeded")
                view->on_importSucceeded(true);
            else if (n == u"exportSucceeded")
                view->on_exportSucceeded(true);
            else if (n == u"disconnected")
                view->on_disconnected(QString());
            QCOMPARE(ended.size(), i + 1 == notifications.size() ? 1 : 0);
        }
        QVERIFY(tabs->isEnabled());
        QCOMPARE(view->heldRequest(), MainView::Request::None);
        if (view->messageBox->isVisible()) // a result notice with its Ok button
            QTest::mouseClick(view->messageBox->button(QMessageBox::Ok), Qt::LeftButton);
        QVERIFY(view->close());
    }

    // The outcome box goes with Return, Escape or a close as with its Ok, as a fresh box does,
    // and frees the window: also when it is the notice of the request's click, on screen
    // without buttons until the outcome came.
    void resultNotices_data() {
        QTest::addColumn<bool>("isImport");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("noticeUp"); // the click's notice on screen as the outcome comes
        QTest::addColumn<QString>("closeBy");
        const struct {
            const char* name;
            bool isImport, success;
            QString message;
        } outcomes[] = {
            {"import done", true, true, QStringLiteral("Настройки были успешно импортированы!")},
            {"import failed", true, false, QStringLiteral("Не удалось импортировать настройки")},
            {"export done", false, true, QStringLiteral("Настройки были успешно экспортированы!")},
            {"export failed", false, false, QStringLiteral("Не удалось экспортировать настройки")},
        };
        for (const auto& outcome : outcomes)
            for (const bool noticeUp : {true, false})
                for (const char* closeBy : {"Ok", "Return", "Escape", "close"})
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1, %2%3")
                            .arg(QString::fromLatin1(outcome.name), QString::fromLatin1(closeBy),
                                 noticeUp ? QString() : QStringLiteral(", the notice gone"))))
                        << outcome.isImport << outcome.success << outcome.message << noticeUp
                        << QString::fromLatin1(closeBy);
    }
    void resultNotices() {
        QFETCH(bool, isImport);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(bool, noticeUp);
        QFETCH(QString, closeBy);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(writeSettingsFile(folder.filePath(QStringLiteral("saved.json"))));
        const auto view = connectedView();
        view->show();
        view->fileDialog->setDirectory(folder.path());
        QMessageBox* box = view->messageBox;

        if (noticeUp) {
            WhenShown<QFileDialog> choose([&](QFileDialog* dialog) {
                typeFileName(dialog,
                             isImport ? QStringLiteral("saved.json") : QStringLiteral("new.json"));
                QTest::mouseClick(acceptButton(dialog), Qt::LeftButton);
            });
            QTest::mouseClick(isImport ? view->ui->import_button : view->ui->export_button,
                              Qt::LeftButton);
            QVERIFY(choose.ran());
            QVERIFY(!choose.stuck());
            QVERIFY(box->isVisible());
            QVERIFY(box->buttons().isEmpty());
        } else {
            // after a blocking use, the notice gets its Ok button back
            view->blockWindow(kSaving);
            view->unblockWindow();
        }
        if (isImport)
            view->on_importSucceeded(success);
        else
            view->on_exportSucceeded(success);
        QVERIFY(box->isVisible());
        QCOMPARE(box->text(), centred(message));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QVERIFY(view->ui->tabWidget->isEnabled());
        QCOMPARE(view->heldRequest(), MainView::Request::None);

        answerBox(box, closeBy);
        QVERIFY(!box->isVisible());
        QVERIFY(!QGuiApplication::modalWindow());
        QVERIFY(view->close());
    }

    // The end of a request that writes, as the device holds it: an import's success box only for
    // a whole account; else a warning with the account's lines, markup from outside as text; a
    // save, restore or reboot that took whole shows nothing.
    void accountNotices_data() {
        using A = RequestAccount;
        QTest::addColumn<RequestAccount>("account");
        QTest::addColumn<QString>("text"); // empty: no box
        QTest::addColumn<bool>("warning");
        const auto setting = [](const char* name, A::Outcome outcome) {
            A::Setting s;
            s.name = QString::fromLatin1(name);
            s.meant = DeviceValue(3);
            s.held = DeviceValue(3);
            s.outcome = outcome;
            return s;
        };
        const QString notInForce = QStringLiteral("Устройство не перезагрузилось: настройки, "
                                                  "которым нужна перезагрузка, не действуют");
        A whole(A::Request::Import);
        whole.settings = {setting("input1ThermocoupleType", A::Outcome::Confirmed)};
        whole.reboot = A::Reboot::Confirmed;
        QTest::newRow("import whole")
            << whole << QStringLiteral("Настройки были успешно импортированы!") << false;
        A notRestarted = whole;
        notRestarted.reboot = A::Reboot::NotRestarted;
        QTest::newRow("import whose restart did not come")
            << notRestarted
            << QStringLiteral("Не удалось импортировать настройки<br>Записано в устройство: "
                              "input1ThermocoupleType<br>") +
                   notInForce
            << true;
        A skipped(A::Request::Import);
        skipped.skipped = {{QStringLiteral("input1Min"), QStringLiteral("input1Max"),
                            DeviceValue(QStringLiteral("<b>x</b>")), DeviceValue(1.0),
                            DeviceValue(-50.0), DeviceValue(200.0),
                            QStringLiteral("Пределы input1Min и input1Max не сохранены: минимум "
                                           "\"<b>x</b>\" не меньше максимума 1.0")}};
        skipped.reboot = A::Reboot::Confirmed;
        QTest::newRow("import with a pair left out")
            << skipped
            << QStringLiteral("Не удалось импортировать настройки<br>Пределы input1Min и "
                              "input1Max не сохранены: минимум &quot;&lt;b&gt;x&lt;/b&gt;&quot; "
                              "не меньше максимума 1.0")
            << true;
        A unusable(A::Request::Import);
        unusable.failure = QStringLiteral("не JSON");
        QTest::newRow("import of a file that cannot be used")
            << unusable << QStringLiteral("Не удалось импортировать настройки") << false;
        A refused(A::Request::Save);
        A::Setting no = setting("errorSensorValue", A::Outcome::Refused);
        no.abortCode = 0x06090030;
        refused.settings = {no};
        refused.linkLost = true;
        QTest::newRow("save refused")
            << refused
            << QStringLiteral("Сохранение выполнено не полностью<br>В устройство ничего не "
                              "записано<br>Отклонено устройством: errorSensorValue (0x06090030: "
                              "значение вне допустимого диапазона)")
            << true;
        A saved(A::Request::Save);
        saved.settings = {setting("errorSensorValue", A::Outcome::Confirmed)};
        QTest::newRow("save whole") << saved << QString() << false;
        A unknown(A::Request::Reboot);
        unknown.reboot = A::Reboot::Unknown;
        QTest::newRow("reboot unknown")
            << unknown
            << QStringLiteral("Перезагрузка не подтверждена<br>Перезагрузка: не удалось "
                              "проверить, перезагрузилось ли устройство")
            << true;
    }
    void accountNotices() {
        QFETCH(RequestAccount, account);
        QFETCH(QString, text);
        QFETCH(bool, warning);
        const auto view = connectedView();
        view->show();
        view->blockWindow(kSaving);
        view->unblockWindow();
        view->on_requestEnded(account);
        QMessageBox* box = view->messageBox;
        QCOMPARE(box->isVisible(), !text.isEmpty());
        if (text.isEmpty())
            return;
        QCOMPARE(box->text(), centred(text));
        QCOMPARE(box->icon(), warning ? QMessageBox::Warning : QMessageBox::Information);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        QVERIFY(view->ui->tabWidget->isEnabled());
        answerBox(box, QStringLiteral("Ok"));
        QVERIFY(!box->isVisible());
    }

    void unblockHidesAResultNotice() {
        const auto view = connectedView();
        view->on_exportSucceeded(true);
        QVERIFY(view->messageBox->isVisible());
        view->unblockWindow();
        QVERIFY(!view->messageBox->isVisible());
    }

    // The notice that takes over has no button, and neither Escape nor a close takes it away,
    // though the box had an Ok button for them when it was shown.
    void blockTakesOverAResultNotice() {
        const auto view = connectedView();
        view->on_importSucceeded(false);
        view->blockWindow(kRebooting);
        QMessageBox* box = view->messageBox;
        QVERIFY(box->isVisible());
        QVERIFY(box->buttons().isEmpty());
        QCOMPARE(box->text(), centred(kRebooting));
        QVERIFY(!view->ui->tabWidget->isEnabled());
        for (const char* how : {"Escape", "Return", "close"}) {
            answerBox(box, QString::fromLatin1(how));
            QVERIFY2(box->isVisible(), how);
        }
    }

    // show returns at once: what is queued runs afterwards, not inside the slot.
    void noticesReturnAtOnce_data() {
        QTest::addColumn<int>("use");
        QTest::newRow("block") << 0;
        QTest::newRow("import result") << 1;
        QTest::newRow("export result") << 2;
    }
    void noticesReturnAtOnce() {
        QFETCH(int, use);
        const auto view = connectedView();
        bool ran = false;
        QMetaObject::invokeMethod(
            view.get(), [&ran] { ran = true; }, Qt::QueuedConnection);
        if (use == 0)
            view->blockWindow(kSaving);
        else if (use == 1)
            view->on_importSucceeded(true);
        else
            view->on_exportSucceeded(false);
        QVERIFY(!ran);
        QVERIFY(view->messageBox->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);
        QVERIFY(view->messageBox->isVisible());
        // a queued end of the block is handled while the box is up
        QMetaObject::invokeMethod(view.get(), &MainView::unblockWindow, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(!view->messageBox->isVisible(), 5000);
    }

    void setEnabledSaveUndoButtons_data() {
        QTest::addColumn<QList<bool>>("calls");
        QTest::newRow("pending") << QList<bool>{true};
        QTest::newRow("none pending") << QList<bool>{false};
        QTest::newRow("pending, then saved") << QList<bool>{true, false};
        QTest::newRow("pending twice") << QList<bool>{true, true};
    }
    void setEnabledSaveUndoButtons() {
        QFETCH(QList<bool>, calls);
        const auto view = connectedView();
        for (bool enabled : calls)
            view->setEnabledSaveUndoButtons(enabled);
        QCOMPARE(view->ui->save_button->isEnabled(), calls.last());
        QCOMPARE(view->ui->undo_button->isEnabled(), calls.last());
        for (QPushButton* other : {view->ui->restart_button, view->ui->reset_button,
                                   view->ui->import_button, view->ui->export_button})
            QVERIFY(other->isEnabled());
        // a disconnect and a new connection leave them alone
        view->on_disconnected(QString());
        view->on_connected();
        QCOMPARE(view->ui->save_button->isEnabled(), calls.last());
    }

    void confirmation_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("requests");
        QTest::newRow("yes") << QStringLiteral("yes") << 1;
        QTest::newRow("no") << QStringLiteral("no") << 0;
        QTest::newRow("Escape") << QStringLiteral("Escape") << 0;
        QTest::newRow("close") << QStringLiteral("close") << 0;
        QTest::newRow("Return, as Qt's own default") << QStringLiteral("Return") << 1;
    }
    void confirmation() {
        QFETCH(QString, answer);
        QFETCH(int, requests);
        const auto view = connectedView();
        QSignalSpy restore(view.get(), &MainView::restoreSettingsRequested);
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool modal = false, yesIsDefault = false, noIsEscape = false;
        WhenShown<QMessageBox> answerIt([&](QMessageBox* box) {
            text = box->text();
            icon = box->icon();
            buttons = box->standardButtons();
            modal = QApplication::activeModalWidget() == box;
            // named, not left to Qt's pick as the box is shown
            yesIsDefault = box->defaultButton() == box->button(QMessageBox::Yes);
            noIsEscape = box->escapeButton() == box->button(QMessageBox::No);
            QCOMPARE(restore.size(), 0);
            answerBox(box, answer == u"yes"  ? QStringLiteral("Yes")
                           : answer == u"no" ? QStringLiteral("No")
                                             : answer);
        });
        QTest::mouseClick(view->ui->reset_button, Qt::LeftButton);
        QVERIFY(answerIt.ran());
        QVERIFY(!answerIt.stuck());
        QCOMPARE(text, kConfirmation);
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(modal);
        QVERIFY(yesIsDefault);
        QVERIFY(noIsEscape);
        QCOMPARE(restore.size(), requests);
        for (const QList<QVariant>& call : restore)
            QVERIFY(call.isEmpty());
        // Yes is taken at once: the window waits, blocked, for the restore's end; any other
        // answer blocks nothing.
        QCOMPARE(view->messageBox->isVisible(), requests == 1);
        QCOMPARE(view->ui->tabWidget->isEnabled(), requests == 0);
        if (requests == 1) {
            QCOMPARE(view->messageBox->text(),
                     centred(QStringLiteral("Восстановление настроек...")));
            QVERIFY(view->messageBox->buttons().isEmpty());
        }

        // the box used next for blocking still shows no button
        view->blockWindow(kRebooting);
        QVERIFY(view->messageBox->buttons().isEmpty());
    }

    void fileDialogs_data() {
        QTest::addColumn<bool>("isImport");
        QTest::addColumn<QString>("typed"); // in the dialog's fresh folder; "" types nothing
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("import accepted") << true << "saved.json" << true << true;
        QTest::newRow("import cancelled") << true << "saved.json" << false << false;
        QTest::newRow("import, empty selection") << true << "" << true << false;
        QTest::newRow("export accepted") << false << "new.json" << true << true;
        QTest::newRow("export without suffix") << false << "new_settings" << true << true;
        QTest::newRow("export cancelled") << false << "new.json" << false << false;
    }
    void fileDialogs() {
        QFETCH(bool, isImport);
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(bool, emitted);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(writeSettingsFile(folder.filePath(QStringLiteral("saved.json"))));

        const auto view = connectedView();
        view->fileDialog->setDirectory(folder.path());
        QSignalSpy imports(view.get(), &MainView::importRequested);
        QSignalSpy exports(view.get(), &MainView::exportRequested);
        QFileDialog::FileMode mode{};
        QFileDialog::AcceptMode acceptMode{};
        WhenShown<QFileDialog> choose([&](QFileDialog* dialog) {
            mode = dialog->fileMode();
            acceptMode = dialog->acceptMode();
            typeFileName(dialog, typed);
            if (!accept)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (typed.isEmpty()) {
                for (auto* view : dialog->findChildren<QAbstractItemView*>())
                    view->clearSelection();
                // as a dialog might that reports no chosen file
                static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
            } else {
                QTest::mouseClick(acceptButton(dialog), Qt::LeftButton);
            }
        });
        QTest::mouseClick(isImport ? view->ui->import_button : view->ui->export_button,
                          Qt::LeftButton);
        QVERIFY(choose.ran());
        QVERIFY(!choose.stuck());
        QVERIFY(!view->fileDialog->isVisible());
        QCOMPARE(mode, isImport ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        QCOMPARE(acceptMode, isImport ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // the other settings stay as construction made them
        QCOMPARE(view->fileDialog->nameFilters(), QStringList({"JSON File (*.json)"}));
        QCOMPARE(view->fileDialog->viewMode(), QFileDialog::Detail);

        QCOMPARE(imports.size(), isImport && emitted ? 1 : 0);
        QCOMPARE(exports.size(), !isImport && emitted ? 1 : 0);
        if (!emitted) {
            for (const QSignalSpy* spy : {&imports, &exports})
                QVERIFY2(spy->isEmpty(),
                         qPrintable(spy->isEmpty() ? QString() : spy->at(0).at(0).toString()));
        } else {
            const QSignalSpy& spy = isImport ? imports : exports;
            QCOMPARE(spy.at(0).at(0).toString(), folder.filePath(typed));
        }
        // A chosen file is taken at once: the window waits, blocked, for the outcome.
        QCOMPARE(view->messageBox->isVisible(), emitted);
        QCOMPARE(view->ui->tabWidget->isEnabled(), !emitted);
        if (emitted)
            QCOMPARE(view->messageBox->text(),
                     centred(isImport ? QStringLiteral("Импорт настроек...")
                                      : QStringLiteral("Экспорт настроек...")));
    }

    // Exporting over a file that is there asks first, as Qt's dialog does, but with the file's
    // name as plain text: a name may be markup that loads a file (an entity stands in for the
    // slash a name cannot hold), %1 here a picture of the test's own. No keeps the dialog open
    // and exports nothing; a new name, a folder and an import ask nothing.
    void exportOverAnExistingFile_data() {
        QTest::addColumn<bool>("isImport");
        QTest::addColumn<QString>("name"); // typed in the dialog's folder
        // "yes", "no", "Escape", "close" or "Return"; "" when nothing may be asked
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("yes") << false << "saved.json"
                             << "yes" << true;
        QTest::newRow("no") << false << "saved.json"
                            << "no" << false;
        QTest::newRow("markup naming /dev/zero, yes") << false << "<img src=&#47;dev&#47;zero>.json"
                                                      << "yes" << true;
        QTest::newRow("markup naming /dev/zero, no") << false << "<img src=&#47;dev&#47;zero>.json"
                                                     << "no" << false;
        QTest::newRow("markup naming a picture, yes") << false << "<img src=%1>.json"
                                                      << "yes" << true;
        QTest::newRow("Escape") << false << "saved.json"
                                << "Escape" << false;
        QTest::newRow("close") << false << "saved.json"
                               << "close" << false;
        QTest::newRow("Return") << false << "saved.json"
                                << "Return" << false;
        QTest::newRow("new name") << false << "new.json"
                                  << "" << true;
        QTest::newRow("folder") << false << "folder"
                                << "" << false;
        QTest::newRow("import") << true << "saved.json"
                                << "" << true;
    }
    void exportOverAnExistingFile() {
        QFETCH(bool, isImport);
        QFETCH(QString, name);
        QFETCH(QString, answer);
        QFETCH(bool, emitted);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString picture = folder.filePath(QStringLiteral("picture.png"));
        QVERIFY(QFile::copy(QStringLiteral(":/red_circle.png"), picture));
        name.replace(QStringLiteral("%1"), QString(picture).replace(u'/', QStringLiteral("&#47;")));
        if (name != u"new.json" && name != u"folder")
            QVERIFY(writeSettingsFile(folder.filePath(name)));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder")));
        OpenWatch watch(picture);
        QVERIFY(watch.watching());
        // Reading /dev/zero fills the memory: a relapse ends the process here, not the machine.
        const MemoryCeiling ceiling(1024);

        const auto view = connectedView();
        view->fileDialog->setDirectory(folder.path());
        QSignalSpy imports(view.get(), &MainView::importRequested);
        QSignalSpy exports(view.get(), &MainView::exportRequested);
        QString title;
        bool openAfterwards = false;
        WhenShown<QFileDialog> choose([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            typeFileName(dialog, name);
            QTest::mouseClick(acceptButton(dialog), Qt::LeftButton);
            openAfterwards = dialog->isVisible();
            if (openAfterwards)
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QString text, boxTitle;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool noIsDefault = false, noIsEscape = false, overTheDialog = false;
        WhenShown<QMessageBox> ask([&](QMessageBox* box) {
            text = box->text();
            format = box->textFormat();
            boxTitle = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            noIsDefault =
                box->defaultButton() && box->defaultButton() == box->button(QMessageBox::No);
            noIsEscape = box->escapeButton() && box->escapeButton() == box->button(QMessageBox::No);
            overTheDialog = box->parentWidget() == view->fileDialog;
            answerBox(box, answer == u"yes"  ? QStringLiteral("Yes")
                           : answer == u"no" ? QStringLiteral("No")
                                             : answer);
        });
        QTest::mouseClick(isImport ? view->ui->import_button : view->ui->export_button,
                          Qt::LeftButton);
        QVERIFY(choose.ran());
        QVERIFY(!choose.stuck());
        QVERIFY(!view->fileDialog->isVisible());

        QCOMPARE(ask.ran(), !answer.isEmpty());
        if (ask.ran()) {
            QCOMPARE(text,
                     QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name));
            QCOMPARE(format, Qt::PlainText);
            QCOMPARE(icon, QMessageBox::Warning);
            QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
            QVERIFY(noIsDefault);
            QVERIFY(noIsEscape);
            QCOMPARE(boxTitle, title);
            QVERIFY(overTheDialog);
        }
        // No leaves the dialog up for another name; only a cancel closes it then.
        QCOMPARE(openAfterwards, (!answer.isEmpty() && answer != u"yes") || name == u"folder");
        QCOMPARE(imports.size(), isImport && emitted ? 1 : 0);
        QCOMPARE(exports.size(), !isImport && emitted ? 1 : 0);
        if (emitted)
            QCOMPARE((isImport ? imports : exports).at(0).at(0).toString(), folder.filePath(name));
        QVERIFY(!watch.opened());
        QVERIFY2(ceiling.grownMiB() < 256, qPrintable(QString::number(ceiling.grownMiB())));
    }

    // The one dialog serves every export: a replace once confirmed does not go unasked the
    // next time over the same file.
    void asksBeforeEveryReplace() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("saved.json"));
        QVERIFY(writeSettingsFile(path));

        const auto view = connectedView();
        view->fileDialog->setDirectory(folder.path());
        QSignalSpy exports(view.get(), &MainView::exportRequested);
        for (int round = 1; round <= 2; ++round) {
            WhenShown<QFileDialog> choose([&](QFileDialog* dialog) {
                typeFileName(dialog, QStringLiteral("saved.json"));
                QTest::mouseClick(acceptButton(dialog), Qt::LeftButton);
            });
            WhenShown<QMessageBox> ask([&](QMessageBox* box) {
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            });
            QTest::mouseClick(view->ui->export_button, Qt::LeftButton);
            QVERIFY(choose.ran());
            QVERIFY(!choose.stuck());
            QVERIFY2(ask.ran(), qPrintable(QStringLiteral("no question in round %1").arg(round)));
            QCOMPARE(exports.size(), round);
            QCOMPARE(exports.last().at(0).toString(), path);
            // The model's outcome frees the window; the user takes the notice away.
            view->on_exportSucceeded(true);
            QTest::mouseClick(view->messageBox->button(QMessageBox::Ok), Qt::LeftButton);
        }
    }

    // One dialog serves both buttons, so each use sets both of its modes, whatever the use
    // before left in the dialog.
    void oneDialogForImportAndExport_data() {
        QTest::addColumn<bool>("importFirst");
        QTest::newRow("import after an export") << false;
        QTest::newRow("export after an import") << true;
    }
    void oneDialogForImportAndExport() {
        QFETCH(bool, importFirst);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(writeSettingsFile(folder.filePath(QStringLiteral("saved.json"))));

        const auto view = connectedView();
        view->fileDialog->setDirectory(folder.path());
        QSignalSpy imports(view.get(), &MainView::importRequested);
        QSignalSpy exports(view.get(), &MainView::exportRequested);
        for (const bool isImport : {importFirst, !importFirst}) {
            const auto mode = isImport ? QFileDialog::ExistingFile : QFileDialog::AnyFile;
            const auto acceptMode = isImport ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave;
            QString modes;
            WhenShown<QFileDialog> choose([&](QFileDialog* dialog) {
                if (dialog->fileMode() != mode || dialog->acceptMode() != acceptMode) {
                    // Accepting would ask about the file in a box of its own.
                    modes = QStringLiteral("file mode %1, accept mode %2")
                                .arg(int(dialog->fileMode()))
                                .arg(int(dialog->acceptMode()));
                    dialog->reject();
                    return;
                }
                typeFileName(dialog,
                             isImport ? QStringLiteral("saved.json") : QStringLiteral("new.json"));
                QTest::mouseClick(acceptButton(dialog), Qt::LeftButton);
            });
            QTest::mouseClick(isImport ? view->ui->import_button : view->ui->export_button,
                              Qt::LeftButton);
            QVERIFY(choose.ran());
            QVERIFY(!choose.stuck());
            QCOMPARE(modes, QString());
            // The model's outcome frees the window; the user takes the notice away.
            if (isImport)
                view->on_importSucceeded(true);
            else
                view->on_exportSucceeded(true);
            QTest::mouseClick(view->messageBox->button(QMessageBox::Ok), Qt::LeftButton);
        }
        QCOMPARE(imports.size(), 1);
        QCOMPARE(imports.at(0).at(0).toString(), folder.filePath(QStringLiteral("saved.json")));
        QCOMPARE(exports.size(), 1);
        QCOMPARE(exports.at(0).at(0).toString(), folder.filePath(QStringLiteral("new.json")));
    }
};

static RegisterTestClass<TestNotices> registration;

#include "test_notices.moc"
