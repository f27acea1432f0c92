// The view's channel displays (input mode, indicators, error-current tool tips, error colours)
// and the second-channel switch, checked against a snapshot of the whole window so that each
// case names exactly the widgets that changed.
#include "EventOrder.h"
#include "Resources/Resources.h"
#include "ViewSnapshot.h"
#include "Window/MainView.h"
#include "support/SecondChannelWidgets.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace {

// The exact tool tip the view puts on an error-current edit; compared character for character.
const QString kWarning = QStringLiteral("Ток ошибки не должен входить в диапазон измерений");

// Its order is the order in which the view must hide these widgets, checked through HideToParent
// events.
const QStringList& kSecondChannel = secondChannelWidgets();

// Inside the two second-channel containers: they leave the screen with their container but keep
// their own flags.
const QStringList kInsideContainers{
    QStringLiteral("input2ColdThValue_frame"), QStringLiteral("input2ColdThValue_label"),
    QStringLiteral("input2ColdThValue_lineEdit"), QStringLiteral("output2Readings_label"),
    QStringLiteral("output2Readings_lineEdit")};

// Same order as the four flags of changeErrorCurrentView, and as the tool tip events must arrive.
const QStringList kErrorCurrentEdits{
    QStringLiteral("errorSensor_lineEdit"), QStringLiteral("errorMin_lineEdit"),
    QStringLiteral("errorMax_lineEdit"), QStringLiteral("errorInput_lineEdit")};

// The labels changeErrorState may colour: the input caption, and the output caption and reading,
// of each channel.
const QStringList kChannelLabels{
    QStringLiteral("label_input1"),  QStringLiteral("label_input2"),
    QStringLiteral("label_output1"), QStringLiteral("output1RealValue_label"),
    QStringLiteral("label_output2"), QStringLiteral("output2RealValue_label")};

// "name field" entries as ViewSnapshot::diff reports them.
QStringList changes(const QStringList& names, const QString& field) {
    // For example names a and b with field pixmap give a pixmap and b pixmap.
    QStringList out;
    for (const QString& name : names)
        out << name + u' ' + field;
    return out;
}

// One line, so that a failed comparison shows every entry.
QString joined(const QStringList& list) {
    return list.join(QStringLiteral("; "));
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The second channel's widgets leaving (or coming back to) the screen.
QStringList secondChannelSwitched() {
    // Container widgets change both their own flag and their page visibility, while widgets inside
    // keep their flags and only leave the page; the sort matches diff's order.
    return sorted(changes(kSecondChannel, QStringLiteral("hidden")) +
                  changes(kSecondChannel, QStringLiteral("shown")) +
                  changes(kInsideContainers, QStringLiteral("shown")));
}

// Outputs other than 1 and 2 give no labels, which the tests read as expecting no change at all.
QStringList indicators(int output) {
    if (output != 1 && output != 2)
        return {};
    const QString n = QString::number(output);
    return {QStringLiteral("sensor%1Indicator_label").arg(n),
            QStringLiteral("min%1Indicator_label").arg(n),
            QStringLiteral("max%1Indicator_label").arg(n),
            QStringLiteral("input%1Indicator_label").arg(n)};
}

} // namespace

// Each test gets a new window from init, taken apart in cleanup, and compares snapshots taken
// before and after one call, so any extra change shows up in the diff.
class TestMainViewChannels : public QObject {
    Q_OBJECT

private:
    // Held by pointer so cleanup can destroy each window before init builds the next.
    std::unique_ptr<MainView> view;

    // findChild searches the whole tree and gives null for a missing name; init checks every
    // listed name first.
    QWidget* widget(const QString& name) const { return view->findChild<QWidget*>(name); }
    QLabel* label(const QString& name) const { return view->findChild<QLabel*>(name); }
    ViewSnapshot snapshot() const { return ViewSnapshot(*view); }

    // On its tab page (the settings and state tabs stay hidden until a device connects).
    bool onPage(const QString& name) const {
        QWidget* w = widget(name);
        QWidget* page = w;
        // Climbs to the nearest ancestor whose name ends in _tab; without one the result is false.
        while (page && !page->objectName().endsWith(QStringLiteral("_tab")))
            page = page->parentWidget();
        // isVisibleTo the page ignores whether the tab is current or the window shown.
        return w && page && w->isVisibleTo(page);
    }

    // The input-mode widgets as the mode other than the given one leaves them.
    void prepareInputs(bool thermocouple) {
        // For thermocouple true, other is false: scheme boxes enabled, cold-junction boxes
        // disabled, value frames hidden and the input 2 mode box disabled, so the call has to flip
        // each of them.
        const bool other = !thermocouple;
        view->ui->input1Scheme_comboBox->setEnabled(!other);
        view->ui->input1ColdTh_comboBox->setEnabled(other);
        view->ui->input1ColdThValue_frame->setVisible(other);
        view->ui->input2Mode_comboBox->setEnabled(other);
        view->ui->input2Scheme_comboBox->setEnabled(!other);
        view->ui->input2ColdTh_comboBox->setEnabled(other);
        view->ui->input2ColdThValue_frame->setVisible(other);
    }

private Q_SLOTS:
    void init() {
        view = std::make_unique<MainView>(QStringLiteral("1.0.0"), QStringLiteral("01.01.2024"));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Checking each name here keeps later lookups from dereferencing null; the message names
        // the one missing.
        for (const QString& name : kSecondChannel + kInsideContainers + kErrorCurrentEdits +
                                       kChannelLabels + indicators(1))
            QVERIFY2(widget(name), qPrintable(name));
    }

    void cleanup() { view.reset(); }

    void builtInDiscs() {
        QVERIFY(!view->redCircle.isNull());
        QVERIFY(!view->greenCircle.isNull());
        // Different cache keys show that the view holds two distinct pixmaps, which the indicator
        // checks tell apart by key.
        QVERIFY(view->redCircle.cacheKey() != view->greenCircle.cacheKey());
        // A pixmap keeps its pixels premultiplied; compare them so.
        const auto pixels = [](const QImage& image) {
            return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        QCOMPARE(pixels(view->redCircle.toImage()),
                 pixels(QImage(QStringLiteral(":/red_circle.png"))));
        QCOMPARE(pixels(view->greenCircle.toImage()),
                 pixels(QImage(QStringLiteral(":/green_circle.png"))));
    }

    // Mode 1 is a thermocouple; every other mode, 7 included, must give the resistance thermometer
    // layout. Inputs other than 1 and 2 must change nothing.
    void changeInputMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("input");
        QTest::addColumn<QStringList>("changed");

        // Written already in diff's sorted order, hidden before shown and ColdThValue before
        // ColdTh_, since it is compared without sorting. Only input 1 also switches the input 2
        // mode box.
        const QStringList input1{QStringLiteral("input1ColdThValue_frame hidden"),
                                 QStringLiteral("input1ColdThValue_frame shown"),
                                 QStringLiteral("input1ColdThValue_label shown"),
                                 QStringLiteral("input1ColdThValue_lineEdit shown"),
                                 QStringLiteral("input1ColdTh_comboBox enabled"),
                                 QStringLiteral("input1Scheme_comboBox enabled"),
                                 QStringLiteral("input2Mode_comboBox enabled")};
        const QStringList input2{QStringLiteral("input2ColdThValue_frame hidden"),
                                 QStringLiteral("input2ColdThValue_frame shown"),
                                 QStringLiteral("input2ColdThValue_label shown"),
                                 QStringLiteral("input2ColdThValue_lineEdit shown"),
                                 QStringLiteral("input2ColdTh_comboBox enabled"),
                                 QStringLiteral("input2Scheme_comboBox enabled")};
        QTest::newRow("thermocouple on input 1") << 1 << 1 << input1;
        QTest::newRow("resistance thermometer on input 1") << 0 << 1 << input1;
        QTest::newRow("unknown mode on input 2") << 7 << 2 << input2;
        QTest::newRow("thermocouple on input 2") << 1 << 2 << input2;
        QTest::newRow("resistance thermometer on input 2") << 0 << 2 << input2;
        QTest::newRow("thermocouple on input 3") << 1 << 3 << QStringList();
        QTest::newRow("resistance thermometer on input 3") << 0 << 3 << QStringList();
        QTest::newRow("thermocouple on input 0") << 1 << 0 << QStringList();
    }

    void changeInputMode() {
        QFETCH(int, mode);
        QFETCH(int, input);
        QFETCH(QStringList, changed);
        // Any mode other than 1 expects the resistance thermometer state, so mode 7 behaves like
        // 0.
        const bool thermocouple = mode == 1;
        prepareInputs(thermocouple);
        const ViewSnapshot before = snapshot();

        view->changeInputMode(mode, input);

        QCOMPARE(joined(ViewSnapshot::diff(before, snapshot())), joined(changed));
        if (input == 1 || input == 2) {
            const QString n = QString::number(input);
            QCOMPARE(widget(QStringLiteral("input%1Scheme_comboBox").arg(n))->isEnabled(),
                     !thermocouple);
            QCOMPARE(widget(QStringLiteral("input%1ColdTh_comboBox").arg(n))->isEnabled(),
                     thermocouple);
            // The value line edit is on its page only while its frame is visible, which the
            // thermocouple needs.
            QCOMPARE(onPage(QStringLiteral("input%1ColdThValue_lineEdit").arg(n)), thermocouple);
        }
        if (input == 1)
            QCOMPARE(view->ui->input2Mode_comboBox->isEnabled(), thermocouple);
        // The outer frame of input 2 belongs to the second-channel switch alone.
        QVERIFY(onPage(QStringLiteral("input2ColdThValue_outer_frame")));
    }

    // Flags run sensor, lower limit, upper limit, input, output; the fifth selects no disc, as the
    // rows with it false and true show.
    void changeIndicators_data() {
        QTest::addColumn<int>("output");
        QTest::addColumn<QList<bool>>("flags");
        QTest::addColumn<QString>("discs"); // sensor, lower, upper, input: G green, R red

        using Flags = QList<bool>;
        QTest::newRow("output 1 without errors")
            << 1 << Flags{true, true, true, true, true} << QStringLiteral("GGGG");
        QTest::newRow("output 1 sensor and input")
            << 1 << Flags{false, true, true, false, true} << QStringLiteral("RGGR");
        QTest::newRow("output 2 lower limit, output flag false")
            << 2 << Flags{true, false, true, true, false} << QStringLiteral("GRGG");
        QTest::newRow("output 2 all errors")
            << 2 << Flags{false, false, false, false, true} << QStringLiteral("RRRR");
        QTest::newRow("output 0") << 0 << Flags{false, false, false, false, false} << QString();
        QTest::newRow("output 3") << 3 << Flags{false, true, false, true, true} << QString();
    }

    void changeIndicators() {
        QFETCH(int, output);
        QFETCH(QList<bool>, flags);
        QFETCH(QString, discs);
        const QStringList labels = indicators(output);
        const auto check = [&](bool inverted) {
            for (qsizetype i = 0; i < labels.size(); ++i) {
                // True when the disc should be green: a G in discs, flipped on the inverted pass.
                const bool green = (discs[i] == u'G') != inverted;
                const QPixmap& disc = green ? view->greenCircle : view->redCircle;
                QVERIFY2(label(labels[i])->pixmap().cacheKey() == disc.cacheKey(),
                         qPrintable(labels[i]));
            }
        };

        // From blank indicators, then with every flag the other way round.
        for (const bool inverted : {false, true}) {
            // The second pass inverts every flag, so each of the four indicators must change once
            // more; for outputs 0 and 3 the label list is empty and the diff must be too.
            const ViewSnapshot before = snapshot();
            const auto f = [&](int i) { return flags[i] != inverted; };
            view->changeIndicators(output, f(0), f(1), f(2), f(3), f(4));
            QCOMPARE(joined(ViewSnapshot::diff(before, snapshot())),
                     joined(sorted(changes(labels, QStringLiteral("pixmap")))));
            check(inverted);
        }
    }

    void outputFlagChangesNothing() {
        view->changeIndicators(1, true, false, true, false, true);
        const ViewSnapshot before = snapshot();
        // Only the output flag differs from the first call.
        view->changeIndicators(1, true, false, true, false, false);
        QCOMPARE(joined(ViewSnapshot::diff(before, snapshot())), QString());
    }

    // setBefore presets all four tool tips to the warning, otherwise to empty; changed lists only
    // those whose tip differs from the preset, for example all four warned and then min and max
    // cleared.
    void changeErrorCurrentView_data() {
        QTest::addColumn<bool>("setBefore");
        QTest::addColumn<QList<bool>>("flags");
        QTest::addColumn<QStringList>("changed");

        using Flags = QList<bool>;
        const QString tip = QStringLiteral(" toolTip");
        QTest::newRow("sensor and input from none")
            << false << Flags{true, false, false, true}
            << QStringList{u"errorInput_lineEdit"_qs + tip, u"errorSensor_lineEdit"_qs + tip};
        QTest::newRow("sensor and input over all")
            << true << Flags{true, false, false, true}
            << QStringList{u"errorMax_lineEdit"_qs + tip, u"errorMin_lineEdit"_qs + tip};
        QTest::newRow("limits from none")
            << false << Flags{false, true, true, false}
            << QStringList{u"errorMax_lineEdit"_qs + tip, u"errorMin_lineEdit"_qs + tip};
        QTest::newRow("all from none") << false << Flags{true, true, true, true}
                                       << sorted(changes(kErrorCurrentEdits, u"toolTip"_qs));
        QTest::newRow("none over all") << true << Flags{false, false, false, false}
                                       << sorted(changes(kErrorCurrentEdits, u"toolTip"_qs));
        QTest::newRow("none from none")
            << false << Flags{false, false, false, false} << QStringList();
        QTest::newRow("all over all") << true << Flags{true, true, true, true} << QStringList();
    }

    void changeErrorCurrentView() {
        QFETCH(bool, setBefore);
        QFETCH(QList<bool>, flags);
        QFETCH(QStringList, changed);
        QList<QWidget*> edits;
        for (const QString& name : kErrorCurrentEdits) {
            edits << widget(name);
            edits.back()->setToolTip(setBefore ? kWarning : QString());
        }
        const ViewSnapshot before = snapshot();
        // Logs ToolTipChange events on the four edits in the order they arrive.
        const EventOrder order(QEvent::ToolTipChange, edits);

        view->changeErrorCurrentView(flags[0], flags[1], flags[2], flags[3]);

        QCOMPARE(joined(ViewSnapshot::diff(before, snapshot())), joined(changed));
        for (qsizetype i = 0; i < edits.size(); ++i)
            QCOMPARE(edits[i]->toolTip(), flags[i] ? kWarning : QString());
        // Every call sets all four, unchanged ones included.
        QCOMPARE(order.names(), kErrorCurrentEdits);
    }

    void changeErrorState_data() {
        QTest::addColumn<bool>("isOutput");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("noError");
        QTest::addColumn<QStringList>("labels");

        // Input n colours only its caption, output n its caption and reading; channels 0 and 3
        // colour nothing.
        const auto labelsOf = [](bool isOutput, int channel) -> QStringList {
            if (channel != 1 && channel != 2)
                return {};
            const QString n = QString::number(channel);
            if (!isOutput)
                return {QStringLiteral("label_input") + n};
            return {QStringLiteral("label_output") + n,
                    QStringLiteral("output%1RealValue_label").arg(n)};
        };
        // Two kinds times four channels times two states give 16 rows, named like output 2, no
        // error.
        for (const bool isOutput : {false, true}) {
            for (int channel = 0; channel <= 3; ++channel) {
                for (const bool noError : {false, true}) {
                    const QString row = QStringLiteral("%1 %2, %3")
                                            .arg(isOutput ? u"output"_qs : u"input"_qs)
                                            .arg(channel)
                                            .arg(noError ? u"no error"_qs : u"error"_qs);
                    QTest::newRow(qPrintable(row))
                        << isOutput << channel << noError << labelsOf(isOutput, channel);
                }
            }
        }
    }

    void changeErrorState() {
        QFETCH(bool, isOutput);
        QFETCH(int, channel);
        QFETCH(bool, noError);
        QFETCH(QStringList, labels);
        // Clearing an error starts from every channel in error.
        if (noError) {
            for (const QString& name : kChannelLabels)
                widget(name)->setPalette(view->redPalette);
        }
        // When setting an error, the labels start with their default palette, so only the targeted
        // ones may turn red.
        const ViewSnapshot before = snapshot();

        view->changeErrorState(isOutput, channel, noError);

        QCOMPARE(joined(ViewSnapshot::diff(before, snapshot())),
                 joined(sorted(changes(labels, QStringLiteral("palette")))));
        // An error must be pure red in every group.
        const QColor red(255, 0, 0);
        for (const QString& name : labels) {
            const QWidget* w = widget(name);
            // All three colour groups and both text roles are checked, so the colour holds in an
            // inactive or disabled window too.
            for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                for (const auto role : {QPalette::WindowText, QPalette::Text}) {
                    const QColor expected = noError ? view->defaultPalette.color(group, role) : red;
                    QCOMPARE(w->palette().color(group, role), expected);
                }
            }
            // The colour must come from the palette, not from a style sheet.
            QVERIFY(w->styleSheet().isEmpty());
            // The red palette changes the text only: the background still comes from the frame.
            QCOMPARE(w->palette().color(QPalette::Window),
                     w->parentWidget()->palette().color(QPalette::Window));
        }
    }

    // Hiding must reach exactly the second-channel widgets, in list order, and showing again must
    // bring back a window equal to the first snapshot.
    void secondChannelHiddenExactly() {
        const ViewSnapshot before = snapshot();
        QList<QWidget*> watched;
        for (const QString& name : kSecondChannel)
            watched << widget(name);
        // HideToParent arrives when a widget is itself hidden, so the log shows which widgets the
        // view hid directly and in what order.
        const EventOrder order(QEvent::HideToParent, watched);

        view->setVisibleSecondChannel(false);

        QCOMPARE(joined(ViewSnapshot::diff(before, snapshot())), joined(secondChannelSwitched()));
        QCOMPARE(order.names(), kSecondChannel);
        for (const QString& name : kSecondChannel)
            QVERIFY2(!onPage(name), qPrintable(name));

        view->setVisibleSecondChannel(true);
        // Showing again must undo every change, the inner widgets' flags included.
        QCOMPARE(joined(ViewSnapshot::diff(before, snapshot())), QString());
    }

    void secondChannelRepeated_data() {
        QTest::addColumn<bool>("visible");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }

    // A second call with the same value must change nothing; showing on a new window changes
    // nothing at all, as the second channel starts visible.
    void secondChannelRepeated() {
        QFETCH(bool, visible);
        const ViewSnapshot fresh = snapshot();
        view->setVisibleSecondChannel(visible);
        const ViewSnapshot first = snapshot();
        QCOMPARE(joined(ViewSnapshot::diff(fresh, first)),
                 joined(visible ? QStringList() : secondChannelSwitched()));
        view->setVisibleSecondChannel(visible);
        QCOMPARE(joined(ViewSnapshot::diff(first, snapshot())), QString());
    }

    // Whatever hid a widget inside a container before still holds once the container is back.
    void innerVisibilitySurvives_data() {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("sibling");
        // An empty sibling means there is no neighbour to check; for the output source pair,
        // hiding one must leave the other on its page.
        QTest::newRow("cold-junction value") << u"input2ColdThValue_frame"_qs << QString();
        QTest::newRow("output source label")
            << u"output2Readings_label"_qs << u"output2Readings_lineEdit"_qs;
        QTest::newRow("output source line edit")
            << u"output2Readings_lineEdit"_qs << u"output2Readings_label"_qs;
    }

    void innerVisibilitySurvives() {
        QFETCH(QString, inner);
        QFETCH(QString, sibling);
        // The cold-junction frame is hidden the way the view does it, by a resistance thermometer
        // on input 2; the others are hidden directly.
        if (inner == u"input2ColdThValue_frame")
            view->changeInputMode(0, 2);
        else
            widget(inner)->hide();
        const ViewSnapshot before = snapshot();

        view->setVisibleSecondChannel(false);
        // While the container is away, the inner widget stays hidden.
        QVERIFY(widget(inner)->isHidden());
        view->setVisibleSecondChannel(true);

        QCOMPARE(joined(ViewSnapshot::diff(before, snapshot())), QString());
        QVERIFY(widget(inner)->isHidden());
        // Off its page because of its own flag alone: its parent is back on the page.
        QVERIFY(!onPage(inner));
        QVERIFY(onPage(widget(inner)->parentWidget()->objectName()));
        if (!sibling.isEmpty())
            QVERIFY(onPage(sibling));
    }

    // Indicators, colours and tool tips set while the channel is hidden are there when it shows.
    void hiddenChannelKeepsItsState() {
        view->setVisibleSecondChannel(false);
        const ViewSnapshot hidden = snapshot();
        // Flags false, true, true, false give a red sensor, green lower, green upper and red input
        // disc.
        view->changeIndicators(2, false, true, true, false, true);
        view->changeErrorState(false, 2, false);
        view->changeErrorState(true, 2, false);
        view->changeInputMode(1, 2);
        const ViewSnapshot updated = snapshot();
        // All four pixmaps change and three labels turn red, while the thermocouple on input 2
        // shows only in the scheme box's enabled flag, the other input 2 widgets being already as
        // that mode leaves them or off the page.
        QCOMPARE(joined(ViewSnapshot::diff(hidden, updated)),
                 joined(sorted(changes(indicators(2), u"pixmap"_qs) +
                               QStringList{u"input2Scheme_comboBox enabled"_qs,
                                           u"label_input2 palette"_qs, u"label_output2 palette"_qs,
                                           u"output2RealValue_label palette"_qs})));

        view->setVisibleSecondChannel(true);

        // Showing brings back only the switch itself; everything set while hidden stays.
        QCOMPARE(joined(ViewSnapshot::diff(updated, snapshot())), joined(secondChannelSwitched()));
        QCOMPARE(view->ui->sensor2Indicator_label->pixmap().cacheKey(), view->redCircle.cacheKey());
        QCOMPARE(view->ui->min2Indicator_label->pixmap().cacheKey(), view->greenCircle.cacheKey());
        QCOMPARE(view->ui->label_input2->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(view->ui->output2RealValue_label->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
        // The thermocouple set while hidden made the cold-junction value reachable.
        QVERIFY(onPage(QStringLiteral("input2ColdThValue_lineEdit")));
    }
};

int main(int argc, char* argv[]) {
    // As the program does: the images are registered before the application object exists.
    registerResources();
    QApplication app(argc, argv);
    // qExec runs the private slots in declaration order, each with init before and cleanup after,
    // and feeds each test its _data rows.
    TestMainViewChannels test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainview_channels.moc"
