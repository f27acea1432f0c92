/*
 * Checks the two model containers: that ValueModelsContainer lists exactly its plain ValueModel
 * members, sorted by name and as the same objects in every instance, and that
 * ChangeableModelsContainer keeps a set of edited members and signals changesPending and
 * noPendingChanges. The Tracked fixture builds three members at device value 1, then the
 * container, and logs both signals directly in the emitting thread. Text steps from table rows
 * drive the fixture. Further tests cover restore, edits made before the container existed, two
 * containers over one model, destruction, and writes from a worker thread.
 */
#include "ValuesTestSupport.h"

#include "ValueModels/ChangeableModelsContainer.h"
#include "ValueModels/IndexSubindexModel.h"
#include "ValueModels/ValueModelsContainer.h"

#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// A container the way the main model declares one: class-level models, a derived model and a
// list of some models, which are not collected.
class DemoContainer : public ValueModelsContainer {
public:
    // Class-level models are shared by every DemoContainer and every test in this process;
    // initTestCase gives them their object names once.
    static inline ValueModel internalSensorTemperature{Descriptor(0x6403, 1, 8)};
    static inline ValueModel inputCalibCoef1{Descriptor(0x321C, 1, 8)};
    static inline ValueModel input2Errors{Descriptor(0x321F, 10, 7)};
    static inline ValueModel input1Errors{Descriptor(0x321F, 9, 7)};
    static inline ValueModel Z{Descriptor(1, 1, 7)};
    static inline ValueModel _x{Descriptor(1, 2, 7)};
    static inline ValueModel in{Descriptor(1, 3, 7)};
    static inline ValueModel input_1{Descriptor(1, 4, 7)};
    static inline ValueModel A9{Descriptor(1, 5, 7)};
    static inline ValueModel A10{Descriptor(1, 6, 7)};
    // Registered under the name source, yet absent from the expected lists below, so values() must
    // leave out this derived model even though the models passed to it are listed.
    static inline IndexSubindexModel source{&Z, &_x, {&internalSensorTemperature}};
    // Never handed to the container; its two models are listed only because they are registered by
    // name themselves.
    static inline QList<ValueModel*> errors{&input1Errors, &input2Errors};

    DemoContainer()
        : ValueModelsContainer({
              {"internalSensorTemperature", &internalSensorTemperature},
              {"inputCalibCoef1", &inputCalibCoef1},
              {"input2Errors", &input2Errors},
              {"input1Errors", &input1Errors},
              {"Z", &Z},
              {"_x", &_x},
              {"in", &in},
              {"input_1", &input_1},
              {"A9", &A9},
              {"A10", &A10},
              {"source", &source},
          }) {}
};

// Object names in list order, so a container's result compares as text; an unnamed model gives an
// empty string.
QStringList namesOf(const QList<ValueModel*>& models) {
    QStringList names;
    for (ValueModel* m : models)
        names.append(m->objectName());
    return names;
}

// Three members at device value 1 under one changeable container that logs its signals.
struct Tracked {
    ValueModel a, b, c;
    // Held by pointer so a test can destroy it with reset() and rebuild it with build() while the
    // members and the log live on.
    std::unique_ptr<ChangeableModelsContainer> container;
    NotificationLog events;

    // Defaults are set before build(), so they reach no container and the log starts empty.
    Tracked() {
        for (auto [m, name] : {std::pair{&a, "A"}, {&b, "B"}, {&c, "C"}}) {
            named(m, name);
            m->setDefaultValue(1);
        }
        build();
    }
    void build() {
        container.reset(new ChangeableModelsContainer({{"A", &a}, {"B", &b}, {"C", &c}}));
        // Both connections are direct, so an entry is logged in the emitting thread before the
        // emitting call returns.
        QObject::connect(
            container.get(), &ChangeableModelsContainer::changesPending, &events,
            [this] { events.add(QStringLiteral("pending")); }, Qt::DirectConnection);
        QObject::connect(
            container.get(), &ChangeableModelsContainer::noPendingChanges, &events,
            [this] { events.add(QStringLiteral("none")); }, Qt::DirectConnection);
    }
    // Any name other than A or B selects c.
    ValueModel* member(const QString& name) { return name == u"A" ? &a : name == u"B" ? &b : &c; }
    // "A value 2", "A default 2", "A announce", "A reset" or "restore".
    void run(const QString& step) {
        // Words of the step: member, action and, for value and default, an integer; restore alone
        // has one word.
        const QStringList w = step.split(QLatin1Char(' '));
        if (w[0] == u"restore")
            return container->restoreChanges();
        ValueModel* m = member(w[0]);
        // value sets the edit, default sets the device value, announce re-sends the current value
        // unchanged, and any other word resets the member.
        if (w[1] == u"value")
            m->setValue(w[2].toInt());
        else if (w[1] == u"default")
            m->setDefaultValue(w[2].toInt());
        else if (w[1] == u"announce")
            Q_EMIT m->valueChanged(m->value());
        else
            m->resetValues();
    }
    QStringList changed() const {
        // Sorted, so the comparisons don't depend on the order changedModels returns.
        QStringList names = namesOf(container->changedModels());
        names.sort();
        return names;
    }
};

} // namespace

class TestContainers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void listsExactValueModelsByName();
    void tracksEdits_data();
    void tracksEdits();
    void restoreSendsEachDeviceValue();
    void countsAnEarlierEditFromItsNextNotification();
    void instancesTrackIndependently();
    void destroyedContainerHearsNothing();
    void directReceiverMayAskForChanges();
    void tracksWritesFromAnotherThread();
    void bothThreadsWriteAtOnce();
};

// Names every DemoContainer member once for the whole run, since namesOf and the containers report
// object names.
void TestContainers::initTestCase() {
    named(&DemoContainer::internalSensorTemperature, "internalSensorTemperature");
    named(&DemoContainer::inputCalibCoef1, "inputCalibCoef1");
    named(&DemoContainer::input2Errors, "input2Errors");
    named(&DemoContainer::input1Errors, "input1Errors");
    named(&DemoContainer::Z, "Z");
    named(&DemoContainer::_x, "_x");
    named(&DemoContainer::in, "in");
    named(&DemoContainer::input_1, "input_1");
    named(&DemoContainer::A9, "A9");
    named(&DemoContainer::A10, "A10");
}

void TestContainers::listsExactValueModelsByName() {
    const DemoContainer first;
    const DemoContainer second;
    // Code-point order: A10 before A9 since '1' < '9', capitals before '_' and '_' before lower
    // case, so Z, _x, in follow; source is missing.
    const QStringList expected{"A10",
                               "A9",
                               "Z",
                               "_x",
                               "in",
                               "input1Errors",
                               "input2Errors",
                               "inputCalibCoef1",
                               "input_1",
                               "internalSensorTemperature"};
    QCOMPARE(namesOf(first.values()), expected);
    // The member objects themselves, and the same ones on every call and in every instance.
    const QList<ValueModel*> members{&DemoContainer::A10,
                                     &DemoContainer::A9,
                                     &DemoContainer::Z,
                                     &DemoContainer::_x,
                                     &DemoContainer::in,
                                     &DemoContainer::input1Errors,
                                     &DemoContainer::input2Errors,
                                     &DemoContainer::inputCalibCoef1,
                                     &DemoContainer::input_1,
                                     &DemoContainer::internalSensorTemperature};
    const QList<ValueModel*> firstCall = first.values();
    QCOMPARE(firstCall, members);
    QCOMPARE(first.values(), firstCall);
    // A second instance yields the very same pointers, as the members are static.
    QCOMPARE(second.values(), members);
    // names() must give the same sorted list.
    QCOMPARE(first.names(), expected);
}

// Each row: steps for Tracked::run, the signals expected in order, and the sorted changed set at
// the end. Together the rows require pending after each notification that leaves the notifying
// member as the only changed one, and none when the set empties. First row: A 2 pending {A}; A 3
// pending {A}; B 2 nothing {A,B}; B 1 nothing {A}; A 1 none {}.
void TestContainers::tracksEdits_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("changed");

    using L = QStringList;
    QTest::newRow("first edit, again, second, back, back")
        << L{"A value 2", "A value 3", "B value 2", "B value 1", "A value 1"}
        << L{"pending", "pending", "none"} << L{};
    QTest::newRow("announce an unedited member") << L{"A announce"} << L{} << L{};
    QTest::newRow("announce the only edited member")
        << L{"A value 2", "A announce"} << L{"pending", "pending"} << L{"A"};
    QTest::newRow("announce one of two edited members")
        << L{"A value 2", "B value 2", "A announce"} << L{"pending"} << L{"A", "B"};
    QTest::newRow("set shrinks to one, then its next notification")
        << L{"A value 2", "B value 2", "A value 1", "B announce"} << L{"pending", "pending"}
        << L{"B"};
    // A device value equal to the edit ends the edit, so A leaves the set and none follows.
    QTest::newRow("device value into the only edited member")
        << L{"A value 2", "A default 2"} << L{"pending", "none"} << L{};
    // No edit was pending, so a new device value signals nothing.
    QTest::newRow("new device value under no edit") << L{"A default 5"} << L{} << L{};
    QTest::newRow("reset an edited member")
        << L{"A value 2", "A reset"} << L{"pending", "none"} << L{};
    // Restoring three edits yields a single none, not one per member.
    QTest::newRow("restore three")
        << L{"A value 2", "B value 3", "C value 4", "restore"} << L{"pending", "none"} << L{};
    QTest::newRow("restore none") << L{"restore"} << L{} << L{};
}

// A fresh fixture per row, so no row sees another's edits.
void TestContainers::tracksEdits() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);
    QFETCH(QStringList, changed);
    Tracked t;
    for (const QString& step : steps)
        t.run(step);
    QCOMPARE(t.events.take(), events);
    QCOMPARE(t.changed(), changed);
}

void TestContainers::restoreSendsEachDeviceValue() {
    Tracked t;
    // Device values and edits differ per member, so each restored value shows which default it
    // came from.
    t.a.setDefaultValue(10);
    t.b.setDefaultValue(20);
    t.c.setDefaultValue(30);
    t.a.setValue(11);
    t.b.setValue(21);
    t.c.setValue(31);
    // A second log tagged with member names, connected after the edits, so it records only what
    // restore sends.
    NotificationLog sent;
    for (ValueModel* m : {&t.a, &t.b, &t.c})
        QObject::connect(
            m, &ValueModel::valueChanged, &sent,
            [&sent, m](const DeviceValue& v) { sent.add(m->objectName() + signature(v)); },
            Qt::DirectConnection);
    // Discards the setup signals, so only restore's are checked.
    t.events.take();
    t.container->restoreChanges();
    QStringList restored = sent.take();
    // Sorted, as the order in which members are restored is not part of the rule.
    restored.sort();
    QCOMPARE(restored, (QStringList{"Aint:10", "Bint:20", "Cint:30"}));
    QCOMPARE(t.events.take(), QStringList{"none"});
    QVERIFY(t.container->changedModels().isEmpty());
}

void TestContainers::countsAnEarlierEditFromItsNextNotification() {
    Tracked t;
    // With the container gone, the next edit reaches no tracker.
    t.container.reset();
    t.a.setValue(2); // edited while no container listens
    t.build();
    // A new container does not look at existing values: A stays out of the set until it notifies
    // again.
    QVERIFY(t.container->changedModels().isEmpty());
    QVERIFY(t.events.take().isEmpty());
    t.run(QStringLiteral("A announce"));
    QCOMPARE(t.events.take(), QStringList{"pending"});
    QCOMPARE(t.changed(), QStringList{"A"});
}

void TestContainers::instancesTrackIndependently() {
    Tracked t;
    // A second container over a, alongside the fixture's.
    ChangeableModelsContainer other({{"A", &t.a}});
    int otherPending = 0;
    // Sender, receiver and emission share this thread, so the auto connection is direct and the
    // count is current after each run.
    connect(&other, &ChangeableModelsContainer::changesPending, &other, [&] { ++otherPending; });
    t.run(QStringLiteral("B value 2"));
    QCOMPARE(t.changed(), QStringList{"B"});
    QVERIFY(other.changedModels().isEmpty());
    t.run(QStringLiteral("A value 2"));
    QCOMPARE(t.changed(), (QStringList{"A", "B"}));
    QCOMPARE(other.changedModels(), QList<ValueModel*>{&t.a});
    // One pending: only A's edit reached this container.
    QCOMPARE(otherPending, 1);
}

void TestContainers::destroyedContainerHearsNothing() {
    Tracked t;
    t.container.reset();
    t.run(QStringLiteral("A value 2")); // would reach freed memory if still subscribed
    // events outlives the container, so any entry here would mean a notification still reached it.
    QVERIFY(t.events.take().isEmpty());
}

void TestContainers::directReceiverMayAskForChanges() {
    Tracked t;
    QList<ValueModel*> seen;
    // The direct connection runs the lambda inside the emission, in the worker; seen holding a
    // shows the set already contains a when changesPending is sent.
    connect(
        t.container.get(), &ChangeableModelsContainer::changesPending, t.container.get(),
        [&] { seen = t.container->changedModels(); }, Qt::DirectConnection);
    inWorkerThread([&] { t.a.setValue(5); }); // a non-recursive lock would deadlock here
    QCOMPARE(seen, QList<ValueModel*>{&t.a});
}

void TestContainers::tracksWritesFromAnotherThread() {
    Tracked t;
    // A receiver of this thread, connected the way the window connects its buttons.
    QStringList queued;
    // Lives in this thread, so signals emitted in the worker are queued to it.
    QObject window;
    connect(t.container.get(), &ChangeableModelsContainer::changesPending, &window,
            [&] { queued.append(QStringLiteral("pending")); });
    connect(t.container.get(), &ChangeableModelsContainer::noPendingChanges, &window,
            [&] { queued.append(QStringLiteral("none")); });

    QThread* worker = nullptr;
    inWorkerThread([&] {
        worker = QThread::currentThread();
        // Import edits two members, then the re-reading after a save brings the device values.
        t.run(QStringLiteral("A value 7"));
        t.run(QStringLiteral("B value 8"));
        t.run(QStringLiteral("A default 7"));
        t.run(QStringLiteral("B default 8"));
        t.run(QStringLiteral("C value 9"));
        t.run(QStringLiteral("restore"));
    });
    // All four entries came from the worker, as the log connections are direct.
    QCOMPARE(t.events.threads(), QList<QThread*>(4, worker));
    // Trace: A 7 pending; B 8 nothing; A's device value 7 takes A out, nothing; B's 8 empties the
    // set, none; C 9 pending; restore none.
    QCOMPARE(t.events.take(), (QStringList{"pending", "none", "pending", "none"}));
    QVERIFY(queued.isEmpty()); // not yet delivered here
    // Delivers the queued signals in the order they were emitted.
    QCoreApplication::processEvents();
    QCOMPARE(queued, (QStringList{"pending", "none", "pending", "none"}));
    // restore returned C to its device value 1.
    QCOMPARE(signature(t.c.value()), QStringLiteral("int:1"));
}

void TestContainers::bothThreadsWriteAtOnce() {
    // The worker polls and re-reads A while the user edits B here; both end at device values.
    Tracked t;
    // Many rounds so the two threads' writes interleave.
    constexpr int rounds = 2000;
    QThread* thread = QThread::create([&] {
        for (int i = 0; i < rounds; ++i) {
            t.a.setValue(2 + i % 2);
            // Each round ends on the device value, like a re-read, so after the last round A must
            // be out of the set.
            t.a.setDefaultValue(1);
        }
    });
    thread->start();
    for (int i = 0; i < rounds; ++i) {
        t.b.setValue(5);
        // B ends each round at its device value 1.
        t.b.setValue(1);
    }
    thread->wait();
    delete thread;
    QVERIFY(t.container->changedModels().isEmpty());
    const QStringList events = t.events.take();
    QVERIFY(!events.isEmpty());
    // The last signal must report no changes, matching the empty set checked above.
    QCOMPARE(events.last(), QStringLiteral("none"));
    // Each emptying of the set is preceded by a notification that made it non-empty.
    for (qsizetype i = 1; i < events.size(); ++i) {
        if (events[i] == u"none")
            QCOMPARE(events[i - 1], QStringLiteral("pending"));
    }
}

// Factory declared in main.cpp, which runs the object with the others.
std::unique_ptr<QObject> makeContainersTest() {
    return std::make_unique<TestContainers>();
}

#include "test_containers.moc"
