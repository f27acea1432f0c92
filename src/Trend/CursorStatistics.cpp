/*
 * Reads cursor values off a TrendSeries, using its firstAtOrAfter to find where a time falls. The
 * static functions keep no state: nearest snaps a cursor to a point, pointAt looks for an exact
 * one, and between gathers the lowest, highest and mean of readable values over a span.
 */
#include "Trend/CursorStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

qsizetype CursorStatistics::nearest(const TrendSeries& series, qint64 time) {
    if (series.isEmpty())
        return -1;
    const qsizetype after = series.firstAtOrAfter(time);
    if (after == 0)
        return 0;
    if (after == series.size())
        return after - 1;
    // Ties go to the earlier point: with points at 10 and 20, time 15 gives 5 <= 5 and so the
    // earlier position. Times outside the series snap to its first or last point.
    return time - series.at(after - 1).time <= series.at(after).time - time ? after - 1 : after;
}

std::optional<TrendPoint> CursorStatistics::pointAt(const TrendSeries& series, qint64 time) {
    const qsizetype at = series.firstAtOrAfter(time);
    if (at < series.size() && series.at(at).time == time)
        return series.at(at);
    return std::nullopt;
}

CursorStatistics::Between CursorStatistics::between(const TrendSeries& series, qint64 from,
                                                    qint64 to) {
    if (to < from)
        std::swap(from, to);
    Between out;
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    double sum = 0;
    for (qsizetype i = series.firstAtOrAfter(from); i < series.size(); ++i) {
        const TrendPoint& point = series.at(i);
        if (point.time > to)
            break;
        // Faults are counted and skipped. Points that are neither Value nor Fault, and non-finite
        // values, are skipped without being counted.
        if (point.state == TrendPoint::State::Fault) {
            ++out.faults;
            continue;
        }
        if (point.state != TrendPoint::State::Value || !std::isfinite(point.value))
            continue;
        ++out.values;
        low = std::min(low, double(point.value));
        high = std::max(high, double(point.value));
        sum += double(point.value);
    }
    // With no values, low, high and mean stay 0, so callers check values first.
    if (out.values > 0) {
        out.low = low;
        out.high = high;
        out.mean = sum / double(out.values);
    }
    return out;
}
