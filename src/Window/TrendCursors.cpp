/*
 * Draws cursors A and B as vertical lines over the plot and the fault band, each with a letter
 * label, keeps their times in m_time, and builds the text read-out from them. show(), place() and
 * step() put the times on the cold-junction series' polls. Each change goes through _update(),
 * which moves the items and emits moved(). readout() reads the trend's series and the plot's fault
 * events at and between those times.
 */
#include "Window/TrendCursors.h"

#include "Trend/CursorStatistics.h"
#include "Window/TrendPlot.h"
#include "Window/TrendTexts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QColor cursorColour(0x20, 0x20, 0x20);
const QString none = QStringLiteral("—");

// A vertical line across the whole rect: x is a time on the key axis, y runs from 0 to 1 as a
// share of the rect's height, so the value axis' range does not matter; it stays hidden until
// _update() shows it.
QCPItemStraightLine* cursorLine(TrendPlot& plot, QCPAxisRect* rect, QCPAxis* key, QCPAxis* value,
                                int k) {
    auto* line = new QCPItemStraightLine(&plot);
    line->setClipAxisRect(rect);
    for (QCPItemPosition* end : {line->point1, line->point2}) {
        end->setAxisRect(rect);
        end->setAxes(key, value);
        end->setTypeX(QCPItemPosition::ptPlotCoords);
        end->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    line->point1->setCoords(0, 0);
    line->point2->setCoords(0, 1);
    QPen pen(cursorColour);
    pen.setWidthF(1.0);
    // A is solid and B dash-dot, so the two can be told apart in one colour.
    pen.setStyle(k == TrendCursors::CursorA ? Qt::SolidLine : Qt::DashDotLine);
    line->setPen(pen);
    line->setVisible(false);
    return line;
}

// What a point reads as in the read-out: its value, its fault, or that it was not read.
QString pointReading(Trend::Channel channel, const std::optional<TrendPoint>& point) {
    if (!point || point->state == TrendPoint::State::Missing)
        return QStringLiteral("нет");
    if (point->state == TrendPoint::State::Fault)
        return TrendTexts::faultText(channel, point->errors);
    return TrendTexts::valueText(point->value);
}

} // namespace

TrendCursors::TrendCursors(TrendPlot& plot)
    : QObject(&plot)
    , m_plot(plot) {
    // The fault band has its own time and row axes, so each cursor has a second line there, kept
    // at the same time by _update().
    QCPAxis* rows = plot.faultBand()->axis(QCPAxis::atLeft);
    for (int k = 0; k < 2; ++k) {
        m_lines[k] = cursorLine(plot, plot.plotRect(), plot.timeAxis(), plot.temperatureAxis(), k);
        m_bandLines[k] = cursorLine(plot, plot.faultBand(), plot.bandTimeAxis(), rows, k);
        auto* label = new QCPItemText(&plot);
        label->setClipAxisRect(plot.plotRect());
        label->position->setAxisRect(plot.plotRect());
        label->position->setAxes(plot.timeAxis(), plot.temperatureAxis());
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        // The label stands at the top of the plot rect, its left edge at the cursor's time.
        label->position->setCoords(0, 0);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setPadding(QMargins(3, 1, 3, 1));
        label->setText(k == CursorA ? QStringLiteral("A") : QStringLiteral("B"));
        label->setBrush(QColor(255, 255, 255, 220));
        label->setVisible(false);
        m_labels[k] = label;
    }
}

void TrendCursors::show(const Trend& trend, qint64 from, qint64 to) {
    m_shown = true;
    const TrendSeries& any = trend.series(Trend::ColdJunction);
    // first is the first poll at or after from, and last is the last poll at or before to.
    qsizetype first = any.firstAtOrAfter(from);
    qsizetype last = any.firstAtOrAfter(to + 1) - 1;
    // Nothing drawn in view (a zoom between two polls): the thirds of the time instead.
    if (last < first) {
        // place() snaps each third to the nearest poll, if there is one.
        place(trend, CursorA, from + (to - from) / 3);
        place(trend, CursorB, from + (to - from) * 2 / 3);
    } else {
        // For example, polls 0 to 9 in view give a = 3 and b = 6; two polls give 0 and 0, so b
        // moves to 1; a single poll puts both cursors on it.
        qsizetype a = first + (last - first) / 3;
        qsizetype b = first + (last - first) * 2 / 3;
        if (b == a && last > first)
            b = a + 1;
        m_time[CursorA] = any.at(a).time;
        m_time[CursorB] = any.at(b).time;
    }
    // Step keys move B after show(), whichever branch ran.
    m_lastMoved = CursorB;
    _update();
}

void TrendCursors::hide() {
    m_shown = false;
    _update();
}

void TrendCursors::place(const Trend& trend, int cursor, qint64 time) {
    const TrendSeries& any = trend.series(Trend::ColdJunction);
    const qsizetype at = CursorStatistics::nearest(any, time);
    // With no polls at all, the time is kept as given.
    m_time[cursor] = at >= 0 ? any.at(at).time : time;
    m_lastMoved = cursor;
    _update();
}

void TrendCursors::step(const Trend& trend, int steps) {
    const TrendSeries& any = trend.series(Trend::ColdJunction);
    const qsizetype at = CursorStatistics::nearest(any, m_time[m_lastMoved]);
    if (at < 0)
        return;
    // For example, at poll 5 with steps -10 the cursor goes to poll 0; nothing happens when there
    // are no polls.
    const qsizetype to = std::clamp<qsizetype>(at + steps, 0, any.size() - 1);
    place(trend, m_lastMoved, any.at(to).time);
}

int TrendCursors::nearer(double x) const {
    const double a = m_plot.timeAxis()->coordToPixel(double(m_time[CursorA]));
    const double b = m_plot.timeAxis()->coordToPixel(double(m_time[CursorB]));
    // Compared in pixels; a tie goes to A.
    return std::abs(x - a) <= std::abs(x - b) ? CursorA : CursorB;
}

void TrendCursors::_update() {
    for (int k = 0; k < 2; ++k) {
        const double time = double(m_time[k]);
        for (QCPItemStraightLine* line : {m_lines[k], m_bandLines[k]}) {
            line->point1->setCoords(time, 0);
            line->point2->setCoords(time, 1);
            line->setVisible(m_shown);
        }
        m_labels[k]->position->setCoords(time, 0);
        m_labels[k]->setVisible(m_shown);
    }
    // Emitted on every update, hiding included.
    Q_EMIT moved();
}

QString TrendCursors::readout(const Trend& trend) const {
    // Hidden cursors have no read-out.
    if (!m_shown)
        return QString();
    const qint64 a = m_time[CursorA];
    const qint64 b = m_time[CursorB];
    QStringList lines = {
        QStringLiteral("A: ") + TrendTexts::dateTime(a),
        QStringLiteral("B: ") + TrendTexts::dateTime(b),
        QStringLiteral("Δt: ") + TrendTexts::durationText(b - a),
    };
    // Each shown channel adds the same nine lines whatever its points hold, with a dash or a word
    // for what cannot be read, so the pane's height stays fixed.
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (!m_plot.shows(c))
            continue;
        const auto channel = Trend::Channel(c);
        const TrendSeries& series = trend.series(channel);
        const std::optional<TrendPoint> atA = CursorStatistics::pointAt(series, a);
        const std::optional<TrendPoint> atB = CursorStatistics::pointAt(series, b);
        lines.append(QString());
        lines.append(TrendTexts::channelName(channel) + QStringLiteral(", ") +
                     TrendTexts::channelUnit(channel));
        lines.append(QStringLiteral("  A: ") + pointReading(channel, atA));
        lines.append(QStringLiteral("  B: ") + pointReading(channel, atB));
        const auto isValue = [](const std::optional<TrendPoint>& p) {
            return p && p->state == TrendPoint::State::Value;
        };
        // Δ is B minus A, worked out in double, and needs a plain value at both cursors; a fault
        // or a missing point gives the dash.
        lines.append(QStringLiteral("  Δ: ") +
                     (isValue(atA) && isValue(atB)
                          ? TrendTexts::valueText(double(atB->value) - atA->value)
                          : none));
        const CursorStatistics::Between between = CursorStatistics::between(series, a, b);
        // With no plain values between the cursors, all three lines get dashes.
        const bool values = between.values > 0;
        lines.append(QStringLiteral("  мин: ") +
                     (values ? TrendTexts::valueText(between.low) : none));
        lines.append(QStringLiteral("  макс: ") +
                     (values ? TrendTexts::valueText(between.high) : none));
        lines.append(QStringLiteral("  среднее: ") +
                     (values ? TrendTexts::valueText(between.mean) : none));
        const FaultEvents& events = m_plot.feed().events(c);
        // The interval is put in order first, so B standing left of A gives the same events and
        // faulty time.
        const qsizetype count = events.between(std::min(a, b), std::max(a, b)).size();
        lines.append(QStringLiteral("  события ошибок: ") +
                     (count > 0 ? QString::number(count) + QStringLiteral(", ") +
                                      TrendTexts::durationText(
                                          events.faultyTime(std::min(a, b), std::max(a, b)))
                                : QStringLiteral("нет")));
    }
    return lines.join(u'\n');
}
