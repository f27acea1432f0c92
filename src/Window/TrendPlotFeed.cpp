#include "Window/TrendPlotFeed.h"

#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TrendPlotFeed::TrendPlotFeed()
    : m_events{FaultEvents(Trend::ColdJunction), FaultEvents(Trend::Input1),
               FaultEvents(Trend::Input2), FaultEvents(Trend::Output1),
               FaultEvents(Trend::Output2)} {
    for (auto& line : m_lines)
        line = QSharedPointer<TrendGraphData>::create();
}

void TrendPlotFeed::makeRoom(qsizetype points) {
    for (auto& line : m_lines)
        line->makeRoom(points);
}

bool TrendPlotFeed::catchUp(const Trend& trend, const std::atomic_bool* cancel) {
    const TrendSeries& any = trend.series(Trend::ColdJunction);
    if (any.isEmpty())
        return true;
    const qsizetype first = m_drawnAny ? any.firstAtOrAfter(m_drawnTo + 1) : 0;
    // Many rows at once (a recording opened, the live trend again): each line's room in one step.
    if (any.size() - first > 1024)
        for (int c = 0; c < Trend::CHANNELS; ++c) {
            const TrendSeries& series = trend.series(Trend::Channel(c));
            qsizetype values = 0;
            for (qsizetype i = first; i < series.size(); ++i)
                values += series.at(i).state == TrendPoint::State::Value;
            m_lines[c]->makeRoom(values);
        }
    for (qsizetype i = first; i < any.size(); ++i) {
        // A look at the flag every few thousand rows keeps a cancel prompt.
        if (cancel && (i & 0xFFF) == 0 && cancel->load(std::memory_order_relaxed))
            return false;
        for (int c = 0; c < Trend::CHANNELS; ++c)
            _append(c, trend.series(Trend::Channel(c)).at(i));
    }
    if (first < any.size()) {
        m_drawnTo = any.last().time;
        m_drawnAny = true;
    }
    // What the trend's rings let go of goes from the plot too.
    const qint64 oldest = any.at(0).time;
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (!m_lines[c]->isEmpty() && m_lines[c]->constBegin()->key < double(oldest) - 1.0)
            m_lines[c]->removeBefore(double(oldest) - 1.0);
        m_events[c].dropBefore(oldest);
    }
    return true;
}

void TrendPlotFeed::_append(int c, const TrendPoint& point) {
    const double time = double(point.time);
    TrendGraphData& line = *m_lines[c];
    // A new link's first value is not joined to the points before it.
    if (point.sectionStart && m_lineOpen[c]) {
        line.append(time - 0.5, NaN);
        m_lineOpen[c] = false;
    }
    if (point.state == TrendPoint::State::Value) {
        line.append(time, double(point.value));
        m_lineOpen[c] = true;
    } else if (m_lineOpen[c]) {
        // The line breaks at a fault or a value not read.
        line.append(time, NaN);
        m_lineOpen[c] = false;
    }
    m_events[c].append(point);
}
