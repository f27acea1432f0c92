#pragma once

#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"
#include "ValueModels/ReadOnlyModels.h"
#include "Window/TrendTab.h"
#include "support/LogCapture.h"
#include "support/PlotData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTest>

#include <ctime>
#include <functional>

// Times of day as the tests write them out: the labels and tool tips in UTC.
inline void useUtc() {
    qputenv("TZ", "UTC");
    tzset();
}

// The tab over a trend of its own, shown as the only window.
struct TabFixture {
    using R = ReadOnlyModels;

    TabFixture()
        : trend(models.values())
        , recorder(logs.log(), models.values())
        , tab(trend, recorder, &logs.log()) {
        tab.resize(1000, 560);
    }
    // One poll a second from `start`: input 1 at 100 to 109 °C, or at a fault (its error word
    // `errors`) where `fault` says so; output 1 at 12 mA, the cold junction at 20 °C.
    void feed(int count, const std::function<bool(int)>& fault = {}, int errors = 1) {
        for (int i = 0; i < count; ++i, ++polls) {
            QList<DeviceValue> readings(models.values().size());
            readings[models.values().indexOf(R::internalSensorTemperature())] = DeviceValue(20.0);
            readings[models.values().indexOf(R::externalSensor1Temperature())] =
                DeviceValue(input1(polls));
            readings[models.values().indexOf(R::output1Current())] = DeviceValue(12000.0);
            readings[models.values().indexOf(R::input1Errors())] =
                DeviceValue(fault && fault(polls) ? errors : 0);
            trend.addPoll(QDateTime::fromMSecsSinceEpoch(pollTime(polls)), readings);
        }
    }
    double input1(int poll) const { return 100.0 + poll % 10 + input1Fraction; }
    // Shown, as a user first sees it.
    bool show() {
        tab.show();
        return QTest::qWaitForWindowExposed(&tab);
    }
    // The replot the last change asked for, as the event loop comes round once.
    void drawn() { QCoreApplication::processEvents(); }
    qint64 newest() const { return pollTime(polls - 1); }
    qint64 pollTime(int poll) const { return start + poll * 1000LL; }
    QList<QPointF> drawnInput1() const { return graphPoints(tab.line(Trend::Input1)); }

    ReadOnlyModels models;
    LogCapture logs;
    Trend trend;
    CsvRecorder recorder;
    TrendTab tab;
    // 2027-01-15 08:00:00.042 UTC.
    const qint64 start = 1'800'000'000'042LL;
    double input1Fraction = 0.0;
    int polls = 0;
};
