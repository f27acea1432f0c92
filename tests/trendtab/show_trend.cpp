// Pictures of the trend tab as a user sees it, for looking at: a two-channel device over its last
// minute with a sensor fault, a one-channel device, the cursors placed, and a recording opened.
// Values move as a wandering emulator's do. Run under a virtual X server:
//   show_trend FOLDER     (scripts/screenshot-trend.sh)
#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"
#include "ValueModels/ReadOnlyModels.h"
#include "Window/TrendTab.h"
#include "Window/TrendTableDialog.h"
#include "support/LogCapture.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <iostream>

namespace {

using R = ReadOnlyModels;

// A poll of a device whose values wander: input 1 near 160 °C with a sensor fault for 7 s of
// the minute, input 2 near 40 °C, outputs following them within 4 to 20 mA.
QList<DeviceValue> poll(const ReadOnlyModels& models, int i, bool twoChannels) {
    QList<DeviceValue> out(models.values().size());
    const auto set = [&](ValueModel* model, const DeviceValue& value) {
        out[models.values().indexOf(model)] = value;
    };
    const double t = i;
    const double input1 = 160.0 + 6.0 * std::sin(t / 9.0) + 1.5 * std::sin(t / 2.3);
    const double input2 = 40.0 + 3.0 * std::cos(t / 13.0);
    const bool fault = i % 60 >= 35 && i % 60 < 42;
    set(R::internalSensorTemperature(), DeviceValue(23.0 + 0.3 * std::sin(t / 30.0)));
    set(R::externalSensor1Temperature(), DeviceValue(input1));
    set(R::input1Errors(), DeviceValue(fault ? 1 : 0));
    set(R::output1Current(), DeviceValue(fault ? 3600.0 : 4000.0 + (input1 - 140.0) * 400.0));
    set(R::output1Errors(), DeviceValue(1));
    if (twoChannels) {
        set(R::externalSensor2Temperature(), DeviceValue(input2));
        set(R::output2Current(), DeviceValue(4000.0 + input2 * 200.0));
        set(R::input2Errors(), DeviceValue(0));
        set(R::output2Errors(), DeviceValue(1));
    }
    return out;
}

void save(QWidget& widget, const QString& folder, const QString& name) {
    QTest::qWait(300);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget.grab().save(path);
    std::cout << "  " << path.toStdString() << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    ReadOnlyModels models;
    LogCapture logs;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 20 * 60 * 1000;
    QTemporaryDir dir;
    const QString recording = dir.filePath(QStringLiteral("ZELK_Trend_recorded.csv"));

    for (const bool twoChannels : {true, false}) {
        Trend trend(models.values());
        CsvRecorder recorder(logs.log(), models.values());
        trend.setTwoChannels(twoChannels);
        recorder.setTwoChannels(twoChannels);
        if (twoChannels)
            recorder.start(recording);
        TrendTab tab(trend, recorder);
        tab.setConnected(true);
        tab.resize(1300, 760);
        tab.span_comboBox->setCurrentIndex(TrendTab::LastMinute);
        for (int i = 0; i < 20 * 60; ++i) {
            const QList<DeviceValue> readings = poll(models, i, twoChannels);
            const QDateTime time = QDateTime::fromMSecsSinceEpoch(start + i * 1000LL);
            trend.addPoll(time, readings);
            recorder.addPoll(time, readings);
        }
        tab.show();
        if (!QTest::qWaitForWindowExposed(&tab))
            return 1;
        const QString device =
            twoChannels ? QStringLiteral("two-channel") : QStringLiteral("one-channel");
        save(tab, folder, QStringLiteral("trend-") + device);
        if (!twoChannels)
            continue;
        tab.cursors_button->click();
        tab.plot()->replot();
        const auto at = [&tab](qint64 time) {
            return QPoint(int(tab.timeAxis()->coordToPixel(double(time))),
                          tab.plotRect()->rect().center().y());
        };
        const qint64 newest = start + (20 * 60 - 1) * 1000LL;
        QTest::mouseClick(tab.plot(), Qt::LeftButton, Qt::NoModifier, at(newest - 50'000));
        QTest::mouseClick(tab.plot(), Qt::LeftButton, Qt::NoModifier, at(newest - 22'000));
        save(tab, folder, QStringLiteral("trend-cursors"));
        // Onto the fault.
        QTest::mouseClick(tab.plot(), Qt::LeftButton, Qt::NoModifier, at(newest - 20'000));
        save(tab, folder, QStringLiteral("trend-cursor-on-fault"));
        tab.cursors_button->click();
        recorder.stop();
        tab.openRecording(recording);
        // Read off the GUI thread: shown once read.
        if (!QTest::qWaitFor([&tab] { return tab.showsRecording(); }, 20000))
            return 1;
        save(tab, folder, QStringLiteral("trend-opened-recording"));
        tab.span_comboBox->setCurrentIndex(TrendTab::Last10Minutes);
        tab.span_comboBox->activated(TrendTab::Last10Minutes);
        tab.cursors_button->click();
        save(tab, folder, QStringLiteral("trend-opened-recording-10min-cursors"));
        // The figures of the span between the cursors, and the fault events of what is shown.
        tab.statistics_button->click();
        save(*tab.statisticsDialog, folder, QStringLiteral("trend-statistics"));
        tab.faultEvents_button->click();
        save(*tab.eventsDialog, folder, QStringLiteral("trend-events"));
    }
    return 0;
}
