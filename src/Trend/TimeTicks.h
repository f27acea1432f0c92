#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

// Where the time axis puts its labels: a round step (1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15,
// 30 min, 1, 2, 3, 6, 12 h, a day) as short as the labels allow without running into each
// other, and the ticks on whole multiples of it in local time, so a time can be read off the
// grid whatever the span, zoom or width.
class TimeTicks {
public:
    static constexpr std::array<qint64, 18> STEPS_MS = {
        1000,      2000,      5000,       10'000,     15'000,     30'000,
        60'000,    120'000,   300'000,    600'000,    900'000,    1'800'000,
        3'600'000, 7'200'000, 10'800'000, 21'600'000, 43'200'000, 86'400'000,
    };
    // Free room between two labels, in pixels.
    static constexpr double LABEL_GAP_PX = 16.0;

    // The step for `spanMs` shown over `widthPx`, with labels `secondsLabelPx` wide where the
    // step has seconds (HH:mm:ss) and `minutesLabelPx` where it is whole minutes (HH:mm). Never
    // more than a third of the span, so three labels stay in view; a chart too narrow for that
    // gets them closer than the gap.
    static qint64 step(qint64 spanMs, double widthPx, double secondsLabelPx, double minutesLabelPx);
    // The tick times in [from, to], each a whole multiple of the step in the local time that is
    // `utcOffsetS` seconds ahead of UTC.
    static QList<qint64> ticks(qint64 from, qint64 to, qint64 step, int utcOffsetS);
    // The label's form for the step: "HH:mm:ss", or "HH:mm" for whole minutes.
    static QString format(qint64 step);
};
