#pragma once

#include <qcustomplot.h>

#include <QString>
#include <QtGlobal>

// The plot's ticker of the time axis (milliseconds since the epoch): TimeTicks' round steps for
// the axis' width and its labels' font, on whole multiples of the step in local time, "HH:mm:ss"
// or "HH:mm", with the date under each label when the time shown crosses a day.
class TimeAxisTicker : public QCPAxisTicker {
public:
    // The axis whose width and font the step is worked out for.
    explicit TimeAxisTicker(const QCPAxis* axis);

    // A tick's label for the step, with its date or not.
    static QString label(qint64 tick, qint64 step, bool withDate);
    // Whether the time from `from` to `to` crosses a local midnight.
    static bool crossesDay(qint64 from, qint64 to);

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

    // The step of the last ticks made.
    qint64 step() const { return m_step; }

private:
    const QCPAxis* m_axis;
    qint64 m_step = 0;
};
