/*
 * Checks DeviceValue: equality across kinds with exact numeric comparison, the kind and text each
 * constructor gives, parsing integers of any size from decimal text, three-way partial ordering,
 * and passing values through queued signals between threads. Data functions build table rows; each
 * test function checks its rows in both directions where the relation allows. Big integers come
 * from fromIntegerText, so they can be set against int64 limits and doubles that cannot hold them
 * exactly.
 */
#include "ValuesTestSupport.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <memory>

// Lets QTest table columns and QFETCH carry the Kind enum.
Q_DECLARE_METATYPE(DeviceValue::Kind)

namespace {

// Two distinct objects, so references compare by identity: same pointer equal, different pointers
// not.
ValueModel modelA;
ValueModel modelB;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
// 2^53: above it doubles no longer hold every integer, so 2^53+1 rounds to 2^53 when converted.
constexpr std::int64_t two53 = std::int64_t(1) << 53;

// An integer of any size from its decimal digits.
DeviceValue integer(const char* digits) {
    // Dereferences the optional unchecked, so callers pass only valid digit strings.
    return *DeviceValue::fromIntegerText(digits);
}
// A 1 followed by 100 zeros, that is 10^100, far past int64.
const QByteArray googol = "1" + QByteArray(100, '0');

} // namespace

class TestDeviceValue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void equality_data();
    void equality();
    void kinds_data();
    void kinds();
    void integersFromText_data();
    void integersFromText();
    void ordering_data();
    void ordering();
    void travelsInQueuedSignals();
};

// The rows require numbers to compare by exact value across Int, Real and Bool: int64 max, 2^63-1,
// is unequal to the double 2^63 though converting it gives 2^63, while int64 min, -2^63, equals
// its double exactly. Bool counts as 0 or 1, NaN equals nothing, texts compare with their NULs and
// never equal numbers, and empty equals only empty.
void TestDeviceValue::equality_data() {
    QTest::addColumn<DeviceValue>("a");
    QTest::addColumn<DeviceValue>("b");
    QTest::addColumn<bool>("equal");

    auto row = [](const char* name, DeviceValue a, DeviceValue b, bool equal) {
        QTest::newRow(name) << a << b << equal;
    };
    // A single NUL character, to show trailing NULs are part of a text.
    const QString nul(QChar(0));
    row("empty, empty", {}, {}, true);
    row("empty, 0", {}, 0, false);
    row("empty, false", {}, false, false);
    row("empty, 0.0", {}, 0.0, false);
    row("empty, empty text", {}, QString(), false);
    row("empty, null reference", {}, static_cast<ValueModel*>(nullptr), false);

    row("4000, 4000.0", 4000, 4000.0, true);
    row("4000, 4000.5", 4000, 4000.5, false);
    row("4000, 4001", 4000, 4001, false);
    row("-7, -7.0", -7, -7.0, true);
    row("2^53, its double", two53, double(two53), true);
    // The double of 2^53+1 is 2^53, so the two differ by one and must be unequal.
    row("2^53+1, its double", two53 + 1, double(two53 + 1), false);
    row("2^53+1, 2^53+1", two53 + 1, two53 + 1, true);
    row("int64 max, 2^63", std::numeric_limits<std::int64_t>::max(), 9223372036854775808.0, false);
    row("int64 min, -2^63", std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0, true);
    row("unsigned 32-bit, its double", 4294967295u, 4294967295.0, true);
    row("0.0, -0.0", 0.0, -0.0, true);
    // Signed zero: -0.0 equals both 0.0 and the integer 0.
    row("0, -0.0", 0, -0.0, true);
    row("0.1 + 0.2, 0.3", 0.1 + 0.2, 0.3, false);

    row("true, 1", true, 1, true);
    row("true, 1.0", true, 1.0, true);
    row("false, 0", false, 0, true);
    row("false, -0.0", false, -0.0, true);
    row("true, 2", true, 2, false);
    row("true, true", true, true, true);
    row("true, false", true, false, false);

    row("NaN, NaN", NaN, NaN, false);
    row("NaN, 0", NaN, 0, false);
    row("NaN, false", NaN, false, false);
    row("Inf, inf", Inf, Inf, true);
    row("Inf, int64 max", Inf, std::numeric_limits<std::int64_t>::max(), false);
    row("-Inf, int64 min", -Inf, std::numeric_limits<std::int64_t>::min(), false);

    row("text, same text", QStringLiteral("ZELK"), QStringLiteral("ZELK"), true);
    row("text, text with a NUL", QStringLiteral("ZELK"), QStringLiteral("ZELK") + nul, false);
    row("texts with NULs", QStringLiteral("ZELK") + nul + nul, QStringLiteral("ZELK") + nul + nul,
        true);
    row("NUL count differs", QStringLiteral("ZELK") + nul, QStringLiteral("ZELK") + nul + nul,
        false);
    // An empty text and a null QString count as the same value.
    row("empty text, null text", QStringLiteral(""), QString(), true);
    row("text, other case", QStringLiteral("zelk"), QStringLiteral("ZELK"), false);
    row("text 1, 1", QStringLiteral("1"), 1, false);
    row("text 1.5, 1.5", QStringLiteral("1.5"), 1.5, false);
    row("text True, true", QStringLiteral("True"), true, false);

    // References compare by pointer; a null reference equals only another null reference.
    row("same reference", &modelA, &modelA, true);
    row("other reference", &modelA, &modelB, false);
    row("null references", static_cast<ValueModel*>(nullptr), static_cast<ValueModel*>(nullptr),
        true);
    row("reference, 0", static_cast<ValueModel*>(nullptr), 0, false);
    row("reference, text", &modelA, QString(), false);

    row("2^63 as an integer, 2^63", integer("9223372036854775808"), 9223372036854775808.0, true);
    row("2^63+1, 2^63", integer("9223372036854775809"), 9223372036854775808.0, false);
    row("-2^63-1, -2^63", integer("-9223372036854775809"), -9223372036854775808.0, false);
    row("10^100 as an integer, 1e100", integer(googol.constData()), 1e100, false); // 1e100 is off
    // 2^100 is a power of two, so the double holds it exactly and the pair is equal.
    row("2^100 as an integer, 2^100", integer("1267650600228229401496703205376"), 0x1p100, true);
    row("big, same big", integer(googol.constData()), integer(googol.constData()), true);
    row("big, its negative", integer(googol.constData()), integer(("-" + googol).constData()),
        false);
    row("big, int64 max", integer("9223372036854775808"), std::numeric_limits<std::int64_t>::max(),
        false);
    row("big, Inf", integer(googol.constData()), Inf, false);
    row("big, NaN", integer(googol.constData()), NaN, false);
    row("big, true", integer(googol.constData()), true, false);
    row("big, its digits as text", integer(googol.constData()), QString::fromLatin1(googol), false);
    row("big, empty", integer(googol.constData()), {}, false);
}

// Each pair is checked both ways and through !=, so equality must be symmetric and the two
// operators agree.
void TestDeviceValue::equality() {
    QFETCH(DeviceValue, a);
    QFETCH(DeviceValue, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

// Text per kind: Bool reads True, reals keep a .0 as in -50.0, a null reference shows 0x0, and
// empty gives a null string.
void TestDeviceValue::kinds_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<DeviceValue::Kind>("kind");
    QTest::addColumn<QString>("text");

    using K = DeviceValue::Kind;
    QTest::newRow("empty") << DeviceValue() << K::Empty << QString();
    QTest::newRow("bool") << DeviceValue(true) << K::Bool << QStringLiteral("True");
    // Unsigned types of 8, 16 and 32 bits all become Int, 4294967295 included.
    QTest::newRow("uint8") << DeviceValue(std::uint8_t(200)) << K::Int << QStringLiteral("200");
    QTest::newRow("uint16") << DeviceValue(std::uint16_t(0x6403)) << K::Int
                            << QStringLiteral("25603");
    QTest::newRow("uint32") << DeviceValue(std::uint32_t(4294967295u)) << K::Int
                            << QStringLiteral("4294967295");
    QTest::newRow("negative") << DeviceValue(-50) << K::Int << QStringLiteral("-50");
    // A float becomes Real like a double.
    QTest::newRow("float") << DeviceValue(2.5f) << K::Real << QStringLiteral("2.5");
    QTest::newRow("real") << DeviceValue(-50.0) << K::Real << QStringLiteral("-50.0");
    QTest::newRow("text") << DeviceValue(QStringLiteral("ZELK-02QX")) << K::Text
                          << QStringLiteral("ZELK-02QX");
    QTest::newRow("null reference")
        << DeviceValue(static_cast<ValueModel*>(nullptr)) << K::Model << QStringLiteral("0x0");
}

void TestDeviceValue::kinds() {
    QFETCH(DeviceValue, value);
    QFETCH(DeviceValue::Kind, kind);
    QFETCH(QString, text);
    QCOMPARE(value.kind(), kind);
    QCOMPARE(value.toText(), text);
}

// Accepted text is an optional minus then decimal digits; leading zeros are dropped and -0 gives
// 0. Values in int64 stay Int down to -2^63, while 2^63 and beyond become BigInt; toReal of 10^400
// overflows to Inf. A plus sign, a blank, a fraction, a lone minus or nothing yields no value.
void TestDeviceValue::integersFromText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("integer");
    QTest::addColumn<DeviceValue::Kind>("kind");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("real");

    using K = DeviceValue::Kind;
    // 1 followed by 400 zeros, beyond the largest double of about 1.8e308.
    const QByteArray d400 = "1" + QByteArray(400, '0');
    QTest::newRow("small") << QByteArray("25603") << true << K::Int << QStringLiteral("25603")
                           << 25603.0;
    QTest::newRow("leading zeros")
        << QByteArray("-007") << true << K::Int << QStringLiteral("-7") << -7.0;
    QTest::newRow("minus zero") << QByteArray("-0") << true << K::Int << QStringLiteral("0") << 0.0;
    QTest::newRow("int64 min") << QByteArray("-9223372036854775808") << true << K::Int
                               << QStringLiteral("-9223372036854775808") << -0x1p63;
    QTest::newRow("2^63") << QByteArray("9223372036854775808") << true << K::BigInt
                          << QStringLiteral("9223372036854775808") << 0x1p63;
    // 12345678901234567890 exceeds int64 max 9223372036854775807, so even negated it is BigInt.
    QTest::newRow("big with leading zeros")
        << QByteArray("-00012345678901234567890") << true << K::BigInt
        << QStringLiteral("-12345678901234567890") << -12345678901234567890.0;
    QTest::newRow("beyond the doubles")
        << d400 << true << K::BigInt << QString::fromLatin1(d400) << Inf;
    QTest::newRow("below the doubles")
        << "-" + d400 << true << K::BigInt << "-" + QString::fromLatin1(d400) << -Inf;
    // Rejected rows leave kind, shown and real unused.
    QTest::newRow("empty") << QByteArray() << false << K::Empty << QString() << 0.0;
    QTest::newRow("sign only") << QByteArray("-") << false << K::Empty << QString() << 0.0;
    QTest::newRow("plus sign") << QByteArray("+5") << false << K::Empty << QString() << 0.0;
    QTest::newRow("fraction") << QByteArray("1.0") << false << K::Empty << QString() << 0.0;
    QTest::newRow("blank") << QByteArray(" 1") << false << K::Empty << QString() << 0.0;
}

void TestDeviceValue::integersFromText() {
    QFETCH(QByteArray, text);
    QFETCH(bool, integer);
    QFETCH(DeviceValue::Kind, kind);
    QFETCH(QString, shown);
    QFETCH(double, real);
    // The view carries an explicit length, so the empty row reaches the parser as zero characters.
    const auto value =
        DeviceValue::fromIntegerText(std::string_view(text.constData(), size_t(text.size())));
    QCOMPARE(value.has_value(), integer);
    if (!value)
        return;
    QCOMPARE(value->kind(), kind);
    // Every accepted value, Int or BigInt, reports itself a number.
    QVERIFY(value->isNumber());
    QCOMPARE(value->toText(), shown);
    QCOMPARE(value->toReal(), real);
}

// Rows give the order of a to b; ordering() checks the reverse too. Big integers compare exactly
// against doubles: 2^64+1 as a double would round to 2^64, yet the row requires >, and 2^64 itself
// gives =. Every big integer lies between -Inf and Inf; NaN, text and empty are unordered with
// numbers.
void TestDeviceValue::ordering_data() {
    QTest::addColumn<DeviceValue>("a");
    QTest::addColumn<DeviceValue>("b");
    QTest::addColumn<QString>("order"); // of a to b: "<", "=", ">" or "unordered"

    auto row = [](const char* name, DeviceValue a, DeviceValue b, const char* order) {
        QTest::newRow(name) << a << b << QString::fromLatin1(order);
    };
    const QByteArray minusGoogol = "-" + googol;
    row("integers", 3, 4, "<");
    row("integer, real", 4, 3.5, ">");
    row("true, 1.0", true, 1.0, "=");
    row("real, NaN", 1.0, NaN, "unordered");
    row("text, number", QStringLiteral("1"), 1, "unordered");
    row("empty, number", {}, 1, "unordered");
    row("big, int64 max", integer("9223372036854775808"), std::numeric_limits<std::int64_t>::max(),
        ">");
    row("-big, int64 min", integer("-9223372036854775809"),
        std::numeric_limits<std::int64_t>::min(), "<");
    row("big, small real", integer(googol.constData()), -50.0, ">");
    row("-big, small real", integer(minusGoogol.constData()), 200.0, "<");
    row("big, larger double", integer("9223372036854775809"), 0x1p64, "<");
    row("big, smaller double", integer("18446744073709551617"), 0x1p64, ">");
    row("big, equal double", integer("18446744073709551616"), 0x1p64, "=");
    row("-big, more negative double", integer("-18446744073709551615"), -0x1p64, ">");
    row("big, Inf", integer(googol.constData()), Inf, "<");
    row("-big, -Inf", integer(minusGoogol.constData()), -Inf, ">");
    row("big, NaN", integer(googol.constData()), NaN, "unordered");
    // Positive big integers of different lengths: more digits is larger.
    row("big, longer big", integer("99999999999999999999"), integer("100000000000000000000"), "<");
    // Same length, negative: the larger magnitude, ending in 9, is smaller, so a is greater.
    row("big, same length", integer("-99999999999999999998"), integer("-99999999999999999999"),
        ">");
    row("big, -big", integer(googol.constData()), integer(minusGoogol.constData()), ">");
    row("big, itself", integer(googol.constData()), integer(googol.constData()), "=");
    row("big, text", integer(googol.constData()), QStringLiteral("1"), "unordered");
}

void TestDeviceValue::ordering() {
    QFETCH(DeviceValue, a);
    QFETCH(DeviceValue, b);
    QFETCH(QString, order);
    // Maps a partial_ordering to the table's words; one that is neither <, > nor = is unordered.
    const auto name = [](std::partial_ordering o) {
        return o < 0    ? QStringLiteral("<")
               : o > 0  ? QStringLiteral(">")
               : o == 0 ? QStringLiteral("=")
                        : QStringLiteral("unordered");
    };
    QCOMPARE(name(DeviceValue::compare(a, b)), order);
    // Swapping the operands must flip < and >, and keep = and unordered.
    const QString reversed = order == u"<"   ? QStringLiteral(">")
                             : order == u">" ? QStringLiteral("<")
                                             : order;
    QCOMPARE(name(DeviceValue::compare(b, a)), reversed);
}

void TestDeviceValue::travelsInQueuedSignals() {
    // A model written in another thread reaches a receiver here through the event queue.
    ValueModel model;
    QList<DeviceValue> received;
    QObject receiver;
    connect(&model, &ValueModel::valueChanged, &receiver,
            [&](const DeviceValue& v) { received.append(v); });
    // A text with a trailing NUL, to show it survives the trip through the queue.
    const QString text = QStringLiteral("ZELK") + QChar(0);
    inWorkerThread([&] {
        model.setValue(4001);
        model.setValue(text);
        model.setValue(&modelA);
    });
    // Nothing arrives until this thread processes its events.
    QVERIFY(received.isEmpty());
    QCoreApplication::processEvents();
    // All three arrive in emission order, each keeping its kind and content, the reference still
    // pointing at modelA.
    QCOMPARE(received.size(), 3);
    QVERIFY(received[0].isInt() && received[0].toInt() == 4001);
    QVERIFY(received[1].isText() && received[1].toString() == text);
    QVERIFY(received[2].isModel() && received[2].toModel() == &modelA);
}

// Factory declared in main.cpp, which runs this object first of the five.
std::unique_ptr<QObject> makeDeviceValueTest() {
    return std::make_unique<TestDeviceValue>();
}

#include "test_devicevalue.moc"
