// The fault indication of the window: the indicator pictures of each output, the red captions of
// inputs and outputs, and the warning on error currents that lie inside a normal current range.
#include "LogicFixture.h"

#include <QEvent>
#include <QTest>
#include <QThread>

#include <limits>
#include <optional>

namespace {

// Tool tip that warnings() expects on every flagged error-current edit; an unflagged edit must
// have an empty tool tip, and any other text turns that letter into "?".
const QString kWarning = QStringLiteral("Ток ошибки не должен входить в диапазон измерений");

// Any output other than 1 maps to output 2, so callers pass only 1 or 2; the tests use 3 - output
// to name the other one.
ValueModel* outputCurrent(int output) {
    return output == 1 ? R::output1Current() : R::output2Current();
}
// The output's error register, mapped the same way; captions() writes it to move the output
// caption.
ValueModel* outputErrors(int output) {
    return output == 1 ? R::output1Errors() : R::output2Errors();
}

// Order sensor, lower limit, upper limit, input: it must match the binder list in warnings(),
// since index i of both lists has to name the same current, and the letters of every expected
// string follow it.
QList<QLineEdit*> errorCurrentEdits(Ui_MainWindow& ui) {
    return {ui.errorSensor_lineEdit, ui.errorMin_lineEdit, ui.errorMax_lineEdit,
            ui.errorInput_lineEdit};
}

// One letter per error current, sensor to input: T flagged, F not; the binder's flag, the red
// text and the tool tip must agree, else "?".
QString warnings(LogicFixture& t) {
    MainViewModel& vm = t.vm();
    const QList<ErrorCurrentBinder*> binders{vm.errorSensorBinder.get(), vm.errorMinBinder.get(),
                                             vm.errorMaxBinder.get(), vm.errorInputBinder.get()};
    const QList<QLineEdit*> edits = errorCurrentEdits(t.ui());
    QString out;
    for (int i = 0; i < 4; ++i) {
        // The binder's own verdict; comparing it with the edit's text colour and tool tip checks
        // that the view model and the view agree, not just one of them.
        const bool flag = binders[i]->currentError();
        const bool red = LogicFixture::isRed(edits[i], QPalette::Text);
        const QString tip = edits[i]->toolTip();
        // Example: flag set, red text and the warning tip give T; flag cleared with red text left
        // over gives "?", which no expected string contains.
        if (flag && red && tip == kWarning)
            out += u'T';
        else if (!flag && !red && tip.isEmpty())
            out += u'F';
        else
            out += u'?';
    }
    return out;
}

// The four ends are held as the device's own values in the GUI thread, in the order output 1 min,
// max, output 2 min, max that every ranges list uses.
void holdRanges(double min1, double max1, double min2, double max2) {
    LogicFixture::holds(RW::output1Min(), DeviceValue(min1));
    LogicFixture::holds(RW::output1Max(), DeviceValue(max1));
    LogicFixture::holds(RW::output2Min(), DeviceValue(min2));
    LogicFixture::holds(RW::output2Max(), DeviceValue(max2));
}

// Appends nuls NUL characters, so withNuls("AB", 2) has four characters; the warning rows use it
// to check that trailing NULs in the device name are ignored.
QString withNuls(const char* text, int nuls) {
    return QString::fromLatin1(text) + QString(nuls, QChar(0));
}

} // namespace

// Registered by the static RegisterTestClass at the end of the file; main runs it with
// QTest::qExec along with the other classes.
class TestErrorIndication : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void indicators_data();
    void indicators();
    void indicatorsWithoutAComparison_data();
    void indicatorsWithoutAComparison();
    void unsavedErrorCurrentMovesNoIndication();
    void captions_data();
    void captions();
    void captionsWithMissingValues_data();
    void captionsWithMissingValues();
    void warning_data();
    void warning();
    void warningKeptForMissingOrNonNumericValues_data();
    void warningKeptForMissingOrNonNumericValues();
    void warningComparesIntegersBeyond64Bits_data();
    void warningComparesIntegersBeyond64Bits();
    void warningFollowsTypedEdits();
    void outputCurrentReachesItsReceiversInOrder();
};

// Currents are in microamperes. The rows fix the tolerance: 21000.00001 is about 4.8e-10 of 21000
// away and still lights R, while 21000.1 (about 4.8e-6) and 20999.99 do not. NaN and infinity
// match nothing. Zero matches zero. When two currents are equal, both lamps go red, not only the
// first.
void TestErrorIndication::indicators_data() {
    QTest::addColumn<QList<int>>("errorCurrents");
    QTest::addColumn<int>("output");
    QTest::addColumn<DeviceValue>("reading");
    QTest::addColumn<QString>("expected");

    const QList<int> typical{1000, 2000, 3000, 21000};
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("at the input current") << typical << 1 << DeviceValue(21000.0) << "GGGR";
    QTest::newRow("just below it") << typical << 1 << DeviceValue(20999.99) << "GGGG";
    QTest::newRow("within 1e-9") << typical << 1 << DeviceValue(21000.00001) << "GGGR";
    QTest::newRow("a tenth above") << typical << 1 << DeviceValue(21000.1) << "GGGG";
    QTest::newRow("at the sensor current") << typical << 1 << DeviceValue(1000.0) << "RGGG";
    QTest::newRow("output 2 at the lower limit") << typical << 2 << DeviceValue(2000.0) << "GRGG";
    QTest::newRow("integer reading") << typical << 2 << DeviceValue(3000) << "GGRG";
    QTest::newRow("NaN") << typical << 1 << DeviceValue(std::nan("")) << "GGGG";
    QTest::newRow("infinity") << typical << 1 << DeviceValue(inf) << "GGGG";
    QTest::newRow("zero against zero")
        << QList<int>{0, 2000, 3000, 21000} << 1 << DeviceValue(0.0) << "RGGG";
    QTest::newRow("two currents alike")
        << QList<int>{3000, 3000, 5000, 21000} << 1 << DeviceValue(3000.0) << "RRGG";
}

void TestErrorIndication::indicators() {
    QFETCH(QList<int>, errorCurrents);
    QFETCH(int, output);
    QFETCH(DeviceValue, reading);
    QFETCH(QString, expected);
    LogicFixture t;
    LogicFixture::holdErrorCurrents(errorCurrents[0], errorCurrents[1], errorCurrents[2],
                                    errorCurrents[3]);
    // Error currents alone light nothing: until a reading arrives, output 1 has no pictures.
    QCOMPARE(t.indicators(1), QStringLiteral("----"));

    // Sent through the worker, so the handlers run from the queued delivery, as they do for a real
    // poll.
    t.reads(outputCurrent(output), reading);

    QCOMPARE(t.indicators(output), expected);
    // The other output must stay without pictures: a reading moves only its own indicators.
    QCOMPARE(t.indicators(3 - output), QStringLiteral("----"));
}

void TestErrorIndication::indicatorsWithoutAComparison_data() {
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("readingGone");
    // -1 leaves every error current read; 0 to 3 resets one of them, in sensor-to-input order.
    QTest::addColumn<int>("unreadErrorCurrent");

    QTest::newRow("reading without value, output 1") << 1 << true << -1;
    QTest::newRow("reading without value, output 2") << 2 << true << -1;
    QTest::newRow("sensor current unread") << 1 << false << 0;
    QTest::newRow("upper-limit current unread") << 2 << false << 2;
}

void TestErrorIndication::indicatorsWithoutAComparison() {
    QFETCH(int, output);
    QFETCH(bool, readingGone);
    QFETCH(int, unreadErrorCurrent);
    LogicFixture t;
    LogicFixture::holdErrorCurrents(1000, 2000, 3000, 21000);
    t.reads(outputCurrent(output), DeviceValue(21000.0));
    // Baseline: reading 21000 lights only the input-current lamp.
    QCOMPARE(t.indicators(output), QStringLiteral("GGGR"));

    if (unreadErrorCurrent >= 0) {
        const QList<ValueModel*> currents{RW::errorSensorValue(), RW::errorMinLimitValue(),
                                          RW::errorMaxLimitValue(), RW::errorInputValue()};
        // Reset in the GUI thread, so the current has no value when the next reading arrives.
        currents[unreadErrorCurrent]->resetValues();
    }
    // The reading is reset in the worker, so the loss arrives queued, as a reading would.
    if (readingGone)
        t.fromWorker([output] { outputCurrent(output)->resetValues(); });
    else
        t.reads(outputCurrent(output), DeviceValue(1000.0));

    // Pictures are kept whenever the reading or any error current has no value. On output 2, the
    // new reading 1000 equals the sensor current, yet GGGR stays because the upper-limit current
    // is unread.
    QCOMPARE(t.indicators(output), QStringLiteral("GGGR"));
}

// Indicators compare against the device's own error currents, not an unsaved edit.
void TestErrorIndication::unsavedErrorCurrentMovesNoIndication() {
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    LogicFixture::holdErrorCurrents(1000, 2000, 3000, 21000);
    t.reads(R::output1Errors(), DeviceValue(0));

    LogicFixture::type(ui.errorInput_lineEdit, QStringLiteral("12"));
    // The edit takes milliamperes: "12" is stored as 12000 µA.
    QCOMPARE(RW::errorInputValue()->value(), DeviceValue(12000));
    // The edit differs from the device's own value, so it is still unsaved.
    QVERIFY(!RW::errorInputValue()->isDefault());

    t.reads(R::output1Current(), DeviceValue(12000.0));
    // 12000 equals the unsaved input current but not the held 21000, so nothing lights and the
    // caption stays normal.
    QCOMPARE(t.indicators(1), QStringLiteral("GGGG"));
    QCOMPARE(t.caption(true, 1), QStringLiteral("normal"));

    t.reads(R::output1Current(), DeviceValue(21000.0));
    QCOMPARE(t.indicators(1), QStringLiteral("GGGR"));
    QCOMPARE(t.caption(true, 1), QStringLiteral("red"));

    // Saved and read back: the device's value now counts.
    LogicFixture::holds(RW::errorInputValue(), DeviceValue(12000));
    // After the held value becomes 12000, the same reading of 12000 now lights the input lamp.
    t.reads(R::output1Current(), DeviceValue(12000.0));
    QCOMPARE(t.indicators(1), QStringLiteral("GGGR"));
}

// Rows show the rules. For inputs, any nonzero register, an empty value or a text value reddens
// the caption. For outputs, bits 1 and 5 redden it, while bits 0 and 6 do so only when the current
// matches an error current. A current at an error current reddens it even with register 0.
void TestErrorIndication::captions_data() {
    QTest::addColumn<bool>("isOutput");
    QTest::addColumn<int>("channel");
    // Output only: the output's current reading.
    QTest::addColumn<double>("current");
    QTest::addColumn<DeviceValue>("errors");
    QTest::addColumn<bool>("red");

    QTest::newRow("input 1 at 0") << false << 1 << 0.0 << DeviceValue(0) << false;
    QTest::newRow("input 1 at 8") << false << 1 << 0.0 << DeviceValue(8) << true;
    QTest::newRow("input 1 at 1") << false << 1 << 0.0 << DeviceValue(1) << true;
    // Bit 31 is given as a 64-bit literal, because 0x80000000 is above the int range.
    QTest::newRow("input 2 at bit 31") << false << 2 << 0.0 << DeviceValue(0x80000000LL) << true;
    QTest::newRow("input 2 without value") << false << 2 << 0.0 << DeviceValue() << true;
    QTest::newRow("input 1 as text")
        << false << 1 << 0.0 << DeviceValue(QStringLiteral("0")) << true;

    QTest::newRow("output 2 at 0") << true << 2 << 4000.0 << DeviceValue(0) << false;
    QTest::newRow("output 2 bit 0") << true << 2 << 4000.0 << DeviceValue(1) << false;
    QTest::newRow("output 2 bit 6") << true << 2 << 4000.0 << DeviceValue(64) << false;
    QTest::newRow("output 2 bit 1") << true << 2 << 4000.0 << DeviceValue(2) << true;
    QTest::newRow("output 2 bit 5") << true << 2 << 4000.0 << DeviceValue(32) << true;
    QTest::newRow("output 2 without value") << true << 2 << 4000.0 << DeviceValue() << false;
    QTest::newRow("output 2 bit 0 at an error current")
        << true << 2 << 2000.0 << DeviceValue(1) << true;
    QTest::newRow("output 2 bit 6 at an error current")
        << true << 2 << 21000.0 << DeviceValue(64) << true;
    QTest::newRow("output 1 at the sensor current, register 0")
        << true << 1 << 1000.0 << DeviceValue(0) << true;
    QTest::newRow("output 1 near no error current")
        << true << 1 << 12000.0 << DeviceValue(0) << false;
}

void TestErrorIndication::captions() {
    QFETCH(bool, isOutput);
    QFETCH(int, channel);
    QFETCH(double, current);
    QFETCH(DeviceValue, errors);
    QFETCH(bool, red);
    LogicFixture t;
    LogicFixture::holdErrorCurrents(1000, 2000, 3000, 21000);
    ValueModel* reg =
        isOutput ? outputErrors(channel) : (channel == 1 ? R::input1Errors() : R::input2Errors());
    // The current is read first, so the error handler has something to compare the register with.
    if (isOutput)
        t.reads(outputCurrent(channel), DeviceValue(current));
    // First the opposite verdict where the register can give it, so the case shows a change.
    t.reads(reg, red ? DeviceValue(0) : DeviceValue(isOutput ? 2 : 8));
    // The opposite verdict is checked only where the current matches no error current. 4000 and
    // 12000 miss all of 1000, 2000, 3000 and 21000, whereas at 2000 the caption is red whatever
    // the register holds.
    if (!isOutput || current == 4000.0 || current == 12000.0)
        QCOMPARE(t.caption(isOutput, channel),
                 red ? QStringLiteral("normal") : QStringLiteral("red"));

    // The new register value arrives queued from the worker, as a poll would deliver it.
    t.fromWorker([reg, errors] { reg->setDefaultValue(errors); });

    QCOMPARE(t.caption(isOutput, channel), red ? QStringLiteral("red") : QStringLiteral("normal"));
    // The other kind of the same channel is not touched.
    QCOMPARE(t.caption(!isOutput, channel), QStringLiteral("normal"));
}

// Register 4 is written in every row. Whether it shows depends on how far the handler gets through
// the error currents before meeting an unread value.
void TestErrorIndication::captionsWithMissingValues_data() {
    QTest::addColumn<DeviceValue>("current");
    QTest::addColumn<bool>("lowerLimitRead");
    QTest::addColumn<QString>("caption");

    // The handler stops before the view: the caption keeps its colour despite the register.
    QTest::newRow("current unread") << DeviceValue() << true << "normal";
    // 5000 matches no error current, so the handler walks on to the unread lower-limit current and
    // stops there.
    QTest::newRow("lower-limit current unread, reached")
        << DeviceValue(5000.0) << false << "normal";
    // The sensor current matches first, so the unread one is never reached.
    QTest::newRow("lower-limit current unread, not reached")
        << DeviceValue(1000.0) << false << "red";
}

void TestErrorIndication::captionsWithMissingValues() {
    QFETCH(DeviceValue, current);
    QFETCH(bool, lowerLimitRead);
    QFETCH(QString, caption);
    LogicFixture t;
    LogicFixture::holdErrorCurrents(1000, 2000, 3000, 21000);
    // Reset in the GUI thread before any reading, so the lower-limit current is empty.
    if (!lowerLimitRead)
        RW::errorMinLimitValue()->resetValues();
    // An empty row value means no reading is sent, so output 1's current stays unread.
    if (!current.isEmpty())
        t.reads(R::output1Current(), current);

    // A named output fault, which would paint the caption red if the handler got that far.
    t.reads(R::output1Errors(), DeviceValue(4));

    QCOMPARE(t.caption(true, 1), caption);
}

// Range ends are inclusive: 4000 and 20000 fall inside 4000 to 20000. A lower end above the upper
// end holds nothing. Output 2's range counts only with the two-channel device name, which still
// matches with trailing NULs or one extra character but not in lower case. The last row shows
// output 1's range counting on its own.
void TestErrorIndication::warning_data() {
    QTest::addColumn<QList<double>>("ranges");
    QTest::addColumn<QList<int>>("errorCurrents");
    QTest::addColumn<DeviceValue>("name");
    QTest::addColumn<QString>("expected");

    const DeviceValue two(QStringLiteral("ZELK-02QX"));
    const DeviceValue one(QStringLiteral("ZELK-01QX"));
    const QList<double> normal{4000.0, 20000.0, 4000.0, 20000.0};
    const QList<double> wideSecond{4000.0, 20000.0, 0.0, 24000.0};
    const QList<int> typical{1000, 2000, 3000, 21000};

    QTest::newRow("all outside") << normal << typical << two << "FFFF";
    QTest::newRow("both ends included")
        << normal << QList<int>{4000, 20000, 3000, 21000} << two << "TTFF";
    QTest::newRow("one inside") << normal << QList<int>{1000, 2000, 12000, 21000} << one << "FFTF";
    QTest::newRow("lower end above upper end")
        << QList<double>{20000.0, 4000.0, 4000.0, 20000.0} << QList<int>{1000, 2000, 12000, 21000}
        << one << "FFFF";
    // Output 2's range of 0 to 24000 holds all four typical currents; output 1's range of 4000 to
    // 20000 holds none of them.
    QTest::newRow("output 2, two channels") << wideSecond << typical << two << "TTTT";
    QTest::newRow("output 2, name with NULs")
        << wideSecond << typical << DeviceValue(withNuls("ZELK-02QX", 2)) << "TTTT";
    QTest::newRow("output 2, longer model code")
        << wideSecond << typical << DeviceValue(QStringLiteral("ZELK-02QXA")) << "TTTT";
    QTest::newRow("output 2, one channel") << wideSecond << typical << one << "FFFF";
    QTest::newRow("output 2, other case")
        << wideSecond << typical << DeviceValue(QStringLiteral("zelk-02qx")) << "FFFF";
    QTest::newRow("output 2, no name") << wideSecond << typical << DeviceValue() << "FFFF";
    QTest::newRow("output 1 alone counts on two channels")
        << QList<double>{0.0, 24000.0, 20000.0, 4000.0} << typical << two << "TTTT";
}

void TestErrorIndication::warning() {
    QFETCH(QList<double>, ranges);
    QFETCH(QList<int>, errorCurrents);
    QFETCH(DeviceValue, name);
    QFETCH(QString, expected);
    LogicFixture t;
    // Everything is held in the GUI thread, so the binders are already updated when warnings()
    // reads them, with no event processing.
    LogicFixture::holds(RW::deviceName(), name);
    holdRanges(ranges[0], ranges[1], ranges[2], ranges[3]);
    LogicFixture::holdErrorCurrents(errorCurrents[0], errorCurrents[1], errorCurrents[2],
                                    errorCurrents[3]);
    QCOMPARE(warnings(t), expected);
}

void TestErrorIndication::warningKeptForMissingOrNonNumericValues_data() {
    // Index into the models list in the test: 0 to 3 are the range ends, 4 to 7 the error
    // currents.
    QTest::addColumn<int>("model");
    QTest::addColumn<DeviceValue>("value");

    // 0 to 3 the ranges (output 1 min, max, output 2 min, max), 4 to 7 the error currents.
    QTest::newRow("output 1 upper end unread") << 1 << DeviceValue();
    QTest::newRow("output 2 lower end as text") << 2 << DeviceValue(QStringLiteral("0"));
    QTest::newRow("output 2 upper end as truth value") << 3 << DeviceValue(true);
    QTest::newRow("sensor current unread") << 4 << DeviceValue();
    QTest::newRow("input current as text") << 7 << DeviceValue(QStringLiteral("1.0"));
}

void TestErrorIndication::warningKeptForMissingOrNonNumericValues() {
    QFETCH(int, model);
    QFETCH(DeviceValue, value);
    LogicFixture t;
    LogicFixture::holds(RW::deviceName(), DeviceValue(QStringLiteral("ZELK-02QX")));
    holdRanges(4000.0, 20000.0, 0.0, 24000.0);
    LogicFixture::holdErrorCurrents(1000, 2000, 3000, 21000);
    // Baseline with the two-channel name: output 2's range of 0 to 24000 holds every current.
    QCOMPARE(warnings(t), QStringLiteral("TTTT"));

    const QList<ValueModel*> models{RW::output1Min(),         RW::output1Max(),
                                    RW::output2Min(),         RW::output2Max(),
                                    RW::errorSensorValue(),   RW::errorMinLimitValue(),
                                    RW::errorMaxLimitValue(), RW::errorInputValue()};
    ValueModel* target = models[model];
    // An import writes what the file holds, in the worker.
    t.fromWorker([target, value] { target->setValue(value); });
    // The model really holds the missing or odd value, so an unchanged TTTT means the binders kept
    // their last verdict rather than the write being refused.
    QCOMPARE(target->value(), value);

    QCOMPARE(warnings(t), QStringLiteral("TTTT"));
}

// Example: output 1's upper end is the double 2^64 exactly. The input current 2^64+1 lies above it
// and gives F, even though 2^64+1 as a double would round to 2^64; only an exact integer
// comparison tells them apart. Writing 2^64 next brings it back to T.
void TestErrorIndication::warningComparesIntegersBeyond64Bits_data() {
    QTest::addColumn<QList<double>>("ranges");
    QTest::addColumn<QList<int>>("errorCurrents");
    QTest::addColumn<QString>("before");
    // Imported one after another: the model (0 to 3 the ranges, 4 to 7 the error currents) and
    // the integer's digits.
    QTest::addColumn<QList<int>>("models");
    QTest::addColumn<QStringList>("integers");
    QTest::addColumn<QString>("expected");

    const QList<double> normal{4000.0, 20000.0, 4000.0, 20000.0};
    // 10^20 in digits; with a leading "-" it lies below every end, and with a leading "1" it is
    // 1.1e21.
    const QString e20 = QStringLiteral("100000000000000000000");
    const QString twoPow64 = QStringLiteral("18446744073709551616");
    const QString twoPow64Plus1 = QStringLiteral("18446744073709551617");

    QTest::newRow("input current above every end")
        << normal << QList<int>{1000, 2000, 3000, 12000} << "FFFT" << QList<int>{7}
        << QStringList{e20} << "FFFF";
    QTest::newRow("sensor current below every end")
        << normal << QList<int>{12000, 2000, 3000, 21000} << "TFFF" << QList<int>{4}
        << QStringList{QStringLiteral("-") + e20} << "FFFF";
    QTest::newRow("output 1 upper end above every current")
        << normal << QList<int>{1000, 2000, 3000, 21000} << "FFFF" << QList<int>{1}
        << QStringList{e20} << "FFFT";
    // Output 2's range becomes -10^20 to 20000, which holds the sensor, lower-limit and
    // upper-limit currents but not 21000.
    QTest::newRow("output 2 lower end below every current")
        << normal << QList<int>{1000, 2000, 3000, 21000} << "FFFF" << QList<int>{2}
        << QStringList{QStringLiteral("-") + e20} << "TTTF";
    QTest::newRow("current just above a real end")
        << QList<double>{4000.0, 18446744073709551616.0, 4000.0, 20000.0}
        << QList<int>{1000, 2000, 3000, 12000} << "FFFT" << QList<int>{7}
        << QStringList{twoPow64Plus1} << "FFFF";
    QTest::newRow("current equal to a real end")
        << QList<double>{4000.0, 18446744073709551616.0, 4000.0, 20000.0}
        << QList<int>{1000, 2000, 3000, 12000} << "FFFT" << QList<int>{7, 7}
        << QStringList{twoPow64Plus1, twoPow64} << "FFFT";
    QTest::newRow("both beyond 64 bits")
        << normal << QList<int>{1000, 2000, 3000, 21000} << "FFFF" << QList<int>{1, 7}
        << QStringList{twoPow64, twoPow64Plus1} << "FFFF";
    // Output 1's range becomes 2^64 to 1.1e21, and the input current 2^64+1 lies inside it.
    QTest::newRow("current within a range of such ends")
        << normal << QList<int>{1000, 2000, 3000, 21000} << "FFFF" << QList<int>{0, 1, 7}
        << QStringList{twoPow64, QStringLiteral("1") + e20, twoPow64Plus1} << "FFFT";
}

// A settings file may hold an integer of any size; it lies beyond every end of a real range and
// is compared like any other number.
void TestErrorIndication::warningComparesIntegersBeyond64Bits() {
    QFETCH(QList<double>, ranges);
    QFETCH(QList<int>, errorCurrents);
    QFETCH(QString, before);
    QFETCH(QList<int>, models);
    QFETCH(QStringList, integers);
    QFETCH(QString, expected);
    LogicFixture t;
    LogicFixture::holds(RW::deviceName(), DeviceValue(QStringLiteral("ZELK-02QX")));
    holdRanges(ranges[0], ranges[1], ranges[2], ranges[3]);
    LogicFixture::holdErrorCurrents(errorCurrents[0], errorCurrents[1], errorCurrents[2],
                                    errorCurrents[3]);
    QCOMPARE(warnings(t), before);

    const QList<ValueModel*> all{RW::output1Min(),         RW::output1Max(),
                                 RW::output2Min(),         RW::output2Max(),
                                 RW::errorSensorValue(),   RW::errorMinLimitValue(),
                                 RW::errorMaxLimitValue(), RW::errorInputValue()};
    for (qsizetype i = 0; i < models.size(); ++i) {
        // Every listed text is beyond 64 bits: 2^64 is one more than the largest unsigned 64-bit
        // value. So the check requires a parsed big integer, not just any number.
        const std::optional<DeviceValue> value =
            DeviceValue::fromIntegerText(integers[i].toStdString());
        QVERIFY(value && value->isBigInt());
        ValueModel* target = all[models[i]];
        // The lambda captures a copy of the value, because it runs in the worker after this
        // iteration's scope.
        t.fromWorker([target, v = *value] { target->setValue(v); });
        // The write kept the exact integer, so the comparison below sees all of its digits.
        QCOMPARE(target->value(), *value);
    }
    QCOMPARE(warnings(t), expected);
}

// Unlike the indicators, the warning follows unsaved edits at once. The one-channel name leaves
// only output 1's range of 4000 to 20000, so at first only the sensor current 5000 lies inside it.
void TestErrorIndication::warningFollowsTypedEdits() {
    LogicFixture t;
    Ui_MainWindow& ui = t.ui();
    LogicFixture::holds(RW::deviceName(), DeviceValue(QStringLiteral("ZELK-01QX")));
    holdRanges(4000.0, 20000.0, 4000.0, 20000.0);
    LogicFixture::holdErrorCurrents(5000, 2000, 3000, 21000);
    QCOMPARE(warnings(t), QStringLiteral("TFFF"));

    // An unsaved edit moves the warning at once.
    LogicFixture::type(ui.errorMin_lineEdit, QStringLiteral("10"));
    // "10" mA becomes the integer 10000 µA, inside 4000 to 20000, so the lower-limit flag turns
    // on.
    QCOMPARE(RW::errorMinLimitValue()->value(), DeviceValue(10000));
    QCOMPARE(warnings(t), QStringLiteral("TTFF"));

    // A lower end above the upper end holds nothing.
    LogicFixture::type(ui.output1Min_lineEdit, QStringLiteral("21"));
    // "21" becomes 21000.0, above the upper end of 20000, so the range holds nothing and every
    // flag clears.
    QCOMPARE(RW::output1Min()->value(), DeviceValue(21000.0));
    QCOMPARE(warnings(t), QStringLiteral("FFFF"));

    LogicFixture::type(ui.output1Min_lineEdit, QStringLiteral("4"));
    QCOMPARE(warnings(t), QStringLiteral("TTFF"));
}

namespace {

// What the window shows of output 1 at one moment.
struct Output1State {
    QString realValue;
    QString current;
    QString caption;
    QString indicators;
    // Whether record() ran in the GUI thread; every state must say yes.
    bool guiThread = true;
    // Defaulted equality, so record() can drop a state identical to the previous one.
    bool operator==(const Output1State&) const = default;
};

// Takes a look before each queued call that the GUI thread delivers.
class QueuedCallWatcher : public QObject {
public:
    // Keeps a reference to the fixture, so the watcher must not outlive it.
    explicit QueuedCallWatcher(LogicFixture& t)
        : m_t(t) {}
    // Installed on the application, so it sees events sent to every object. Queued slot calls
    // arrive as QEvent::MetaCall. Recording before passing the event on shows the window as it was
    // before each receiver runs.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            record();
        return QObject::eventFilter(watched, event);
    }
    void record() {
        Ui_MainWindow& ui = m_t.ui();
        const Output1State state{ui.output1RealValue_label->text(), ui.output1Current_label->text(),
                                 m_t.caption(true, 1), m_t.indicators(1),
                                 QThread::currentThread() == qApp->thread()};
        // Only changes are kept: a queued call that leaves output 1 as it was adds no state.
        if (states.isEmpty() || !(states.last() == state))
            states << state;
    }
    QList<Output1State> states;

private:
    LogicFixture& m_t;
};

} // namespace

void TestErrorIndication::outputCurrentReachesItsReceiversInOrder() {
    LogicFixture t;
    LogicFixture::holdErrorCurrents(1000, 2000, 3000, 21000);
    t.reads(R::output1Errors(), DeviceValue(0));
    t.reads(R::output1Current(), DeviceValue(12000.0));
    // 12000 µA is shown as 12 mA.
    QCOMPARE(t.ui().output1Current_label->text(), QStringLiteral("12 мА"));
    QCOMPARE(t.caption(true, 1), QStringLiteral("normal"));
    QCOMPARE(t.indicators(1), QStringLiteral("GGGG"));

    QueuedCallWatcher watcher(t);
    // One new reading announced in the worker; its receivers are queued to the GUI thread.
    t.f.inWorker([] { R::output1Current()->setDefaultValue(DeviceValue(21000.0)); });
    qApp->installEventFilter(&watcher);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watcher);
    // One more look after the last queued call, because the filter sees each call only before it
    // runs.
    watcher.record();

    const QString before = QStringLiteral("12 мА");
    const QString after = QStringLiteral("21 мА");
    // Five distinct states, fixing the order: the real-value label, then the current label, then
    // the caption, then the indicators. Any extra or reordered receiver changes the count or a
    // row.
    const QList<Output1State> expected{
        {before, before, QStringLiteral("normal"), QStringLiteral("GGGG"), true},
        // the two current labels' binders
        {after, before, QStringLiteral("normal"), QStringLiteral("GGGG"), true},
        {after, after, QStringLiteral("normal"), QStringLiteral("GGGG"), true},
        // the error handler, then the indicators
        {after, after, QStringLiteral("red"), QStringLiteral("GGGG"), true},
        {after, after, QStringLiteral("red"), QStringLiteral("GGGR"), true},
    };
    // Equal sizes rule out extra intermediate states, for example the caption and the indicators
    // changing in the same call.
    QCOMPARE(watcher.states.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Output1State& s = watcher.states[i];
        QCOMPARE(s.realValue, expected[i].realValue);
        QCOMPARE(s.current, expected[i].current);
        QCOMPARE(s.caption, expected[i].caption);
        QCOMPARE(s.indicators, expected[i].indicators);
        QVERIFY(s.guiThread);
    }
}

// A static object at namespace scope registers the class before main runs. logicTestClasses keeps
// its vector as a function-local static, so it exists whichever file's statics are initialised
// first.
static RegisterTestClass<TestErrorIndication> registerTestErrorIndication;
#include "test_errorindication.moc"
