#pragma once

#include "Trend/FaultEvents.h"
#include "Trend/Trend.h"
#include "Window/TrendGraphData.h"

#include <QSharedPointer>

#include <array>
#include <atomic>

// What the plot draws of a trend, made of its points: each channel's line (broken at a fault, a
// value not read and a new link) and its fault events. Free of the plot itself, so a recording's
// can be made off the GUI thread and handed over whole.
class TrendPlotFeed {
public:
    TrendPlotFeed();

    // The points of the trend after those taken, as far as its newest; stops early, false,
    // once `cancel` is set.
    bool catchUp(const Trend& trend, const std::atomic_bool* cancel = nullptr);
    // Room in each line for the live ring's points at once.
    void makeRoom(qsizetype points);

    QSharedPointer<TrendGraphData> line(int channel) const { return m_lines[channel]; }
    const FaultEvents& events(int channel) const { return m_events[channel]; }
    bool drawnAny() const { return m_drawnAny; }
    qint64 drawnTo() const { return m_drawnTo; }

private:
    void _append(int channel, const TrendPoint& point);

    std::array<QSharedPointer<TrendGraphData>, Trend::CHANNELS> m_lines;
    std::array<FaultEvents, Trend::CHANNELS> m_events;
    std::array<bool, Trend::CHANNELS> m_lineOpen{};
    qint64 m_drawnTo = 0;
    bool m_drawnAny = false;
};
