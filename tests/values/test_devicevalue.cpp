#include "ValuesTestSupport.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <memory>

Q_DECLARE_METATYPE(DeviceValue::Kind)

namespace {

ValueModel modelA;
ValueModel modelB;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
constexpr std::int64_t two53 = std::int64_t(1) << 53;

} // namespace

class TestDeviceValue : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void equality_data();
    void equality();
    void kinds_data();
    void kinds();
    void travelsInQueuedSignals();
};

void TestDeviceValue::equality_data() {
    QTest::addColumn<DeviceValue>("a");
    QTest::addColumn<DeviceValue>("b");
    QTest::addColumn<bool>("equal");

    auto row = [](const char* name, DeviceValue a, DeviceValue b, bool equal) {
        QTest::newRow(name) << a << b << equal;
    };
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
    row("2^53+1, its double", two53 + 1, double(two53 + 1), false);
    row("2^53+1, 2^53+1", two53 + 1, two53 + 1, true);
    row("int64 max, 2^63", std::numeric_limits<std::int64_t>::max(), 9223372036854775808.0, false);
    row("int64 min, -2^63", std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0, true);
    row("unsigned 32-bit, its double", 4294967295u, 4294967295.0, true);
    row("0.0, -0.0", 0.0, -0.0, true);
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
    row("empty text, null text", QStringLiteral(""), QString(), true);
    row("text, other case", QStringLiteral("zelk"), QStringLiteral("ZELK"), false);
    row("text 1, 1", QStringLiteral("1"), 1, false);
    row("text 1.5, 1.5", QStringLiteral("1.5"), 1.5, false);
    row("text True, true", QStringLiteral("True"), true, false);

    row("same reference", &modelA, &modelA, true);
    row("other reference", &modelA, &modelB, false);
    row("null references", static_cast<ValueModel*>(nullptr), static_cast<ValueModel*>(nullptr),
        true);
    row("reference, 0", static_cast<ValueModel*>(nullptr), 0, false);
    row("reference, text", &modelA, QString(), false);
}

void TestDeviceValue::equality() {
    QFETCH(DeviceValue, a);
    QFETCH(DeviceValue, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void TestDeviceValue::kinds_data() {
    QTest::addColumn<DeviceValue>("value");
    QTest::addColumn<DeviceValue::Kind>("kind");
    QTest::addColumn<QString>("text");

    using K = DeviceValue::Kind;
    QTest::newRow("empty") << DeviceValue() << K::Empty << QString();
    QTest::newRow("bool") << DeviceValue(true) << K::Bool << QStringLiteral("True");
    QTest::newRow("uint8") << DeviceValue(std::uint8_t(200)) << K::Int << QStringLiteral("200");
    QTest::newRow("uint16") << DeviceValue(std::uint16_t(0x6403)) << K::Int
                            << QStringLiteral("25603");
    QTest::newRow("uint32") << DeviceValue(std::uint32_t(4294967295u)) << K::Int
                            << QStringLiteral("4294967295");
    QTest::newRow("negative") << DeviceValue(-50) << K::Int << QStringLiteral("-50");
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

void TestDeviceValue::travelsInQueuedSignals() {
    // A model written in another thread reaches a receiver here through the event queue.
    ValueModel model;
    QList<DeviceValue> received;
    QObject receiver;
    connect(&model, &ValueModel::valueChanged, &receiver,
            [&](const DeviceValue& v) { received.append(v); });
    const QString text = QStringLiteral("ZELK") + QChar(0);
    inWorkerThread([&] {
        model.setValue(4001);
        model.setValue(text);
        model.setValue(&modelA);
    });
    QVERIFY(received.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 3);
    QVERIFY(received[0].isInt() && received[0].toInt() == 4001);
    QVERIFY(received[1].isText() && received[1].toString() == text);
    QVERIFY(received[2].isModel() && received[2].toModel() == &modelA);
}

std::unique_ptr<QObject> makeDeviceValueTest() {
    return std::make_unique<TestDeviceValue>();
}

#include "test_devicevalue.moc"
