#pragma once

#include "Trend/FaultEvents.h"

#include <QList>
#include <QStringList>

#include <array>

class TrendPlotFeed;

// The rows of the tab's tables for a span of a trend: each channel's statistics, and the fault
// events in time order.
class TrendReport {
public:
    using Shown = std::array<bool, Trend::CHANNELS>;

    static QStringList statisticsHeader();
    static QList<QStringList> statisticsRows(const Trend& trend, const TrendPlotFeed& feed,
                                             const Shown& shown, qint64 from, qint64 to);
    static QStringList eventsHeader();
    static QList<FaultEvent> events(const TrendPlotFeed& feed, const Shown& shown, qint64 from,
                                    qint64 to);
    static QList<QStringList> eventRows(const QList<FaultEvent>& events);
};
