/*
 * Makes the time axis' ticks: generate() turns the visible range into whole milliseconds,
 * estimates the axis width and label widths, lets TimeTicks choose a step and tick times, then
 * labels each tick with label(), adding dates when crossesDay() holds. The step is kept for
 * step().
 */
#include "Window/TimeAxisTicker.h"

#include "Trend/TimeTicks.h"

#include <QDateTime>
#include <QFontMetricsF>

#include <cmath>

TimeAxisTicker::TimeAxisTicker(const QCPAxis* axis)
    : m_axis(axis) {}

QString TimeAxisTicker::label(qint64 tick, qint64 step, bool withDate) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(tick);
    QString text = time.toString(TimeTicks::format(step));
    if (withDate)
        text += u'\n' + time.toString(QStringLiteral("dd.MM"));
    return text;
}

bool TimeAxisTicker::crossesDay(qint64 from, qint64 to) {
    return QDateTime::fromMSecsSinceEpoch(from).date() != QDateTime::fromMSecsSinceEpoch(to).date();
}

void TimeAxisTicker::generate(const QCPRange& range, const QLocale&, QChar, int,
                              QVector<double>& ticks, QVector<double>* subTicks,
                              QVector<QString>* tickLabels) {
    ticks.clear();
    if (subTicks)
        subTicks->clear();
    if (tickLabels)
        tickLabels->clear();
    // Rounds inwards to whole milliseconds; a non-finite range, or one holding no whole
    // millisecond, leaves all outputs empty.
    const qint64 from = qint64(std::ceil(range.lower));
    const qint64 to = qint64(std::floor(range.upper));
    if (!std::isfinite(range.lower) || !std::isfinite(range.upper) || to < from)
        return;
    double width = 0;
    QFont font;
    if (m_axis) {
        width = m_axis->axisRect()->width();
        font = m_axis->tickLabelFont();
        // Before the first layout: about what the value axes leave of the plot.
        if (width <= 0)
            width = std::max(m_axis->parentPlot()->width() - 150, 100);
    }
    if (width <= 0)
        width = 600;
    const QFontMetricsF metrics(font);
    m_step =
        TimeTicks::step(to - from, width, metrics.horizontalAdvance(QStringLiteral("00:00:00")),
                        metrics.horizontalAdvance(QStringLiteral("00:00")));
    const QList<qint64> made =
        TimeTicks::ticks(from, to, m_step, QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc());
    const bool withDate = crossesDay(from, to);
    ticks.reserve(made.size());
    // Sub ticks stay empty, and the locale, format and precision arguments are unused.
    for (const qint64 tick : made) {
        ticks.append(double(tick));
        if (tickLabels)
            tickLabels->append(label(tick, m_step, withDate));
    }
}
