// The comparison of the device with a settings file or the factory values, driven through the
// window against the emulator as a user acts: the dialog's table read through its model, its
// check boxes clicked, and what the emulator received and holds.

#include "E2eRun.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "Window/CompareDialog.h"

#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

namespace {

// Builds the expected texts from UTF-8 bytes; most of them hold Cyrillic letters, which must
// compare equal to what the window shows.
QString s(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// True only when the file opens and every byte is written, so a short write counts as a failure
// the case can verify.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The dialog the window opened, once it shows.
CompareDialog* openedDialog(E2eRun& run) {
    // Waits up to 30 s for the dialog to exist and be visible, and for the main window's tab
    // widget to be enabled again, so a case goes on only once the window takes input again.
    if (!QTest::qWaitFor(
            [&] {
                return run.view().compareDialog && run.view().compareDialog->isVisible() &&
                       run.ui().tabWidget->isEnabled();
            },
            30000)) {
        // On a timeout the notices the window showed are printed, since an error box is the
        // likeliest reason no dialog came; the null return is caught by each caller's QVERIFY.
        qWarning() << run.messageBoxTexts();
        return nullptr;
    }
    return run.view().compareDialog;
}

// The file dialog's answer is armed before the click because the click opens that dialog; the
// polling timer must already be running to answer it once it shows.
CompareDialog* compareWithFile(E2eRun& run, const QString& path) {
    run.answerFileDialog(path);
    E2eRun::click(run.ui().compareFile_button);
    return openedDialog(run);
}

// Found by object name; every reading helper below goes through it and reads the dialog's table
// model.
QTableWidget* table(CompareDialog* dialog) {
    return dialog->findChild<QTableWidget*>(QStringLiteral("compare_table"));
}

// The row of the setting, by the file's name the tool tip begins with.
int rowOf(CompareDialog* dialog, const QString& name) {
    // The first row whose column-0 tool tip has the name as its first line wins; with no such row
    // the result is -1.
    const QAbstractItemModel* model = table(dialog)->model();
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->data(model->index(i, 0), Qt::ToolTipRole).toString().section(u'\n', 0, 0) ==
            name)
            return i;
    return -1;
}

QString cell(CompareDialog* dialog, const QString& name, int column) {
    const QAbstractItemModel* model = table(dialog)->model();
    // For a name with no row, rowOf gives -1, the model index is invalid and the text comes back
    // empty.
    return model->data(model->index(rowOf(dialog, name), column)).toString();
}

bool checked(CompareDialog* dialog, const QString& name) {
    const QAbstractItemModel* model = table(dialog)->model();
    // Only a full Qt::Checked counts; a partly checked or missing row reads as unchecked.
    return model->data(model->index(rowOf(dialog, name), 0), Qt::CheckStateRole).toInt() ==
           Qt::Checked;
}

bool checkable(CompareDialog* dialog, const QString& name) {
    // A row that the comparison shows but will never write has no user-checkable flag; the test
    // relies on this to tell "matches" and "never sent" apart from "left out".
    return table(dialog)->item(rowOf(dialog, name), 0)->flags() & Qt::ItemIsUserCheckable;
}

// Clicks the row's check box as the user does.
void toggle(CompareDialog* dialog, const QString& name) {
    // The row is scrolled into view first: for a row outside the viewport visualItemRect lies off
    // screen, and the click would land on nothing.
    QTableWidget* t = table(dialog);
    QTableWidgetItem* item = t->item(rowOf(dialog, name), 0);
    t->scrollToItem(item);
    const QRect rect = t->visualItemRect(item);
    // Clicked 10 px in from the cell's left edge at the row's vertical centre, where the item's
    // check box is drawn, so the toggle goes through the view's own mouse handling as a user's
    // does.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 10, rect.center().y()));
}

QPushButton* writeButton(CompareDialog* dialog) {
    return dialog->findChild<QPushButton*>(QStringLiteral("compareWrite_button"));
}

// Presses the write and waits for its end.
bool pressWrite(E2eRun& run, CompareDialog* dialog) {
    // Fails at once if the click did not put the dialog into writing, for example with the button
    // disabled; otherwise waits up to 60 s for the write to end, the tabs to be enabled and the
    // view to hold no request.
    E2eRun::click(writeButton(dialog));
    return dialog->isWriting() &&
           QTest::qWaitFor(
               [&] {
                   return !dialog->isWriting() && run.ui().tabWidget->isEnabled() &&
                          run.view().heldRequest() == MainView::Request::None;
               },
               60000);
}

// The device's own 0 to 100 and so on; a file that differs in three settings beside two plain
// ones: a restart, a limit and a forced output range.
QByteArray fileOfThree() {
    // Against the values prepare sets: input1Mode 0→1, input1Min -50→-40.5 and errorSensorValue
    // 1000→2250 differ; input1Max 200 equals 200.0 and 23.2500001 rounds to the same float32 as
    // 23.25; output1SignalRange is forced; noSuchKey is unknown and only warned about.
    return R"({"deviceName": "ZELK-02QX-EMULATOR", "input1Mode": 1, "input1Min": -40.5, "input1Max": 200, "output1SignalRange": 0,)"
           R"( "errorSensorValue": 2250, "manualInput1": 23.2500001, "noSuchKey": 1})";
}

void prepare(E2eRun& run) {
    // Set on the emulator before the window starts, so the connect reads these values into the
    // window.
    run.set(ReadWriteModels::input1Mode(), DeviceValue(0));
    run.set(ReadWriteModels::input1Min(), DeviceValue(-50.0));
    run.set(ReadWriteModels::input1Max(), DeviceValue(200.0));
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(1000));
    run.set(ReadWriteModels::manualInput1(), DeviceValue(23.25));
}

} // namespace

// Each case builds its own E2eRun, so every case meets a freshly started window and emulator; the
// _data slots supply the rows of the two table-driven cases.
class TestCompare : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkedRowsWritten_data();
    void checkedRowsWritten();
    void deviceChangedBehindTheTable();
    void refusedRowStaysChecked();
    void factoryComparison();
    void sourceShownByItsMeaning_data();
    void sourceShownByItsMeaning();
};

void TestCompare::checkedRowsWritten_data() {
    // In all three rows input1Max=200 appears in the writes whenever input1Min is written,
    // although its own row is not checkable; the reboot appears only while input1Mode or input1Min
    // is still checked.
    QTest::addColumn<QStringList>("unchecked"); // by the user before the write
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("all that changes")
        << QStringList()
        << QStringList{QStringLiteral("errorSensorValue=2250"), QStringLiteral("input1Mode=1"),
                       QStringLiteral("input1Min=-40.5"), QStringLiteral("input1Max=200"),
                       QStringLiteral("reboot")};
    QTest::newRow("the mode left out")
        << QStringList{QStringLiteral("input1Mode")}
        << QStringList{QStringLiteral("errorSensorValue=2250"), QStringLiteral("input1Min=-40.5"),
                       QStringLiteral("input1Max=200"), QStringLiteral("reboot")};
    QTest::newRow("no setting that needs a restart")
        << QStringList{QStringLiteral("input1Mode"), QStringLiteral("input1Min")}
        << QStringList{QStringLiteral("errorSensorValue=2250")};
}

void TestCompare::checkedRowsWritten() {
    QFETCH(QStringList, unchecked);
    QFETCH(QStringList, writes);
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("other.json"));
    QVERIFY(writeFile(path, fileOfThree()));
    E2eRun run;
    prepare(run);
    QVERIFY(run.startAndConnect());
    run.emulator.clearReceivedLines();

    // The file is the one from fileOfThree, written into a temporary folder that lives to the end
    // of the case.
    CompareDialog* dialog = compareWithFile(run, path);
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("compare_dialog"));
    // Reading compares; nothing is written.
    QCOMPARE(run.writes(), QStringList());
    // One row per read-write setting, matching ones included, not only the three that differ.
    QCOMPARE(table(dialog)->rowCount(), int(ReadWriteModels().names().size()));
    for (const char* name : {"input1Mode", "input1Min", "errorSensorValue"}) {
        QVERIFY2(checked(dialog, name), name);
        QCOMPARE(cell(dialog, name, CompareDialog::Outcome), QString());
    }
    // 200 against 200.0 and a float32 rounding match; the forced range is never sent.
    for (const char* name : {"input1Max", "manualInput1"})
        QVERIFY2(!checked(dialog, name) && !checkable(dialog, name), name);
    QVERIFY(!checkable(dialog, QStringLiteral("output1SignalRange")));
    // The forced range's tool tip carries text after its first line, the part rowOf ignores, so
    // the user sees why the row cannot be checked.
    QVERIFY(!table(dialog)
                 ->item(rowOf(dialog, QStringLiteral("output1SignalRange")), 0)
                 ->toolTip()
                 .section(u'\n', 1)
                 .isEmpty());
    QCOMPARE(cell(dialog, QStringLiteral("input1Mode"), CompareDialog::Setting),
             s("Вход 1: режим"));
    QCOMPARE(cell(dialog, QStringLiteral("input1Mode"), CompareDialog::Wanted), s("Термопара"));
    // The device's 1000 for errorSensorValue is shown as 1.0 in the unit column's milliamperes, a
    // scale of one thousandth.
    QCOMPARE(cell(dialog, QStringLiteral("errorSensorValue"), CompareDialog::Device),
             QStringLiteral("1.0"));
    QCOMPARE(cell(dialog, QStringLiteral("errorSensorValue"), CompareDialog::Unit), s("мА"));
    const QString summary = dialog->findChild<QLabel*>(QStringLiteral("compare_summary"))->text();
    // The summary opens with the count of rows that will change, here 3, and names the table's
    // total row count.
    QVERIFY2(summary.startsWith(s("Изменится: 3, Совпадает: ")), qPrintable(summary));
    QVERIFY2(summary.contains(s("всего %1").arg(table(dialog)->rowCount())), qPrintable(summary));
    QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("compareWarnings_label"))
                ->text()
                .contains(QStringLiteral("noSuchKey")));

    // A picture of the dialog for a person to look at, when asked for.
    if (const QByteArray shot = qgetenv("ZELK_COMPARE_SCREENSHOT"); !shot.isEmpty())
        dialog->grab().save(QString::fromLocal8Bit(shot));
    // Unchecking happens through real clicks; the next loop proves each click took.
    for (const QString& name : unchecked)
        toggle(dialog, name);
    for (const QString& name : unchecked)
        QVERIFY(!checked(dialog, name));
    QVERIFY(pressWrite(run, dialog));
    // Compared in order: the emulator's expedited downloads, turned into "name=value" by
    // E2eRun::writes.
    QCOMPARE(run.writes(), writes);
    for (const char* name : {"input1Mode", "input1Min", "errorSensorValue"}) {
        const bool written = !unchecked.contains(QString::fromUtf8(name));
        // A written row shows the written outcome; a row the user left out shows no outcome.
        QCOMPARE(cell(dialog, name, CompareDialog::Outcome), written ? s("записано") : QString());
        // What the table shows is what the device holds.
        QCOMPARE(cell(dialog, name, CompareDialog::Device),
                 written ? cell(dialog, name, CompareDialog::Wanted)
                         : cell(dialog, name, CompareDialog::Device));
        // Written, it matches; left out by the user, it stays as the user left it.
        QVERIFY(!checked(dialog, name));
    }
    // The emulator, not only the table, must hold the new value; input1Mode keeps 0 when left out.
    QCOMPARE(run.device(ReadWriteModels::errorSensorValue()), DeviceValue(2250));
    QCOMPARE(run.device(ReadWriteModels::input1Mode()),
             DeviceValue(unchecked.contains(QStringLiteral("input1Mode")) ? 0 : 1));
    QCOMPARE(run.device(ReadWriteModels::input1Max()), DeviceValue(200.0));
    // Exactly one log line announces the write of the checked settings from a file, so one press
    // makes one write run.
    QVERIFY(run.logs.lines().filter(s("Запись отмеченных настроек (файл ")).size() == 1);
    QVERIFY(!run.logs.lines().filter(s("записано ")).isEmpty());
    // Closing writes nothing.
    run.emulator.clearReceivedLines();
    E2eRun::click(dialog->findChild<QPushButton*>(QStringLiteral("compareClose_button")));
    // Waits until the window has dropped its dialog after the close button.
    QTRY_VERIFY(!run.view().compareDialog);
    QCOMPARE(run.writes(), QStringList());
}

void TestCompare::deviceChangedBehindTheTable() {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("other.json"));
    QVERIFY(writeFile(path, fileOfThree()));
    E2eRun run;
    prepare(run);
    QVERIFY(run.startAndConnect());
    CompareDialog* dialog = compareWithFile(run, path);
    QVERIFY(dialog);
    // Cleared here so the later check sees only what the write sends.
    run.emulator.clearReceivedLines();
    // Behind the tool's back.
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(1500));
    QVERIFY(pressWrite(run, dialog));
    // No download at all, not even input1Mode's, though it stays checked: one row changed in the
    // device stops the whole write.
    QCOMPARE(run.writes(), QStringList());
    QCOMPARE(cell(dialog, QStringLiteral("errorSensorValue"), CompareDialog::Outcome),
             s("изменилось в устройстве"));
    // The table now shows the device's new 1500 as 1.5, and the changed row is unchecked.
    QCOMPARE(cell(dialog, QStringLiteral("errorSensorValue"), CompareDialog::Device),
             QStringLiteral("1.5"));
    QVERIFY(!checked(dialog, QStringLiteral("errorSensorValue")));
    QVERIFY(checked(dialog, QStringLiteral("input1Mode")));

    // Chosen again, it is written.
    toggle(dialog, QStringLiteral("errorSensorValue"));
    // Mode and min are unchecked so the second press sends errorSensorValue alone, over the
    // device's 1500.
    toggle(dialog, QStringLiteral("input1Mode"));
    toggle(dialog, QStringLiteral("input1Min"));
    QVERIFY(pressWrite(run, dialog));
    QCOMPARE(run.writes(), QStringList{QStringLiteral("errorSensorValue=2250")});
}

void TestCompare::refusedRowStaysChecked() {
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("other.json"));
    QVERIFY(writeFile(path, fileOfThree()));
    E2eRun run;
    prepare(run);
    QVERIFY(run.startAndConnect());
    CompareDialog* dialog = compareWithFile(run, path);
    QVERIFY(dialog);
    // Only errorSensorValue stays checked, so its refusal is the only outcome to look at.
    toggle(dialog, QStringLiteral("input1Mode"));
    toggle(dialog, QStringLiteral("input1Min"));
    // The read before the write is answered, the write refused.
    const Descriptor& d = ReadWriteModels::errorSensorValue()->descriptor();
    // The emulator is told to answer this entry with the given abort code, as the comment above
    // describes for the read and the write.
    run.emulator.setAbortTimes(d.index, d.subindex, 0x06090030, 1, 1);
    QVERIFY(pressWrite(run, dialog));
    QVERIFY2(cell(dialog, QStringLiteral("errorSensorValue"), CompareDialog::Outcome)
                 .startsWith(s("отклонено (0x06090030: ")),
             qPrintable(cell(dialog, QStringLiteral("errorSensorValue"), CompareDialog::Outcome)));
    // A refused row keeps its check, so the next press tries it again, and the device keeps its
    // 1000.
    QVERIFY(checked(dialog, QStringLiteral("errorSensorValue")));
    QCOMPARE(run.device(ReadWriteModels::errorSensorValue()), DeviceValue(1000));
    // The refusal ended the link: the rows stay, the write waits for it.
    QTRY_VERIFY(!run.view().isConnected);
    QVERIFY(dialog->isVisible());
    // With the link down the write button is disabled while the dialog stays open with its rows.
    QVERIFY(!writeButton(dialog)->isEnabled());

    // Connected again from the window behind, the next press tries the row again.
    QTRY_VERIFY(run.ui().connect_pushButton->isEnabled());
    E2eRun::click(run.ui().connect_pushButton);
    // Reconnecting from the main window must also enable the dialog's write button; up to 30 s is
    // allowed.
    QTRY_VERIFY_WITH_TIMEOUT(run.view().isConnected && writeButton(dialog)->isEnabled(), 30000);
    run.emulator.clearReceivedLines();
    QVERIFY(pressWrite(run, dialog));
    QCOMPARE(run.writes(), QStringList{QStringLiteral("errorSensorValue=2250")});
    QCOMPARE(cell(dialog, QStringLiteral("errorSensorValue"), CompareDialog::Outcome),
             s("записано"));
}

void TestCompare::factoryComparison() {
    E2eRun run;
    // Factory values first, then two departures, so exactly two rows differ from the factory
    // column.
    run.emulator.resetToFactoryDefaults();
    run.set(ReadWriteModels::errorSensorValue(), DeviceValue(2250));
    run.set(ReadWriteModels::input2Max(), DeviceValue(150.0));
    QVERIFY(run.startAndConnect());
    run.emulator.clearReceivedLines();
    E2eRun::click(run.ui().compareFactory_button);
    CompareDialog* dialog = openedDialog(run);
    QVERIFY(dialog);
    QCOMPARE(table(dialog)->model()->headerData(CompareDialog::Wanted, Qt::Horizontal).toString(),
             s("Заводское"));
    QCOMPARE(dialog->checkedRows().size(), 2);
    QVERIFY(checked(dialog, QStringLiteral("errorSensorValue")));
    QVERIFY(checked(dialog, QStringLiteral("input2Max")));
    // The factory value of input2Max is shown as 200.0 against the device's 150.0.
    QCOMPARE(cell(dialog, QStringLiteral("input2Max"), CompareDialog::Wanted),
             QStringLiteral("200.0"));
    // One log line reports the factory comparison with its count of 2 changes.
    QVERIFY(run.logs.lines().filter(s("Сравнение с заводскими: изменится 2")).size() == 1);
    QCOMPARE(run.writes(), QStringList());

    // An entry the window has no setting for: its dictionary name, the index as the tool tip.
    const QString stored = QStringLiteral("0x3223:1");
    QVERIFY(rowOf(dialog, stored) >= 0);
    QCOMPARE(cell(dialog, stored, CompareDialog::Setting), s("Manual Input: uint1"));
    QCOMPARE(cell(dialog, QStringLiteral("0x3224:5"), CompareDialog::Setting),
             s("Error Currents 5"));
    // Every entry without a window setting (its name starts with "0x") must get a caption from the
    // dictionary, not its index repeated.
    for (const SettingsComparison::Row& row : dialog->comparison().rows) {
        if (!row.name.startsWith(QStringLiteral("0x")))
            continue;
        const QString caption = cell(dialog, row.name, CompareDialog::Setting);
        QVERIFY2(!caption.isEmpty() && !caption.startsWith(QStringLiteral("0x")),
                 qPrintable(row.name + u' ' + caption));
    }
}

void TestCompare::sourceShownByItsMeaning_data() {
    // The index and subindex columns are the pair of settings that name a source entry; held is
    // the reading the device's pair points to, wanted the one the file's pair points to.
    QTest::addColumn<ValueModel*>("index");
    QTest::addColumn<ValueModel*>("subindex");
    QTest::addColumn<ValueModel*>("held"); // the reading the device's pair names
    QTest::addColumn<ValueModel*>("wanted");
    QTest::addColumn<QString>("heldMeaning");
    QTest::addColumn<QString>("wantedMeaning"); // empty: no list names the pair
    using RW = ReadWriteModels;
    using R = ReadOnlyModels;
    QTest::newRow("cold junction")
        << RW::input1ColdThSourceIndex() << RW::input1ColdThSourceSubIndex()
        << R::internalSensorTemperature() << RW::manualInput2()
        << s("Температура встроенного датчика") << s("Ручной ввод 2");
    QTest::newRow("output") << RW::output1SourceIndex() << RW::output1SourceSubIndex()
                            << R::externalSensor1Resistance() << RW::manualInput1()
                            << s("Сопротивление внешнего датчика 1-й канал") << s("Ручной ввод 1");
    // Channel 2's reading is no choice of channel 2's own cold junction.
    QTest::newRow("a pair the list does not name")
        << RW::input2ColdThSourceIndex() << RW::input2ColdThSourceSubIndex()
        << R::internalSensorTemperature() << R::externalSensor2Temperature()
        << s("Температура встроенного датчика") << QString();
}

void TestCompare::sourceShownByItsMeaning() {
    QFETCH(ValueModel*, index);
    QFETCH(ValueModel*, subindex);
    QFETCH(ValueModel*, held);
    QFETCH(ValueModel*, wanted);
    QFETCH(QString, heldMeaning);
    QFETCH(QString, wantedMeaning);
    const ReadWriteModels models;
    // names() and values() run in parallel, so the setting's position among the values gives its
    // key for the file.
    const QString indexName = models.names()[models.values().indexOf(index)];
    const QString subindexName = models.names()[models.values().indexOf(subindex)];
    const Descriptor& h = held->descriptor();
    const Descriptor& w = wanted->descriptor();
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("sources.json"));
    // The file holds only the device name and the wanted pair, written as plain decimal numbers.
    QVERIFY(writeFile(path,
                      QStringLiteral(R"({"deviceName": "ZELK-02QX-EMULATOR", "%1": %2, "%3": %4})")
                          .arg(indexName)
                          .arg(w.index)
                          .arg(subindexName)
                          .arg(w.subindex)
                          .toUtf8()));
    E2eRun run;
    // The device is given the held pair, so the Device column shows the held reading's meaning.
    run.set(index, DeviceValue(qint64(h.index)));
    run.set(subindex, DeviceValue(qint64(h.subindex)));
    QVERIFY(run.startAndConnect());
    CompareDialog* dialog = compareWithFile(run, path);
    QVERIFY(dialog);

    const auto hex = [](int v) {
        // Index shown as four uppercase hex digits: 42 gives "0x002A".
        return QStringLiteral("0x") + QString::number(v, 16).toUpper().rightJustified(4, u'0');
    };
    const auto named = [](const QString& value, const QString& meaning) {
        // With no meaning the value stands alone; otherwise it is followed by the meaning in
        // parentheses.
        return meaning.isEmpty() ? value : value + QStringLiteral(" (") + meaning + u')';
    };
    // Both halves of a pair carry the same meaning, since it belongs to the pair and not to one
    // half.
    QCOMPARE(cell(dialog, indexName, CompareDialog::Device), named(hex(h.index), heldMeaning));
    QCOMPARE(cell(dialog, subindexName, CompareDialog::Device),
             named(QString::number(h.subindex), heldMeaning));
    QCOMPARE(cell(dialog, indexName, CompareDialog::Wanted), named(hex(w.index), wantedMeaning));
    QCOMPARE(cell(dialog, subindexName, CompareDialog::Wanted),
             named(QString::number(w.subindex), wantedMeaning));
    // Compared by value as before: a half that differs would change.
    QCOMPARE(checked(dialog, indexName), h.index != w.index);
    // A half that already matches stays unchecked even when the other half differs.
    QCOMPARE(checked(dialog, subindexName), h.subindex != w.subindex);
    if (const QByteArray shot = qgetenv("ZELK_COMPARE_SCREENSHOT"); !shot.isEmpty()) {
        table(dialog)->scrollToItem(table(dialog)->item(rowOf(dialog, indexName), 0));
        // The data tag, spaces turned to dashes, is put before ".png": "shot.png" with "cold
        // junction" becomes "shot-cold-junction.png".
        dialog->grab().save(QString::fromLocal8Bit(shot).replace(
            QStringLiteral(".png"),
            QStringLiteral("-%1.png").arg(QTest::currentDataTag()).replace(u' ', u'-')));
    }
}

// Creates the application and runs the slots; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_MAIN(TestCompare)
#include "test_compare.moc"
