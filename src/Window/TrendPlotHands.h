#pragma once

#include "Trend/Trend.h"

#include <QObject>
#include <QPoint>

#include <functional>

class QMouseEvent;
class QWheelEvent;
class TrendCursors;
class TrendPlot;

// The user's hands on the plot: the wheel zooms the axis under it (the time over the plot and
// the band, Shift or sideways moves it), a right click zooms the time out, a press or a drag
// places the nearer cursor while they show and the arrows step it; the pointer resting on a
// point shows its tool tip.
class TrendPlotHands : public QObject {
    Q_OBJECT
public:
    // How far from a point the pointer may rest for its tool tip.
    static constexpr int POINTER_REACH_PX = 8;

    // shown: the trend the plot shows now.
    TrendPlotHands(TrendPlot& plot, TrendCursors& cursors, std::function<const Trend&()> shown);

Q_SIGNALS:
    // A value axis zoomed by the wheel; the temperature one is then the user's own.
    void valueAxisZoomed(bool temperature);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _wheel(QWheelEvent* event);
    void _press(QMouseEvent* event);
    void _move(QMouseEvent* event);
    void _showPointAt(const QPoint& at, const QPoint& globalAt);

    TrendPlot& m_plot;
    TrendCursors& m_cursors;
    std::function<const Trend&()> m_shown;
    int m_dragged = -1;
};
