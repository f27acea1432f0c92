/*
 * Checks the application's number handling against QTest tables. formatted_float writes doubles
 * with a fixed count of decimals, readNumberText reads plain decimal text, and
 * CustomDoubleValidator judges and corrects line-edit text within a range. deviceUnitsFromText
 * divides typed text by a device coefficient. initTestCase_data makes every test function run once
 * per global row, and init switches Qt's default locale, and the C library locale where it can,
 * before each row. The same expected text must therefore hold in both locales. initTestCase only
 * finds or builds the Russian C locale; when it cannot, the C library stays in the C locale for
 * the Russian rows.
 */
#include "Binders/CustomDoubleValidator.h"
#include "Binders/FormattedFloat.h"
#include "Values/DeviceValue.h"

#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Named limits for the table rows; Lowest is the negative of Max, the most negative finite double.
constexpr double Nan = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Max = std::numeric_limits<double>::max();
constexpr double Lowest = std::numeric_limits<double>::lowest();

// The highest finite double in full: its 309 integer digits.
const QString maxText = QStringLiteral(
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
    "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
    "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
    "168738177180919299881250404026184124858368");

// Builds a text of n copies of c, used for inputs far longer than any double's digits, such as 400
// nines.
QString repeated(char c, int n) {
    return QString(n, QLatin1Char(c));
}

// Exact comparison: the same double, sign of zero included; NaN matches NaN.
bool same(double a, double b) {
    // NaN compares unequal to itself, so two NaNs are matched by kind here rather than with ==.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // == alone treats 0.0 and -0.0 as equal; the sign bit tells them apart, which the
    // negative-zero rows rely on.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Renders a result for a failure message; an empty optional prints as "nothing" so a refused text
// is not mistaken for a number.
QString show(std::optional<double> v) {
    if (!v)
        return QStringLiteral("nothing");
    return realText(*v);
}

} // namespace

// Lets QTest data columns and QFETCH carry std::optional<double>, where an empty value means the
// text must be refused.
Q_DECLARE_METATYPE(std::optional<double>)

// Every table runs twice: in the C locale, and with a Russian locale both in Qt and in the C
// library (where "1.5" would be written "1,5"), since the application sets the C locale from
// the environment.
class TestNumberFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Global data: every test function below runs once for each of its rows.
    void initTestCase_data();
    void init();
    void cleanupTestCase();

    void formatsNumbers_data();
    void formatsNumbers();
    void writesTheHighestDoubleInFull();
    void readsNumberTexts_data();
    void readsNumberTexts();
    void validates_data();
    void validates();
    void fixesUp_data();
    void fixesUp();
    void fallbackFollowsTheRange_data();
    void fallbackFollowsTheRange();
    void lineEditRefusesAndCorrects();
    void mapsTextToDeviceUnits_data();
    void mapsTextToDeviceUnits();
    void everyMilliampTextNamesItsMicroamps();

private:
    // Holds a locale compiled by localedef; LOCPATH points into it, so it must last through all
    // Russian rows, and QTemporaryDir removes it when the test object goes.
    QTemporaryDir m_localeDir;
    // True only once setlocale has accepted ru_RU.UTF-8; init consults it before switching the C
    // library.
    bool m_russianCLocale = false;
};

void TestNumberFormat::initTestCase() {
    // Tries the system's own locale first; setlocale returns null when the locale is not
    // available.
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8")) {
        m_russianCLocale = true;
    } else if (m_localeDir.isValid()) {
        // Not installed here: compile one for this run.
        QProcess localedef;
        // localedef builds ru_RU in UTF-8 into the temporary directory under the same name that
        // setlocale is asked for below.
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("ru_RU"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"),
                         m_localeDir.filePath(QStringLiteral("ru_RU.UTF-8"))});
        // The exit code is not read: the second setlocale call decides whether the build worked,
        // once LOCPATH tells the C library to search that directory.
        if (localedef.waitForFinished(60000)) {
            qputenv("LOCPATH", m_localeDir.path().toLocal8Bit());
            m_russianCLocale = std::setlocale(LC_ALL, "ru_RU.UTF-8") != nullptr;
        }
    }
    // Each probe above switched the whole process; returning to C leaves the choice of locale to
    // init, row by row.
    std::setlocale(LC_ALL, "C");
    if (!m_russianCLocale)
        qWarning("no Russian C locale: the Russian rows run with the Qt locale only");
}

void TestNumberFormat::initTestCase_data() {
    QTest::addColumn<bool>("russian");
    QTest::newRow("C locale") << false;
    QTest::newRow("Russian locale") << true;
}

void TestNumberFormat::init() {
    QFETCH_GLOBAL(bool, russian);
    if (russian) {
        // Qt's default locale changes in every Russian row, even where the C library cannot
        // follow.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        if (m_russianCLocale) {
            std::setlocale(LC_ALL, "ru_RU.UTF-8");
            char buf[16];
            // Printing 1.5 through the C library shows its decimal separator, which under ru_RU is
            // a comma.
            std::snprintf(buf, sizeof buf, "%.1f", 1.5);
            QCOMPARE(buf, "1,5"); // the locale is really in force
        }
    } else {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
}

void TestNumberFormat::cleanupTestCase() {
    // Ends the run with both Qt and the C library back in the C locale.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}

// Each row gives the text with decimals kept and the text with end zeros dropped (third argument
// true). The rows expect at least one decimal in the first form, halfway cases resolved to the
// even digit, and no exponent: 1e16 is written with all 17 digits.
void TestNumberFormat::formatsNumbers_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("noEndZeroText");

    auto row = [](const char* name, double v, int decimals, const char* text, const char* bare) {
        QTest::newRow(name) << v << decimals << QString::fromLatin1(text)
                            << QString::fromLatin1(bare);
    };
    row("24", 24, 3, "24.0", "24");
    row("100 keeps its integer zeros", 100, 3, "100.0", "100");
    row("1.5", 1.5, 3, "1.5", "1.5");
    row("0.1 + 0.2", 0.1 + 0.2, 3, "0.3", "0.3");
    row("2/3", 2.0 / 3.0, 3, "0.667", "0.667");
    row("-2/3", -2.0 / 3.0, 3, "-0.667", "-0.667");
    row("19.9995 lies above its tie", 19.9995, 3, "20.0", "20");
    row("0.0005 lies above its tie", 0.0005, 3, "0.001", "0.001");
    // 0.0625 and 0.1875 are exact in binary, so these are true ties: 0.0625 goes down to 0.062 and
    // 0.1875 up to 0.188, each ending in an even digit.
    row("tie 0.0625 to even", 0.0625, 3, "0.062", "0.062");
    row("tie 0.1875 to even", 0.1875, 3, "0.188", "0.188");
    row("tie 0.25 to even with one decimal", 0.25, 1, "0.2", "0.2");
    row("tie 0.75 to even with one decimal", 0.75, 1, "0.8", "0.8");
    // 1e-7 rounds to zero at three decimals and keeps its positive sign, unlike the negative rows
    // below.
    row("1e-7", 1e-7, 3, "0.0", "0");
    row("negative zero", -0.0, 3, "-0.0", "-0");
    // A negative value that rounds to zero keeps its minus sign: -0.0004 is written -0.0.
    row("-0.0004 rounds to negative zero", -0.0004, 3, "-0.0", "-0");
    row("1e16 without exponent", 1e16, 3, "10000000000000000.0", "10000000000000000");
    // These are the products a microamp count gives; whatever the last bits of the binary product,
    // the text must name 4 and 4.001.
    row("4000 uA in mA", 4000 * 0.001, 3, "4.0", "4");
    row("4001 uA in mA", 4001 * 0.001, 3, "4.001", "4.001");
    // true converts to the double 1.0 as it is passed to the double parameter.
    row("true counts as 1", true, 3, "1.0", "1");
    row("five decimals", 1.234565, 5, "1.23456", "1.23456"); // 1.234565 lies below its tie
    // Zero decimals still give one decimal in the first form: 100 becomes 100.0.
    row("whole numbers with no decimals", 100, 0, "100.0", "100");
    row("nan", Nan, 3, "nan", "nan");
    // -Nan flips NaN's sign bit, yet the expected text is nan without a minus.
    row("negative nan has no sign", -Nan, 3, "nan", "nan");
    row("inf", Inf, 3, "inf", "inf");
    row("-inf", -Inf, 3, "-inf", "-inf");
}

void TestNumberFormat::formatsNumbers() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QFETCH(QString, noEndZeroText);
    QCOMPARE(formatted_float(value, decimals), text);
    QCOMPARE(formatted_float(value, decimals, true), noEndZeroText);
    // Only rows with three decimals compare the one-argument call, because that call is expected
    // to write three decimals.
    if (decimals == 3)
        QCOMPARE(formatted_float(value), text);
}

// maxText holds all 309 integer digits of the highest finite double; formatting, reading and
// validation must each carry every digit through unchanged.
void TestNumberFormat::writesTheHighestDoubleInFull() {
    // Guards the literal itself: a lost or doubled digit would make every other check here compare
    // the wrong number.
    QCOMPARE(maxText.size(), 309);
    QCOMPARE(formatted_float(Max), maxText + QStringLiteral(".0"));
    QCOMPARE(formatted_float(Lowest), QStringLiteral("-") + maxText + QStringLiteral(".0"));
    QVERIFY(same(readNumberText(maxText + QStringLiteral(".0")).value(), Max));
    // With the whole double range as bounds, even the longest number text passes validation.
    CustomDoubleValidator whole(Lowest, Max);
    QString text = maxText + QStringLiteral(".0");
    int pos = 0;
    QCOMPARE(whole.validate(text, pos), QValidator::Acceptable);
}

// An empty optional marks text that must be refused. The rows accept an optional sign, digits with
// at most one point, nan and inf. They refuse exponents, commas, whitespace, hexadecimal and
// digits of other scripts, in either locale. Values beyond a double become infinity or zero rather
// than a refusal.
void TestNumberFormat::readsNumberTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("number");

    auto row = [](const char* name, const QString& text, std::optional<double> v) {
        QTest::newRow(name) << text << v;
    };
    const std::optional<double> nothing;
    row("integer", QStringLiteral("5"), 5.0);
    row("trailing point", QStringLiteral("5."), 5.0);
    row("leading point", QStringLiteral(".5"), 0.5);
    row("plus sign", QStringLiteral("+7"), 7.0);
    row("minus point digits", QStringLiteral("-.5"), -0.5);
    row("negative zero", QStringLiteral("-0"), -0.0);
    row("decimal", QStringLiteral("4.001"), 4.001);
    row("leading zeros", QStringLiteral("0005.0"), 5.0);
    // 400 digits exceed any double, yet the read succeeds and yields infinity with the sign of the
    // text.
    row("400 nines overflow", repeated('9', 400), Inf);
    row("negative overflow", QStringLiteral("-") + repeated('9', 400), -Inf);
    // The 16 leading digits of maxText, then 9 in place of its 17th digit 7, then 292 zeros: 309
    // digits in all, a value above Max that must read as infinity.
    row("just above the highest double",
        maxText.left(16) + QStringLiteral("9") + repeated('0', 292), Inf);
    // A point, 400 zeros and a 1 make 1e-401, far below the smallest subnormal, so it reads as
    // zero; the negative form keeps its sign.
    row("underflow", QStringLiteral("0.") + repeated('0', 400) + QStringLiteral("1"), 0.0);
    row("negative underflow", QStringLiteral("-0.") + repeated('0', 400) + QStringLiteral("1"),
        -0.0);
    // 323 zeros after the point and then a 5 make 5e-324, whose nearest double is the smallest
    // subnormal.
    row("smallest subnormal", QStringLiteral("0.") + repeated('0', 323) + QStringLiteral("5"),
        std::numeric_limits<double>::denorm_min());
    row("nan", QStringLiteral("nan"), Nan);
    row("inf", QStringLiteral("inf"), Inf);
    row("-inf", QStringLiteral("-inf"), -Inf);
    // QString() is a null text; it must be refused like the other incomplete ones.
    row("empty", QString(), nothing);
    row("lone minus", QStringLiteral("-"), nothing);
    row("lone plus", QStringLiteral("+"), nothing);
    row("lone point", QStringLiteral("."), nothing);
    row("minus point", QStringLiteral("-."), nothing);
    row("exponent", QStringLiteral("1e3"), nothing);
    row("comma", QStringLiteral("1,5"), nothing);
    row("leading space", QStringLiteral(" 5"), nothing);
    row("trailing line feed", QStringLiteral("5\n"), nothing);
    row("two points", QStringLiteral("1.2.3"), nothing);
    row("two signs", QStringLiteral("--5"), nothing);
    row("hexadecimal", QStringLiteral("0x10"), nothing);
    row("Arabic-Indic digit", QString(QChar(0x0665)), nothing);
    row("word", QStringLiteral("five"), nothing);
}

void TestNumberFormat::readsNumberTexts() {
    QFETCH(QString, text);
    QFETCH(std::optional<double>, number);
    const auto read = readNumberText(text);
    // Both must be empty, or both must hold the same double under same(), so -0.0 and NaN are
    // checked exactly.
    QVERIFY2(read.has_value() == number.has_value() && (!read || same(*read, *number)),
             qPrintable(show(read) + QStringLiteral(" instead of ") + show(number)));
}

// The ma rows use the range 0 to 24 and the others the whole double range. In these rows only text
// spelled as formatted_float writes it is Acceptable. Readable text in another spelling, or
// outside the range, is Intermediate, so the edit can go on and fixup can rewrite it. Text that
// can never become a number is Invalid.
void TestNumberFormat::validates_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");

    const int invalid = QValidator::Invalid, intermediate = QValidator::Intermediate,
              acceptable = QValidator::Acceptable;
    auto row = [](const char* name, double min, double max, const QString& text, int state) {
        QTest::newRow(name) << min << max << text << state;
    };
    auto ma = [&](const char* name, const char* text, int state) {
        row(name, 0.0, 24.0, QString::fromLatin1(text), state);
    };
    ma("empty", "", intermediate);
    // A lone minus is Intermediate so a negative number can be typed from its first key, while a
    // lone plus or point is Invalid.
    ma("lone minus", "-", intermediate);
    ma("lone plus", "+", invalid);
    ma("lone point", ".", invalid);
    ma("minus point", "-.", invalid);
    ma("exponent", "1e3", invalid);
    ma("comma", "1,5", invalid);
    ma("space", "1 5", invalid);
    ma("trailing line feed", "5.0\n", invalid);
    ma("nan", "nan", invalid);
    ma("5", "5", intermediate);
    ma("5.", "5.", intermediate);
    ma("5.0", "5.0", acceptable);
    // Superfluous end zeros keep the text Intermediate: 5.00 is not the written form 5.0, and 5.10
    // is not 5.1.
    ma("5.00", "5.00", intermediate);
    ma("5.10", "5.10", intermediate);
    ma("5.125", "5.125", acceptable);
    // Four decimals exceed the three these rows allow.
    ma("5.1255", "5.1255", intermediate);
    ma("plus sign", "+5.0", intermediate);
    ma("leading zero", "05.0", intermediate);
    ma("no integer digit", ".5", intermediate);
    ma("minus no integer digit", "-.5", intermediate);
    // -0.0 is the form formatted_float writes for negative zero, and -0.0 is not below min 0, so
    // it is Acceptable.
    ma("negative zero", "-0.0", acceptable);
    ma("-0", "-0", intermediate);
    ma("upper bound", "24.0", acceptable);
    ma("lower bound", "0.0", acceptable);
    // Numbers outside the range are Intermediate rather than Invalid, which leaves fixup to clamp
    // them.
    ma("above", "25.0", intermediate);
    ma("just above", "24.001", intermediate);
    ma("below", "-1.0", intermediate);
    // Text too large for a double is still Intermediate; fixup clamps it to max.
    ma("400 nines", qPrintable(repeated('9', 400)), intermediate);
    row("whole range above 24", Lowest, Max, QStringLiteral("25.0"), acceptable);
    row("whole range below 0", Lowest, Max, QStringLiteral("-1.0"), acceptable);
    row("whole range lowest", Lowest, Max, QStringLiteral("-") + maxText + QStringLiteral(".0"),
        acceptable);
    // Even with the whole range, 400 nines read as infinity, beyond Max, so they remain
    // Intermediate.
    row("whole range beyond", Lowest, Max, repeated('9', 400), intermediate);
}

void TestNumberFormat::validates() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, text);
    QFETCH(int, state);
    CustomDoubleValidator validator(min, max);
    QString input = text;
    // pos starts at 1 so the check below shows that validate leaves the cursor where it was, as it
    // leaves the text.
    int pos = 1;
    QCOMPARE(int(validator.validate(input, pos)), state);
    QCOMPARE(input, text);
    QCOMPARE(pos, 1);
}

// The rows expect empty or unreadable text to become the fallback. Readable text is clamped to the
// range, rounded to three decimals and written as formatted_float writes it. nan is left as it is.
void TestNumberFormat::fixesUp_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fixed");

    auto row = [](const char* name, double min, double max, const QString& text,
                  const char* fixed) {
        QTest::newRow(name) << min << max << text << QString::fromLatin1(fixed);
    };
    auto ma = [&](const char* name, const QString& text, const char* fixed) {
        row(name, 0.0, 24.0, text, fixed);
    };
    ma("empty", QString(), "0.0");
    ma("lone minus", QStringLiteral("-"), "0.0");
    ma("not a number", QStringLiteral("1,5"), "0.0");
    ma("5", QStringLiteral("5"), "5.0");
    ma("5.", QStringLiteral("5."), "5.0");
    ma("too many decimals", QStringLiteral("5.1255"), "5.125");
    ma("superfluous zeros", QStringLiteral("5.100"), "5.1");
    ma("leading point", QStringLiteral(".5"), "0.5");
    ma("leading zero", QStringLiteral("007.25"), "7.25");
    ma("plus sign", QStringLiteral("+7"), "7.0");
    ma("above", QStringLiteral("30"), "24.0");
    // 23.9996 rounds to 24.000 at three decimals, written 24.0.
    ma("rounds to the bound", QStringLiteral("23.9996"), "24.0");
    ma("400 nines", repeated('9', 400), "24.0");
    ma("below", QStringLiteral("-3"), "0.0");
    // -0.0004 lies below 0 and clamps to 0.0; with the whole range it instead rounds to -0.0, as
    // the whole-range row below shows.
    ma("small negative", QStringLiteral("-0.0004"), "0.0");
    // -0 equals 0 and so is not below min; its sign survives as -0.0.
    ma("negative zero is not below", QStringLiteral("-0"), "-0.0");
    ma("nan stays", QStringLiteral("nan"), "nan");
    // inf is readable and so clamps to max, whereas nan is kept.
    ma("inf clamps", QStringLiteral("inf"), "24.0");
    row("whole range empty", Lowest, Max, QString(), "0.0");
    row("whole range small negative", Lowest, Max, QStringLiteral("-0.0004"), "-0.0");
    // Infinity clamps to Max, written with all 309 digits.
    row("whole range 400 nines", Lowest, Max, repeated('9', 400), qPrintable(maxText + ".0"));
    row("whole range 25", Lowest, Max, QStringLiteral("25"), "25.0");
    // Unreadable text takes the fallback, which follows the range: 5 when the range starts above
    // 0, -5 when it ends below 0.
    row("range from 5, emptied", 5.0, 24.0, QString(), "5.0");
    row("range up to -5, emptied", -24.0, -5.0, QStringLiteral("-"), "-5.0");
}

void TestNumberFormat::fixesUp() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QString, text);
    QFETCH(QString, fixed);
    CustomDoubleValidator validator(min, max);
    QString input = text;
    // fixup edits its argument in place.
    validator.fixup(input);
    QCOMPARE(input, fixed);
    // What fixup gives ends the edit, except for "nan".
    int pos = 0;
    if (fixed != u"nan")
        QCOMPARE(validator.validate(input, pos), QValidator::Acceptable);
    else
        QVERIFY(validator.validate(input, pos) != QValidator::Acceptable);
}

// In these rows the fallback is 0 when the range holds 0, and otherwise the bound nearest to 0.
void TestNumberFormat::fallbackFollowsTheRange_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("fallback");
    QTest::newRow("0 to 24") << 0.0 << 24.0 << 0.0;
    QTest::newRow("whole range") << Lowest << Max << 0.0;
    QTest::newRow("from 5") << 5.0 << 24.0 << 5.0;
    QTest::newRow("up to -5") << -24.0 << -5.0 << -5.0;
}

void TestNumberFormat::fallbackFollowsTheRange() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, fallback);
    const CustomDoubleValidator validator(min, max, 3);
    QCOMPARE(validator.min(), min);
    QCOMPARE(validator.max(), max);
    QCOMPARE(validator.decimals(), 3);
    // same() is used so that a fallback of -0.0 would not pass for 0.0.
    QVERIFY(same(validator.fallbackValue(), fallback));
}

// QLineEdit drops any key whose resulting text the validator calls Invalid, so + and . are refused
// on an empty field and a comma after a minus is refused too.
void TestNumberFormat::lineEditRefusesAndCorrects() {
    CustomDoubleValidator validator(0.0, 24.0);
    QLineEdit edit;
    edit.setValidator(&validator);
    QSignalSpy finished(&edit, &QLineEdit::editingFinished);

    QTest::keyClick(&edit, Qt::Key_Plus);
    QCOMPARE(edit.text(), QString());
    QTest::keyClick(&edit, Qt::Key_Period);
    QCOMPARE(edit.text(), QString());
    QTest::keyClick(&edit, Qt::Key_Minus);
    QCOMPARE(edit.text(), QStringLiteral("-"));
    QTest::keyClick(&edit, Qt::Key_Comma);
    QCOMPARE(edit.text(), QStringLiteral("-"));

    // An emptied field is corrected to the fallback when Enter is pressed.
    edit.clear();
    // On Return with text that is not Acceptable, QLineEdit calls fixup and emits editingFinished
    // only if the result is Acceptable; the text and the count show that both happened.
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(edit.text(), QStringLiteral("0.0"));
    QCOMPARE(finished.count(), 1);

    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("4.0015"));
    QCOMPARE(edit.text(), QStringLiteral("4.0015"));
    // Four decimals are Intermediate: the field takes them as typed, but the input is not
    // acceptable yet.
    QVERIFY(!edit.hasAcceptableInput());
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(edit.text(), QStringLiteral("4.002")); // the double 4.0015 lies above its tie
    QCOMPARE(finished.count(), 2);
}

// Device units are the typed value divided by the coefficient. The rows want the quotient the
// decimal texts name: 4.001 at 0.001 is exactly 4001 and 2.002 at 0.002 is 1001, while 1.0 at 3
// keeps its fraction. Unreadable text gives nothing, and a zero coefficient gives infinity.
void TestNumberFormat::mapsTextToDeviceUnits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("coefficient");
    QTest::addColumn<std::optional<double>>("units");

    auto row = [](const char* name, const QString& text, double coef, std::optional<double> v) {
        QTest::newRow(name) << text << coef << v;
    };
    const std::optional<double> nothing;
    row("4.001 mA", QStringLiteral("4.001"), 0.001, 4001.0);
    row("1.5 mA", QStringLiteral("1.5"), 0.001, 1500.0);
    row("24.0 mA", QStringLiteral("24.0"), 0.001, 24000.0);
    row("0.0 mA", QStringLiteral("0.0"), 0.001, 0.0);
    row("-0.0 mA", QStringLiteral("-0.0"), 0.001, -0.0);
    row("0.3 in tenths", QStringLiteral("0.3"), 0.1, 3.0);
    row("1.0 in tenths", QStringLiteral("1.0"), 0.1, 10.0);
    row("2.002 at 0.002", QStringLiteral("2.002"), 0.002, 1001.0);
    row("0.3 at 0.3", QStringLiteral("0.3"), 0.3, 1.0);
    row("1.0 at 3", QStringLiteral("1.0"), 3.0, 1.0 / 3.0);
    row("negative coefficient", QStringLiteral("5.0"), -0.001, -5000.0);
    row("unit coefficient", QStringLiteral("4.001"), 1.0, 4.001);
    row("unit coefficient 0.1", QStringLiteral("0.1"), 1.0, 0.1);
    // 123.4 divided by 100 is 1.234: a coefficient above 1 divides the value down.
    row("hundred coefficient", QStringLiteral("123.4"), 100.0, 1.234);
    row("highest double", maxText + QStringLiteral(".0"), 1.0, Max);
    row("overflow", repeated('9', 400), 1.0, Inf);
    // Max divided by 0.001 exceeds the highest double and becomes infinity.
    row("overflow by division", maxText + QStringLiteral(".0"), 0.001, Inf);
    row("nan", QStringLiteral("nan"), 0.001, Nan);
    row("inf", QStringLiteral("inf"), 0.001, Inf);
    row("zero coefficient", QStringLiteral("1.0"), 0.0, Inf);
    row("empty", QString(), 0.001, nothing);
    row("lone minus", QStringLiteral("-"), 0.001, nothing);
    row("comma", QStringLiteral("1,5"), 0.001, nothing);
}

void TestNumberFormat::mapsTextToDeviceUnits() {
    QFETCH(QString, text);
    QFETCH(double, coefficient);
    QFETCH(std::optional<double>, units);
    const auto got = deviceUnitsFromText(text, coefficient);
    QVERIFY2(got.has_value() == units.has_value() && (!got || same(*got, *units)),
             qPrintable(show(got) + QStringLiteral(" instead of ") + show(units)));
}

// k runs over every microamp count from 0 to 24000, that is 0 to 24 mA.
void TestNumberFormat::everyMilliampTextNamesItsMicroamps() {
    // What the field shows for k uA, and every three-decimal text the user may type, names k.
    for (int k = 0; k <= 24000; ++k) {
        // The field's text keeps only the needed decimals: k = 4000 shows 4.0.
        const QString shown = formatted_float(k * 0.001, 3);
        char typed[16];
        // The typed text always has three decimals: k = 4000 gives 4.000 and k = 5 gives 0.005.
        // The point is a literal in the format string, so the Russian C locale cannot turn it into
        // a comma.
        std::snprintf(typed, sizeof typed, "%d.%03d", k / 1000, k % 1000);
        for (const QString& text : {shown, QString::fromLatin1(typed)}) {
            const auto units = deviceUnitsFromText(text, 0.001);
            // The units must equal k exactly, so a neighbouring double fails here as well.
            if (!units || *units != double(k) || std::ceil(*units) != double(k))
                QFAIL(qPrintable(text + QStringLiteral(" gives ") + show(units)));
        }
    }
}

QTEST_MAIN(TestNumberFormat)
#include "test_numberformat.moc"
