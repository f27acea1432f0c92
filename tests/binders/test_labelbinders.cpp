/*
 * Tests six label binders, which show a ValueModel's value in a QLabel as a scaled number, an
 * integer, device text, error text, calibration state or a firmware version. Most value checks go
 * through checkBothPaths, which compares the label once after binding to a model that already
 * holds the value, and once after a worker thread writes it and processEvents delivers the queued
 * notification. The labelKinds table gives each class a factory, rebind and unbind calls and two
 * sample values, so the lifecycle tests run once per class through addKindRows. Other tests check
 * which classes take the notified value and which read the model when a notification is handled,
 * and that unbind clears text but keeps style sheets.
 */
#include "BinderTestSupport.h"
#include "support/OpenWatch.h"
#include "support/StepwiseDelivery.h"

#include "Binders/FirmwareVersionBinder.h"
#include "Binders/LabelFloatBinder.h"
#include "Binders/LabelIntBinder.h"
#include "Binders/LabelIsCalibrated.h"
#include "Binders/LabelTextBinder.h"
#include "Binders/LabelTextErrorBinder.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <limits>

namespace {

// Style sheets are compared as whole strings, so any change of spacing or selector fails the
// colour checks.
const QString green = QStringLiteral("QLabel {color: green;}");
const QString red = QStringLiteral("QLabel {color: red;}");
// Calibration texts: the first for a value of 1, the second for any other value and for no value.
const QString calibrated = QStringLiteral("АЦП Откалиброван");
const QString notCalibrated = QStringLiteral("АЦП Не откалиброван");

// A text with NUL characters in it, as the device sends its name.
DeviceValue withNuls(const char* latin1, int size) {
    // fromLatin1 with an explicit size keeps the embedded NULs where a C string would end:
    // withNuls("AB\0\0", 4) gives four characters.
    return DeviceValue(QString::fromLatin1(latin1, size));
}

// What the lifecycle tests need of each label binder class.
struct LabelKind {
    // Builds a binder of one class on a label and model, returned as QObject so a single table can
    // hold every class.
    std::function<std::unique_ptr<QObject>(QLabel*, ValueModel*)> make;
    // rebind and unbind cast the QObject back to the class, so they must only get an object made
    // by the same entry's make.
    std::function<void(QObject*, ValueModel*)> rebind;
    std::function<void(QObject*)> unbind;
    // Two values that show differently, each with the label text expected for it.
    DeviceValue sample;
    QString sampleText;
    DeviceValue other;
    QString otherText;
};

// Wraps class B's constructor, rebind and unbind in lambdas that capture nothing, leaving only the
// sample values as per-class data.
template <class B>
LabelKind kind(DeviceValue sample, QString sampleText, DeviceValue other, QString otherText) {
    return {[](QLabel* label, ValueModel* model) { return std::make_unique<B>(label, model); },
            [](QObject* b, ValueModel* model) { static_cast<B*>(b)->rebind(model); },
            [](QObject* b) { static_cast<B*>(b)->unbind(); },
            std::move(sample),
            std::move(sampleText),
            std::move(other),
            std::move(otherText)};
}

// Built once, on first use. The order must match kindNames and the integer kind column of
// notifiedOrCurrentValue_data, where 0 is LabelFloatBinder and 5 is FirmwareVersionBinder.
const std::vector<LabelKind>& labelKinds() {
    // Made with the model alone, LabelFloatBinder shows 23.456789 as "23.457 ": three decimals, no
    // trailing zeros and a space before the empty unit. The version 1020304 splits from the right
    // into 04, 03, 2 and 10.
    static const std::vector<LabelKind> kinds{
        kind<LabelFloatBinder>(DeviceValue(23.456789), QStringLiteral("23.457 "), DeviceValue(-1.5),
                               QStringLiteral("-1.5 ")),
        kind<LabelTextErrorBinder>(text(u"ОК"), QStringLiteral("ОК"), text(u"Обрыв"),
                                   QStringLiteral("Обрыв")),
        kind<LabelIntBinder>(DeviceValue(255), QStringLiteral("255"), DeviceValue(-3),
                             QStringLiteral("-3")),
        kind<LabelTextBinder>(withNuls("ZELK-02QX\0\0", 11), QStringLiteral("ZELK-02QX"),
                              text(u"ZELK-01QX"), QStringLiteral("ZELK-01QX")),
        kind<LabelIsCalibrated>(DeviceValue(1), calibrated, DeviceValue(0), notCalibrated),
        kind<FirmwareVersionBinder>(DeviceValue(1020304), QStringLiteral("10.2.03.04"),
                                    DeviceValue(7), QStringLiteral("00.0.00.07")),
    };
    return kinds;
}

// Row names for addKindRows, indexed like labelKinds.
const char* const kindNames[] = {"LabelFloatBinder",  "LabelTextErrorBinder",
                                 "LabelIntBinder",    "LabelTextBinder",
                                 "LabelIsCalibrated", "FirmwareVersionBinder"};

void addKindRows() {
    QTest::addColumn<int>("kind");
    // One row per class; the row's value is that class's index into labelKinds.
    for (int i = 0; i < int(labelKinds().size()); ++i)
        QTest::newRow(kindNames[i]) << i;
}

} // namespace

class TestLabelBinders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void floatText_data();
    void floatText();
    void floatRebindWithoutModelKeepsSettings();
    void textErrorColours_data();
    void textErrorColours();
    void textErrorColourFollowsModel();
    void intText_data();
    void intText();
    void deviceTextDropsNuls_data();
    void deviceTextDropsNuls();
    void deviceTextIsNoMarkup();
    void calibration_data();
    void calibration();
    void calibrationAndVersionReadModelAtDelivery();
    void versionText_data();
    void versionText();

    void attachKeepsInitialTextOfEmptyModel_data() { addKindRows(); }
    void attachKeepsInitialTextOfEmptyModel();
    void rebindAndUnbind_data() { addKindRows(); }
    void rebindAndUnbind();
    void emptyNotificationEmptiesLabel_data() { addKindRows(); }
    void emptyNotificationEmptiesLabel();
    void queuedNotificationAfterUnbindOrRebind_data() { addKindRows(); }
    void queuedNotificationAfterUnbindOrRebind();
    void styleSheetSurvivesUnbind();
    void notifiedOrCurrentValue_data();
    void notifiedOrCurrentValue();
};

// Shown the same on attaching and on a notification from the worker.
static void
checkBothPaths(const std::function<std::unique_ptr<QObject>(QLabel*, ValueModel*)>& make,
               const DeviceValue& value, const QString& shown) {
    {
        QLabel label;
        ProbeModel model;
        // First path: the model holds the value before the binder exists, so the text comes from
        // binding alone.
        setModel(model, value, value);
        auto binder = make(&label, &model);
        QCOMPARE(label.text(), shown);
    }
    {
        QLabel label;
        ProbeModel model;
        // Second path: the binder starts on another value, the worker writes the expected one, and
        // only processEvents delivers the queued notification.
        setModel(model, DeviceValue(-999), DeviceValue(-999));
        auto binder = make(&label, &model);
        inWorkerThread([&] { model.setDefaultValue(value); });
        QCoreApplication::processEvents();
        QCOMPARE(label.text(), shown);
    }
}

void TestLabelBinders::floatText_data() {
    QTest::addColumn<double>("coef");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QString>("shown");

    // Built from UTF-16 code units and compared with the literal, so a source file read in another
    // encoding fails here instead of in the rows.
    const QString degrees = QString::fromUtf16(u"\u00B0\u0421");
    QCOMPARE(degrees, QStringLiteral("°С"));
    QTest::newRow("temperature") << 1.0 << degrees << 3 << DeviceValue(23.456789)
                                 << QStringLiteral("23.457 °С");
    // 4000 × 0.001 = 4 is shown with no point and no trailing zeros, although three decimals are
    // allowed.
    QTest::newRow("microamperes as mA, no point")
        << 0.001 << QStringLiteral("мА") << 3 << DeviceValue(4000) << QStringLiteral("4 мА");
    QTest::newRow("microamperes as mA, fraction")
        << 0.001 << QStringLiteral("мА") << 3 << DeviceValue(12345) << QStringLiteral("12.345 мА");
    QTest::newRow("empty unit keeps the space")
        << 1.0 << QString() << 3 << DeviceValue(12.5) << QStringLiteral("12.5 ");
    QTest::newRow("one decimal") << 1.0 << QStringLiteral("Ом") << 1 << DeviceValue(100.06)
                                 << QStringLiteral("100.1 Ом");
    // -0.0004 rounds to zero at three decimals but keeps its sign, giving "-0".
    QTest::newRow("small negative keeps sign")
        << 1.0 << QStringLiteral("мВ") << 3 << DeviceValue(-0.0004) << QStringLiteral("-0 мВ");
    // A boolean true is shown as the number 1.
    QTest::newRow("truth value as 1")
        << 1.0 << QString() << 3 << DeviceValue(true) << QStringLiteral("1 ");
}

void TestLabelBinders::floatText() {
    QFETCH(double, coef);
    QFETCH(QString, unit);
    QFETCH(int, decimals);
    QFETCH(DeviceValue, value);
    QFETCH(QString, shown);

    checkBothPaths(
        [&](QLabel* label, ValueModel* model) {
            return std::make_unique<LabelFloatBinder>(label, model, coef, unit, decimals);
        },
        value, shown);
}

void TestLabelBinders::floatRebindWithoutModelKeepsSettings() {
    QLabel label;
    ProbeModel model;
    setModel(model, DeviceValue(4000), DeviceValue(4000));
    LabelFloatBinder binder(&label, &model, 0.001, QStringLiteral("мА"), 2);
    QCOMPARE(label.text(), QStringLiteral("4 мА"));
    // A rebind with no model clears the label and drops the model, but ignores the coefficient,
    // unit and decimals passed with it.
    binder.rebind(nullptr, 5.0, QStringLiteral("x"), 1);
    QCOMPARE(label.text(), QString());
    QCOMPARE(binder.model(), nullptr);
    QCOMPARE(binder.coef(), 0.001);
    QCOMPARE(binder.unit(), QStringLiteral("мА"));
    QCOMPARE(binder.decimals(), 2);
    QCOMPARE(binder.label(), &label);

    // The model alone: coefficient 1.0, no unit, three decimals.
    binder.rebind(&model);
    // 4000 with coefficient 1.0 shows as "4000 ".
    QCOMPARE(label.text(), QStringLiteral("4000 "));
    QCOMPARE(binder.coef(), 1.0);
    QCOMPARE(binder.unit(), QString());
    QCOMPARE(binder.decimals(), 3);
}

void TestLabelBinders::textErrorColours_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("style");

    // Only the exact Cyrillic no-error text is green. Look-alike Latin letters, error texts,
    // several lines, and the no-error text with a trailing NUL are all red, and here the NUL is
    // shown, not dropped.
    QTest::newRow("Cyrillic no-error text") << text(u"ОК") << QStringLiteral("ОК") << green;
    QTest::newRow("Latin O and K")
        << DeviceValue(QStringLiteral("OK")) << QStringLiteral("OK") << red;
    QTest::newRow("error text") << text(u"Обрыв датчика") << QStringLiteral("Обрыв датчика") << red;
    QTest::newRow("several lines")
        << text(u"Обрыв датчика\nКЗ датчика") << QStringLiteral("Обрыв датчика\nКЗ датчика") << red;
    const QString padded = QStringLiteral("ОК") + QChar(u'\0');
    QTest::newRow("no-error text and a NUL") << DeviceValue(padded) << padded << red;
}

void TestLabelBinders::textErrorColours() {
    QFETCH(DeviceValue, value);
    QFETCH(QString, shown);
    QFETCH(QString, style);

    auto make = [](QLabel* label, ValueModel* model) {
        return std::make_unique<LabelTextErrorBinder>(label, model);
    };
    checkBothPaths(make, value, shown);
    QLabel label;
    ProbeModel model;
    setModel(model, value, value);
    auto binder = make(&label, &model);
    QCOMPARE(label.styleSheet(), style);
    // Switching to another text and back must give the original style again, so the colour follows
    // each value rather than sticking from an earlier one.
    model.setValue(text(u"Перегрев"));
    model.setValue(value);
    QCOMPARE(label.styleSheet(), style);
}

void TestLabelBinders::textErrorColourFollowsModel() {
    // The text is the notified one, the colour the model's state when the notification is
    // handled: a queued error text that the model has already left is shown in green.
    QLabel label;
    ProbeModel model;
    setModel(model, text(u"ОК"), text(u"ОК"));
    LabelTextErrorBinder binder(&label, &model);
    // Both writes happen before any delivery, so two notifications are queued while the model
    // already ends on the no-error text.
    inWorkerThread([&] {
        model.setValue(text(u"Обрыв"));
        model.setValue(text(u"ОК"));
    });
    QCoreApplication::processEvents();
    QCOMPARE(label.text(), QStringLiteral("ОК"));
    QCOMPARE(label.styleSheet(), green);
}

void TestLabelBinders::intText_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("0") << DeviceValue(0) << QStringLiteral("0");
    QTest::newRow("255") << DeviceValue(255) << QStringLiteral("255");
    QTest::newRow("negative") << DeviceValue(-32768) << QStringLiteral("-32768");
    // Values beyond 32 bits, down to the int64 minimum, print in full.
    QTest::newRow("largest uint32") << DeviceValue(4294967295LL) << QStringLiteral("4294967295");
    QTest::newRow("int64 minimum") << DeviceValue(std::numeric_limits<long long>::min())
                                   << QStringLiteral("-9223372036854775808");
}

void TestLabelBinders::intText() {
    QFETCH(DeviceValue, value);
    QFETCH(QString, shown);
    checkBothPaths([](QLabel* label,
                      ValueModel* model) { return std::make_unique<LabelIntBinder>(label, model); },
                   value, shown);
}

void TestLabelBinders::deviceTextDropsNuls_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QString>("shown");

    // NULs are removed wherever they stand, not only at the end, and a text of NULs alone leaves
    // the label empty.
    QTest::newRow("padded") << withNuls("ZELK-02QX\0\0\0\0", 13) << QStringLiteral("ZELK-02QX");
    QTest::newRow("inside") << withNuls("ZELK\0-01QX", 10) << QStringLiteral("ZELK-01QX");
    QTest::newRow("only NULs") << withNuls("\0\0", 2) << QString();
    QTest::newRow("plain") << text(u"ZELK-01QX") << QStringLiteral("ZELK-01QX");
}

void TestLabelBinders::deviceTextDropsNuls() {
    QFETCH(DeviceValue, value);
    QFETCH(QString, shown);
    checkBothPaths(
        [](QLabel* label, ValueModel* model) {
            return std::make_unique<LabelTextBinder>(label, model);
        },
        value, shown);
}

// A name from the device or a settings file that looks like markup is shown as it stands; the
// label loads nothing it names.
void TestLabelBinders::deviceTextIsNoMarkup() {
    // The file lives in a temporary directory that is removed along with dir; its contents only
    // need to exist, not to be a real image.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    {
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    OpenWatch watch(picture);
    // watch.opened() is the check below, and it proves something only if watching() held first.
    QVERIFY(watch.watching());

    // Markup that names the file by its path: bold text followed by an image tag.
    const QString markup = QStringLiteral("<b>ZELK</b><img src='%1'>").arg(picture);
    // Both paths must show the markup characters unchanged.
    checkBothPaths(
        [](QLabel* label, ValueModel* model) {
            return std::make_unique<LabelTextBinder>(label, model);
        },
        DeviceValue(markup), markup);

    QLabel label;
    ProbeModel model;
    setModel(model, DeviceValue(markup), DeviceValue(markup));
    LabelTextBinder binder(&label, &model);
    label.resize(400, 40);
    label.grab(); // lays out and paints what the label shows
    QVERIFY2(!watch.opened(), "the label opened the file its text names");
    // Plain text format is expected in addition to the file staying unopened.
    QCOMPARE(label.textFormat(), Qt::PlainText);
}

void TestLabelBinders::calibration_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("style");

    // Only an integer-valued 1 counts as calibrated, as int or double; 0, 2 and the text "1" do
    // not.
    QTest::newRow("1") << DeviceValue(1) << calibrated << green;
    QTest::newRow("1.0 is 1") << DeviceValue(1.0) << calibrated << green;
    QTest::newRow("0") << DeviceValue(0) << notCalibrated << red;
    QTest::newRow("2") << DeviceValue(2) << notCalibrated << red;
    QTest::newRow("text 1") << DeviceValue(QStringLiteral("1")) << notCalibrated << red;
}

void TestLabelBinders::calibration() {
    QFETCH(DeviceValue, value);
    QFETCH(QString, shown);
    QFETCH(QString, style);

    auto make = [](QLabel* label, ValueModel* model) {
        return std::make_unique<LabelIsCalibrated>(label, model);
    };
    checkBothPaths(make, value, shown);
    QLabel label;
    ProbeModel model;
    setModel(model, value, value);
    auto binder = make(&label, &model);
    QCOMPARE(label.styleSheet(), style);
}

void TestLabelBinders::calibrationAndVersionReadModelAtDelivery() {
    // A notification that carries an older value than the model holds shows the newer one.
    QLabel calibration;
    QLabel version;
    ProbeModel calibrationModel;
    ProbeModel versionModel;
    setModel(calibrationModel, DeviceValue(0), DeviceValue(0));
    setModel(versionModel, DeviceValue(1020304), DeviceValue(1020304));
    LabelIsCalibrated calibrationBinder(&calibration, &calibrationModel);
    FirmwareVersionBinder versionBinder(&version, &versionModel);

    // The calibration model goes to 1 and back to 0, queuing two notifications. The version model
    // emits 7 without changing its value, which stays 1020304.
    inWorkerThread([&] {
        calibrationModel.setDefaultValue(DeviceValue(1));
        calibrationModel.setDefaultValue(DeviceValue(0));
        Q_EMIT versionModel.valueChanged(DeviceValue(7));
    });
    QCoreApplication::processEvents();
    QCOMPARE(calibration.text(), notCalibrated);
    QCOMPARE(calibration.styleSheet(), red);
    QCOMPARE(version.text(), QStringLiteral("10.2.03.04"));
}

void TestLabelBinders::versionText_data() {
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("shown");

    // Read from the right: two digits, two digits, one digit, then the rest padded to at least
    // two. So 123456 gives 56, 34, 2 and 01, and the leading field grows to 42949 for the largest
    // 32-bit value.
    QTest::newRow("0") << qint64(0) << QStringLiteral("00.0.00.00");
    QTest::newRow("7") << qint64(7) << QStringLiteral("00.0.00.07");
    QTest::newRow("99999") << qint64(99999) << QStringLiteral("00.9.99.99");
    QTest::newRow("100000") << qint64(100000) << QStringLiteral("01.0.00.00");
    QTest::newRow("123456") << qint64(123456) << QStringLiteral("01.2.34.56");
    QTest::newRow("1020304") << qint64(1020304) << QStringLiteral("10.2.03.04");
    QTest::newRow("device field of three digits")
        << qint64(12345678) << QStringLiteral("123.4.56.78");
    QTest::newRow("largest uint32") << qint64(4294967295LL) << QStringLiteral("42949.6.72.95");
}

void TestLabelBinders::versionText() {
    QFETCH(qint64, number);
    QFETCH(QString, shown);
    // The static formatter is checked directly on the 32-bit value, then through both binding
    // paths with the same number as a long long.
    QCOMPARE(FirmwareVersionBinder::_get_version(std::uint32_t(number)), shown);
    checkBothPaths(
        [](QLabel* label, ValueModel* model) {
            return std::make_unique<FirmwareVersionBinder>(label, model);
        },
        DeviceValue(static_cast<long long>(number)), shown);
}

void TestLabelBinders::attachKeepsInitialTextOfEmptyModel() {
    QFETCH(int, kind);
    const LabelKind& k = labelKinds().at(kind);
    QLabel label(QStringLiteral("form text"));
    ProbeModel model;
    auto binder = k.make(&label, &model);
    // A model with no value yet leaves the label's own text in place.
    QCOMPARE(label.text(), QStringLiteral("form text"));
    // Set from the GUI thread, the value must reach the label before setDefaultValue returns, as
    // the next check requires.
    model.setDefaultValue(k.sample);
    QCOMPARE(label.text(), k.sampleText);
}

void TestLabelBinders::rebindAndUnbind() {
    QFETCH(int, kind);
    const LabelKind& k = labelKinds().at(kind);
    QLabel label;
    ProbeModel first;
    setModel(first, k.sample, k.sample);
    ProbeModel second;
    int otherReceiver = 0;
    // A second receiver on the first model counts its emissions, showing that the model still
    // notifies after the binder leaves it.
    connect(&first, &ValueModel::valueChanged, &first, [&] { ++otherReceiver; });
    const int firstBase = first.valueChangedReceivers();
    const int secondBase = second.valueChangedReceivers();

    auto binder = k.make(&label, &first);
    QCOMPARE(label.text(), k.sampleText);
    QCOMPARE(first.valueChangedReceivers(), firstBase + 1);

    // To an empty model: cleared and stays empty; the first model no longer reaches it.
    k.rebind(binder.get(), &second);
    QCOMPARE(label.text(), QString());
    QCOMPARE(first.valueChangedReceivers(), firstBase);
    QCOMPARE(second.valueChangedReceivers(), secondBase + 1);
    // This write fires the first model's signal once, counted by otherReceiver, while the label
    // stays empty.
    first.setValue(k.other);
    QCOMPARE(label.text(), QString());
    QCOMPARE(otherReceiver, 1);
    second.setDefaultValue(k.other);
    QCOMPARE(label.text(), k.otherText);

    // Again to the same model: cleared and shown anew, still one connection.
    label.setText(QStringLiteral("stale"));
    k.rebind(binder.get(), &second);
    QCOMPARE(label.text(), k.otherText);
    QCOMPARE(second.valueChangedReceivers(), secondBase + 1);

    // unbind clears the label and removes the connection, so later model changes leave it empty.
    k.unbind(binder.get());
    QCOMPARE(label.text(), QString());
    QCOMPARE(second.valueChangedReceivers(), secondBase);
    second.setDefaultValue(k.sample);
    QCOMPARE(label.text(), QString());

    // Unbinding a detached binder, or rebinding it with none, leaves the label alone.
    label.setText(QStringLiteral("kept"));
    k.unbind(binder.get());
    k.rebind(binder.get(), nullptr);
    QCOMPARE(label.text(), QStringLiteral("kept"));

    // Rebinding an attached one with none clears and detaches it.
    k.rebind(binder.get(), &first);
    // The first model still holds other from the earlier write, so rebinding to it shows
    // otherText.
    QCOMPARE(label.text(), k.otherText);
    k.rebind(binder.get(), nullptr);
    QCOMPARE(label.text(), QString());
    // After rebinding with none, the first model's connection count is back to its base.
    QCOMPARE(first.valueChangedReceivers(), firstBase);
}

void TestLabelBinders::emptyNotificationEmptiesLabel() {
    QFETCH(int, kind);
    const LabelKind& k = labelKinds().at(kind);
    QLabel label;
    ProbeModel model;
    setModel(model, k.sample, k.sample);
    auto binder = k.make(&label, &model);
    QCOMPARE(label.text(), k.sampleText);

    // resetValues from the worker queues a notification that carries no value.
    inWorkerThread([&] { model.resetValues(); });
    QCoreApplication::processEvents();
    // Only the calibration label has a text for "no value": not calibrated.
    const bool calibration = qobject_cast<LabelIsCalibrated*>(binder.get()) != nullptr;
    QCOMPARE(label.text(), calibration ? notCalibrated : QString());
    // These two classes must turn red on no value; the other classes' style sheets are not
    // checked.
    if (calibration || qobject_cast<LabelTextErrorBinder*>(binder.get()))
        QCOMPARE(label.styleSheet(), red);
}

void TestLabelBinders::queuedNotificationAfterUnbindOrRebind() {
    QFETCH(int, kind);
    const LabelKind& k = labelKinds().at(kind);
    QLabel label;
    ProbeModel first;
    setModel(first, k.sample, k.sample);
    ProbeModel second;
    setModel(second, k.sample, k.sample);
    auto binder = k.make(&label, &first);

    // A detached binder never changes its label.
    inWorkerThread([&] { first.setDefaultValue(k.other); });
    // unbind runs before processEvents, so the queued notification arrives at a detached binder.
    k.unbind(binder.get());
    QCoreApplication::processEvents();
    QCOMPARE(label.text(), QString());

    // Nor does the previous model change it after a rebind.
    k.rebind(binder.get(), &first);
    // first now holds other, so the rebind shows otherText.
    QCOMPARE(label.text(), k.otherText);
    // second gets the same value, so any later change of text could only come from the stale first
    // model.
    setModel(second, k.other, k.other);
    // Queued while still bound to first; the rebind to second happens before it is delivered.
    inWorkerThread([&] { first.setDefaultValue(k.sample); });
    k.rebind(binder.get(), &second);
    QCOMPARE(label.text(), k.otherText);
    QCoreApplication::processEvents();
    // Delivering the stale notification from first leaves the text that second gave.
    QCOMPARE(label.text(), k.otherText);
}

void TestLabelBinders::styleSheetSurvivesUnbind() {
    QLabel errorLabel;
    QLabel calibrationLabel;
    ProbeModel errors;
    setModel(errors, text(u"ОК"), text(u"ОК"));
    ProbeModel state;
    setModel(state, DeviceValue(2), DeviceValue(2));
    LabelTextErrorBinder errorBinder(&errorLabel, &errors);
    LabelIsCalibrated calibrationBinder(&calibrationLabel, &state);

    // unbind clears the text but leaves the style sheet: green for the no-error text, red for
    // calibration state 2.
    errorBinder.unbind();
    calibrationBinder.unbind();
    QCOMPARE(errorLabel.text(), QString());
    QCOMPARE(errorLabel.styleSheet(), green);
    QCOMPARE(calibrationLabel.text(), QString());
    QCOMPARE(calibrationLabel.styleSheet(), red);
}

static RegisterTestClass<TestLabelBinders> registration;
#include "test_labelbinders.moc"

void TestLabelBinders::notifiedOrCurrentValue_data() {
    // Two writes from the worker queue two notifications; the first is handled while the model
    // already holds the second value. What each class takes from the notification and what
    // from the model shows after that first step.
    QTest::addColumn<int>("kind");
    QTest::addColumn<DeviceValue>("initial");
    QTest::addColumn<DeviceValue>("first");
    QTest::addColumn<DeviceValue>("second");
    QTest::addColumn<QStringList>("steps"); // text and style sheet after each delivery

    // Joins text and style sheet with '|'; for classes that set no style sheet, the style defaults
    // to empty.
    const auto step = [](const QString& text, const QString& style = {}) {
        return text + u'|' + style;
    };
    // The float and integer binders show each notified value in turn, 2 then 3, though the model
    // already holds 3 at the first step.
    QTest::newRow("LabelFloatBinder: the notified value")
        << 0 << DeviceValue(1.0) << DeviceValue(2.0) << DeviceValue(3.0)
        << QStringList{step(QStringLiteral("2 ")), step(QStringLiteral("3 "))};
    // The error label shows each notified text but colours it by the model's current text, so both
    // steps share one colour.
    QTest::newRow("LabelTextErrorBinder: notified text, current colour green")
        << 1 << text(u"ОК") << text(u"Обрыв") << text(u"ОК")
        << QStringList{step(QStringLiteral("Обрыв"), green), step(QStringLiteral("ОК"), green)};
    QTest::newRow("LabelTextErrorBinder: notified text, current colour red")
        << 1 << text(u"Обрыв") << text(u"ОК") << text(u"Перегрев")
        << QStringList{step(QStringLiteral("ОК"), red), step(QStringLiteral("Перегрев"), red)};
    QTest::newRow("LabelIntBinder: the notified value")
        << 2 << DeviceValue(1) << DeviceValue(2) << DeviceValue(3)
        << QStringList{step(QStringLiteral("2")), step(QStringLiteral("3"))};
    QTest::newRow("LabelTextBinder: the notified value")
        << 3 << text(u"a") << text(u"b") << text(u"c")
        << QStringList{step(QStringLiteral("b")), step(QStringLiteral("c"))};
    // The calibration binder reads the model, so it shows the final value at both steps.
    QTest::newRow("LabelIsCalibrated: the current value, not calibrated")
        << 4 << DeviceValue(0) << DeviceValue(1) << DeviceValue(0)
        << QStringList{step(notCalibrated, red), step(notCalibrated, red)};
    QTest::newRow("LabelIsCalibrated: the current value, calibrated")
        << 4 << DeviceValue(1) << DeviceValue(0) << DeviceValue(1)
        << QStringList{step(calibrated, green), step(calibrated, green)};
    // The version binder also shows the model's 1020304 at both steps, ignoring the notified 7.
    QTest::newRow("FirmwareVersionBinder: the current value")
        << 5 << DeviceValue(1020304) << DeviceValue(7) << DeviceValue(1020304)
        << QStringList{step(QStringLiteral("10.2.03.04")), step(QStringLiteral("10.2.03.04"))};
}

void TestLabelBinders::notifiedOrCurrentValue() {
    QFETCH(int, kind);
    QFETCH(DeviceValue, initial);
    QFETCH(DeviceValue, first);
    QFETCH(DeviceValue, second);
    QFETCH(QStringList, steps);

    QLabel label;
    ProbeModel model;
    setModel(model, initial, initial);
    // kind indexes labelKinds, so the integer column must follow that table's order.
    auto binder = labelKinds()[size_t(kind)].make(&label, &model);
    QStringList seen;
    // StepwiseDelivery hands over the binder's queued notifications one at a time, and the
    // callback records text and style sheet after each.
    StepwiseDelivery delivery(binder.get(),
                              [&] { seen << label.text() + u'|' + label.styleSheet(); });
    inWorkerThread([&] {
        model.setValue(first);
        model.setValue(second);
    });
    // Two writes queue two notifications, and both must be delivered.
    QCOMPARE(delivery.deliver(), 2);
    QCOMPARE(seen, steps);
}
