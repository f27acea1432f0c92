// The connection controls as a state machine over the port list, the connect button and the
// model's answers, and the port list's refill rules.
#include "MainViewTestSupport.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTextDocument>
#include <QThread>

namespace {

// The failure text handed to on_disconnected; rows expect the label to show it as given in red,
// and disconnectKeepsTheList uses it to end a connection.
const QString kFailed = QStringLiteral("Не удалось подключиться к устройству");
const QString kReconnectFailed = QStringLiteral("Не удалось переподключиться к устройству");

// One port with a serial number and one without; by default /dev/ttyUSB0 is current and is the one
// a click asks for, and index 1 is /dev/ttyACM0.
const SerialPortList kTwoPorts{port(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("A1")),
                               port(QStringLiteral("/dev/ttyACM0"), std::nullopt)};

// A port as "path|serial", or "path" when it has no serial number.
SerialPortList parsePorts(const QStringList& entries) {
    SerialPortList ports;
    for (const QString& entry : entries) {
        // Only the first '|' splits, so "/dev/ttyS0|" gives an empty serial and not none, which is
        // what separates "SN:" from "SN:None". For "/dev/ttyUSB0|A1", bar is 12, left(12) gives
        // the path and mid(13) gives "A1".
        const qsizetype bar = entry.indexOf(u'|');
        if (bar < 0)
            ports << port(entry, std::nullopt);
        else
            ports << port(entry.left(bar), entry.mid(bar + 1));
    }
    return ports;
}

QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The entries' data as text; the "paths" column expects the bare device path here, apart from the
// shown "path, SN:serial" text.
QStringList itemData(const QComboBox* box) {
    QStringList data;
    for (int i = 0; i < box->count(); ++i)
        data << box->itemData(i).toString();
    return data;
}

// Emits the port list from whichever thread it lives in, as the port listener does.
class PortSource : public QObject {
    Q_OBJECT
public:
    // Emits in the calling thread; the worker-thread test calls it inside the worker after
    // moveToThread, so the signal reaches the view through its queued connection.
    void send(const SerialPortList& ports) { emit portsChanged(ports); }
Q_SIGNALS:
    void portsChanged(const SerialPortList& ports);
};

} // namespace

// Drives MainView only through its public slots, its signals and clicks on its widgets, on a fresh
// view per test row.
class TestConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is an event sequence replayed on a new view, then the expected connection flag,
    // label text and colour, button text, enabled states of button and list, whether tabs 1 and 2
    // are shown, the current tab, the paths carried by connectionRequested in order and the count
    // of disconnectionRequested.
    void stateMachine_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<bool>("listEnabled");
        QTest::addColumn<bool>("tabsShown");
        QTest::addColumn<int>("currentTab");
        QTest::addColumn<QStringList>("connectRequests");
        QTest::addColumn<int>("disconnectRequests");

        const QString off = QStringLiteral("Отключено");
        const QString on = QStringLiteral("Подключено");
        const QString connecting = QStringLiteral("Подключение...");
        const QString disconnecting = QStringLiteral("Отключение...");
        const QString connect = QStringLiteral("Подключиться");
        const QString disconnect = QStringLiteral("Отключиться");
        const QString usb = QStringLiteral("/dev/ttyUSB0");
        const QString acm = QStringLiteral("/dev/ttyACM0");
        // Serves both as no events and as no connect requests.
        const QStringList none;

        // events: ports / noports (a port list), select1 (the user picks the second entry),
        // click, connected, lost (disconnected, empty text), failed, refail (with messages),
        // block / unblock (a save or reboot blocks the window and releases it)
        QTest::newRow("initial") << none << false << off << "grey" << connect << false << true
                                 << false << 0 << none << 0;
        // An empty list leaves the button off while the list itself stays enabled.
        QTest::newRow("initial, empty list") << QStringList{"noports"} << false << off << "grey"
                                             << connect << false << true << false << 0 << none << 0;
        // The button is disabled with no ports, so the click emits nothing and the request list
        // stays empty.
        QTest::newRow("initial, click does nothing")
            << QStringList{"click"} << false << off << "grey" << connect << false << true << false
            << 0 << none << 0;
        QTest::newRow("disconnected") << QStringList{"ports"} << false << off << "grey" << connect
                                      << true << true << false << 0 << none << 0;
        QTest::newRow("disconnected, list emptied")
            << QStringList{"ports", "noports"} << false << off << "grey" << connect << false << true
            << false << 0 << none << 0;
        // One click over two ports asks for the current entry's path and locks both list and
        // button while the label reads the connecting text in black.
        QTest::newRow("connecting")
            << QStringList{"ports", "click"} << false << connecting << "black" << connecting
            << false << false << false << 0 << QStringList{usb} << 0;
        QTest::newRow("connecting, the picked port's path")
            << QStringList{"ports", "select1", "click"} << false << connecting << "black"
            << connecting << false << false << false << 0 << QStringList{acm} << 0;
        // A list arriving during the attempt is applied, but must not turn the button back on.
        QTest::newRow("connecting, late list keeps the button off")
            << QStringList{"ports", "click", "ports"} << false << connecting << "black"
            << connecting << false << false << false << 0 << QStringList{usb} << 0;
        // Connecting shows tabs 1 and 2, makes tab 1 current and turns the button into the
        // disconnect button.
        QTest::newRow("connected")
            << QStringList{"ports", "click", "connected"} << true << on << "green" << disconnect
            << true << false << true << 1 << QStringList{usb} << 0;
        QTest::newRow("connected, late empty list keeps the button on")
            << QStringList{"ports", "click", "connected", "noports"} << true << on << "green"
            << disconnect << true << false << true << 1 << QStringList{usb} << 0;
        // A click while connected asks once for disconnection and adds no connect request.
        QTest::newRow("disconnecting")
            << QStringList{"ports", "click", "connected", "click"} << true << disconnecting
            << "black" << disconnecting << false << false << true << 1 << QStringList{usb} << 1;
        QTest::newRow("disconnecting, late list keeps the button off")
            << QStringList{"ports", "click", "connected", "click", "ports"} << true << disconnecting
            << "black" << disconnecting << false << false << true << 1 << QStringList{usb} << 1;
        QTest::newRow("disconnected by request")
            << QStringList{"ports", "click", "connected", "click", "lost"} << false << off << "grey"
            << connect << true << true << false << 0 << QStringList{usb} << 1;
        // A failure message turns the label red with that text and gives back both button and
        // list.
        QTest::newRow("connection failed")
            << QStringList{"ports", "click", "failed"} << false << kFailed << "red" << connect
            << true << true << false << 0 << QStringList{usb} << 0;
        // An empty message is a plain disconnection: grey "Отключено", here even before
        // on_connected came.
        QTest::newRow("lost while reading parameters")
            << QStringList{"ports", "click", "lost"} << false << off << "grey" << connect << true
            << true << false << 0 << QStringList{usb} << 0;
        QTest::newRow("link lost while connected")
            << QStringList{"ports", "click", "connected", "lost"} << false << off << "grey"
            << connect << true << true << false << 0 << QStringList{usb} << 0;
        QTest::newRow("reconnect after reboot failed")
            << QStringList{"ports", "click", "connected", "refail"} << false << kReconnectFailed
            << "red" << connect << true << true << false << 0 << QStringList{usb} << 0;
        // The failed attempt keeps the picked entry, so the second click asks for /dev/ttyACM0
        // again: two requests.
        QTest::newRow("retry on the same port")
            << QStringList{"ports", "select1", "click", "failed", "click"} << false << connecting
            << "black" << connecting << false << false << false << 0 << QStringList{acm, acm} << 0;
        QTest::newRow("list emptied after the failure")
            << QStringList{"ports", "click", "failed", "noports"} << false << kFailed << "red"
            << connect << false << true << false << 0 << QStringList{usb} << 0;
        // The list went away while connecting; the failure enables the button over no port.
        QTest::newRow("click over an empty list sends nothing")
            << QStringList{"ports", "click", "noports", "failed", "click"} << false << kFailed
            << "red" << connect << false << true << false << 0 << QStringList{usb} << 0;
        // A reconnect after a reboot fails while the window is still blocked: a list that then
        // arrives is judged by the port list's own state, not by the blocked tabs around it.
        QTest::newRow("blocked, failed reconnect, list emptied")
            << QStringList{"ports", "click", "connected", "block", "refail", "noports", "unblock"}
            << false << kReconnectFailed << "red" << connect << false << true << false << 0
            << QStringList{usb} << 0;
        // A list that returns while the window is still blocked turns the button back on, and
        // unblocking keeps it so.
        QTest::newRow("blocked, failed reconnect, list emptied and back")
            << QStringList{"ports",  "click",   "connected", "block",
                           "refail", "noports", "ports",     "unblock"}
            << false << kReconnectFailed << "red" << connect << true << true << false << 0
            << QStringList{usb} << 0;
        // After a requested disconnection a click connects again to the same port: two requests,
        // one disconnection.
        QTest::newRow("a second connection")
            << QStringList{"ports", "click", "connected", "click", "lost", "click", "connected"}
            << true << on << "green" << disconnect << true << false << true << 1
            << QStringList{usb, usb} << 1;
    }
    // Events are applied in order, each one directly; an unknown name fails the row through QFAIL,
    // so a typo in the data cannot pass unnoticed.
    void stateMachine() {
        QFETCH(QStringList, events);
        const auto view = makeView();
        // The spies exist before the first event, so every request emitted during the sequence is
        // counted.
        QSignalSpy connects(view.get(), &MainView::connectionRequested);
        QSignalSpy disconnects(view.get(), &MainView::disconnectionRequested);
        for (const QString& event : events) {
            if (event == u"ports")
                view->updatePorts(kTwoPorts);
            else if (event == u"noports")
                view->updatePorts({});
            else if (event == u"select1")
                view->ui->ports_comboBox->setCurrentIndex(1);
            else if (event == u"click")
                QTest::mouseClick(view->ui->connect_pushButton, Qt::LeftButton);
            else if (event == u"connected")
                view->on_connected();
            else if (event == u"lost")
                view->on_disconnected(QString());
            else if (event == u"failed")
                view->on_disconnected(kFailed);
            else if (event == u"refail")
                view->on_disconnected(kReconnectFailed);
            else if (event == u"block")
                view->blockWindow(QStringLiteral("Перезагрузка..."));
            else if (event == u"unblock")
                view->unblockWindow();
            else
                QFAIL(qPrintable(event));
        }

        const Ui_MainWindow& ui = *view->ui;
        QTEST(view->isConnected, "connected");
        QTEST(ui.connectionState_label->text(), "label");
        QFETCH(QString, colour);
        // The colour is checked through the whole style sheet string, e.g. "QLabel {color: grey}"
        // for the first row, so any other spelling of it fails every row.
        QCOMPARE(ui.connectionState_label->styleSheet(),
                 QStringLiteral("QLabel {color: %1}").arg(colour));
        QTEST(ui.connect_pushButton->text(), "button");
        QTEST(ui.connect_pushButton->isEnabled(), "buttonEnabled");
        QTEST(ui.ports_comboBox->isEnabled(), "listEnabled");
        QFETCH(bool, tabsShown);
        // Tabs 1 and 2 follow the connection, while tabs 3 and 4 must stay visible in every state.
        QCOMPARE(ui.tabWidget->isTabVisible(1), tabsShown);
        QCOMPARE(ui.tabWidget->isTabVisible(2), tabsShown);
        QVERIFY(ui.tabWidget->isTabVisible(3));
        QVERIFY(ui.tabWidget->isTabVisible(4));
        QTEST(ui.tabWidget->currentIndex(), "currentTab");

        QStringList requested;
        // Each connectionRequested carries one argument, the device path; they are gathered in
        // emission order, e.g. {acm, acm} in the retry row.
        for (const QList<QVariant>& call : connects) {
            QCOMPARE(call.size(), 1);
            requested << call.at(0).toString();
        }
        QTEST(requested, "connectRequests");
        QTEST(int(disconnects.size()), "disconnectRequests");
    }

    // The notifications do not look at the tab the user is on.
    void notificationsChooseTheTab_data() {
        // The user's tab before each notification: help, about, and the connection tab itself.
        QTest::addColumn<int>("userTab");
        QTest::newRow("help") << 3;
        QTest::newRow("about") << 4;
        QTest::newRow("connection") << 0;
    }
    void notificationsChooseTheTab() {
        QFETCH(int, userTab);
        const auto view = makeView();
        view->updatePorts(kTwoPorts);
        // The click puts the view into connecting, so on_connected answers an actual request.
        QTest::mouseClick(view->ui->connect_pushButton, Qt::LeftButton);
        view->ui->tabWidget->setCurrentIndex(userTab);
        view->on_connected();
        // Whatever tab the user chose, connecting makes tab 1 current and disconnecting tab 0.
        QCOMPARE(view->ui->tabWidget->currentIndex(), 1);
        view->ui->tabWidget->setCurrentIndex(userTab);
        view->on_disconnected(QString());
        QCOMPARE(view->ui->tabWidget->currentIndex(), 0);
    }

    // A disconnect leaves the list as it was, so a second click reconnects to the same port.
    void disconnectKeepsTheList() {
        const auto view = makeView();
        view->updatePorts(kTwoPorts);
        view->ui->ports_comboBox->setCurrentIndex(1);
        QTest::mouseClick(view->ui->connect_pushButton, Qt::LeftButton);
        view->on_connected();
        QTest::mouseClick(view->ui->connect_pushButton, Qt::LeftButton);
        // The disconnection here ends with a failure message; the entries and the picked index 1
        // must survive it.
        view->on_disconnected(kFailed);
        QCOMPARE(itemTexts(view->ui->ports_comboBox),
                 QStringList({"/dev/ttyUSB0, SN:A1", "/dev/ttyACM0, SN:None"}));
        QCOMPARE(view->ui->ports_comboBox->currentIndex(), 1);
    }

    // A CAN interface after the ports: its name alone, its plugin's description the tool tip,
    // shown as text; choosing it asks for that interface.
    void canInterfaceEntries() {
        const auto view = makeView();
        QComboBox* box = view->ui->ports_comboBox;
        // A default SerialPortInfo with only device and description set, so it has no serial
        // number.
        SerialPortInfo can;
        can.device = QStringLiteral("socketcan:can0");
        can.description = QStringLiteral("<b>USB</b> & <img src=x> adapter");
        view->updatePorts({port(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("A1")), can});
        // The CAN entry shows its device alone, with no ", SN:" part as the serial port has.
        QCOMPARE(itemTexts(box), (QStringList{"/dev/ttyUSB0, SN:A1", "socketcan:can0"}));
        // A serial port without a description gets no tool tip.
        QVERIFY(box->itemData(0, Qt::ToolTipRole).toString().isEmpty());
        QTextDocument shown;
        // The tool tip is read back as rich text; its plain text matching the raw description
        // shows the tags and '&' were escaped, not rendered.
        shown.setHtml(box->itemData(1, Qt::ToolTipRole).toString());
        QCOMPARE(shown.toPlainText(), can.description);
        QSignalSpy asked(view.get(), &MainView::connectionRequested);
        box->setCurrentIndex(1);
        QTest::mouseClick(view->ui->connect_pushButton, Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        // The request carries the CAN device string as it is, in the same way as a serial path.
        QCOMPARE(asked.at(0).at(0).toString(), can.device);
    }

    // Loads the "before" list, picks the "chosen" index, then loads the "after" list and checks
    // texts, stored paths and the current text.
    void updatePorts_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("chosen"); // index picked before the new list, -1 for none
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("current");

        QTest::newRow("first list, first entry current")
            << QStringList() << -1 << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2"}
            << QStringList{"/dev/ttyUSB0, SN:A1", "/dev/ttyUSB1, SN:B2"}
            << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << "/dev/ttyUSB0, SN:A1";
        QTest::newRow("no serial number shows None")
            << QStringList() << -1 << QStringList{"/dev/ttyS0"}
            << QStringList{"/dev/ttyS0, SN:None"} << QStringList{"/dev/ttyS0"}
            << "/dev/ttyS0, SN:None";
        QTest::newRow("empty serial number stays empty")
            << QStringList() << -1 << QStringList{"/dev/ttyS0|"} << QStringList{"/dev/ttyS0, SN:"}
            << QStringList{"/dev/ttyS0"} << "/dev/ttyS0, SN:";
        // Index 1 (/dev/ttyUSB1 with B2) moves to index 2 in the new list and stays current, so
        // the choice follows path and serial, not position.
        QTest::newRow("kept when ports come before it")
            << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2"} << 1
            << QStringList{"/dev/ttyACM0|C3", "/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2"}
            << QStringList{"/dev/ttyACM0, SN:C3", "/dev/ttyUSB0, SN:A1", "/dev/ttyUSB1, SN:B2"}
            << QStringList{"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"} << "/dev/ttyUSB1, SN:B2";
        QTest::newRow("kept when reordered")
            << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2"} << 0
            << QStringList{"/dev/ttyUSB1|B2", "/dev/ttyUSB0|A1"}
            << QStringList{"/dev/ttyUSB1, SN:B2", "/dev/ttyUSB0, SN:A1"}
            << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB0"} << "/dev/ttyUSB0, SN:A1";
        QTest::newRow("gone, first entry current")
            << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2"} << 1
            << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyACM0"}
            << QStringList{"/dev/ttyUSB0, SN:A1", "/dev/ttyACM0, SN:None"}
            << QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"} << "/dev/ttyUSB0, SN:A1";
        // The same path with another serial number counts as another port, so the current entry
        // falls back to the first one.
        QTest::newRow("same path, other serial number is not kept")
            << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2"} << 1
            << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1|Z9"}
            << QStringList{"/dev/ttyUSB0, SN:A1", "/dev/ttyUSB1, SN:Z9"}
            << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << "/dev/ttyUSB0, SN:A1";
        // Gaining a serial number also makes it another port: the first entry becomes current.
        QTest::newRow("serial number gained is not kept")
            << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1"} << 1
            << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2"}
            << QStringList{"/dev/ttyUSB0, SN:A1", "/dev/ttyUSB1, SN:B2"}
            << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << "/dev/ttyUSB0, SN:A1";
        // An empty list removes every entry and leaves the current text empty.
        QTest::newRow("empty list clears") << QStringList{"/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2"} << 1
                                           << QStringList() << QStringList() << QStringList() << "";
        // With no earlier list and no pick, the first entry of the new list is current, whatever
        // its name.
        QTest::newRow("after an empty list, first entry current")
            << QStringList() << -1 << QStringList{"/dev/ttyUSB1|B2", "/dev/ttyUSB0|A1"}
            << QStringList{"/dev/ttyUSB1, SN:B2", "/dev/ttyUSB0, SN:A1"}
            << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB0"} << "/dev/ttyUSB1, SN:B2";
    }
    void updatePorts() {
        QFETCH(QStringList, before);
        QFETCH(int, chosen);
        QFETCH(QStringList, after);
        const auto view = makeView();
        QComboBox* box = view->ui->ports_comboBox;
        view->updatePorts(parsePorts(before));
        // A negative chosen means no pick; the view's own choice after the first list stands.
        if (chosen >= 0)
            box->setCurrentIndex(chosen);
        view->updatePorts(parsePorts(after));
        QTEST(itemTexts(box), "texts");
        QTEST(itemData(box), "paths");
        QTEST(box->currentText(), "current");
        // The button is enabled exactly when the second list has entries, while the list itself
        // stays enabled even when empty.
        QCOMPARE(view->ui->connect_pushButton->isEnabled(), !after.isEmpty());
        QVERIFY(box->isEnabled());
    }

    // Ports come and go while the user holds the list open: the popup keeps the entries it
    // showed, the entry clicked is the port connected, and the latest list replaces the shown
    // one once the popup has closed, by a click or by Escape.
    void openListHoldsStillUntilItCloses() {
        const auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QComboBox* box = view->ui->ports_comboBox;
        QSignalSpy asked(view.get(), &MainView::connectionRequested);
        const QStringList shown{"/dev/ttyUSB0, SN:A1", "/dev/ttyUSB1, SN:B2",
                                "/dev/ttyUSB2, SN:None"};
        view->updatePorts(parsePorts({"/dev/ttyUSB0|A1", "/dev/ttyUSB1|B2", "/dev/ttyUSB2"}));

        // The view must be shown for the popup to open; the waits below let its window appear.
        box->showPopup();
        QAbstractItemView* popup = box->view();
        QTRY_VERIFY(popup->isVisible());
        // Each second a port comes or goes, as beside an adapter being plugged.
        view->updatePorts(parsePorts({"/dev/ttyUSB1|B2", "/dev/ttyUSB2"}));
        // Both updates came while the popup was up, so the entries still match the list shown when
        // it opened.
        view->updatePorts(parsePorts({"/dev/ttyACM0|C3", "/dev/ttyUSB2", "/dev/ttyUSB1|B2"}));
        QCOMPARE(itemTexts(box), shown);
        QVERIFY(popup->isVisible());
        // Qt takes no release for a pick until a double click's time after the popup opened.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        // Index 1 of the held list is /dev/ttyUSB1; the click is sent to the viewport at that
        // entry's centre.
        const QPoint entry = popup->visualRect(box->model()->index(1, 0)).center();
        QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, entry);
        QTRY_VERIFY(!popup->isVisible());
        QTRY_COMPARE(itemTexts(box), (QStringList{"/dev/ttyACM0, SN:C3", "/dev/ttyUSB2, SN:None",
                                                  "/dev/ttyUSB1, SN:B2"}));
        // The pick follows /dev/ttyUSB1 into the new list, where it is now at index 2.
        QCOMPARE(box->currentText(), shown[1]);
        QTest::mouseClick(view->ui->connect_pushButton, Qt::LeftButton);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked[0][0].toString(), QStringLiteral("/dev/ttyUSB1"));

        // Closed by Escape: nothing picked, the list that came meanwhile shown after it.
        view->on_disconnected(kFailed);
        // The failure gives the list back, so it can be opened again for the Escape case.
        box->showPopup();
        QTRY_VERIFY(popup->isVisible());
        view->updatePorts(parsePorts({"/dev/ttyUSB1|B2"}));
        // The one-entry list is held while the popup is up: three entries still show.
        QCOMPARE(box->count(), 3);
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        QTRY_COMPARE(itemTexts(box), QStringList{"/dev/ttyUSB1, SN:B2"});
        // The list applied after Escape has an entry, so the button is on again.
        QVERIFY(view->ui->connect_pushButton->isEnabled());
    }

    // A held list is given up once it is shown: the popup opened and closed again with no
    // scan between brings back no older list than the one shown.
    void heldListIsShownOnce() {
        const auto view = makeView();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QComboBox* box = view->ui->ports_comboBox;
        QAbstractItemView* popup = box->view();
        view->updatePorts(parsePorts({"/dev/ttyUSB0|A1"}));
        box->showPopup();
        QTRY_VERIFY(popup->isVisible());
        // This scan comes while the popup is up and is held until it closes.
        view->updatePorts(parsePorts({"/dev/ttyUSB1|B2"}));
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        QTRY_COMPARE(itemTexts(box), QStringList{"/dev/ttyUSB1, SN:B2"});
        // The next scan arrives with the list closed and is shown at once.
        view->updatePorts(parsePorts({"/dev/ttyACM0|C3"}));
        QCOMPARE(itemTexts(box), QStringList{"/dev/ttyACM0, SN:C3"});
        // Two rounds with no scan between; had the held list been kept after being shown,
        // reopening would bring it back over the newer one.
        for (int round = 0; round < 2; ++round) {
            box->showPopup();
            QTRY_VERIFY(popup->isVisible());
            QTest::keyClick(popup, Qt::Key_Escape);
            QTRY_VERIFY(!popup->isVisible());
            // Handles any pending events now, so a queued refill from closing the popup would show
            // before the comparison.
            QCoreApplication::processEvents();
            QCOMPARE(itemTexts(box), QStringList{"/dev/ttyACM0, SN:C3"});
        }
    }

    // The list travels as a registered type from the listener's thread and arrives queued.
    void portListFromTheWorkerThread() {
        const auto view = makeView();
        PortSource source;
        // The connection type is picked at emission; once the source lives in the worker thread,
        // the signal is queued to the view's thread.
        connect(&source, &PortSource::portsChanged, view.get(), &MainView::updatePorts);
        QThread worker;
        source.moveToThread(&worker);
        worker.start();
        // The lambda runs in the worker, and the call returns only after it has finished, so the
        // signal has been emitted by the next line.
        QMetaObject::invokeMethod(
            &source, [&source] { source.send(kTwoPorts); }, Qt::BlockingQueuedConnection);
        // The queued delivery waits for this thread's event loop, which has not run yet.
        QCOMPARE(view->ui->ports_comboBox->count(), 0); // not yet delivered
        // Runs the event loop until the queued list arrives, for at most 5000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(view->ui->ports_comboBox->count(), 2, 5000);
        QCOMPARE(itemData(view->ui->ports_comboBox), QStringList({"/dev/ttyUSB0", "/dev/ttyACM0"}));
        QVERIFY(view->ui->connect_pushButton->isEnabled());
        // The thread is stopped and joined before worker and source go out of scope.
        worker.quit();
        worker.wait();
    }
};

// Built before main runs; it adds "TestConnection", the class name from its meta object, so main
// can run it alone by that name.
static RegisterTestClass<TestConnection> registration;

#include "test_connection.moc"
