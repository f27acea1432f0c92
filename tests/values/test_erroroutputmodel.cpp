/*
 * Tests ErrorOutputModel, which turns the reading of a register ValueModel into a text through a
 * table of entries, each naming a text and the bit positions that raise it. Each case builds a
 * plain ValueModel as the register, attaches a model with a table and watches what the model sends
 * through a NotificationLog. Only readings of the register change the text: writes to the model's
 * own default are expected to be ignored. The cases check bit decoding, that only changes of the
 * text are sent, that each model uses its own table, and that worker readings arrive queued and in
 * order.
 */
#include "ValuesTestSupport.h"

#include "ValueModels/ErrorOutputModel.h"

#include <QTest>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

// The text shown while no listed bit is set; it is also the expected default, and rows expecting
// it expect no notification.
const QString ok = QString::fromUtf16(u"\u041E\u041A");

// Bit 0; bits 3 and 4; bits beyond any register, which a plain shift would get wrong.
QList<ErrorOutputModel::Entry> table() {
    // Entries report in table order, each at most once, joined by a newline: a register of 25
    // (bits 0, 3 and 4) reads "first\nsecond".
    return {{QStringLiteral("first"), {0}},
            {QStringLiteral("second"), {3, 4}},
            {QStringLiteral("beyond"), {64, 65, 200}},
            {QStringLiteral("top"), {63}}};
}

} // namespace

class TestErrorOutputModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsWithTheNoErrorText();
    void turnsRegistersIntoTexts_data();
    void turnsRegistersIntoTexts();
    void sendsOnlyChangesOfTheText();
    void eachModelReadsItsOwnTable();
    void ignoresWritesOfTheDefault();
    void workerReadingsArriveQueuedInOrder();
};

void TestErrorOutputModel::startsWithTheNoErrorText() {
    ValueModel reg;
    ErrorOutputModel model(&reg, table());
    QCOMPARE(ErrorOutputModel::noErrorText(), ok);
    QCOMPARE(model.value().toString(), ok);
    QCOMPARE(model.defaultValue().toString(), ok);
    QVERIFY(model.isDefault());
    QVERIFY(model.descriptor().isEmpty());
    QVERIFY(!model.needsRestart());
}

void TestErrorOutputModel::turnsRegistersIntoTexts_data() {
    QTest::addColumn<DeviceValue>("reg");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << DeviceValue(0) << ok;
    QTest::newRow("1") << DeviceValue(1) << QStringLiteral("first");
    QTest::newRow("8") << DeviceValue(8) << QStringLiteral("second");
    // 24 is bits 3 and 4, which both belong to "second".
    QTest::newRow("24 reports its entry once") << DeviceValue(24) << QStringLiteral("second");
    // 25 = 1 + 8 + 16: bit 0 raises "first", bits 3 and 4 raise "second".
    QTest::newRow("25") << DeviceValue(25) << QStringLiteral("first\nsecond");
    QTest::newRow("32, a bit no entry lists") << DeviceValue(32) << ok;
    // Bits 0 to 31 are all set, yet only "first" and "second" list bits below 32.
    QTest::newRow("all 32 bits") << DeviceValue(std::uint32_t(0xFFFFFFFF))
                                 << QStringLiteral("first\nsecond");
    QTest::newRow("true counts as 1") << DeviceValue(true) << QStringLiteral("first");
    // Only bit 63 is set, yet "beyond" is expected too: the reading is taken as negative, with
    // every bit above 63 set as well, so entries at 64, 65 or 200 report.
    QTest::newRow("sign bit") << DeviceValue(std::numeric_limits<std::int64_t>::min())
                              << QStringLiteral("beyond\ntop");
}

void TestErrorOutputModel::turnsRegistersIntoTexts() {
    QFETCH(DeviceValue, reg);
    QFETCH(QString, text);
    ValueModel registerModel;
    ErrorOutputModel model(&registerModel, table());
    NotificationLog log(&model);
    registerModel.setValue(reg);
    QCOMPARE(model.value().toString(), text);
    // The default is always the no-error text, so the model is at its default exactly when that
    // text is shown.
    QCOMPARE(model.isDefault(), text == ok);
    QCOMPARE(log.take().size(), text == ok ? 0 : 1);
}

void TestErrorOutputModel::sendsOnlyChangesOfTheText() {
    ValueModel reg;
    ErrorOutputModel model(&reg, table());
    NotificationLog log(&model);
    reg.setValue(1);
    Q_EMIT reg.valueChanged(reg.value()); // the same reading announced again
    reg.setValue(DeviceValue(1.0));       // an equal value sends nothing from the register
    // 65 is bits 0 and 6; bit 6 is in no entry, so the text stays "first".
    reg.setValue(65);                     // only bits outside the table changed
    reg.setValue(DeviceValue());          // no reading: the text stays
    QCOMPARE(log.take(), QStringList{"text:first"});
    QCOMPARE(model.value().toString(), QStringLiteral("first"));
    reg.setValue(0);
    QCOMPARE(log.take(), QStringList{QStringLiteral("text:") + ok});
    // An edit of the model itself is undone by restoreDefault, which brings back the no-error
    // text.
    model.setValue(QStringLiteral("first"));
    model.restoreDefault();
    QCOMPARE(model.value().toString(), ok);
}

void TestErrorOutputModel::eachModelReadsItsOwnTable() {
    ValueModel reg;
    ErrorOutputModel sensor(&reg, {{QStringLiteral("break"), {0}}});
    ErrorOutputModel input(&reg, {{QStringLiteral("range"), {1}}, {QStringLiteral("adc"), {2}}});
    // 5 is bits 0 and 2: the first table lists only bit 0, the second only bits 1 and 2, so each
    // model reports one entry.
    reg.setValue(5);
    QCOMPARE(sensor.value().toString(), QStringLiteral("break"));
    QCOMPARE(input.value().toString(), QStringLiteral("adc"));
}

void TestErrorOutputModel::ignoresWritesOfTheDefault() {
    ValueModel reg;
    ErrorOutputModel model(&reg, table());
    // Set before the log attaches, so the "first" notification is not recorded.
    reg.setValue(1);
    NotificationLog log(&model);
    model.setDefaultValue(QStringLiteral("anything"));
    model.resetValues();
    QVERIFY(log.take().isEmpty());
    QCOMPARE(model.defaultValue().toString(), ok);
    QCOMPARE(model.value().toString(), QStringLiteral("first"));
}

void TestErrorOutputModel::workerReadingsArriveQueuedInOrder() {
    ValueModel reg;
    ErrorOutputModel model(&reg, table());
    NotificationLog log(&model);
    inWorkerThread([&] {
        reg.setValue(1);
        reg.setValue(8);
        reg.setValue(0);
    });
    QVERIFY(log.take().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(log.threads(), QList<QThread*>(3, QThread::currentThread()));
    // Three readings give three texts, each delivered in this thread once events are processed, in
    // the order they were written.
    QCOMPARE(log.take(), (QStringList{"text:first", "text:second", QStringLiteral("text:") + ok}));
}

std::unique_ptr<QObject> makeErrorOutputModelTest() {
    return std::make_unique<TestErrorOutputModel>();
}

#include "test_erroroutputmodel.moc"
