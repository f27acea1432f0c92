#pragma once

#include "Trend/Trend.h"

#include <QList>
#include <QtGlobal>

// A run of faulty polls of one channel, told as one event. It ends with the first poll after it
// that is no fault; one still under way, or cut by a new link, ends at its last faulty poll.
struct FaultEvent {
    Trend::Channel channel = Trend::Input1;
    qint64 start = 0;
    qint64 end = 0;
    // The error bits seen in any of its polls.
    quint16 errors = 0;
    qint64 polls = 0;
    // Ended by a poll that was no fault.
    bool closed = false;

    qint64 duration() const { return end - start; }
};

// The fault events of one channel, kept up to date as its points come, oldest first.
class FaultEvents {
public:
    explicit FaultEvents(Trend::Channel channel = Trend::Input1)
        : m_channel(channel) {}

    void append(const TrendPoint& point);
    // Those that ended before the time go (the trend let their points go).
    void dropBefore(qint64 time);
    void clear();

    const QList<FaultEvent>& events() const { return m_events; }
    // Those that overlap [from, to].
    QList<FaultEvent> between(qint64 from, qint64 to) const;
    // The first that ends at or after the time; events().size() when there is none.
    qsizetype firstEndingAtOrAfter(qint64 time) const;
    // How much of [from, to] was under a fault.
    qint64 faultyTime(qint64 from, qint64 to) const;

    // The events of every series of a trend.
    static FaultEvents of(const TrendSeries& series, Trend::Channel channel);

private:
    Trend::Channel m_channel;
    QList<FaultEvent> m_events;
    bool m_open = false;
};
