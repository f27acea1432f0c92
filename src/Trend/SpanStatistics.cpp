#include "Trend/SpanStatistics.h"

#include "Trend/FaultEvents.h"

#include <cmath>

// Scans the points of one series between from and to in a single pass. It counts every point, but
// only finite Value points go into low, high, mean and deviation; the faulty time of the span
// comes from events.
SpanStatistics SpanStatistics::of(const TrendSeries& series, const FaultEvents& events, qint64 from,
                                  qint64 to) {
    if (to < from)
        std::swap(from, to);
    SpanStatistics out;
    // Welford's running mean and spread: a week of values near 150 °C keeps its digits.
    double mean = 0;
    double spread = 0;
    for (qsizetype i = series.firstAtOrAfter(from); i < series.size(); ++i) {
        const TrendPoint& point = series.at(i);
        if (point.time > to)
            break;
        if (out.points == 0)
            out.first = point.time;
        out.last = point.time;
        ++out.points;
        if (point.state != TrendPoint::State::Value || !std::isfinite(point.value))
            continue;
        const double value = point.value;
        // Strict comparisons keep the earliest time when the low or the high repeats.
        if (out.values == 0 || value < out.low) {
            out.low = value;
            out.lowAt = point.time;
        }
        if (out.values == 0 || value > out.high) {
            out.high = value;
            out.highAt = point.time;
        }
        ++out.values;
        const double delta = value - mean;
        mean += delta / double(out.values);
        spread += delta * (value - mean);
    }
    out.mean = mean;
    // The sample deviation, over values - 1: values 1, 2, 3 give mean 2, spread 2 and deviation 1.
    // Fewer than two values give 0.
    out.deviation = out.values > 1 ? std::sqrt(spread / double(out.values - 1)) : 0.0;
    out.faultyMs = events.faultyTime(from, to);
    return out;
}
