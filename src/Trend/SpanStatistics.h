#pragma once

#include "Trend/Trend.h"

#include <QtGlobal>

class FaultEvents;

// What one series holds over a span of time, as an engineer copies it into a report: its first
// and last point, how many, the lowest and highest value with their times, the mean and the
// standard deviation of the values, and the time it was under a fault.
struct SpanStatistics {
    qint64 first = 0;
    qint64 last = 0;
    qsizetype points = 0;
    qsizetype values = 0;
    double low = 0;
    qint64 lowAt = 0;
    double high = 0;
    qint64 highAt = 0;
    double mean = 0;
    double deviation = 0;
    qint64 faultyMs = 0;

    // Over the points in [from, to], either way round.
    static SpanStatistics of(const TrendSeries& series, const FaultEvents& events, qint64 from,
                             qint64 to);
};
