/*
 * Tests IndexSubindexModel, which chooses one of a list of ValueModels by the pair held in an
 * index model and a sub-index model: a candidate matches when its descriptor's index and sub-index
 * equal the two values. Sources holds the pair models and the candidates; read() stands for the
 * device's stored pair, setValue on a pair model for an edit. The chooser follows the pair as it
 * changes, its default follows the pair's defaults, and choosing a model writes that model's index
 * and sub-index into the pair models, only the part that differs. The cases cover the order of
 * notifications, later candidates shadowing earlier ones, two choosers over one pair, pairs no
 * candidate matches, resets and readings from a worker thread.
 */
#include "ValuesTestSupport.h"

#include "ValueModels/IndexSubindexModel.h"

#include <QTest>

#include <memory>

namespace {

// The pair models of a source choice and the measured quantities it may choose.
struct Sources {
    // Descriptor takes index, sub-index and data type; the two pair models are not in all(), so
    // they are never candidates.
    ValueModel index{Descriptor(0x321B, 1, 6)};
    ValueModel subindex{Descriptor(0x321B, 2, 6)};
    ValueModel internal{Descriptor(0x6403, 1, 8)};
    ValueModel external1{Descriptor(0x6403, 2, 8)};
    ValueModel external2{Descriptor(0x6403, 3, 8)};
    ValueModel manual1{Descriptor(0x3223, 3, 8)};
    ValueModel manual2{Descriptor(0x3223, 4, 8)};
    // Needed by choiceThroughAnIntermediatePair: writing index 0x3223 while the sub-index still
    // holds 2 briefly names this model.
    ValueModel manualAt2{Descriptor(0x3223, 2, 8)}; // shares manual1's index, external1's subindex

    // The names appear in the log as "model:<name>", e.g. "model:internal".
    Sources() {
        named(&index, "index");
        named(&subindex, "subindex");
        named(&internal, "internal");
        named(&external1, "external1");
        named(&external2, "external2");
        named(&manual1, "manual1");
        named(&manual2, "manual2");
        named(&manualAt2, "manualAt2");
    }
    // The candidate list in order; when two candidates share a pair the later one is chosen
    // (laterAcceptableModelWins).
    QList<ValueModel*> all() {
        return {&internal, &external1, &external2, &manual1, &manual2, &manualAt2};
    }
    // The device's stored pair, as connecting reads it.
    void read(int i, int s) {
        // Setting the defaults also replaces the current values, as setDefaultValue does in
        // ValueModel's tests, so the pair reads as unedited.
        index.setDefaultValue(i);
        subindex.setDefaultValue(s);
    }
    QString pair() const {
        // Gives e.g. "int:25603,int:2" for 0x6403:2, since 0x6403 = 25603 and 0x3223 = 12835.
        return signature(index.value()) + QLatin1Char(',') + signature(subindex.value());
    }
};

// Lets a chosen model be compared by name, e.g. "model:twin".
QString sig(ValueModel* m) {
    return signature(m);
}

} // namespace

class TestIndexSubindexModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsEmptyAndSilent();
    void followsTheDevicePairPartByPart();
    void repeatedAnnouncementsSendNothing();
    void choiceWithTheSameIndexWritesOnlyTheSubindex();
    void choiceThroughAnIntermediatePair();
    void choosingTheSelectedModelDoesNothing();
    void restoreDefaultWritesThePairBack();
    void laterAcceptableModelWins();
    void choiceIsNotDerivedAgainFromItsOwnPair();
    void sharedPairModels();
    void unknownPairKeepsTheChoice();
    void importedEditSelectsItsModel();
    void resetValuesLeavesThePair();
    void workerReadingsArriveQueued();
};

void TestIndexSubindexModel::startsEmptyAndSilent() {
    Sources s;
    // The pair is read before the chooser exists, yet it starts empty and sends nothing: it acts
    // only on changes after construction.
    s.read(0x6403, 2);
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    NotificationLog log(&model);
    QVERIFY(model.value().isEmpty());
    QVERIFY(model.defaultValue().isEmpty());
    QVERIFY(model.isDefault());
    QVERIFY(!model.needsRestart());
    QVERIFY(model.descriptor().isEmpty());
    QVERIFY(log.take().isEmpty());
}

void TestIndexSubindexModel::followsTheDevicePairPartByPart() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    NotificationLog log(&model);
    s.index.setDefaultValue(0x6403);
    QVERIFY(log.take().isEmpty()); // sub-index still empty: no key
    s.subindex.setDefaultValue(1);
    // Both parts now name 0x6403:1; defaults and current values were set together, so the chooser
    // is at its default as well.
    QCOMPARE(log.take(), QStringList{"model:internal"});
    QCOMPARE(model.value(), DeviceValue(&s.internal));
    QCOMPARE(model.defaultValue(), DeviceValue(&s.internal));
    QVERIFY(model.isDefault());
}

void TestIndexSubindexModel::repeatedAnnouncementsSendNothing() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    s.read(0x6403, 1);
    NotificationLog log(&model);
    Q_EMIT s.index.valueChanged(s.index.value());
    Q_EMIT s.subindex.valueChanged(s.subindex.value());
    // Reading the same pair again changes no value of the pair models, so nothing reaches the
    // chooser either.
    s.read(0x6403, 1);
    QVERIFY(log.take().isEmpty());
}

void TestIndexSubindexModel::choiceWithTheSameIndexWritesOnlyTheSubindex() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    s.read(0x6403, 1);
    NotificationLog log(&model), indexLog(&s.index), subindexLog(&s.subindex);
    model.setValue(&s.external2);
    QCOMPARE(log.take(), QStringList{"model:external2"});
    QVERIFY(indexLog.take().isEmpty());
    QCOMPARE(subindexLog.take(), QStringList{"int:3"});
    QVERIFY(!model.isDefault());
    // Only the current sub-index changed, so the default still names the device's pair 0x6403:1.
    QCOMPARE(model.defaultValue(), DeviceValue(&s.internal));
    QCOMPARE(s.pair(), QStringLiteral("int:25603,int:3"));
}

void TestIndexSubindexModel::choiceThroughAnIntermediatePair() {
    // From 0x6403:2 to 0x3223:3, where 0x3223:2 is acceptable too: the index write passes
    // through it, the sub-index write reaches the choice, then the setter's own notification.
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    s.read(0x6403, 2);
    QCOMPARE(model.value(), DeviceValue(&s.external1));
    NotificationLog log(&model);
    model.setValue(&s.manual1);
    QCOMPARE(log.take(), (QStringList{"model:manualAt2", "model:manual1", "model:manual1"}));
    QCOMPARE(model.value(), DeviceValue(&s.manual1));
    // The choice writes only current values; the pair's defaults still name 0x6403:2.
    QCOMPARE(model.defaultValue(), DeviceValue(&s.external1));
    QCOMPARE(s.pair(), QStringLiteral("int:12835,int:3"));
}

void TestIndexSubindexModel::choosingTheSelectedModelDoesNothing() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    s.read(0x6403, 2);
    NotificationLog log(&model), indexLog(&s.index), subindexLog(&s.subindex);
    // external1 is already the choice for 0x6403:2, so neither pair model is written.
    model.setValue(&s.external1);
    QVERIFY(log.take().isEmpty());
    QVERIFY(indexLog.take().isEmpty());
    QVERIFY(subindexLog.take().isEmpty());
}

void TestIndexSubindexModel::restoreDefaultWritesThePairBack() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    s.read(0x6403, 2);
    model.setValue(&s.manual2);
    QVERIFY(!s.index.isDefault());
    // Writes the pair's defaults back into both pair models, so 0x3223:4 returns to 0x6403:2.
    model.restoreDefault();
    QCOMPARE(model.value(), DeviceValue(&s.external1));
    QVERIFY(model.isDefault());
    QVERIFY(s.index.isDefault());
    QVERIFY(s.subindex.isDefault());
    QCOMPARE(s.pair(), QStringLiteral("int:25603,int:2"));
}

void TestIndexSubindexModel::laterAcceptableModelWins() {
    Sources s;
    ValueModel twin{Descriptor(0x6403, 2, 8)};
    named(&twin, "twin");
    IndexSubindexModel model(&s.index, &s.subindex, {&s.external1, &twin});
    s.read(0x6403, 2);
    // Both candidates answer to 0x6403:2; the later one in the list is chosen.
    QCOMPARE(sig(model.value().toModel()), QStringLiteral("model:twin"));
}

void TestIndexSubindexModel::choiceIsNotDerivedAgainFromItsOwnPair() {
    // external1 is shadowed by a later model of the same pair; choosing it anyway keeps it,
    // since the pair it writes is already taken into account.
    Sources s;
    ValueModel twin{Descriptor(0x6403, 2, 8)};
    named(&twin, "twin");
    IndexSubindexModel model(&s.index, &s.subindex, {&s.internal, &s.external1, &twin});
    s.read(0x6403, 1);
    NotificationLog log(&model);
    model.setValue(&s.external1);
    QCOMPARE(log.take(), QStringList{"model:external1"});
    QCOMPARE(model.value(), DeviceValue(&s.external1));
    // The pair now reads 0x6403:2, the pair twin answers to, yet external1 stays chosen.
    QCOMPARE(s.pair(), QStringLiteral("int:25603,int:2"));
}

void TestIndexSubindexModel::sharedPairModels() {
    // Two choices of input 1's cold junction over one pair: the smaller set lacks manual2.
    Sources s;
    IndexSubindexModel full(&s.index, &s.subindex, s.all());
    IndexSubindexModel small(&s.index, &s.subindex, {&s.internal, &s.manual1});
    s.read(0x6403, 1);
    NotificationLog fullLog(&full), smallLog(&small);

    full.setValue(&s.manual1);
    // full's choice writes 0x3223:3 into the shared pair, and small, which lists manual1, follows
    // it.
    QCOMPARE(small.value(), DeviceValue(&s.manual1));
    QCOMPARE(smallLog.take().last(), QStringLiteral("model:manual1"));
    fullLog.take();

    full.setValue(&s.manual2);
    // 0x3223:4 matches nothing in small's list, so small keeps its choice and sends nothing, as
    // with an unknown pair.
    QCOMPARE(small.value(), DeviceValue(&s.manual1)); // not in its set
    QVERIFY(smallLog.take().isEmpty());

    small.setValue(&s.internal);
    QCOMPARE(full.value(), DeviceValue(&s.internal));
    // small writes 0x6403:1, the pair's default, so full follows to internal and is at its
    // default.
    QVERIFY(full.isDefault());
}

void TestIndexSubindexModel::unknownPairKeepsTheChoice() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    s.read(0x6403, 1);
    NotificationLog log(&model);
    // No candidate has 0x2000:2, so both value and default keep naming internal.
    s.read(0x2000, 2); // a quantity outside the set
    QVERIFY(log.take().isEmpty());
    QCOMPARE(model.value(), DeviceValue(&s.internal));
    QCOMPARE(model.defaultValue(), DeviceValue(&s.internal));
}

void TestIndexSubindexModel::importedEditSelectsItsModel() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    s.read(0x6403, 1);
    NotificationLog log(&model);
    s.index.setValue(0x3223);
    s.subindex.setValue(4.0); // numbers of any kind name the key
    // One notification only: after the index edit the pair is 0x3223:1, which no candidate has, so
    // nothing is sent until the sub-index becomes 4.
    QCOMPARE(log.take(), QStringList{"model:manual2"});
    QVERIFY(!model.isDefault());
    // The pair passes through 0x6403:4, which matches nothing, before 0x6403:1 brings back
    // internal, matching the defaults.
    s.index.setValue(0x6403);
    s.subindex.setValue(1);
    QCOMPARE(model.value(), DeviceValue(&s.internal));
    QVERIFY(model.isDefault());
}

void TestIndexSubindexModel::resetValuesLeavesThePair() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    s.read(0x6403, 1);
    NotificationLog log(&model), indexLog(&s.index);
    model.resetValues();
    // The chooser empties itself once but writes nothing to the pair; a second reset finds it
    // empty and sends nothing.
    QCOMPARE(log.take(), QStringList{"empty"});
    QVERIFY(indexLog.take().isEmpty());
    QCOMPARE(s.pair(), QStringLiteral("int:25603,int:1"));
    model.resetValues();
    QVERIFY(log.take().isEmpty());
}

void TestIndexSubindexModel::workerReadingsArriveQueued() {
    Sources s;
    IndexSubindexModel model(&s.index, &s.subindex, s.all());
    NotificationLog log(&model);
    inWorkerThread([&] { s.read(0x6403, 3); });
    QVERIFY(log.take().isEmpty()); // handled in this thread only
    QCoreApplication::processEvents();
    QCOMPARE(log.threads(), QList<QThread*>{QThread::currentThread()});
    // One notification although both parts were written: after the index alone the sub-index is
    // still empty, so there is no key yet.
    QCOMPARE(log.take(), QStringList{"model:external2"});
    // read() set the defaults, so the chosen model is the default too.
    QVERIFY(model.isDefault());
}

std::unique_ptr<QObject> makeIndexSubindexModelTest() {
    return std::make_unique<TestIndexSubindexModel>();
}

#include "test_indexsubindexmodel.moc"
