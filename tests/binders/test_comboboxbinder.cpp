/*
 * Tests of ComboBoxBinder, which keeps a QComboBox and a ValueModel in step through a map of item
 * texts to device values. Each test builds a combo box, a ProbeModel given a device value and a
 * current value, and a binder. It then drives one side, either a selection in the GUI thread or
 * model writes from a worker thread that reach the binder queued. Then it checks the shown text,
 * the Button colour against changedColor or against the palette taken before binding, and, through
 * GuiWriteCounter, that the binder made no write it should not. The class registers itself at the
 * end, so the executable's main runs it along with the other binder tests.
 */
#include "BinderTestSupport.h"
#include "support/StepwiseDelivery.h"

#include "Binders/ComboBoxBinder.h"
#include "ValueModels/IndexSubindexModel.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QStringList>

namespace {

// The Button colour that a bound combo box is expected to carry in every colour group while the
// model's value differs from the device's value; in every other state the colour must match the
// palette taken before binding.
const QColor changedColor(QStringLiteral("#c3dfff"));

// Codes 1 to 3, in the order the combo box is expected to list them: index 0 is code 1 and index 2
// is code 3, as the rows of bindingShowsModel_data rely on.
ComboBoxBinder::DataMap modes() {
    return {{QStringLiteral("Термосопротивление"), DeviceValue(1)},
            {QStringLiteral("Термопара"), DeviceValue(2)},
            {QStringLiteral("Напряжение"), DeviceValue(3)}};
}

// A second map that differs in count and has a code that is not consecutive (7 after 2), so a
// rebind is seen to replace the items rather than keep them; 7 is the clean model's value in the
// rebind test.
ComboBoxBinder::DataMap schemes() {
    return {{QStringLiteral("2-х проводная"), DeviceValue(0)},
            {QStringLiteral("3-х проводная"), DeviceValue(1)},
            {QStringLiteral("4-х проводная"), DeviceValue(2)},
            {QStringLiteral("Без компенсации"), DeviceValue(7)}};
}

QStringList items(const QComboBox& comboBox) {
    QStringList list;
    for (int i = 0; i < comboBox.count(); ++i)
        list << comboBox.itemText(i);
    return list;
}

// The map's texts in iteration order; comparing them with items() checks both that the binder adds
// every entry and that it keeps this order.
QStringList texts(const ComboBoxBinder::DataMap& map) {
    QStringList list;
    for (const auto& entry : map)
        list << entry.first;
    return list;
}

} // namespace

class TestComboBoxBinder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindingShowsModel_data();
    void bindingShowsModel();
    void rebindReplacesItemsAfterRestoringPalette();
    void userChoiceWritesModel();
    void workerReading_data();
    void workerReading();
    void queuedNotificationShowsCurrentValue_data();
    void queuedNotificationShowsCurrentValue();
    void ownSelectionNeverWritesStaleValue();
    void burstOfWorkerReadingsEndsOnLatest();
    void unbindLeavesNoConnection();
    void unbindOnUnboundTouchesNothing();
    void queuedNotificationAfterUnbindOrRebind();
    void sourceChoice();
};

// The rows fix how a model value is matched to an item: the real 2.0 selects code 2, and true
// selects the first item, code 1. An empty model shows index 0, while a value the map lacks leaves
// no selection (-1). A device value of 1 with a current value of 3 is a pending edit, so the
// changed colour must show from the moment of binding.
void TestComboBoxBinder::bindingShowsModel_data() {
    QTest::addColumn<DeviceValue>("device");
    QTest::addColumn<DeviceValue>("current");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("changed");

    QTest::newRow("empty model: first text") << DeviceValue() << DeviceValue() << 0 << false;
    QTest::newRow("third pair") << DeviceValue(3) << DeviceValue(3) << 2 << false;
    QTest::newRow("real equal to a code") << DeviceValue(2.0) << DeviceValue(2.0) << 1 << false;
    QTest::newRow("truth value as 1") << DeviceValue(true) << DeviceValue(true) << 0 << false;
    QTest::newRow("edit shows changed colour at once")
        << DeviceValue(1) << DeviceValue(3) << 2 << true;
    QTest::newRow("value the map lacks: no selection")
        << DeviceValue(9) << DeviceValue(9) << -1 << false;
}

void TestComboBoxBinder::bindingShowsModel() {
    QFETCH(DeviceValue, device);
    QFETCH(DeviceValue, current);
    QFETCH(int, index);
    QFETCH(bool, changed);

    QComboBox comboBox;
    const QPalette normal = comboBox.palette();
    ProbeModel model;
    setModel(model, device, current);
    // Made before the binder, so any write the binder makes while binding would be counted.
    GuiWriteCounter writes(&model);

    ComboBoxBinder binder(&comboBox, &model, modes());
    QCOMPARE(items(comboBox), texts(modes()));
    QCOMPARE(comboBox.currentIndex(), index);
    QVERIFY((changed ? hasColor(&comboBox, QPalette::Button, changedColor)
                     : sameColors(comboBox.palette(), normal, QPalette::Button)));
    QCOMPARE(writes.count(), 0);
    QCOMPARE(model.value(), current);
    QCOMPARE(binder.model(), &model);
}

void TestComboBoxBinder::rebindReplacesItemsAfterRestoringPalette() {
    QComboBox comboBox;
    const QPalette normal = comboBox.palette();
    ProbeModel edited;
    setModel(edited, DeviceValue(1), DeviceValue(2));
    ProbeModel clean;
    setModel(clean, DeviceValue(7), DeviceValue(7));
    GuiWriteCounter editedWrites(&edited);
    GuiWriteCounter cleanWrites(&clean);

    ComboBoxBinder binder(&comboBox, &edited, modes());
    // The edited model (device 1, current 2) gives the changed colour; the rebind below must undo
    // it.
    QVERIFY(hasColor(&comboBox, QPalette::Button, changedColor));

    // When the first new item arrives, the old ones are gone and the palette is normal again.
    bool checked = false;
    // Checked at the first rowsInserted only: by then the three old items must be gone and the
    // palette normal again, which means the palette is restored before any new item is added.
    connect(comboBox.model(), &QAbstractItemModel::rowsInserted, &comboBox, [&] {
        if (checked)
            return;
        checked = true;
        QCOMPARE(comboBox.count(), 1);
        QCOMPARE(comboBox.itemText(0), schemes().first().first);
        QVERIFY(sameColors(comboBox.palette(), normal, QPalette::Button));
    });
    // The clean model holds 7 as both values, so its text is selected in the normal palette.
    // Neither model is written, and the edited model keeps its 2.
    binder.rebind(&clean, schemes());
    QVERIFY(checked);
    QCOMPARE(items(comboBox), texts(schemes()));
    QCOMPARE(comboBox.currentText(), QStringLiteral("Без компенсации"));
    QVERIFY(sameColors(comboBox.palette(), normal, QPalette::Button));
    QCOMPARE(editedWrites.count(), 0);
    QCOMPARE(cleanWrites.count(), 0);
    QCOMPARE(edited.value(), DeviceValue(2));
}

// A selection made in the GUI thread counts as the user's choice and is written to the model as
// its code, once per choice. Picking the device's own code again makes the model default and
// brings the palette back to normal.
void TestComboBoxBinder::userChoiceWritesModel() {
    QComboBox comboBox;
    const QPalette normal = comboBox.palette();
    ProbeModel model;
    setModel(model, DeviceValue(1), DeviceValue(1));
    ComboBoxBinder binder(&comboBox, &model, modes());

    // Records each valueChanged emission, so a repeated or extra write would show up as an extra
    // entry.
    QList<DeviceValue> sent;
    connect(&model, &ValueModel::valueChanged, &model, [&](const DeviceValue& v) { sent << v; });

    comboBox.setCurrentIndex(2); // the user picks "Напряжение"
    QCOMPARE(sent, QList<DeviceValue>{DeviceValue(3)});
    QCOMPARE(model.value(), DeviceValue(3));
    QVERIFY(!model.isDefault());
    QVERIFY(hasColor(&comboBox, QPalette::Button, changedColor));

    comboBox.setCurrentIndex(0); // and the device's own choice again
    QCOMPARE(sent, (QList<DeviceValue>{DeviceValue(3), DeviceValue(1)}));
    QVERIFY(model.isDefault());
    QVERIFY(sameColors(comboBox.palette(), normal, QPalette::Button));
}

// asDevice chooses setDefaultValue or setValue in the worker; the model starts with device value 2
// and edit 1. A new device value of 3 replaces the edit and shows in the normal palette. Setting
// the value to 2 matches the device, so it is normal too. For 42, which the map lacks, the model
// still takes 42, but the combo box keeps the text of code 1 and the changed colour.
void TestComboBoxBinder::workerReading_data() {
    QTest::addColumn<bool>("asDevice"); // written as the device's value, or as an edit
    QTest::addColumn<DeviceValue>("written");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("changed");

    QTest::newRow("new device value")
        << true << DeviceValue(3) << QStringLiteral("Напряжение") << false;
    QTest::newRow("imported edit")
        << false << DeviceValue(3) << QStringLiteral("Напряжение") << true;
    QTest::newRow("undo to the device's value")
        << false << DeviceValue(2) << QStringLiteral("Термопара") << false;
    QTest::newRow("value the map lacks changes nothing")
        << true << DeviceValue(42) << QStringLiteral("Термосопротивление") << true;
}

void TestComboBoxBinder::workerReading() {
    QFETCH(bool, asDevice);
    QFETCH(DeviceValue, written);
    QFETCH(QString, shown);
    QFETCH(bool, changed);

    QComboBox comboBox;
    const QPalette normal = comboBox.palette();
    ProbeModel model;
    setModel(model, DeviceValue(2), DeviceValue(1)); // an edit is showing
    ComboBoxBinder binder(&comboBox, &model, modes());
    GuiWriteCounter writes(&model);
    QVERIFY(hasColor(&comboBox, QPalette::Button, changedColor));

    // Written from another thread, so the binder's update is queued and reaches the combo box only
    // when events are processed.
    inWorkerThread([&] {
        if (asDevice)
            model.setDefaultValue(written);
        else
            model.setValue(written);
    });
    // Queued: nothing has reached the combo box yet.
    QCOMPARE(comboBox.currentText(), QStringLiteral("Термосопротивление"));
    QCoreApplication::processEvents();

    QCOMPARE(comboBox.currentText(), shown);
    QVERIFY((changed ? hasColor(&comboBox, QPalette::Button, changedColor)
                     : sameColors(comboBox.palette(), normal, QPalette::Button)));
    QCOMPARE(writes.count(), 0);
    QCOMPARE(model.value(), written);
}

void TestComboBoxBinder::queuedNotificationShowsCurrentValue_data() {
    // Two writes from the worker queue two notifications; the first is handled while the model
    // already holds the second value, which it shows, with the palette of the model's state.
    QTest::addColumn<DeviceValue>("first");
    QTest::addColumn<DeviceValue>("second");
    QTest::addColumn<QStringList>("steps"); // text and "changed" or "normal" after each

    QTest::newRow("an edit over an edit")
        << DeviceValue(2) << DeviceValue(3)
        << QStringList{QStringLiteral("Напряжение changed"), QStringLiteral("Напряжение changed")};
    QTest::newRow("an edit, then back to the device's value")
        << DeviceValue(2) << DeviceValue(1)
        << QStringList{QStringLiteral("Термосопротивление normal"),
                       QStringLiteral("Термосопротивление normal")};
}

// Both rows start from a clean model holding 1, and stepsOfTwoWorkerWrites records the text and
// colour after each of the two deliveries. In the second row the worker writes 2 and then 1. When
// the first notification is handled the model already holds 1, so the value 2 is never shown and
// both steps read as normal.
void TestComboBoxBinder::queuedNotificationShowsCurrentValue() {
    QFETCH(DeviceValue, first);
    QFETCH(DeviceValue, second);
    QFETCH(QStringList, steps);

    QComboBox comboBox;
    const QPalette normal = comboBox.palette();
    ProbeModel model;
    setModel(model, DeviceValue(1), DeviceValue(1));
    ComboBoxBinder binder(&comboBox, &model, modes());
    GuiWriteCounter writes(&model);
    QCOMPARE(stepsOfTwoWorkerWrites(
                 &binder, model, &comboBox, normal, QPalette::Button, changedColor,
                 [&] { return comboBox.currentText(); }, first, second),
             steps);
    QCOMPARE(writes.count(), 0);
}

void TestComboBoxBinder::ownSelectionNeverWritesStaleValue() {
    // The worker writes a newer reading between the binder's read of the model and the combo
    // box's notification of the selection that read led to. That selection is stale; taking it
    // for the user's choice would write it back over the newer reading.
    QComboBox comboBox;
    ProbeModel model;
    setModel(model, DeviceValue(1), DeviceValue(1));

    // Makes the worker write happen only within the single currentTextChanged that the binder's
    // own selection causes: after the binder read the model, and before the binder itself sees the
    // selection.
    bool armed = false;
    // Connected before the binder, so it runs first within the combo box's notification.
    connect(&comboBox, &QComboBox::currentTextChanged, &comboBox, [&] {
        if (!armed)
            return;
        armed = false;
        inWorkerThread([&] { model.setDefaultValue(DeviceValue(3)); });
    });
    ComboBoxBinder binder(&comboBox, &model, modes());
    GuiWriteCounter writes(&model);

    // The queued device value 2 makes the binder select code 2; that selection fires
    // currentTextChanged, and the armed lambda then writes 3 from the worker.
    inWorkerThread([&] { model.setDefaultValue(DeviceValue(2)); });
    armed = true;
    QCoreApplication::processEvents();
    // Proves the lambda ran, so the newer reading really did arrive in the middle of the binder's
    // selection.
    QVERIFY(!armed);
    // The model still holds 3: the binder did not write the stale 2 back over it.
    QCOMPARE(model.value(), DeviceValue(3));
    QCOMPARE(writes.count(), 0);
    // The newer reading's own notification has followed and is shown.
    QCoreApplication::processEvents();
    QCOMPARE(comboBox.currentText(), QStringLiteral("Напряжение"));
    QCOMPARE(model.value(), DeviceValue(3));
    QVERIFY(model.isDefault());
    QCOMPARE(writes.count(), 0);
}

void TestComboBoxBinder::burstOfWorkerReadingsEndsOnLatest() {
    QComboBox comboBox;
    ProbeModel model;
    setModel(model, DeviceValue(1), DeviceValue(1));
    ComboBoxBinder binder(&comboBox, &model, modes());
    GuiWriteCounter writes(&model);

    // The GUI thread handles notifications while the worker keeps writing.
    constexpr int writesInBurst = 2000;
    std::atomic<bool> done = false;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < writesInBurst; ++i) {
            // Cycles through codes 1, 2, 3, then ends on 2, so the final state is known whatever
            // the interleaving.
            model.setDefaultValue(DeviceValue(1 + i % 3));
            // Yields every seventh write so that the GUI thread gets to run between writes.
            if (i % 7 == 0)
                QThread::yieldCurrentThread();
        }
        model.setDefaultValue(DeviceValue(2));
        done = true;
    }));
    worker->start();
    QElapsedTimer timer;
    timer.start();
    // Handles events until the worker is done, or for at most 60 seconds.
    while (!done && timer.elapsed() < 60000)
        QCoreApplication::processEvents();
    QVERIFY(worker->wait(60000));
    // Delivers the notifications queued after the loop saw done, including the one for the last
    // write of 2.
    QCoreApplication::processEvents();

    QCOMPARE(model.value(), DeviceValue(2));
    QCOMPARE(comboBox.currentText(), QStringLiteral("Термопара"));
    QCOMPARE(writes.count(), 0);
}

// Binding and then rebinding twice to the same model must leave exactly one connection of the
// binder in each direction. unbind must remove only those connections, clear the items, restore
// the palette and drop the model.
void TestComboBoxBinder::unbindLeavesNoConnection() {
    ProbeComboBox comboBox;
    const QPalette normal = comboBox.palette();
    ProbeModel model;
    setModel(model, DeviceValue(1), DeviceValue(2));
    // Someone else listens to both; their connections must survive.
    int otherModelReceiver = 0;
    int otherComboReceiver = 0;
    connect(&model, &ValueModel::valueChanged, &model, [&] { ++otherModelReceiver; });
    connect(&comboBox, &QComboBox::currentTextChanged, &comboBox, [&] { ++otherComboReceiver; });
    // Counts taken after the other listeners connect, so the comparisons below measure only the
    // binder's own connections.
    const int modelBase = model.valueChangedReceivers();
    const int comboBase = comboBox.textChangedReceivers();

    ComboBoxBinder binder(&comboBox, &model, modes());
    binder.rebind(&model, modes());
    binder.rebind(&model, schemes());
    QCOMPARE(model.valueChangedReceivers(), modelBase + 1);
    QCOMPARE(comboBox.textChangedReceivers(), comboBase + 1);

    binder.unbind();
    QCOMPARE(model.valueChangedReceivers(), modelBase);
    QCOMPARE(comboBox.textChangedReceivers(), comboBase);
    QCOMPARE(comboBox.count(), 0);
    QVERIFY(sameColors(comboBox.palette(), normal, QPalette::Button));
    QCOMPARE(binder.model(), nullptr);

    // Neither direction reaches the other any more.
    GuiWriteCounter writes(&model);
    otherModelReceiver = otherComboReceiver = 0;
    // After unbind, a selection does not write the model (it stays at 2), and a write to the model
    // does not move the selection (it stays at index 2). The other listeners still receive both.
    comboBox.addItems(texts(modes()));
    comboBox.setCurrentIndex(2);
    QCOMPARE(model.value(), DeviceValue(2));
    QCOMPARE(writes.count(), 0);
    model.setValue(DeviceValue(1));
    QCOMPARE(comboBox.currentIndex(), 2);
    QVERIFY(sameColors(comboBox.palette(), normal, QPalette::Button));
    QVERIFY(otherModelReceiver > 0);
    QVERIFY(otherComboReceiver > 0);
}

// unbind on a binder that is already unbound must leave untouched the items, the selection and a
// palette set after the first unbind.
void TestComboBoxBinder::unbindOnUnboundTouchesNothing() {
    QComboBox comboBox;
    ProbeModel model;
    ComboBoxBinder binder(&comboBox, &model, modes());
    binder.unbind();

    comboBox.addItems({QStringLiteral("a"), QStringLiteral("b")});
    comboBox.setCurrentIndex(1);
    QPalette own;
    own.setColor(QPalette::Button, Qt::yellow);
    comboBox.setPalette(own);

    binder.unbind();
    QCOMPARE(items(comboBox), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(comboBox.currentIndex(), 1);
    QVERIFY(hasColor(&comboBox, QPalette::Button, Qt::yellow));

    // A null model leaves it unbound too.
    binder.rebind(nullptr, modes());
    QCOMPARE(binder.model(), nullptr);
    QCOMPARE(comboBox.count(), 2);
}

void TestComboBoxBinder::queuedNotificationAfterUnbindOrRebind() {
    QComboBox comboBox;
    ProbeModel first;
    setModel(first, DeviceValue(1), DeviceValue(1));
    ProbeModel second;
    setModel(second, DeviceValue(2), DeviceValue(2));
    ComboBoxBinder binder(&comboBox, &first, modes());

    // Still queued when the binder lets go: it must neither crash nor touch the combo box.
    inWorkerThread([&] { first.setDefaultValue(DeviceValue(3)); });
    binder.unbind();
    comboBox.addItems(texts(modes()));
    comboBox.setCurrentIndex(0);
    QCoreApplication::processEvents();
    QCOMPARE(comboBox.currentIndex(), 0);

    comboBox.clear();
    // The model now holds 3, so rebinding reads it directly and shows the text of code 3.
    binder.rebind(&first, modes());
    QCOMPARE(comboBox.currentText(), QStringLiteral("Напряжение"));
    // Queued while bound to first, then delivered after the rebind to second: the combo box must
    // show second's 2 in the normal palette, not first's 1, and second must not be written.
    inWorkerThread([&] { first.setValue(DeviceValue(1)); });
    binder.rebind(&second, modes());
    GuiWriteCounter writes(&second);
    QCoreApplication::processEvents();
    QCOMPARE(comboBox.currentText(), QStringLiteral("Термопара"));
    QVERIFY(sameColors(comboBox.palette(), QComboBox().palette(), QPalette::Button));
    QCOMPARE(writes.count(), 0);
    QCOMPARE(second.value(), DeviceValue(2));
}

// The source's value is one of four models, picked by the pair in the index and sub-index models.
// The pair 0x3000, 2 is expected to pick external, the model whose descriptor begins with that
// pair.
void TestComboBoxBinder::sourceChoice() {
    // Sources are model references: the device's pair selects one, a choice writes the pair.
    ProbeModel index(Descriptor(0x2010, 1, 6));
    ProbeModel subindex(Descriptor(0x2010, 2, 6));
    ValueModel internal(Descriptor(0x3000, 1, 8));
    ValueModel external(Descriptor(0x3000, 2, 8));
    ValueModel resistance(Descriptor(0x3100, 1, 8));
    ValueModel manual(Descriptor(0x3100, 2, 8));
    IndexSubindexModel source(&index, &subindex, {&internal, &external, &resistance, &manual});
    const ComboBoxBinder::DataMap map{{QStringLiteral("Внутренний"), DeviceValue(&internal)},
                                      {QStringLiteral("Внешний"), DeviceValue(&external)},
                                      {QStringLiteral("Сопротивление"), DeviceValue(&resistance)},
                                      {QStringLiteral("Ручной ввод"), DeviceValue(&manual)}};
    QComboBox comboBox;
    const QPalette normal = comboBox.palette();
    ComboBoxBinder binder(&comboBox, &source, map);
    // With both parts empty, the source's value is empty and the first item shows, as it does for
    // an empty model.
    QCOMPARE(comboBox.currentIndex(), 0); // nothing chosen yet
    QVERIFY(source.value().isEmpty());

    // The device's pair, read by the worker one part after the other.
    inWorkerThread([&] {
        index.setDefaultValue(DeviceValue(0x3000));
        subindex.setDefaultValue(DeviceValue(2));
    });
    QCoreApplication::processEvents();
    QCOMPARE(comboBox.currentText(), QStringLiteral("Внешний"));
    QCOMPARE(source.value(), DeviceValue(&external));
    QVERIFY(sameColors(comboBox.palette(), normal, QPalette::Button));

    // A choice whose index and sub-index both differ.
    comboBox.setCurrentIndex(3);
    QCoreApplication::processEvents();
    QCOMPARE(comboBox.currentText(), QStringLiteral("Ручной ввод"));
    QCOMPARE(source.value(), DeviceValue(&manual));
    QCOMPARE(index.value(), DeviceValue(0x3100));
    QCOMPARE(subindex.value(), DeviceValue(2));
    QVERIFY(hasColor(&comboBox, QPalette::Button, changedColor));

    // Undo in the worker restores the pair; the device's choice comes back.
    inWorkerThread([&] {
        index.restoreDefault();
        subindex.restoreDefault();
    });
    QCoreApplication::processEvents();
    QCOMPARE(comboBox.currentText(), QStringLiteral("Внешний"));
    QCOMPARE(source.value(), DeviceValue(&external));
    QVERIFY(source.isDefault());
    QVERIFY(index.isDefault());
    QVERIFY(subindex.isDefault());
    QVERIFY(sameColors(comboBox.palette(), normal, QPalette::Button));
}

// Built during static initialisation, which adds this class to binderTestClasses before main runs
// the registered classes.
static RegisterTestClass<TestComboBoxBinder> registration;
#include "test_comboboxbinder.moc"
