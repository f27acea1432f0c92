/*
 * Gives the trend plot its mouse and key handling: the wheel zooms and pans, a drag draws a zoom
 * rectangle, and a right click zooms out. A left press or drag places a cursor, the arrow keys
 * step the cursors, and a tooltip shows the point nearest the pointer. The constructor installs
 * this as the plot's event filter and connects to the plot's mouse signals. The shown callback is
 * asked afresh on each use for the trend the cursors and tooltips read. m_dragged holds the cursor
 * a left press picked and goes back to -1 on release.
 */
#include "Window/TrendPlotHands.h"

#include "Window/FaultBand.h"
#include "Window/TrendCursors.h"
#include "Window/TrendPlot.h"
#include "Window/TrendTexts.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>

#include <cmath>

TrendPlotHands::TrendPlotHands(TrendPlot& plot, TrendCursors& cursors,
                               std::function<const Trend&()> shown)
    : QObject(&plot)
    , m_plot(plot)
    , m_cursors(cursors)
    , m_shown(std::move(shown)) {
    plot.installEventFilter(this);
    // A drag over the plot zooms into the time dragged over; the wheel is ours.
    plot.plotRect()->setRangeZoomAxes({plot.timeAxis()}, {});
    // A drag over the band zooms the plot's time too: their pixels of time are the same.
    plot.faultBand()->setRangeZoomAxes({plot.timeAxis()}, {});
    plot.setSelectionRectMode(QCP::srmZoom);
    connect(&plot, &QCustomPlot::mouseWheel, this, &TrendPlotHands::_wheel);
    connect(&plot, &QCustomPlot::mousePress, this, &TrendPlotHands::_press);
    connect(&plot, &QCustomPlot::mouseMove, this, &TrendPlotHands::_move);
    connect(&plot, &QCustomPlot::mouseRelease, this, [this] { m_dragged = -1; });
}

void TrendPlotHands::_wheel(QWheelEvent* event) {
    const QPointF at = event->position();
    const QRect plotArea = m_plot.plotRect()->rect();
    const QPoint angle = event->angleDelta();
    // Wheel angles come in eighths of a degree, 120 to a notch, and vertical wins over horizontal.
    // One notch up gives steps 1 and factor 0.85, so the range shrinks to 85%. One notch down
    // gives factor about 1.18.
    const double steps = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    if (steps == 0)
        return;
    const double factor = std::pow(0.85, steps);
    QCPAxis* axis = nullptr;
    // Only beside the plot's height does the wheel reach a value axis: temperature on the left,
    // current on the right while it shows; anywhere else it works the time.
    if (at.y() >= plotArea.top() && at.y() <= plotArea.bottom()) {
        if (at.x() < plotArea.left())
            axis = m_plot.temperatureAxis();
        else if (at.x() > plotArea.right() && m_plot.currentAxis()->visible())
            axis = m_plot.currentAxis();
    }
    if (axis) {
        axis->scaleRange(factor, axis->pixelToCoord(at.y()));
        // True when the temperature axis was zoomed, false for the current axis.
        Q_EMIT valueAxisZoomed(axis == m_plot.temperatureAxis());
        return;
    }
    // Over the plot or the band: the time, round the pointer; sideways or with Shift it moves.
    QCPAxis* time = m_plot.timeAxis();
    // One notch pans a tenth of the span: at a span of 5000, a notch up moves the range 500
    // earlier.
    if (angle.x() != 0 || (event->modifiers() & Qt::ShiftModifier))
        time->moveRange(-steps * time->range().size() / 10.0);
    else
        time->scaleRange(factor, time->pixelToCoord(at.x()));
}

void TrendPlotHands::_press(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A right click zooms the time out, round its middle.
    if (event->button() == Qt::RightButton && m_plot.plotRect()->rect().contains(at)) {
        // With no centre given, the span doubles round its middle.
        m_plot.timeAxis()->scaleRange(2.0);
        return;
    }
    // A cursor is placed only while the cursors show, with the left button, over the plot or the
    // band.
    if (!m_cursors.isShown() || event->button() != Qt::LeftButton)
        return;
    if (!m_plot.plotRect()->rect().contains(at) && !m_plot.faultBand()->rect().contains(at))
        return;
    // The cursor nearer the press is picked and placed at once at the time under the pointer,
    // rounded; _move keeps placing it while the left button is held.
    m_dragged = m_cursors.nearer(event->position().x());
    m_cursors.place(m_shown(), m_dragged,
                    qint64(std::llround(m_plot.timeAxis()->pixelToCoord(event->position().x()))));
}

void TrendPlotHands::_move(QMouseEvent* event) {
    if (m_dragged < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    m_cursors.place(m_shown(), m_dragged,
                    qint64(std::llround(m_plot.timeAxis()->pixelToCoord(event->position().x()))));
}

bool TrendPlotHands::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_plot)
        return false;
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        _showPointAt(help->pos(), help->globalPos());
        // Consuming the tooltip event leaves the tooltip to _showPointAt alone.
        return true;
    }
    if (event->type() == QEvent::KeyPress && m_cursors.isShown()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            m_cursors.step(m_shown(), key->key() == Qt::Key_Left ? -1 : 1);
            return true;
        }
    }
    return false;
}

void TrendPlotHands::_showPointAt(const QPoint& at, const QPoint& globalAt) {
    // Starting just past the reach, only points within POINTER_REACH_PX pixels count, and the
    // nearest wins; at equal distance the earlier channel stays.
    double best = POINTER_REACH_PX + 0.5;
    QString text;
    QPoint shownAt;
    const bool inBand = m_plot.faultBand()->rect().contains(at);
    const QCPAxis* time = m_plot.timeAxis();
    // The time span one reach either side of the pointer bounds the scan, begun with
    // firstAtOrAfter on the rounded-up start.
    const double from = time->pixelToCoord(at.x() - POINTER_REACH_PX);
    const double to = time->pixelToCoord(at.x() + POINTER_REACH_PX);
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (!m_plot.shows(c))
            continue;
        const TrendSeries& series = m_shown().series(Trend::Channel(c));
        const QCPAxis* value =
            inBand ? m_plot.faultMarks(c)->valueAxis() : m_plot.line(c)->valueAxis();
        for (qsizetype i = series.firstAtOrAfter(qint64(std::ceil(from)));
             i < series.size() && double(series.at(i).time) <= to; ++i) {
            const TrendPoint& point = series.at(i);
            // In the band its faults, over the plot its values.
            const bool fault = point.state == TrendPoint::State::Fault;
            // In the band only faults count, and elsewhere only values; any other state never
            // gives a tooltip.
            if (inBand != fault || (!inBand && point.state != TrendPoint::State::Value))
                continue;
            // A fault mark sits on its channel's row of the band's row axis.
            const double y = inBand ? m_plot.faultMarks(c)->row() : double(point.value);
            const QPointF place(time->coordToPixel(double(point.time)), value->coordToPixel(y));
            const double distance = std::hypot(place.x() - at.x(), place.y() - at.y());
            if (distance >= best)
                continue;
            best = distance;
            text = TrendTexts::pointText(Trend::Channel(c), point);
            shownAt = place.toPoint();
        }
    }
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Gone again once the pointer leaves the point.
    const QRect reach(shownAt - QPoint(POINTER_REACH_PX, POINTER_REACH_PX),
                      QSize(2 * POINTER_REACH_PX + 1, 2 * POINTER_REACH_PX + 1));
    QToolTip::showText(globalAt, text, &m_plot, reach);
}
