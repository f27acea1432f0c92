#include "Window/MainView.h"

#include "Worker/RequestAccount.h"

#include "Window/CompareDialog.h"
#include "Window/FoldedPaneFocus.h"
#include "Window/PaneEndFollower.h"
#include "Window/PopupCloseWatch.h"
#include "Window/SettingsFileDialog.h"
#include "Window/WheelFocusFilter.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QShowEvent>
#include <QSplitter>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>

#include <algorithm>

namespace {

// moveSplitter is protected; a member pointer named through a derived class reaches it on the
// form's own splitter.
struct SplitterAccess : QSplitter {
    using QSplitter::moveSplitter;
};

void appendDigits(QString& out, long long value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(QLatin1StringView(digits, width));
}

// "[hh:mm:ss.mmm]": the UTC time of day, milliseconds cut (never rounded) from microseconds.
QString utcStamp(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(now.time_since_epoch());
    const hh_mm_ss<microseconds> time(sinceEpoch - floor<days>(sinceEpoch));
    QString stamp;
    stamp.reserve(14);
    stamp += u'[';
    appendDigits(stamp, time.hours().count(), 2);
    stamp += u':';
    appendDigits(stamp, time.minutes().count(), 2);
    stamp += u':';
    appendDigits(stamp, time.seconds().count(), 2);
    stamp += u'.';
    appendDigits(stamp, time.subseconds().count() / 1000, 3);
    stamp += u']';
    return stamp;
}

// QTextEdit::append, but the text is always plain: a line may quote a value from a settings
// file, the device or a port name, and read as markup such a value brings tool tips that load
// files, and tables or margins that take the layout minutes or forever.
// The line is written and coloured through a cursor of its own: the pane's cursor may hold the
// user's selection, which a colour set through it would restyle, line after line.
// The pane's PaneEndFollower decides whether the view follows the new line.
void appendPlainLine(QTextEdit* pane, const QString& text, const QColor& colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor end(pane->document());
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    // The first line takes the empty block an empty document has.
    if (!pane->document()->isEmpty())
        end.insertBlock(end.blockFormat(), format);
    else
        end.setCharFormat(format);
    end.insertText(text);
    end.endEditBlock();
    // Without a selection the pane's cursor carries the colour on, as typing at the end would;
    // with one, setting it would restyle the selection.
    if (!pane->textCursor().hasSelection())
        pane->setCurrentCharFormat(format);
}

QString centred(const QString& text) {
    return QStringLiteral("<center>") + text + QStringLiteral("</center>");
}

// Every box with buttons names the one Return takes and the one Escape and a close take.
void setButtons(QMessageBox* box, QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton defaultButton,
                QMessageBox::StandardButton escapeButton) {
    box->setStandardButtons(buttons);
    box->setDefaultButton(defaultButton);
    box->setEscapeButton(escapeButton);
}

// Shows the box as Qt shows a fresh one. Qt takes the button for Escape and a close only as the
// box is shown: one already on screen (the notice of a click, now telling the outcome) would keep
// what it took for its buttons before, none at all or one its new buttons have replaced.
void showAfresh(QMessageBox* box) {
    if (!box->isVisible()) {
        box->show();
        return;
    }
    QShowEvent shown;
    QCoreApplication::sendEvent(box, &shown);
}

} // namespace

MainView::MainView(const QString& version, const QString& date, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_MainWindow>())
    , _logClock([] { return std::chrono::system_clock::now(); }) {
    ui->setupUi(this);
    setWindowIcon(QIcon(QPixmap(QStringLiteral(":/icon.ico"))));
    setWindowTitle(windowTitle() + QStringLiteral(" - Версия ") + version);

    defaultPalette = palette();

    redPalette = QPalette();
    redPalette.setColor(QPalette::WindowText, QColor(QStringLiteral("red")));
    redPalette.setColor(QPalette::Text, QColor(QStringLiteral("red")));

    // A disabled combo box shows its text in the colour of a disabled button face.
    disabledPalette = QPalette();
    const QColor disabledColor = disabledPalette.color(QPalette::Disabled, QPalette::Button);
    disabledPalette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledColor);

    ui->appVersion_label->setText(version);
    ui->appBuildDate_label->setText(date);

    _init_controls();
    _connectEventHandlers();

    _portsPopup = new PopupCloseWatch(ui->ports_comboBox);
    connect(_portsPopup, &PopupCloseWatch::closed, this, [this] {
        if (!_heldPorts)
            return;
        const SerialPortList ports = std::move(*_heldPorts);
        _heldPorts.reset();
        updatePorts(ports);
    });
}

MainView::~MainView() = default;

void MainView::setLogClock(Clock clock) {
    _logClock = std::move(clock);
}

void MainView::_init_controls() {
    isConnected = false;

    (ui->splitter->*&SplitterAccess::moveSplitter)(0, 1);
    ui->splitter->setCollapsible(0, false);

    ui->connectionState_label->setStyleSheet(QStringLiteral("QLabel {color: grey}"));
    ui->connectionState_label->setText(QStringLiteral("Отключено"));
    ui->connect_pushButton->setText(QStringLiteral("Подключиться"));
    ui->ports_comboBox->setEnabled(true);
    ui->connect_pushButton->setEnabled(false);

    // Current index first, so no hidden tab is ever current.
    ui->tabWidget->setCurrentIndex(0);
    ui->tabWidget->setTabVisible(1, false);
    ui->tabWidget->setTabVisible(2, false);

    ui->save_button->setEnabled(false);
    ui->undo_button->setEnabled(false);

    messageBox = new QMessageBox(this);
    messageBox->setWindowTitle(QStringLiteral("Уведомление"));
    messageBox->setModal(true);
    messageBox->setWindowFlag(Qt::WindowCloseButtonHint, false);
    messageBox->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    messageBox->setWindowFlag(Qt::WindowMinimizeButtonHint, false);

    fileDialog = new SettingsFileDialog(this);
    fileDialog->setNameFilter(QStringLiteral("JSON File (*.json)"));
    fileDialog->setViewMode(QFileDialog::Detail);
    fileDialog->selectFile(QStringLiteral("ZELK_Config.json"));

    redCircle = QPixmap(QStringLiteral(":/red_circle.png"));
    greenCircle = QPixmap(QStringLiteral(":/green_circle.png"));
    ui->scheme_pixmap->setPixmap(QPixmap(QStringLiteral(":/connection_scheme.png")));

    ui->input1Scheme_comboBox->setPalette(disabledPalette);
    ui->input2Scheme_comboBox->setPalette(disabledPalette);
    ui->input1ColdTh_comboBox->setPalette(disabledPalette);
    ui->input2ColdTh_comboBox->setPalette(disabledPalette);

    // Lines go in as plain text and hold no link; the browser still never follows one, which
    // would replace the whole log.
    ui->log_textBrowser->setOpenLinks(false);

    // The wheel scrolls the page it turns over; only the setting being worked in takes it.
    (new WheelFocusFilter(this))->guardValueWidgetsIn(ui->centralwidget);
    // Tab stops only where something shows. The folded log pane takes no focus; the pages'
    // scroll areas draw none, so Tab passes them by, while a click on a page still gives it
    // the keys that scroll it.
    new FoldedPaneFocus(ui->log_textBrowser);
    // A folded pane has no view to be at the end of; opened, it shows the latest line.
    new PaneEndFollower(ui->log_textBrowser);
    for (QAbstractScrollArea* page : {ui->connection_scrollArea, ui->settings_scrollArea,
                                      ui->status_scrollArea, ui->help_scrollArea, ui->scrollArea})
        page->setFocusPolicy(Qt::ClickFocus);
}

void MainView::_connectEventHandlers() {
    connect(ui->connect_pushButton, &QPushButton::clicked, this, &MainView::_connectButtonClicked);
    connect(ui->save_button, &QPushButton::clicked, this, &MainView::_saveButtonClicked);
    connect(ui->undo_button, &QPushButton::clicked, this, &MainView::_undoButtonClicked);
    connect(ui->restart_button, &QPushButton::clicked, this, &MainView::_restartButtonClicked);
    connect(ui->reset_button, &QPushButton::clicked, this,
            &MainView::_restoreSettingsButtonClicked);
    connect(ui->import_button, &QPushButton::clicked, this, &MainView::_importButtonClicked);
    connect(ui->compareFile_button, &QPushButton::clicked, this,
            &MainView::_compareFileButtonClicked);
    connect(ui->compareFactory_button, &QPushButton::clicked, this,
            &MainView::_compareFactoryButtonClicked);
    connect(ui->export_button, &QPushButton::clicked, this, &MainView::_exportButtonClicked);
}

// Connection controls and port list

void MainView::on_connected() {
    isConnected = true;
    ui->connectionState_label->setStyleSheet(QStringLiteral("QLabel {color: green}"));
    ui->connectionState_label->setText(QStringLiteral("Подключено"));
    ui->connect_pushButton->setText(QStringLiteral("Отключиться"));
    ui->ports_comboBox->setEnabled(false);
    ui->connect_pushButton->setEnabled(true);
    ui->tabWidget->setCurrentIndex(1);
    ui->tabWidget->setTabVisible(1, true);
    ui->tabWidget->setTabVisible(2, true);
    if (compareDialog)
        compareDialog->setLinked(true);
}

void MainView::on_disconnected(const QString& msg) {
    isConnected = false;
    if (!msg.isEmpty()) {
        ui->connectionState_label->setStyleSheet(QStringLiteral("QLabel {color: red}"));
        ui->connectionState_label->setText(msg);
    } else {
        ui->connectionState_label->setStyleSheet(QStringLiteral("QLabel {color: grey}"));
        ui->connectionState_label->setText(QStringLiteral("Отключено"));
    }
    ui->connect_pushButton->setText(QStringLiteral("Подключиться"));
    ui->ports_comboBox->setEnabled(true);
    ui->connect_pushButton->setEnabled(true);
    ui->tabWidget->setCurrentIndex(0);
    ui->tabWidget->setTabVisible(1, false);
    ui->tabWidget->setTabVisible(2, false);
    // The comparison keeps its rows and outcomes; its write waits for the link.
    if (compareDialog)
        compareDialog->setLinked(false);
    // Without the device such a request can only fail and writes nothing; the window is not
    // kept waiting for it.
    if (_release({Request::Save, Request::Reboot, Request::Restore, Request::Import}))
        unblockWindow();
}

void MainView::updatePorts(const SerialPortList& ports) {
    // A click in the open popup acts on the entries it shows.
    if (_portsPopup && _portsPopup->popupOpen()) {
        _heldPorts = ports;
        return;
    }
    // The list is disabled while connecting, connected and disconnecting; a scan that was
    // already due then must not re-enable "Подключение..." nor disable "Отключиться".
    // Asked of the list itself, not of the tab widget that a save or reboot disables.
    const bool choosing = ui->ports_comboBox->isEnabledTo(ui->tabWidget);
    if (ports.isEmpty()) {
        ui->ports_comboBox->clear();
        if (choosing)
            ui->connect_pushButton->setEnabled(false);
        return;
    }
    const QString current_text = ui->ports_comboBox->currentText();
    ui->ports_comboBox->clear();
    for (const SerialPortInfo& port : ports) {
        const QString text = port.device + QStringLiteral(", SN:") +
                             port.serialNumber.value_or(QStringLiteral("None"));
        ui->ports_comboBox->addItem(text, port.device);
        if (text == current_text)
            ui->ports_comboBox->setCurrentText(text);
    }
    if (choosing)
        ui->connect_pushButton->setEnabled(true);
}

void MainView::_connectButtonClicked() {
    if (!isConnected) {
        // Only a late port list followed by a disconnect leaves the button enabled over an
        // empty list; there is no port to ask for.
        if (ui->ports_comboBox->currentIndex() < 0) {
            ui->connect_pushButton->setEnabled(false);
            return;
        }
        ui->connectionState_label->setStyleSheet(QStringLiteral("QLabel {color: black}"));
        ui->connect_pushButton->setText(QStringLiteral("Подключение..."));
        ui->connectionState_label->setText(QStringLiteral("Подключение..."));
        ui->connect_pushButton->setEnabled(false);
        ui->ports_comboBox->setEnabled(false);
        const QString selected_port = ui->ports_comboBox->currentData().toString();
        emit connectionRequested(selected_port);
    } else {
        ui->connectionState_label->setStyleSheet(QStringLiteral("QLabel {color: black}"));
        ui->connectionState_label->setText(QStringLiteral("Отключение..."));
        ui->connect_pushButton->setText(QStringLiteral("Отключение..."));
        ui->connect_pushButton->setEnabled(false);
        ui->ports_comboBox->setEnabled(false);
        emit disconnectionRequested();
    }
}

void MainView::showLinkFailure(const QString& address, const QString& cause) {
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("linkFailure_messageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Ссылка не открыта"));
    box->setIcon(QMessageBox::Warning);
    // The cause quotes outside text: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Не удалось открыть ссылку:\n") + address + QStringLiteral("\n\n") +
                 cause);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setButtons(box, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
    box->open();
}

// Save, restore, import and export

void MainView::on_importSucceeded(bool isSuccessful) {
    if (_release({Request::Import}))
        ui->tabWidget->setEnabled(true);
    const QString message = isSuccessful ? QStringLiteral("Настройки были успешно импортированы!")
                                         : QStringLiteral("Не удалось импортировать настройки");
    setButtons(messageBox, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
    messageBox->setIcon(QMessageBox::Information);
    messageBox->setText(centred(message));
    showAfresh(messageBox);
}

void MainView::on_requestEnded(const RequestAccount& account) {
    using Kind = RequestAccount::Request;
    if (account.request == Kind::Import) {
        if (_release({Request::Import}))
            ui->tabWidget->setEnabled(true);
        // A file that could not be used touched nothing: the plain failure, as ever.
        if (account.isWhole() || (!account.failure.isEmpty() && account.settings.isEmpty())) {
            on_importSucceeded(account.isWhole());
            return;
        }
    } else if (account.isWhole() || account.cut) {
        // A cut ends the program; its account is in the pane.
        return;
    }
    QString heading;
    switch (account.request) {
    case Kind::Import:
        heading = QStringLiteral("Не удалось импортировать настройки");
        break;
    case Kind::Save:
        heading = QStringLiteral("Сохранение выполнено не полностью");
        break;
    case Kind::Restore:
        heading = QStringLiteral("Восстановление настроек выполнено не полностью");
        break;
    case Kind::Reboot:
        heading = QStringLiteral("Перезагрузка не подтверждена");
        break;
    }
    // The lines quote values from outside (a file's, the device's): never markup.
    QStringList text{heading.toHtmlEscaped()};
    for (const QString& line : account.lines())
        text.append(line.toHtmlEscaped());
    setButtons(messageBox, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
    messageBox->setIcon(QMessageBox::Warning);
    messageBox->setText(centred(text.join(QStringLiteral("<br>"))));
    showAfresh(messageBox);
}

void MainView::on_exportSucceeded(bool isSuccessful) {
    if (_release({Request::Export}))
        ui->tabWidget->setEnabled(true);
    const QString message = isSuccessful ? QStringLiteral("Настройки были успешно экспортированы!")
                                         : QStringLiteral("Не удалось экспортировать настройки");
    setButtons(messageBox, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
    messageBox->setIcon(QMessageBox::Information);
    messageBox->setText(centred(message));
    showAfresh(messageBox);
}

void MainView::blockWindow(const QString& msg) {
    ui->tabWidget->setEnabled(false);
    // Set explicitly: a box shown without buttons would get an Ok button of its own.
    messageBox->setStandardButtons(QMessageBox::NoButton);
    messageBox->setIcon(QMessageBox::Information);
    messageBox->setText(centred(msg));
    showAfresh(messageBox);
}

void MainView::unblockWindow() {
    // A held request keeps the window blocked until its own end: a reboot ends inside a save,
    // a save inside an import.
    if (_held != Request::None)
        return;
    ui->tabWidget->setEnabled(true);
    messageBox->hide();
}

void MainView::on_saveStopped() {
    _release({Request::Save, Request::Restore});
    unblockWindow();
}

void MainView::on_rebootStopped() {
    _release({Request::Reboot});
    unblockWindow();
}

void MainView::on_undoStopped() {
    if (_release({Request::Undo}))
        unblockWindow();
}

void MainView::dropHeldRequest() {
    _held = Request::None;
}

bool MainView::_hold(Request request, const QString& notice) {
    if (_held != Request::None)
        return false;
    _held = request;
    blockWindow(notice);
    return true;
}

bool MainView::_release(std::initializer_list<Request> ends) {
    if (_held == Request::None || std::find(ends.begin(), ends.end(), _held) == ends.end())
        return false;
    _held = Request::None;
    emit heldRequestEnded();
    return true;
}

void MainView::closeEvent(QCloseEvent* event) {
    // The program would end before the request ran, or in its middle.
    if (_held != Request::None) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainView::_saveButtonClicked() {
    if (_hold(Request::Save, QStringLiteral("Сохранение...")))
        emit saveRequested();
}

void MainView::_undoButtonClicked() {
    if (_hold(Request::Undo, QStringLiteral("Отмена изменений...")))
        emit undoChangesRequested();
}

void MainView::_restartButtonClicked() {
    if (_hold(Request::Reboot, QStringLiteral("Перезагрузка...")))
        emit restartRequested();
}

void MainView::setEnabledSaveUndoButtons(bool enabled) {
    ui->save_button->setEnabled(enabled);
    ui->undo_button->setEnabled(enabled);
}

void MainView::_restoreSettingsButtonClicked() {
    if (_held != Request::None)
        return;
    // Return says Yes, as Qt's own choice has it; Escape and a close say No.
    setButtons(messageBox, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::No);
    messageBox->setText(
        QStringLiteral("<center>Все настройки будут сброшены, а устройство перезагрузится.<br>"
                       "Вы уверены, что хотите продолжить?</center>"));
    messageBox->setIcon(QMessageBox::Warning);
    if (messageBox->exec() == QMessageBox::Yes &&
        _hold(Request::Restore, QStringLiteral("Восстановление настроек...")))
        emit restoreSettingsRequested();
}

QString MainView::_settingsFileToOpen() {
    fileDialog->setFileMode(QFileDialog::ExistingFile);
    fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (fileDialog->exec() != QDialog::Accepted)
        return {};
    const QStringList files = fileDialog->selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void MainView::_importButtonClicked() {
    if (_held != Request::None)
        return;
    const QString file = _settingsFileToOpen();
    if (!file.isEmpty() && _hold(Request::Import, QStringLiteral("Импорт настроек...")))
        emit importRequested(file);
}

void MainView::_exportButtonClicked() {
    if (_held != Request::None)
        return;
    fileDialog->setFileMode(QFileDialog::AnyFile);
    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    if (fileDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = fileDialog->selectedFiles();
    if (!files.isEmpty() && _hold(Request::Export, QStringLiteral("Экспорт настроек...")))
        emit exportRequested(files.first());
}

void MainView::_compareFileButtonClicked() {
    if (_held != Request::None)
        return;
    // The import's file dialog: the file compared is one an import could take.
    const QString file = _settingsFileToOpen();
    if (!file.isEmpty() && _hold(Request::Save, QStringLiteral("Чтение настроек устройства...")))
        emit compareRequested(file, false);
}

void MainView::_compareFactoryButtonClicked() {
    if (_hold(Request::Save, QStringLiteral("Чтение настроек устройства...")))
        emit compareRequested(QString(), true);
}

void MainView::on_compared(const SettingsComparison& comparison) {
    if (_release({Request::Save}))
        unblockWindow();
    if (comparison.rows.isEmpty()) {
        // Outside text (the file's name, the reader's words): never markup.
        setButtons(messageBox, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
        messageBox->setIcon(QMessageBox::Warning);
        messageBox->setText(centred((QStringLiteral("Не удалось сравнить настройки<br>") +
                                     comparison.failure.toHtmlEscaped())));
        showAfresh(messageBox);
        return;
    }
    if (!compareDialog) {
        compareDialog = new CompareDialog(this);
        compareDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(compareDialog, &CompareDialog::writeRequested, this,
                [this](const SettingsComparison& shown, const QList<int>& checked) {
                    if (_hold(Request::Save, QStringLiteral("Сохранение...")))
                        emit compareWriteRequested(shown, checked);
                    else
                        compareDialog->refresh(shown);
                });
    }
    compareDialog->setLinked(isConnected);
    compareDialog->setComparison(comparison);
    compareDialog->show();
    compareDialog->raise();
}

void MainView::on_compareRefreshed(const SettingsComparison& comparison) {
    if (_release({Request::Save}))
        unblockWindow();
    if (compareDialog)
        compareDialog->refresh(comparison);
}

void MainView::on_compareWritten(const SettingsComparison& comparison,
                                 const RequestAccount& account) {
    if (_release({Request::Save}))
        unblockWindow();
    if (compareDialog)
        compareDialog->written(comparison, account);
}

// Log pane

void MainView::on_receivedNewLogMessage(const QString& message, Status status) {
    const QString stamp = utcStamp(_logClock());
    QString tag;
    QColor colour;
    if (status == Status::DEBUG) {
        return;
    } else if (status == Status::SEPARATOR) {
        appendPlainLine(ui->log_textBrowser, message, QColor(QStringLiteral("black")));
        return;
    } else if (status == Status::INFO) {
        tag = QStringLiteral("[INFO] ");
        colour = QColor(QStringLiteral("black"));
    } else if (status == Status::OK) {
        tag = QStringLiteral("[OK]   ");
        colour = QColor(QStringLiteral("green"));
    } else if (status == Status::ERROR) {
        tag = QStringLiteral("[ERROR]");
        colour = QColor(QStringLiteral("red"));
    } else if (status == Status::CRITICAL) {
        tag = QStringLiteral("[CRITICAL]");
        colour = QColor(QStringLiteral("red"));
    } else if (status == Status::WARNING) {
        tag = QStringLiteral("[WARNING] ");
        colour = QColor(QStringLiteral("red"));
    } else {
        return; // not a kind of the log
    }
    appendPlainLine(ui->log_textBrowser, stamp + tag + u' ' + message, colour);
}

// Channel state display and second-channel visibility

void MainView::changeInputMode(int mode, int input) {
    // Only a thermocouple (mode 1) has a cold junction; every other mode is wired by scheme.
    const bool enabled = mode == 1;
    if (input == 1) {
        ui->input1Scheme_comboBox->setEnabled(!enabled);
        ui->input1ColdTh_comboBox->setEnabled(enabled);
        ui->input1ColdThValue_frame->setVisible(enabled);
        ui->input2Mode_comboBox->setEnabled(enabled);
    } else if (input == 2) {
        ui->input2Scheme_comboBox->setEnabled(!enabled);
        ui->input2ColdTh_comboBox->setEnabled(enabled);
        // The inner frame only: the outer one follows the second-channel switch.
        ui->input2ColdThValue_frame->setVisible(enabled);
    }
}

void MainView::changeIndicators(int output, bool sensorNoError, bool minNoError, bool maxNoError,
                                bool inputNoError, bool outputNoError) {
    Q_UNUSED(outputNoError); // the window has no indicator for the output itself
    const QPixmap& sensor = sensorNoError ? greenCircle : redCircle;
    const QPixmap& min = minNoError ? greenCircle : redCircle;
    const QPixmap& max = maxNoError ? greenCircle : redCircle;
    const QPixmap& in = inputNoError ? greenCircle : redCircle;
    if (output == 1) {
        ui->sensor1Indicator_label->setPixmap(sensor);
        ui->min1Indicator_label->setPixmap(min);
        ui->max1Indicator_label->setPixmap(max);
        ui->input1Indicator_label->setPixmap(in);
    } else if (output == 2) {
        ui->sensor2Indicator_label->setPixmap(sensor);
        ui->min2Indicator_label->setPixmap(min);
        ui->max2Indicator_label->setPixmap(max);
        ui->input2Indicator_label->setPixmap(in);
    }
}

void MainView::changeErrorCurrentView(bool isError_Sensor, bool isError_MinLimit,
                                      bool isError_MaxLimit, bool isError_Input) {
    const QString warning = QStringLiteral("Ток ошибки не должен входить в диапазон измерений");
    // An empty text removes a tool tip shown before.
    ui->errorSensor_lineEdit->setToolTip(isError_Sensor ? warning : QString());
    ui->errorMin_lineEdit->setToolTip(isError_MinLimit ? warning : QString());
    ui->errorMax_lineEdit->setToolTip(isError_MaxLimit ? warning : QString());
    ui->errorInput_lineEdit->setToolTip(isError_Input ? warning : QString());
}

void MainView::changeErrorState(bool isOutput, int channel, bool noError) {
    QList<QLabel*> labels;
    if (!isOutput) {
        if (channel == 1)
            labels = {ui->label_input1};
        else if (channel == 2)
            labels = {ui->label_input2};
    } else {
        if (channel == 1)
            labels = {ui->label_output1, ui->output1RealValue_label};
        else if (channel == 2)
            labels = {ui->label_output2, ui->output2RealValue_label};
    }
    // A palette rather than a style sheet, so the window's own colours can come back.
    const QPalette& palette = noError ? defaultPalette : redPalette;
    for (QLabel* label : labels)
        label->setPalette(palette);
}

void MainView::setVisibleSecondChannel(bool visible) {
    // Containers are switched, never the widgets inside them: those keep visibility rules of
    // their own and take effect again once their container is shown.
    QWidget* const secondChannel[] = {
        // inputs
        ui->label_input2,
        ui->input2Mode_comboBox,
        ui->input2Type_comboBox,
        ui->input2Scheme_comboBox,
        ui->input2ColdTh_comboBox,
        ui->input2ColdThValue_outer_frame,
        // outputs
        ui->label_output2,
        ui->output2Source_comboBox,
        ui->output2Readings_frame,
        ui->label_25,
        ui->output2RealValue_label,
        // limits
        ui->input2Min_lineEdit,
        ui->input2Max_lineEdit,
        ui->output2Min_lineEdit,
        ui->output2Max_lineEdit,
        ui->label_channel2_3,
        ui->label_channel2_min,
        ui->label_channel2_max,
        ui->label_channel2_separator,
        ui->minMax2_line0,
        ui->minMax2_line1,
        ui->minMax2_line2,
        ui->minMax2_line3,
        ui->minMax2_line4,
        // error indicators
        ui->label_channel2,
        ui->line_18,
        ui->line_19,
        ui->sensor2Indicator_label,
        ui->min2Indicator_label,
        ui->max2Indicator_label,
        ui->input2Indicator_label,
        // measurements
        ui->label_channel2_2,
        ui->internalSensorTemperature2_label,
        ui->externalSensor2Temperature_label,
        ui->externalSensor2Resistance_label,
        ui->externalSensor2EMF_label,
        ui->output2Current_label,
        ui->externalSensor2State_label,
        // errors
        ui->label_channel2_errors,
        ui->input2Error_label,
        ui->output2Error_label,
        // calibration coefficients
        ui->label_channel2_calib,
        ui->inputCalibrationCoef2_label,
        ui->inputCalibrationCoef4_label,
        // DAC coefficients
        ui->label_channel2_adc,
        ui->dacCalibrationCoef3_label,
        ui->dacCalibrationCoef4_label,
    };
    for (QWidget* widget : secondChannel)
        widget->setVisible(visible);
}
