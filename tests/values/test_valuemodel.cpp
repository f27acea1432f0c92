/*
 * Tests ValueModel, which keeps a current value and a device value (the default), with a
 * descriptor and a restart flag. A table drives each write operation from a prepared state and
 * checks what is sent, both stored values and isDefault. The rows show its equality rules: numbers
 * of different kinds compare by value (4000.0 equals 4000, true equals 1), NaN never equals
 * anything, and a text gaining a NUL differs. Further cases show that isDefault compares the
 * stored values while restoreDefault reads through the accessors, and that notifications come in
 * the writing thread once the model can be read again.
 */
#include "ValuesTestSupport.h"

#include <QTest>

#include <limits>
#include <memory>

namespace {

// Used to show that NaN never counts as equal, not even to NaN, so writing it always sends.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Puts a model into a state without looking at what that sends.
void prepare(ValueModel& model, const DeviceValue& device, const DeviceValue& current) {
    // The default goes first: setDefaultValue also replaces the current value, so the other order
    // would lose current.
    model.setDefaultValue(device);
    model.setValue(current);
}

// Accessors that give other values than the stored ones.
class OtherAccessorsModel : public ValueModel {
public:
    DeviceValue value() const override { return 111; }
    DeviceValue defaultValue() const override { return 222; }
};

} // namespace

class TestValueModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsUnread();
    void keepsDescriptorAndRestartFlag();
    void writes_data();
    void writes();
    void isDefaultComparesStoredValues();
    void restoreDefaultGoesThroughTheAccessors();
    void notifiesInTheWritingThreadAfterReleasingTheLock();
};

void TestValueModel::startsUnread() {
    ValueModel model;
    NotificationLog log(&model);
    QVERIFY(model.value().isEmpty());
    QVERIFY(model.defaultValue().isEmpty());
    QVERIFY(model.isDefault());
    QVERIFY(!model.needsRestart());
    QVERIFY(model.descriptor().isEmpty());
    QVERIFY(log.take().isEmpty());
}

void TestValueModel::keepsDescriptorAndRestartFlag() {
    // withDefault adds a default to the descriptor, which hasDefault reports below.
    const Descriptor d = Descriptor(0x321E, 2, 5).withDefault(std::int64_t(0));
    ValueModel model(d, true);
    QVERIFY(model.needsRestart());
    QCOMPARE(model.descriptor().index, 0x321E);
    QCOMPARE(model.descriptor().subindex, 2);
    QCOMPARE(model.descriptor().datatype, 5);
    QVERIFY(model.descriptor().hasDefault());
}

void TestValueModel::writes_data() {
    QTest::addColumn<DeviceValue>("device");
    QTest::addColumn<DeviceValue>("current");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<DeviceValue>("operand");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<bool>("isDefault");

    const DeviceValue empty;
    const QString nul(QChar(0));
    // Each row: the prepared device and current values, the operation and its operand, the
    // notifications expected, then the expected signatures of value and default and isDefault.
    auto row = [](const char* name, DeviceValue device, DeviceValue current, const char* op,
                  DeviceValue operand, QStringList sent, const char* value, const char* def,
                  bool isDefault) {
        QTest::newRow(name) << device << current << QString::fromLatin1(op) << operand << sent
                            << QString::fromLatin1(value) << QString::fromLatin1(def) << isDefault;
    };
    using L = QStringList;
    row("edit of a new model", empty, empty, "value", 5, L{"int:5"}, "int:5", "empty", false);
    row("same value", 5, 5, "value", 5, L{}, "int:5", "int:5", true);
    // 4000.0 equals the stored 4000, so nothing is sent and the stored value keeps its integer
    // kind.
    row("4000.0 over 4000", 4000, 4000, "value", 4000.0, L{}, "int:4000", "int:4000", true);
    row("true over 1", 1, 1, "value", true, L{}, "int:1", "int:1", true);
    row("edit", 4000, 4000, "value", 4001, L{"int:4001"}, "int:4001", "int:4000", false);
    // 4000.0 differs from the current 4001, so it is stored as a real; it still equals the integer
    // default, so the model is at its default.
    row("edit back", 4000, 4001, "value", 4000.0, L{"real:4000.0"}, "real:4000.0", "int:4000",
        true);
    row("NaN over NaN", 1, NaN, "value", NaN, L{"real:nan"}, "real:nan", "int:1", false);
    // A reading of NaN sets both values, yet the model is not at its default since NaN differs
    // from itself.
    row("NaN as device value", empty, empty, "default", NaN, L{"real:nan"}, "real:nan", "real:nan",
        false);
    row("NaN device value again", NaN, NaN, "default", NaN, L{"real:nan"}, "real:nan", "real:nan",
        false);
    // The NUL makes the text differ; signature prints it as \0.
    row("text gains a NUL", QStringLiteral("a"), QStringLiteral("a"), "value",
        QStringLiteral("a") + nul, L{"text:a\\0"}, "text:a\\0", "text:a", false);
    row("reading equal to both", 7, 7, "default", 7, L{}, "int:7", "int:7", true);
    // A reading replaces the current value too, so it ends the edit: 8 becomes 7.
    row("reading ends an edit", 7, 8, "default", 7, L{"int:7"}, "int:7", "int:7", true);
    // The default changes from 8 to 7, so a notification is sent even though the current value
    // already was 7.
    row("new reading equal to current", 8, 7, "default", 7, L{"int:7"}, "int:7", "int:7", true);
    row("new reading", 7, 7, "default", 9.5, L{"real:9.5"}, "real:9.5", "real:9.5", true);
    row("restore on a clean model", 7, 7, "restore", empty, L{}, "int:7", "int:7", true);
    row("restore an edit", 7, 8, "restore", empty, L{"int:7"}, "int:7", "int:7", true);
    row("reset a new model", empty, empty, "reset", empty, L{}, "empty", "empty", true);
    // Reset empties both values and sends one notification with an empty value.
    row("reset readings", 7, 8, "reset", empty, L{"empty"}, "empty", "empty", true);
    row("reset an edit of a new model", empty, 8, "reset", empty, L{"empty"}, "empty", "empty",
        true);
}

void TestValueModel::writes() {
    QFETCH(DeviceValue, device);
    QFETCH(DeviceValue, current);
    QFETCH(QString, operation);
    QFETCH(DeviceValue, operand);
    QFETCH(QStringList, sent);
    QFETCH(QString, value);
    QFETCH(QString, defaultValue);
    QFETCH(bool, isDefault);

    ValueModel model;
    prepare(model, device, current);
    NotificationLog log(&model);
    if (operation == u"value")
        model.setValue(operand);
    else if (operation == u"default")
        model.setDefaultValue(operand);
    else if (operation == u"restore")
        model.restoreDefault();
    else
        model.resetValues();
    QCOMPARE(log.take(), sent);
    QCOMPARE(signature(model.value()), value);
    QCOMPARE(signature(model.defaultValue()), defaultValue);
    QCOMPARE(model.isDefault(), isDefault);
}

void TestValueModel::isDefaultComparesStoredValues() {
    OtherAccessorsModel model;
    QVERIFY(model.isDefault()); // both stored values empty, though the accessors differ
    model.ValueModel::setValue(5);
    // The stored current 5 differs from the stored empty default, whatever the accessors answer.
    QVERIFY(!model.isDefault());
    model.ValueModel::setDefaultValue(5);
    QVERIFY(model.isDefault());
}

void TestValueModel::restoreDefaultGoesThroughTheAccessors() {
    OtherAccessorsModel model;
    NotificationLog log(&model);
    model.restoreDefault(); // reads 222 through the replaced accessor
    // The notification carries 222, so the current value was written from defaultValue(), not from
    // the stored default.
    QCOMPARE(log.take(), QStringList{"int:222"});
}

void TestValueModel::notifiesInTheWritingThreadAfterReleasingTheLock() {
    ValueModel model;
    // A receiver in the writing thread reads the model back: with the lock still held, this
    // would deadlock.
    QStringList seen;
    QThread* seenIn = nullptr;
    connect(
        &model, &ValueModel::valueChanged, &model,
        [&](const DeviceValue&) {
            seen.append(signature(model.value()) + QLatin1Char('/') +
                        signature(model.defaultValue()) + QLatin1Char('/') +
                        (model.isDefault() ? QLatin1Char('d') : QLatin1Char('e')));
            seenIn = QThread::currentThread();
        },
        Qt::DirectConnection);
    QThread* worker = nullptr;
    inWorkerThread([&] {
        worker = QThread::currentThread();
        model.setDefaultValue(3);
        model.setValue(4);
        model.restoreDefault();
        model.resetValues();
    });
    // Each write is seen with its new state already stored: setDefaultValue(3) gives 3/3,
    // setValue(4) gives 4/3 edited, restoreDefault 3/3 again, resetValues empty on both.
    QCOMPARE(seen,
             (QStringList{"int:3/int:3/d", "int:4/int:3/e", "int:3/int:3/d", "empty/empty/d"}));
    QCOMPARE(seenIn, worker);
}

std::unique_ptr<QObject> makeValueModelTest() {
    return std::make_unique<TestValueModel>();
}

#include "test_valuemodel.moc"
