#include "Trend/TimeTicks.h"

#include <algorithm>

namespace {

bool wholeMinutes(qint64 step) {
    return step % 60'000 == 0;
}

// Rounds down also before the epoch, where / rounds towards zero.
qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

qint64 TimeTicks::step(qint64 spanMs, double widthPx, double secondsLabelPx,
                       double minutesLabelPx) {
    if (spanMs <= 0)
        return STEPS_MS.front();
    qint64 chosen = STEPS_MS.front();
    for (const qint64 step : STEPS_MS) {
        // A closed range three steps long holds three multiples of the step, wherever it lies.
        if (step * 3 > spanMs)
            break;
        chosen = step;
        const double label = wholeMinutes(step) ? minutesLabelPx : secondsLabelPx;
        if (double(step) / double(spanMs) * widthPx >= label + LABEL_GAP_PX)
            break;
    }
    return chosen;
}

QList<qint64> TimeTicks::ticks(qint64 from, qint64 to, qint64 step, int utcOffsetS) {
    QList<qint64> out;
    if (step <= 0 || to < from)
        return out;
    const qint64 offset = qint64(utcOffsetS) * 1000;
    // The first multiple at or after `from`, counted in local time.
    qint64 tick = (floorDiv(from + offset - 1, step) + 1) * step - offset;
    // A bound of its own: the span is not trusted to be small against the step.
    const qint64 most = std::min<qint64>((to - from) / step + 2, 10'000);
    for (qint64 n = 0; tick <= to && n < most; ++n, tick += step)
        out.append(tick);
    return out;
}

QString TimeTicks::format(qint64 step) {
    return wholeMinutes(step) ? QStringLiteral("HH:mm") : QStringLiteral("HH:mm:ss");
}
