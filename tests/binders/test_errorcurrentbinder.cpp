/*
 * Tests ErrorCurrentBinder, which ties a QLineEdit to a ValueModel whose value is stored in whole
 * device units and shown in the field scaled by a coefficient with three decimals; with no
 * coefficient given, 1000 shows as 1.0. Each test builds a line edit, a ProbeModel filled through
 * setModel and a binder. It then drives the binder by typing, by worker-thread writes that reach
 * the GUI only on processEvents, or by set_current_error. The checks cover the text shown, the
 * values written back, the installed validator, the changed background and red error text, and the
 * connections that unbind removes and bind restores.
 */
#include "BinderTestSupport.h"

#include "Binders/CustomDoubleValidator.h"
#include "Binders/ErrorCurrentBinder.h"

namespace {

// Background expected when the edit value differs from the default value given to setModel,
// checked on QPalette::Base.
const QColor changedColor(QStringLiteral("#e9f3ff"));
// Text colour expected while the binder's current error flag is set, checked on QPalette::Text.
const QColor red(Qt::red);

// n thousandths written with all three decimals, as a user may type them: "4.010".
QString threeDecimals(int n) {
    // Integer division gives the whole part, and the remainder is padded to three digits: 4010
    // gives "4" and "010", so "4.010", and 5 gives "0.005".
    return QString::number(n / 1000) + QLatin1Char('.') +
           QString::number(n % 1000).rightJustified(3, QLatin1Char('0'));
}

// The canonical field text of n thousandths: "4.0", "4.001", "4.01", "4.1".
QString canonical(int n) {
    QString text = threeDecimals(n);
    // Trailing zeros are chopped, but one digit always stays after the point: "4.010" becomes
    // "4.01", "4.000" stops at "4.0" and "0.000" at "0.0".
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
        text.chop(1);
    return text;
}

} // namespace

class TestErrorCurrentBinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindingShowsModel_data();
    void bindingShowsModel();
    void emptyModelSetsNothing();
    void finishedEntry_data();
    void finishedEntry();
    void everyThousandthStoresWhatItNames();
    void colours_data();
    void colours();
    void errorMarkSurvivesReadingsAndEdits();
    void emptyNotificationChangesNothing();
    void unbindLeavesNoConnection();
};

void TestErrorCurrentBinder::bindingShowsModel_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("1000") << DeviceValue(1000) << QStringLiteral("1.0");
    QTest::newRow("21000") << DeviceValue(21000) << QStringLiteral("21.0");
    QTest::newRow("4001") << DeviceValue(4001) << QStringLiteral("4.001");
    QTest::newRow("3600") << DeviceValue(3600) << QStringLiteral("3.6");
    // Zero still shows one decimal, the same text canonical(0) produces.
    QTest::newRow("0") << DeviceValue(0) << QStringLiteral("0.0");
}

void TestErrorCurrentBinder::bindingShowsModel() {
    QFETCH(DeviceValue, value);
    QFETCH(QString, shown);

    QLineEdit lineEdit;
    ProbeModel model;
    setModel(model, value, value);
    // Counts the writes the GUI makes to the model; binding alone must make none.
    GuiWriteCounter writes(&model);
    ErrorCurrentBinder binder(&lineEdit, &model);
    QCOMPARE(lineEdit.text(), shown);
    QCOMPARE(writes.count(), 0);
    QVERIFY(!binder.currentError());

    // The binder installs its own CustomDoubleValidator limited to 0..24 with three decimals, the
    // same range everyThousandthStoresWhatItNames walks.
    auto* validator = qobject_cast<const CustomDoubleValidator*>(lineEdit.validator());
    QVERIFY(validator);
    QCOMPARE(validator->min(), 0.0);
    QCOMPARE(validator->max(), 24.0);
    QCOMPARE(validator->decimals(), 3);
}

void TestErrorCurrentBinder::emptyModelSetsNothing() {
    QLineEdit lineEdit;
    lineEdit.setText(QStringLiteral("form text"));
    QPalette own = lineEdit.palette();
    own.setColor(QPalette::Base, Qt::yellow);
    lineEdit.setPalette(own);
    ProbeModel model;
    // An edit whose value is empty: bind sets neither text nor palette.
    setModel(model, DeviceValue(3600), DeviceValue());
    ErrorCurrentBinder binder(&lineEdit, &model);
    // The text and the yellow base set before binding both survive, so an empty edit value leaves
    // the field as the form left it.
    QCOMPARE(lineEdit.text(), QStringLiteral("form text"));
    QVERIFY(hasColor(&lineEdit, QPalette::Base, Qt::yellow));
    QVERIFY(!binder.currentError());
}

void TestErrorCurrentBinder::finishedEntry_data() {
    QTest::addColumn<double>("coef");
    QTest::addColumn<DeviceValue>("device");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<DeviceValue>("stored"); // empty: nothing is written
    QTest::addColumn<QString>("shown");

    // With coefficient 0.001, a typed 2.5 is 2.5 / 0.001 = 2500 device units.
    QTest::newRow("2.5 stores 2500") << 0.001 << DeviceValue(3600) << QStringLiteral("2.5")
                                     << DeviceValue(2500) << QStringLiteral("2.5");
    QTest::newRow("24.0 stores 24000") << 0.001 << DeviceValue(3600) << QStringLiteral("24.0")
                                       << DeviceValue(24000) << QStringLiteral("24.0");
    QTest::newRow("0.0 stores 0") << 0.001 << DeviceValue(3600) << QStringLiteral("0.0")
                                  << DeviceValue(0) << QStringLiteral("0.0");
    // The double quotient 4001.0000000000005 would round up to 4002 and show 4.002.
    QTest::newRow("4.001 stores 4001, no jump")
        << 0.001 << DeviceValue(3600) << QStringLiteral("4.001") << DeviceValue(4001)
        << QStringLiteral("4.001");
    // Finishing the text the field already shows writes nothing, whether the model holds the
    // integer 3600 or the double 3600.0.
    QTest::newRow("equal to the model writes nothing")
        << 0.001 << DeviceValue(3600) << QStringLiteral("3.6") << DeviceValue()
        << QStringLiteral("3.6");
    QTest::newRow("equal to a real model value writes nothing")
        << 0.001 << DeviceValue(3600.0) << QStringLiteral("3.6") << DeviceValue()
        << QStringLiteral("3.6");
    // An emptied field is taken as 0 and shown back as "0.0".
    QTest::newRow("emptied field stores the fallback 0")
        << 0.001 << DeviceValue(3600) << QString() << DeviceValue(0) << QStringLiteral("0.0");
    // 99 lies above the validator's maximum of 24, so the value is clamped and 24 / 0.001 = 24000
    // is stored.
    QTest::newRow("above the range: 24000") << 0.001 << DeviceValue(3600) << QStringLiteral("99")
                                            << DeviceValue(24000) << QStringLiteral("24.0");
    // A coefficient coarser than the decimals: 4.001 names 400.1 units, taken up to 401.
    QTest::newRow("ceiling to the next whole unit")
        << 0.01 << DeviceValue(360) << QStringLiteral("4.001") << DeviceValue(401)
        << QStringLiteral("4.01");
    // Fixup cuts 3.60049 to 3.600, which equals the model's 3600, so nothing is written and the
    // field shows 3.6.
    QTest::newRow("more decimals cut by fixup")
        << 0.001 << DeviceValue(3600) << QStringLiteral("3.60049") << DeviceValue()
        << QStringLiteral("3.6");
}

void TestErrorCurrentBinder::finishedEntry() {
    QFETCH(double, coef);
    QFETCH(DeviceValue, device);
    QFETCH(QString, typed);
    QFETCH(DeviceValue, stored);
    QFETCH(QString, shown);

    QLineEdit lineEdit;
    ProbeModel model;
    setModel(model, device, device);
    ErrorCurrentBinder binder(&lineEdit, &model, coef);
    QList<DeviceValue> sent;
    // Records every valueChanged the model emits, so rows with an empty stored value can prove
    // that no write happened.
    connect(&model, &ValueModel::valueChanged, &model, [&](const DeviceValue& v) { sent << v; });

    typeAndEnter(&lineEdit, typed);
    if (stored.isEmpty()) {
        QVERIFY(sent.isEmpty());
    } else {
        QCOMPARE(sent.size(), 1);
        QVERIFY(model.value().isInt()); // whole device units
        QCOMPARE(model.value().toInt(), stored.toInt());
        // In every writing row the stored value differs from the default, so the field takes the
        // changed background.
        QVERIFY(hasColor(&lineEdit, QPalette::Base, changedColor));
    }
    // The field is redrawn from the stored value: "99" reads back as "24.0", and "4.001" with
    // coefficient 0.01 as 401 × 0.01 = "4.01".
    QCOMPARE(lineEdit.text(), shown);
}

void TestErrorCurrentBinder::everyThousandthStoresWhatItNames() {
    // Every three-decimal text from 0.000 to 24.000, finished through the real validator:
    // it stores the microamperes it names and the field keeps showing that text.
    QLineEdit lineEdit;
    ProbeModel model;
    // Both values start at -1, which no n equals, so even n = 0 must produce a write.
    setModel(model, DeviceValue(-1), DeviceValue(-1));
    ErrorCurrentBinder binder(&lineEdit, &model);
    // Runs 24001 texts, each finished with Return; QFAIL names the first text that stores anything
    // other than n, or shows anything other than canonical(n).
    for (int n = 0; n <= 24000; ++n) {
        lineEdit.setText(threeDecimals(n));
        QTest::keyClick(&lineEdit, Qt::Key_Return);
        const DeviceValue stored = model.value();
        if (!stored.isInt() || stored.toInt() != n)
            QFAIL(
                qPrintable(QStringLiteral("%1 stored %2").arg(threeDecimals(n), stored.toText())));
        if (lineEdit.text() != canonical(n))
            QFAIL(qPrintable(QStringLiteral("%1 shows %2").arg(threeDecimals(n), lineEdit.text())));
    }
}

void TestErrorCurrentBinder::colours_data() {
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("changedBase");
    QTest::addColumn<bool>("redText");

    // The base depends only on whether the value was edited and the text colour only on the error
    // flag, so the four rows cover every combination.
    QTest::newRow("clean, no error") << false << false << false << false;
    QTest::newRow("clean, error: red on normal") << false << true << false << true;
    QTest::newRow("edited, no error") << true << false << true << false;
    QTest::newRow("edited, error: red on changed") << true << true << true << true;
}

void TestErrorCurrentBinder::colours() {
    QFETCH(bool, edited);
    QFETCH(bool, error);
    QFETCH(bool, changedBase);
    QFETCH(bool, redText);

    QLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel model;
    // An edit value of 4000 against the default 3600 marks the field as edited.
    setModel(model, DeviceValue(3600), DeviceValue(edited ? 4000 : 3600));
    ErrorCurrentBinder binder(&lineEdit, &model);

    // Setting the opposite flag first makes the second call a real change, so even the false rows
    // reach their state through a transition from true.
    binder.set_current_error(!error);
    binder.set_current_error(error);
    QCOMPARE(binder.currentError(), error);
    QVERIFY((changedBase ? hasColor(&lineEdit, QPalette::Base, changedColor)
                         : sameColors(lineEdit.palette(), normal, QPalette::Base)));
    QVERIFY((redText ? hasColor(&lineEdit, QPalette::Text, red)
                     : sameColors(lineEdit.palette(), normal, QPalette::Text)));
}

void TestErrorCurrentBinder::errorMarkSurvivesReadingsAndEdits() {
    QLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel model;
    setModel(model, DeviceValue(3600), DeviceValue(3600));
    ErrorCurrentBinder binder(&lineEdit, &model);
    // Set once here; the steps below check that a device reading, an edit and an undo all keep the
    // red text.
    binder.set_current_error(true);

    // A device reading from the worker, delivered queued.
    inWorkerThread([&] { model.setDefaultValue(DeviceValue(4000)); });
    // Before processEvents the queued notification has not arrived, so the field still shows 3.6.
    QCOMPARE(lineEdit.text(), QStringLiteral("3.6"));
    QCoreApplication::processEvents();
    QCOMPARE(lineEdit.text(), QStringLiteral("4.0"));
    QVERIFY(hasColor(&lineEdit, QPalette::Text, red));
    // A new default read from the device leaves the value unedited, so the base stays normal.
    QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Base));

    // A user edit: still red, now on the changed background.
    typeAndEnter(&lineEdit, QStringLiteral("22.5"));
    // 22.5 / 0.001 stores 22500.
    QCOMPARE(model.value(), DeviceValue(22500));
    QVERIFY(hasColor(&lineEdit, QPalette::Text, red));
    QVERIFY(hasColor(&lineEdit, QPalette::Base, changedColor));

    // Undo from the worker.
    inWorkerThread([&] { model.restoreDefault(); });
    QCoreApplication::processEvents();
    // After restoreDefault the value matches the default 4000 again: the text returns to 4.0 and
    // the base to normal, while the text stays red.
    QCOMPARE(lineEdit.text(), QStringLiteral("4.0"));
    QVERIFY(hasColor(&lineEdit, QPalette::Text, red));
    QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Base));

    binder.set_current_error(false);
    // Only clearing the flag brings back the normal text colour.
    QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Text));
}

void TestErrorCurrentBinder::emptyNotificationChangesNothing() {
    QLineEdit lineEdit;
    ProbeModel model;
    // Edit value 4000 against default 3600, so before the reset the field shows 4.0 on the changed
    // background with red text.
    setModel(model, DeviceValue(3600), DeviceValue(4000));
    ErrorCurrentBinder binder(&lineEdit, &model);
    binder.set_current_error(true);
    const QPalette before = lineEdit.palette();

    // resetValues from the worker queues a notification with no value; the binder must leave text,
    // base and text colour as they were.
    inWorkerThread([&] { model.resetValues(); });
    QCoreApplication::processEvents();
    QCOMPARE(lineEdit.text(), QStringLiteral("4.0"));
    QVERIFY(sameColors(lineEdit.palette(), before, QPalette::Base));
    QVERIFY(sameColors(lineEdit.palette(), before, QPalette::Text));
}

void TestErrorCurrentBinder::unbindLeavesNoConnection() {
    // ProbeLineEdit reports how many receivers editingFinished has, so connections can be counted
    // before and after binding.
    ProbeLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel model;
    setModel(model, DeviceValue(3600), DeviceValue(4000));
    GuiWriteCounter writes(&model);
    // Baselines taken before binding; the binder must add exactly one connection to each signal.
    const int modelBase = model.valueChangedReceivers();
    const int editBase = lineEdit.editingFinishedReceivers();

    ErrorCurrentBinder binder(&lineEdit, &model);
    binder.set_current_error(true);
    QCOMPARE(model.valueChangedReceivers(), modelBase + 1);
    QCOMPARE(lineEdit.editingFinishedReceivers(), editBase + 1);
    // Kept to check that unbind leaves the validator on the field.
    const QValidator* validator = lineEdit.validator();

    // Queued before unbind, so this notification is delivered only after the binder has let go of
    // the field.
    inWorkerThread([&] { model.setDefaultValue(DeviceValue(5000)); }); // still queued
    binder.unbind();
    QCOMPARE(model.valueChangedReceivers(), modelBase);
    QCOMPARE(lineEdit.editingFinishedReceivers(), editBase);
    // unbind clears the text and restores the normal base and text colours, but keeps the
    // validator and the error flag.
    QCOMPARE(lineEdit.text(), QString());
    QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Base));
    QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Text));
    QCOMPARE(lineEdit.validator(), validator);
    QVERIFY(binder.currentError()); // the flag is kept
    QCOMPARE(binder.lineEdit(), nullptr);

    QCoreApplication::processEvents();
    QCOMPARE(lineEdit.text(), QString());
    // Typing into the detached field must reach no model: there are no GUI writes, and the model
    // keeps the 5000 set by the worker.
    typeAndEnter(&lineEdit, QStringLiteral("7.5"));
    QCOMPARE(writes.count(), 0);
    QCOMPARE(model.value(), DeviceValue(5000));

    // Bound again after unbind, as the calling order allows.
    binder.bind(&lineEdit, &model);
    // Binding again shows the model's 5000 as "5.0" and restores one connection per signal, with
    // no duplicates.
    QCOMPARE(lineEdit.text(), QStringLiteral("5.0"));
    QCOMPARE(model.valueChangedReceivers(), modelBase + 1);
    QCOMPARE(lineEdit.editingFinishedReceivers(), editBase + 1);
}

static RegisterTestClass<TestErrorCurrentBinder> registration;
#include "test_errorcurrentbinder.moc"
