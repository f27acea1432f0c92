#pragma once

#include "Trend/Trend.h"

#include <QObject>
#include <QString>

#include <array>

class QCPItemStraightLine;
class QCPItemText;
class TrendPlot;

// The two cursors A and B on the plot and what they read: each stands on a poll of the trend
// shown; the read-out has the same lines wherever they stand, so the pane beside the plot keeps
// its height.
class TrendCursors : public QObject {
    Q_OBJECT
public:
    enum Cursor { CursorA, CursorB };

    explicit TrendCursors(TrendPlot& plot);

    bool isShown() const { return m_shown; }
    qint64 time(int cursor) const { return m_time[cursor]; }
    int lastMoved() const { return m_lastMoved; }

    // Shown on the points drawn in [from, to]: at a third and two thirds of them, on two
    // points apart whenever there are two.
    void show(const Trend& trend, qint64 from, qint64 to);
    void hide();
    // On the poll nearest to the time.
    void place(const Trend& trend, int cursor, qint64 time);
    // The last moved one, so many polls on, no further than the first and the newest.
    void step(const Trend& trend, int steps);
    // The nearer one on the screen to a pixel of the time axis.
    int nearer(double x) const;

    // The read-out: A, B, Δt, then for each channel shown its value at A and B, the change, the
    // lowest, highest and mean between them and its fault events there.
    QString readout(const Trend& trend) const;

Q_SIGNALS:
    void moved();

private:
    void _update();

    TrendPlot& m_plot;
    bool m_shown = false;
    std::array<qint64, 2> m_time{};
    int m_lastMoved = CursorB;
    std::array<QCPItemStraightLine*, 2> m_lines{};
    std::array<QCPItemStraightLine*, 2> m_bandLines{};
    std::array<QCPItemText*, 2> m_labels{};
};
