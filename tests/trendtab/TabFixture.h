#pragma once

#include "Trend/CsvRecorder.h"
#include "Trend/Trend.h"
#include "ValueModels/ReadOnlyModels.h"
#include "Window/TrendTab.h"
#include "support/LogCapture.h"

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
        , tab(trend, recorder) {
        tab.resize(900, 500);
    }
    // One poll a second from `start`: input 1 at 100 to 109 °C, or at a fault where `fault`
    // says so; output 1 at 12 mA, the cold junction at 20 °C.
    void feed(int count, const std::function<bool(int)>& fault = {}) {
        for (int i = 0; i < count; ++i, ++polls) {
            QList<DeviceValue> readings(models.values().size());
            readings[models.values().indexOf(R::internalSensorTemperature())] = DeviceValue(20.0);
            readings[models.values().indexOf(R::externalSensor1Temperature())] =
                DeviceValue(100.0 + polls % 10 + input1Fraction);
            readings[models.values().indexOf(R::output1Current())] = DeviceValue(12000.0);
            readings[models.values().indexOf(R::input1Errors())] =
                DeviceValue(fault && fault(polls) ? 1 : 0);
            trend.addPoll(QDateTime::fromMSecsSinceEpoch(start + polls * 1000LL), readings);
        }
    }
    // Drawn, in all its turns.
    bool settled() const { return tab.redraws() > 0 && !tab.isDrawing(); }
    // Shown, as a user first sees it, and drawn.
    bool showDrawn() {
        tab.show();
        return QTest::qWaitForWindowExposed(&tab) && QTest::qWaitFor([this] { return settled(); });
    }
    qint64 newest() const { return start + (polls - 1) * 1000LL; }
    qint64 pollTime(int poll) const { return start + poll * 1000LL; }
    // Every drawn point of input 1's line pieces.
    QList<QPointF> drawnInput1() const {
        QList<QPointF> all;
        for (const QList<QPointF>& line : tab.drawnLines(Trend::Input1))
            all += line;
        return all;
    }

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
