#pragma once

#include "Trend/TrendPoint.h"

#include <QtGlobal>

#include <vector>

// The points of one series, oldest first, in a ring: at most a day of them, and never more than
// one a second for a day, so a day of polling keeps its memory bounded.
class TrendSeries {
public:
    static constexpr qint64 KEPT_MS = 24LL * 60 * 60 * 1000;
    static constexpr qsizetype MAX_POINTS = 24 * 60 * 60;

    // kept: how much older than the newest a point may be (an opened recording keeps more).
    explicit TrendSeries(qsizetype capacity = MAX_POINTS, qint64 kept = KEPT_MS);

    // Drops the oldest point when the ring is full, and those more than a day older than this.
    void append(const TrendPoint& point);
    void clear();

    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    bool isEmpty() const { return m_size == 0; }
    // 0 is the oldest point kept.
    const TrendPoint& at(qsizetype i) const;
    const TrendPoint& last() const { return at(m_size - 1); }
    // The first point at or after the time; size() when there is none.
    qsizetype firstAtOrAfter(qint64 time) const;

private:
    qsizetype m_capacity;
    qint64 m_kept;
    std::vector<TrendPoint> m_ring;
    qsizetype m_first = 0;
    qsizetype m_size = 0;
};
