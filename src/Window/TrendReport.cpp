/*
 * Turns a time span of a trend into the text rows of two tables: per-channel statistics, and the
 * fault events. statisticsRows computes SpanStatistics for each shown channel from the trend's
 * series and the feed's events, then formats every cell through TrendTexts. events gathers each
 * shown channel's events that fall between from and to and orders them by start, and eventRows
 * turns that list into rows. Each header's column order matches the cells its rows append, so a
 * column added to one must be added to the other at the same place.
 */
#include "Window/TrendReport.h"

#include "Trend/SpanStatistics.h"
#include "Window/TrendPlotFeed.h"
#include "Window/TrendTexts.h"

#include <algorithm>

QStringList TrendReport::statisticsHeader() {
    return {QStringLiteral("Канал"),           QStringLiteral("Первая точка"),
            QStringLiteral("Последняя точка"), QStringLiteral("Точек"),
            QStringLiteral("Минимум"),         QStringLiteral("Время минимума"),
            QStringLiteral("Максимум"),        QStringLiteral("Время максимума"),
            QStringLiteral("Среднее"),         QStringLiteral("СКО"),
            QStringLiteral("Время ошибок")};
}

// Rows come only for channels whose shown flag is set, in channel index order. Points and values
// are checked separately: when s.points > 0 but s.values == 0, the first and last times still
// show, but the minimum, maximum, mean and deviation cells get the dash. The faulty time is always
// formatted, even for a span with no points.
QList<QStringList> TrendReport::statisticsRows(const Trend& trend, const TrendPlotFeed& feed,
                                               const Shown& shown, qint64 from, qint64 to) {
    QList<QStringList> rows;
    const QString none = QStringLiteral("—");
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (!shown[c])
            continue;
        const auto channel = Trend::Channel(c);
        const SpanStatistics s =
            SpanStatistics::of(trend.series(channel), feed.events(c), from, to);
        const bool points = s.points > 0;
        const bool values = s.values > 0;
        // The unit goes after a space, so that every value cell reads as the number, a space, then
        // the unit.
        const QString unit = u' ' + TrendTexts::channelUnit(channel);
        rows.append({
            TrendTexts::channelName(channel),
            points ? TrendTexts::dateTime(s.first) : none,
            points ? TrendTexts::dateTime(s.last) : none,
            QString::number(s.points),
            values ? TrendTexts::valueText(s.low) + unit : none,
            values ? TrendTexts::dateTime(s.lowAt) : none,
            values ? TrendTexts::valueText(s.high) + unit : none,
            values ? TrendTexts::dateTime(s.highAt) : none,
            values ? TrendTexts::valueText(s.mean) + unit : none,
            values ? TrendTexts::valueText(s.deviation) + unit : none,
            TrendTexts::durationText(s.faultyMs),
        });
    }
    return rows;
}

QStringList TrendReport::eventsHeader() {
    return {QStringLiteral("Канал"), QStringLiteral("Начало"), QStringLiteral("Конец"),
            QStringLiteral("Длительность"), QStringLiteral("Что")};
}

QList<FaultEvent> TrendReport::events(const TrendPlotFeed& feed, const Shown& shown, qint64 from,
                                      qint64 to) {
    QList<FaultEvent> out;
    for (int c = 0; c < Trend::CHANNELS; ++c)
        if (shown[c])
            out += feed.events(c).between(from, to);
    // Stable, so events with equal starts keep the order they were appended in: by channel index,
    // then by the feed's own order. For example, two events starting at 5000 on channels 0 and 2
    // list channel 0 first.
    std::stable_sort(out.begin(), out.end(),
                     [](const FaultEvent& a, const FaultEvent& b) { return a.start < b.start; });
    return out;
}

QList<QStringList> TrendReport::eventRows(const QList<FaultEvent>& events) {
    QList<QStringList> rows;
    for (const FaultEvent& e : events) {
        // An event whose error bits name nothing still gets a generic word, and one not yet closed
        // gets a suffix saying it has not ended.
        QString what = TrendTexts::faultNames(e.channel, e.errors);
        if (what.isEmpty())
            what = QStringLiteral("ошибка");
        if (!e.closed)
            what += QStringLiteral(" (не закончилось)");
        rows.append({TrendTexts::channelName(e.channel), TrendTexts::dateTime(e.start),
                     TrendTexts::dateTime(e.end), TrendTexts::durationText(e.duration()), what});
    }
    return rows;
}
