#pragma once

#include "Trend/TrendSeries.h"

#include <QtGlobal>

#include <optional>

// What two cursors read off one series: the point each stands on and, from one to the other
// (both included), the lowest, highest and mean of the values; faults and unread points take no
// part in them but are counted.
class CursorStatistics {
public:
    struct Between {
        qsizetype values = 0;
        qsizetype faults = 0;
        double low = 0;
        double high = 0;
        double mean = 0;
    };

    // The position of the point nearest to the time (the earlier of two as near); -1 for an
    // empty series.
    static qsizetype nearest(const TrendSeries& series, qint64 time);
    // The point at exactly that time, if the series has one.
    static std::optional<TrendPoint> pointAt(const TrendSeries& series, qint64 time);
    // Over the points from `from` to `to`, either way round.
    static Between between(const TrendSeries& series, qint64 from, qint64 to);
};
