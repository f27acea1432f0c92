/*
 * Turns one channel's points, in time order, into fault events through a small state machine.
 * m_open says the last event is still running, so append extends it, closes it or starts a new
 * one. dropBefore and the queries find events by their end with a binary search, which holds
 * because each event starts after the one before it ends.
 */
#include "Trend/FaultEvents.h"

#include <algorithm>

void FaultEvents::append(const TrendPoint& point) {
    if (point.state == TrendPoint::State::Fault) {
        // A fault point continues the open event unless it starts a new link section; then the old
        // event is closed at its last fault and a new one begins.
        if (m_open && !point.sectionStart) {
            FaultEvent& last = m_events.last();
            last.end = point.time;
            last.errors |= point.errors;
            ++last.polls;
            return;
        }
        if (m_open)
            m_events.last().closed = true;
        m_events.append(FaultEvent{m_channel, point.time, point.time, point.errors, 1, false});
        m_open = true;
        return;
    }
    if (!m_open)
        return;
    // A new link's first point did not see the fault end: it ends where it was last seen.
    if (!point.sectionStart)
        m_events.last().end = point.time;
    m_events.last().closed = true;
    m_open = false;
}

void FaultEvents::dropBefore(qint64 time) {
    const qsizetype keep = firstEndingAtOrAfter(time);
    if (keep > 0)
        m_events.remove(0, keep);
}

void FaultEvents::clear() {
    m_events.clear();
    m_open = false;
}

qsizetype FaultEvents::firstEndingAtOrAfter(qint64 time) const {
    // Events do not overlap, so their ends are in order too.
    return std::partition_point(m_events.begin(), m_events.end(),
                                [time](const FaultEvent& e) { return e.end < time; }) -
           m_events.begin();
}

QList<FaultEvent> FaultEvents::between(qint64 from, qint64 to) const {
    QList<FaultEvent> out;
    for (qsizetype i = firstEndingAtOrAfter(from); i < m_events.size(); ++i) {
        if (m_events[i].start > to)
            break;
        out.append(m_events[i]);
    }
    return out;
}

qint64 FaultEvents::faultyTime(qint64 from, qint64 to) const {
    qint64 sum = 0;
    for (const FaultEvent& e : between(from, to))
        sum += std::max<qint64>(0, std::min(e.end, to) - std::max(e.start, from));
    return sum;
}

FaultEvents FaultEvents::of(const TrendSeries& series, Trend::Channel channel) {
    FaultEvents events(channel);
    for (qsizetype i = 0; i < series.size(); ++i)
        events.append(series.at(i));
    return events;
}
