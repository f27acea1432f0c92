// Opens the main view as after connecting, with input 1 a thermocouple, input 2 a resistance
// thermometer, a few indicators and channel captions red, and saves the settings and state tabs
// in the two-channel and then the one-channel layout into the folder given as the first argument
// (default "screenshots"): channels-<layout>-<tab>.png and channels-<layout>-<tab>-content.png.
#include "Resources/Resources.h"
#include "Window/MainView.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// What the binders would show; the view leaves texts alone.
void fillReadings(Ui_MainWindow& ui) {
    // Fixed readings for the outputs and the sensors, so the images show numbers instead of empty
    // labels.
    const std::pair<QLabel*, const char*> readings[] = {
        {ui.output1RealValue_label, "3.60"},
        {ui.output2RealValue_label, "21.50"},
        {ui.internalSensorTemperature_label, "24.8"},
        {ui.internalSensorTemperature2_label, "24.8"},
        {ui.externalSensor1Temperature_label, "101.3"},
        {ui.externalSensor2Temperature_label, "-"},
        {ui.output1Current_label, "3.60"},
        {ui.output2Current_label, "21.50"},
    };
    for (const auto& [label, text] : readings)
        label->setText(QString::fromUtf8(text));
}

// Grows the scroll area's content to at least its size-hint height, so the -content image holds
// the whole page and not just what fits on screen. The content image is only taken if the window
// image saved.
bool save(QWidget& window, QScrollArea* area, const QString& stem) {
    QWidget* content = area->widget();
    content->resize(content->width(), std::max(content->height(), content->sizeHint().height()));
    const bool saved = window.grab().save(stem + QStringLiteral(".png")) &&
                       content->grab().save(stem + QStringLiteral("-content.png"));
    if (saved)
        std::printf("%s.png\n", qPrintable(stem));
    else
        std::fprintf(stderr, "cannot save %s\n", qPrintable(stem));
    return saved;
}

} // namespace

int main(int argc, char* argv[]) {
    // Registered before the application object, as in the program itself.
    registerResources();
    QApplication app(argc, argv);
    // A fixed style keeps the images independent of the platform's default style.
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }

    MainView view(QStringLiteral("1.0.0"), QStringLiteral("01.01.2024"));
    view.resize(1300, 950);
    view.show();
    // The grabs below need a shown window.
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    view.on_connected();
    Ui_MainWindow& ui = *view.ui;
    fillReadings(ui);
    // Mode 1 puts a thermocouple on input 1 and mode 0 a resistance thermometer on input 2.
    view.changeInputMode(1, 1);
    view.changeInputMode(0, 2);
    // Flags run sensor, lower limit, upper limit, input, output; output 1 gets a red lower-limit
    // disc and output 2 a red sensor disc.
    view.changeIndicators(1, true, false, true, true, true);
    view.changeIndicators(2, false, true, true, true, true);
    view.changeErrorState(false, 1, false);
    view.changeErrorState(false, 2, true);
    view.changeErrorState(true, 1, true);
    view.changeErrorState(true, 2, false);
    // Only the second flag is set, so only the lower-limit edit gets the warning tool tip.
    view.changeErrorCurrentView(false, true, false, false);

    int failures = 0;
    for (const bool twoChannels : {true, false}) {
        view.setVisibleSecondChannel(twoChannels);
        const QString layout = twoChannels ? QStringLiteral("two") : QStringLiteral("one");
        const std::pair<int, QScrollArea*> tabs[] = {{1, ui.settings_scrollArea},
                                                     {2, ui.status_scrollArea}};
        for (const auto& [index, area] : tabs) {
            ui.tabWidget->setCurrentIndex(index);
            // Gives the tab switch time to lay out and paint before grabbing.
            QTest::qWait(200);
            const QString stem =
                QStringLiteral("%1/channels-%2-%3")
                    .arg(folder, layout, ui.tabWidget->widget(index)->objectName());
            if (!save(view, area, stem))
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
