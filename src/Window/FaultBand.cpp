/*
 * Draws a FaultEvents list as filled rectangles in a QCustomPlot axis rect. columns maps each
 * visible event's time span to whole pixel columns and merges neighbours that touch or overlap.
 * draw then fills those columns over one row's height, or over the rect's whole height for a
 * negative row. With no source set, nothing is drawn and no key range is found. The band is not
 * selectable and never reports a hit.
 */
#include "Window/FaultBand.h"

#include <cmath>

namespace {

// Half a row's height in value-axis units: a row at 2 spans 1.68 to 2.32.
constexpr double ROW_HALF = 0.32;

} // namespace

FaultBand::FaultBand(QCPAxis* keyAxis, QCPAxis* valueAxis, double row)
    : QCPAbstractPlottable(keyAxis, valueAxis)
    , m_row(row) {
    setSelectable(QCP::stNone);
}

QList<std::pair<int, int>> FaultBand::columns() const {
    QList<std::pair<int, int>> out;
    const QCPAxis* key = keyAxis();
    if (!m_events || !key)
        return out;
    const QCPRange shown = key->range();
    // Starts at the index firstEndingAtOrAfter gives for the floored left edge and stops at the
    // first event starting past the right edge. This relies on the events being in time order.
    const qsizetype first = m_events->firstEndingAtOrAfter(qint64(std::floor(shown.lower)));
    const QList<FaultEvent>& events = m_events->events();
    const double leftEdge = key->coordToPixel(shown.lower);
    const double rightEdge = key->coordToPixel(shown.upper);
    for (qsizetype i = first; i < events.size() && double(events[i].start) <= shown.upper; ++i) {
        // Each span is clipped to the visible edges, so an event reaching off screen ends at the
        // rect's border.
        const double from = std::max(key->coordToPixel(double(events[i].start)), leftEdge);
        const double to = std::min(key->coordToPixel(double(events[i].end)), rightEdge);
        const int left = int(std::floor(from));
        // At least the pixel it starts in; no further than its own end.
        const int right = std::max(left + 1, int(std::floor(to)));
        // A column starting at or before the previous right edge extends it instead of adding a
        // column: a second event at 10.9 after [10, 11) gives left 10 and joins it.
        if (!out.isEmpty() && out.last().second >= left)
            out.last().second = std::max(out.last().second, right);
        else
            out.append({left, right});
    }
    return out;
}

void FaultBand::draw(QCPPainter* painter) {
    const QCPAxis* value = valueAxis();
    if (!value || !m_events)
        return;
    double top;
    double bottom;
    if (m_row < 0) {
        top = value->axisRect()->top();
        // The +1 fills the bottom pixel row of the axis rect as well.
        bottom = value->axisRect()->bottom() + 1;
    } else {
        // Rounded to whole pixels; on an axis that is not reversed, the upper value gives the
        // smaller pixel y, so it is the top.
        top = std::round(value->coordToPixel(m_row + ROW_HALF));
        bottom = std::round(value->coordToPixel(m_row - ROW_HALF));
    }
    // With antialiasing off, rectangle edges stay on whole pixels and are not blurred into
    // neighbouring columns.
    painter->setAntialiasing(false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush());
    for (const auto& [left, right] : columns())
        painter->drawRect(QRectF(left, top, right - left, bottom - top));
}

void FaultBand::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(pen());
    painter->setBrush(brush());
    const QRectF mark(rect.center().x() - 4, rect.center().y() - 4, 8, 8);
    painter->drawRect(mark);
}

double FaultBand::selectTest(const QPointF&, bool, QVariant*) const {
    // A negative distance means no hit, which matches the stNone set in the constructor.
    return -1;
}

QCPRange FaultBand::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = m_events && !m_events->events().isEmpty();
    if (!foundRange)
        return QCPRange();
    // Runs from the first event's start to the last event's end, relying on the events being in
    // time order.
    return QCPRange(double(m_events->events().first().start),
                    double(m_events->events().last().end));
}

QCPRange FaultBand::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = m_events && !m_events->events().isEmpty();
    // The row's value range is returned even when foundRange is false, so only the flag tells
    // whether there are events.
    return m_row < 0 ? QCPRange(0, 1) : QCPRange(m_row - ROW_HALF, m_row + ROW_HALF);
}
