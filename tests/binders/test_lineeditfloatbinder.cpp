/*
 * Tests LineEditFloatBinder, which ties a QLineEdit to a ProbeModel value scaled by a coefficient.
 * Model values are multiplied by the coefficient for display, for example 4000.0 at 0.001 shows
 * "4.0". Finished entries are divided back, clamped to the bounds and written to the model. The
 * cases cover binding and rebinding (text, palette and validator), entry on Enter, notifications
 * written from a worker thread that reach the field only when events run, and unbind removing
 * every connection the binding made. The field's Base colour is changedColor while the model's
 * value differs from its device value, and the normal palette otherwise.
 */
#include "BinderTestSupport.h"
#include "support/StepwiseDelivery.h"

#include "Binders/CustomDoubleValidator.h"
#include "Binders/LineEditFloatBinder.h"

#include <QPointer>

#include <limits>

namespace {

// The Base colour the binder is expected to paint while the model holds an edit; tests compare it
// literally, so it must match the binder's own colour exactly.
const QColor changedColor(QStringLiteral("#e9f3ff"));
// Bounds a rebind with only a model gives its validator: the whole finite range, so lowest is the
// most negative double, not numeric_limits::min(), which is the smallest positive one.
constexpr double lowest = std::numeric_limits<double>::lowest();
constexpr double highest = std::numeric_limits<double>::max();

// The canonical field text of n thousandths: "4.0", "4.001", "4.01", "4.1".
QString thousandthsText(int n) {
    // Pads the thousandths to three digits and strips trailing zeros down to one digit: n = 4010
    // gives "010", then "01", so "4.01"; n = 4000 gives "000" and stops at "0", so "4.0". The size
    // check keeps a fraction digit in every result.
    QString fraction = QString::number(n % 1000).rightJustified(3, QLatin1Char('0'));
    while (fraction.size() > 1 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // Integer division gives the whole part; only non-negative n are passed, since a negative n %
    // 1000 would carry its own minus sign into the fraction.
    return QString::number(n / 1000) + QLatin1Char('.') + fraction;
}

} // namespace

// QtTest runs each private slot as a test in declaration order; a slot ending in _data fills the
// rows its namesake reads with QFETCH.
class TestLineEditFloatBinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindingShowsModel_data();
    void bindingShowsModel();
    void bindingInstallsValidatorForBounds();
    void finishedEntry_data();
    void finishedEntry();
    void unchangedTextIsNoEditForEveryThousandth();
    void workerNotification_data();
    void workerNotification();
    void queuedNotificationTextAndModelPalette_data();
    void queuedNotificationTextAndModelPalette();
    void notificationKeepsCursorWhenTextIsRight();
    void unbindLeavesNoConnection();
    void withoutModelFieldIsLeftAlone();
    void queuedNotificationOfPreviousModel();
};

void TestLineEditFloatBinder::bindingShowsModel_data() {
    // Columns: coefficient, device value, current value, expected field text, and whether the
    // changed colour is expected.
    QTest::addColumn<double>("coef");
    QTest::addColumn<DeviceValue>("device");
    QTest::addColumn<DeviceValue>("current");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("changed");

    // Whole results still show one decimal: 4000.0 × 0.001 is shown as "4.0", not "4".
    QTest::newRow("4000.0 in mA") << 0.001 << DeviceValue(4000.0) << DeviceValue(4000.0)
                                  << QStringLiteral("4.0") << false;
    QTest::newRow("4001.0 in mA") << 0.001 << DeviceValue(4001.0) << DeviceValue(4001.0)
                                  << QStringLiteral("4.001") << false;
    // Integer-held values go through the same scaling: 20000 × 0.001 is shown as "20.0".
    QTest::newRow("integer microamperes")
        << 0.001 << DeviceValue(20000) << DeviceValue(20000) << QStringLiteral("20.0") << false;
    QTest::newRow("1.5") << 1.0 << DeviceValue(1.5) << DeviceValue(1.5) << QStringLiteral("1.5")
                         << false;
    QTest::newRow("integer 7") << 1.0 << DeviceValue(7) << DeviceValue(7) << QStringLiteral("7.0")
                               << false;
    QTest::newRow("negative limit")
        << 1.0 << DeviceValue(-200.0) << DeviceValue(-200.0) << QStringLiteral("-200.0") << false;
    // The current value 2.5 differs from the device's 1.5, so the colour is set by the binding
    // itself, before any typing.
    QTest::newRow("edit shows changed colour at once")
        << 1.0 << DeviceValue(1.5) << DeviceValue(2.5) << QStringLiteral("2.5") << true;
    // An empty value sets no text, so the field stays as the unbind inside rebind left it.
    QTest::newRow("empty model sets no text")
        << 1.0 << DeviceValue() << DeviceValue() << QString() << false;
}

void TestLineEditFloatBinder::bindingShowsModel() {
    QFETCH(double, coef);
    QFETCH(DeviceValue, device);
    QFETCH(DeviceValue, current);
    QFETCH(QString, shown);
    QFETCH(bool, changed);

    QLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel previous;
    // The current value 8.0 differs from the device's 9.0, so the first binding paints the changed
    // colour, and the rebind must take it away when its own model is unedited.
    setModel(previous, DeviceValue(9.0), DeviceValue(8.0));
    ProbeModel model;
    setModel(model, device, current);
    // Created after setModel, so only writes made by the binding are counted; showing a model must
    // never write to it.
    GuiWriteCounter writes(&model);

    // Bound to an edited model first: the new binding starts from the normal palette, and an
    // empty model leaves the field as unbind cleared it.
    LineEditFloatBinder binder(&lineEdit, &previous);
    QVERIFY(hasColor(&lineEdit, QPalette::Base, changedColor));
    // Arguments after the model are the coefficient, then the validator's minimum and maximum.
    binder.rebind(&model, coef, 0.0, 24.0);
    QCOMPARE(lineEdit.text(), shown);
    QVERIFY((changed ? hasColor(&lineEdit, QPalette::Base, changedColor)
                     : sameColors(lineEdit.palette(), normal, QPalette::Base)));
    QCOMPARE(binder.coef(), coef);
    // Zero writes: neither the palette reset nor the new text may flow back into the model.
    QCOMPARE(writes.count(), 0);
    QCOMPARE(binder.lineEdit(), &lineEdit);
}

void TestLineEditFloatBinder::bindingInstallsValidatorForBounds() {
    QLineEdit lineEdit;
    ProbeModel model;
    LineEditFloatBinder binder(&lineEdit, &model, 0.001, 0.0, 24.0);
    // QPointer becomes null when the validator object is destroyed, which lets the test see that
    // rebind deletes the old one.
    QPointer<const QValidator> first = lineEdit.validator();
    auto* validator = qobject_cast<const CustomDoubleValidator*>(first.data());
    QVERIFY(validator);
    QCOMPARE(validator->min(), 0.0);
    QCOMPARE(validator->max(), 24.0);
    // With coefficient 0.001 the validator accepts three decimals, one digit per thousandth.
    QCOMPARE(validator->decimals(), 3);

    // The model alone: coefficient 1.0 and the whole range of finite doubles.
    binder.rebind(&model);
    // Null here means the earlier validator was deleted, not merely detached from the field.
    QVERIFY(first.isNull()); // replaced and released
    validator = qobject_cast<const CustomDoubleValidator*>(lineEdit.validator());
    QVERIFY(validator);
    QCOMPARE(validator->min(), lowest);
    QCOMPARE(validator->max(), highest);
    QCOMPARE(binder.coef(), 1.0);

    binder.unbind();
    QCOMPARE(lineEdit.validator(), validator); // stays until the next binding
}

void TestLineEditFloatBinder::finishedEntry_data() {
    // Columns: coefficient, bounds, device value and its text, typed text, the value expected to
    // be stored, the text left in the field, and whether the changed colour is expected.
    QTest::addColumn<double>("coef");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<DeviceValue>("device");
    QTest::addColumn<QString>("deviceText");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<DeviceValue>("stored"); // empty: nothing is written
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("changed");

    // Typed 1.5 is divided by 0.001 and stored as 1500.0; since that differs from the device's
    // 4000.0, the field shows the changed colour.
    QTest::newRow("1.5 mA stores 1500.0")
        << 0.001 << 0.0 << 24.0 << DeviceValue(4000.0) << QStringLiteral("4.0")
        << QStringLiteral("1.5") << DeviceValue(1500.0) << QStringLiteral("1.5") << true;
    // Dividing the doubles would give 4001.0000000000005 and an edit of an unchanged value.
    QTest::newRow("4.001 mA is the device's own 4001.0")
        << 0.001 << 0.0 << 24.0 << DeviceValue(4001.0) << QStringLiteral("4.001")
        << QStringLiteral("4.001") << DeviceValue() << QStringLiteral("4.001") << false;
    // Typed text is compared against the integer 4001 as a number, so no write happens and the
    // palette stays normal.
    QTest::newRow("4.001 mA over integer 4001")
        << 0.001 << 0.0 << 24.0 << DeviceValue(4001) << QStringLiteral("4.001")
        << QStringLiteral("4.001") << DeviceValue() << QStringLiteral("4.001") << false;
    // The stored real is checked exactly, with toReal, to be 300.0.
    QTest::newRow("0.3 over 0.001 is 300.0")
        << 0.001 << 0.0 << 24.0 << DeviceValue(0.0) << QStringLiteral("0.0")
        << QStringLiteral("0.3") << DeviceValue(300.0) << QStringLiteral("0.3") << true;
    // With coefficient 1.0 and unbounded range, a value equal to the device's produces no
    // valueChanged at all.
    QTest::newRow("same number writes nothing")
        << 1.0 << lowest << highest << DeviceValue(2.5) << QStringLiteral("2.5")
        << QStringLiteral("2.5") << DeviceValue() << QStringLiteral("2.5") << false;
    // With coefficient 1.0 the typed fraction is stored as typed, not rounded to the field's
    // three-decimal form.
    QTest::newRow("no rounding: fraction kept")
        << 1.0 << lowest << highest << DeviceValue(0.0) << QStringLiteral("0.0")
        << QStringLiteral("-12.345") << DeviceValue(-12.345) << QStringLiteral("-12.345") << true;
    // The stored value is 5.0 and the field is rewritten to the canonical text with ".0".
    QTest::newRow("unfinished 5 is completed to 5.0")
        << 1.0 << lowest << highest << DeviceValue(0.0) << QStringLiteral("0.0")
        << QStringLiteral("5") << DeviceValue(5.0) << QStringLiteral("5.0") << true;
    // An empty field stores 0.0 and is refilled with "0.0" rather than left blank.
    QTest::newRow("emptied field takes the fallback 0.0")
        << 0.001 << 0.0 << 24.0 << DeviceValue(4000.0) << QStringLiteral("4.0") << QString()
        << DeviceValue(0.0) << QStringLiteral("0.0") << true;
    // 30 exceeds the maximum 24, so 24.0 is shown and 24.0 / 0.001 = 24000.0 is stored.
    QTest::newRow("above the range is clamped to 24.0")
        << 0.001 << 0.0 << 24.0 << DeviceValue(4000.0) << QStringLiteral("4.0")
        << QStringLiteral("30") << DeviceValue(24000.0) << QStringLiteral("24.0") << true;
}

void TestLineEditFloatBinder::finishedEntry() {
    QFETCH(double, coef);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(DeviceValue, device);
    QFETCH(QString, deviceText);
    QFETCH(QString, typed);
    QFETCH(DeviceValue, stored);
    QFETCH(QString, shown);
    QFETCH(bool, changed);

    QLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel model;
    // Device and current values are equal, so the field starts with the normal palette.
    setModel(model, device, device);
    LineEditFloatBinder binder(&lineEdit, &model, coef, min, max);
    QList<DeviceValue> sent;
    // The receiver lives in this thread, so each emission is recorded at once, before typeAndEnter
    // returns.
    connect(&model, &ValueModel::valueChanged, &model, [&](const DeviceValue& v) { sent << v; });

    typeAndEnter(&lineEdit, typed);
    if (stored.isEmpty()) {
        QVERIFY(sent.isEmpty());
    } else {
        // Exactly one notification: a finished entry writes the model once, not once per change of
        // the text.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(model.value(), stored);
        // The value must be held as a real, even when the device value it replaces was an integer.
        QVERIFY(model.value().isReal());
        QCOMPARE(model.value().toReal(), stored.toReal()); // exactly, not just numerically
    }
    QCOMPARE(lineEdit.text(), shown);
    QVERIFY((changed ? hasColor(&lineEdit, QPalette::Base, changedColor)
                     : sameColors(lineEdit.palette(), normal, QPalette::Base)));

    // Entering the device's own value again ends the edit.
    if (changed) {
        // Typing the device's text back must bring the model to its default state and the palette
        // back to normal.
        typeAndEnter(&lineEdit, deviceText);
        QVERIFY(model.isDefault());
        QCOMPARE(lineEdit.text(), deviceText);
        QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Base));
    }
}

void TestLineEditFloatBinder::unchangedTextIsNoEditForEveryThousandth() {
    // An output limit read from the device and entered again unchanged is no edit, for every
    // text the field can hold.
    QLineEdit lineEdit;
    ProbeModel model;
    LineEditFloatBinder binder(&lineEdit, &model, 0.001, 0.0, 24.0);
    int writes = 0;
    connect(&model, &ValueModel::valueChanged, &model, [&] { ++writes; });
    // Every thousandth from 0.0 to 24.0, the whole range the 0.001 coefficient and bounds allow:
    // 24001 texts.
    for (int n = 0; n <= 24000; ++n) {
        // Written in this thread, so the text is updated at once and can be checked without
        // processing events.
        model.setDefaultValue(DeviceValue(double(n)));
        const QString expected = thousandthsText(n);
        // QFAIL with the failing number instead of QCOMPARE; QFAIL returns from the test, so the
        // loop stops at the first bad value.
        if (lineEdit.text() != expected)
            QFAIL(qPrintable(QStringLiteral("%1 shown as %2").arg(n).arg(lineEdit.text())));
        // Reset so that only the Enter below is counted.
        writes = 0;
        // Return finishes the entry with the text untouched; the binder must recognise it as the
        // device's own value.
        QTest::keyClick(&lineEdit, Qt::Key_Return);
        if (writes != 0 || !model.isDefault())
            QFAIL(qPrintable(QStringLiteral("%1 became an edit").arg(expected)));
    }
}

void TestLineEditFloatBinder::workerNotification_data() {
    // asDevice chooses a device reading (setDefaultValue) or an edit (setValue) written from the
    // worker.
    QTest::addColumn<bool>("asDevice");
    QTest::addColumn<DeviceValue>("written");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("changed");

    QTest::newRow("device reading")
        << true << DeviceValue(5000.0) << QStringLiteral("5.0") << false;
    // An integer reading is scaled like a real one: 12345 × 0.001 shows "12.345".
    QTest::newRow("integer reading")
        << true << DeviceValue(12345) << QStringLiteral("12.345") << false;
    // An edit of 20000.0 differs from the device's 4000.0, so the changed colour is expected.
    QTest::newRow("imported edit")
        << false << DeviceValue(20000.0) << QStringLiteral("20.0") << true;
    // An empty reading leaves both the earlier text and the normal palette in place.
    QTest::newRow("empty keeps text and colour")
        << true << DeviceValue() << QStringLiteral("4.0") << false;
}

void TestLineEditFloatBinder::workerNotification() {
    QFETCH(bool, asDevice);
    QFETCH(DeviceValue, written);
    QFETCH(QString, shown);
    QFETCH(bool, changed);

    QLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel model;
    setModel(model, DeviceValue(4000.0), DeviceValue(4000.0));
    LineEditFloatBinder binder(&lineEdit, &model, 0.001, 0.0, 24.0);
    GuiWriteCounter writes(&model);

    // The write happens on another thread, so the binder's slot is invoked through the event queue
    // of the field's thread.
    inWorkerThread([&] {
        if (asDevice)
            model.setDefaultValue(written);
        else
            model.setValue(written);
    });
    QCOMPARE(lineEdit.text(), QStringLiteral("4.0")); // queued until events run
    // Delivers the queued notification; only after this does the field change.
    QCoreApplication::processEvents();
    QCOMPARE(lineEdit.text(), shown);
    QVERIFY((changed ? hasColor(&lineEdit, QPalette::Base, changedColor)
                     : sameColors(lineEdit.palette(), normal, QPalette::Base)));
    // Showing the notified value must not write back to the model.
    QCOMPARE(writes.count(), 0);
}

void TestLineEditFloatBinder::queuedNotificationTextAndModelPalette_data() {
    // Two writes from the worker queue two notifications; the first is handled while the model
    // already holds the second value: its text is the notified one, its palette the model's
    // state at that moment.
    QTest::addColumn<DeviceValue>("first");
    QTest::addColumn<DeviceValue>("second");
    QTest::addColumn<QStringList>("steps"); // text and "changed" or "normal" after each

    // The device holds 4000.0 and an edit of 6000.0 is showing.
    QTest::newRow("back to the device's value, then an edit")
        << DeviceValue(4000.0) << DeviceValue(5000.0)
        << QStringList{QStringLiteral("4.0 changed"), QStringLiteral("5.0 changed")};
    // When the first notification (7.0) is handled the model already holds 4000.0 again, equal to
    // the device, so the palette is normal although the text is the edit's.
    QTest::newRow("an edit, then back to the device's value")
        << DeviceValue(7000.0) << DeviceValue(4000.0)
        << QStringList{QStringLiteral("7.0 normal"), QStringLiteral("4.0 normal")};
}

void TestLineEditFloatBinder::queuedNotificationTextAndModelPalette() {
    QFETCH(DeviceValue, first);
    QFETCH(DeviceValue, second);
    QFETCH(QStringList, steps);

    QLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel model;
    // The device holds 4000.0 and an edit of 6000.0, so the field starts showing "6.0" in the
    // changed colour.
    setModel(model, DeviceValue(4000.0), DeviceValue(6000.0));
    LineEditFloatBinder binder(&lineEdit, &model, 0.001, 0.0, 24.0);
    GuiWriteCounter writes(&model);
    // The helper makes the two worker writes and, after each queued notification is handled,
    // records the text and "changed" or "normal"; the list must match the row's steps.
    QCOMPARE(stepsOfTwoWorkerWrites(
                 &binder, model, &lineEdit, normal, QPalette::Base, changedColor,
                 [&] { return lineEdit.text(); }, first, second),
             steps);
    QCOMPARE(writes.count(), 0);
}

void TestLineEditFloatBinder::notificationKeepsCursorWhenTextIsRight() {
    QLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel model;
    // Current 2500.0 differs from device 1500.0, so the field starts as an edit showing "2.5".
    setModel(model, DeviceValue(1500.0), DeviceValue(2500.0));
    LineEditFloatBinder binder(&lineEdit, &model, 0.001, 0.0, 24.0);
    QVERIFY(hasColor(&lineEdit, QPalette::Base, changedColor));
    // A cursor away from the end; rewriting the text would move it.
    lineEdit.setCursorPosition(1);

    // The device now holds the edited value: same text, only the colour changes.
    inWorkerThread([&] { model.setDefaultValue(DeviceValue(2500)); });
    QCoreApplication::processEvents();
    QCOMPARE(lineEdit.text(), QStringLiteral("2.5"));
    QCOMPARE(lineEdit.cursorPosition(), 1);
    QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Base));
}

void TestLineEditFloatBinder::unbindLeavesNoConnection() {
    // ProbeLineEdit reports how many receivers its editingFinished has, so connections can be
    // counted.
    ProbeLineEdit lineEdit;
    const QPalette normal = lineEdit.palette();
    ProbeModel model;
    setModel(model, DeviceValue(1.0), DeviceValue(2.0));
    int otherReceiver = 0;
    // A connection made by someone else; it must keep working after the binder unbinds.
    connect(&lineEdit, &QLineEdit::editingFinished, &lineEdit, [&] { ++otherReceiver; });
    // Baselines taken before binding, so the checks below count only the binder's connections.
    const int modelBase = model.valueChangedReceivers();
    const int editBase = lineEdit.editingFinishedReceivers();

    LineEditFloatBinder binder(&lineEdit, &model);
    // Rebinding to the same model must replace, not add: the counts rise by exactly one each.
    binder.rebind(&model);
    QCOMPARE(model.valueChangedReceivers(), modelBase + 1);
    QCOMPARE(lineEdit.editingFinishedReceivers(), editBase + 1);
    const QValidator* validator = lineEdit.validator();

    // Unbind must drop both connections, clear the text and restore the normal palette, while
    // keeping the validator in place.
    binder.unbind();
    QCOMPARE(model.valueChangedReceivers(), modelBase);
    QCOMPARE(lineEdit.editingFinishedReceivers(), editBase);
    QCOMPARE(lineEdit.text(), QString());
    QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Base));
    QCOMPARE(lineEdit.validator(), validator);
    QCOMPARE(binder.model(), nullptr);

    GuiWriteCounter writes(&model);
    // With the binding gone, Enter reaches only the outside receiver and writes nothing to the
    // model.
    typeAndEnter(&lineEdit, QStringLiteral("7.5"));
    QCOMPARE(writes.count(), 0);
    QCOMPARE(model.value(), DeviceValue(2.0));
    QCOMPARE(otherReceiver, 1);
    // Written in this thread; with no connection left the field keeps its typed text and palette.
    model.setValue(DeviceValue(3.0));
    QCOMPARE(lineEdit.text(), QStringLiteral("7.5"));
    QVERIFY(sameColors(lineEdit.palette(), normal, QPalette::Base));

    // A second unbind touches nothing.
    binder.unbind();
    QCOMPARE(lineEdit.text(), QStringLiteral("7.5"));
}

void TestLineEditFloatBinder::withoutModelFieldIsLeftAlone() {
    // A field with text and a palette of its own, so the test can see that nothing touches them.
    ProbeLineEdit lineEdit;
    lineEdit.setText(QStringLiteral("manual"));
    QPalette own = lineEdit.palette();
    own.setColor(QPalette::Base, Qt::yellow);
    lineEdit.setPalette(own);
    const int editBase = lineEdit.editingFinishedReceivers();

    // A binder built with only the field installs no validator and makes no connection, and its
    // unbind clears neither text nor colour.
    LineEditFloatBinder binder(&lineEdit);
    binder.unbind();
    QCOMPARE(lineEdit.validator(), nullptr);
    QCOMPARE(lineEdit.editingFinishedReceivers(), editBase);
    QCOMPARE(lineEdit.text(), QStringLiteral("manual"));
    QVERIFY(hasColor(&lineEdit, QPalette::Base, Qt::yellow));
}

void TestLineEditFloatBinder::queuedNotificationOfPreviousModel() {
    // A manual-input field moves to another entry while a reading of the old one is queued:
    // the field must keep showing the new entry, and Enter must not copy the old value into it.
    QLineEdit lineEdit;
    ProbeModel oldEntry;
    setModel(oldEntry, DeviceValue(1.0), DeviceValue(1.0));
    ProbeModel newEntry;
    setModel(newEntry, DeviceValue(2.0), DeviceValue(2.0));
    LineEditFloatBinder binder(&lineEdit, &oldEntry);

    // The old model's notification is now queued for the field's thread.
    inWorkerThread([&] { oldEntry.setDefaultValue(DeviceValue(9.0)); });
    // The rebind shows the new entry at once, before the stale notification is delivered.
    binder.rebind(&newEntry);
    QCOMPARE(lineEdit.text(), QStringLiteral("2.0"));
    // The queued notification from the old model must be dropped rather than shown.
    QCoreApplication::processEvents();
    QCOMPARE(lineEdit.text(), QStringLiteral("2.0"));
    QTest::keyClick(&lineEdit, Qt::Key_Return);
    // Enter left the new entry with its own value 2.0 and unedited.
    QCOMPARE(newEntry.value(), DeviceValue(2.0));
    QVERIFY(newEntry.isDefault());

    // And one queued before unbind leaves the cleared field empty.
    inWorkerThread([&] { newEntry.setDefaultValue(DeviceValue(3.0)); });
    // Unbind clears the field before the queued notification arrives; delivery must not refill it.
    binder.unbind();
    QCoreApplication::processEvents();
    QCOMPARE(lineEdit.text(), QString());
}

static RegisterTestClass<TestLineEditFloatBinder> registration;
#include "test_lineeditfloatbinder.moc"
