#include "Trend/TrendSeries.h"

#include <algorithm>

TrendSeries::TrendSeries(qsizetype capacity, qint64 kept)
    : m_capacity(std::max<qsizetype>(capacity, 1))
    , m_kept(kept) {}

void TrendSeries::append(const TrendPoint& point) {
    while (m_size > 0 && point.time - at(0).time > m_kept) {
        m_first = (m_first + 1) % qsizetype(m_ring.size());
        --m_size;
    }
    if (m_size == qsizetype(m_ring.size()) && m_size < m_capacity) {
        // Still growing: the ring's list grows with its points.
        std::rotate(m_ring.begin(), m_ring.begin() + m_first, m_ring.end());
        m_first = 0;
        // Room for the whole ring at once, never beyond the capacity: its pages are taken only as
        // points come, and no steps of growth leave freed blocks that the allocator keeps.
        if (m_ring.capacity() == 0)
            m_ring.reserve(std::size_t(m_capacity));
        m_ring.push_back(point);
        ++m_size;
        return;
    }
    if (m_size == qsizetype(m_ring.size())) {
        m_ring[std::size_t(m_first)] = point;
        m_first = (m_first + 1) % qsizetype(m_ring.size());
        return;
    }
    m_ring[std::size_t((m_first + m_size) % qsizetype(m_ring.size()))] = point;
    ++m_size;
}

void TrendSeries::clear() {
    m_ring.clear();
    m_ring.shrink_to_fit();
    m_first = 0;
    m_size = 0;
}

const TrendPoint& TrendSeries::at(qsizetype i) const {
    return m_ring[std::size_t((m_first + i) % qsizetype(m_ring.size()))];
}

qsizetype TrendSeries::firstAtOrAfter(qint64 time) const {
    qsizetype low = 0;
    qsizetype high = m_size;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (at(middle).time < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
