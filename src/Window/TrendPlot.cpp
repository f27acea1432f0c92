#include "Window/TrendPlot.h"

#include "Window/FaultBand.h"
#include "Window/TimeAxisTicker.h"
#include "Window/TrendTexts.h"

#include <algorithm>

namespace {

// The temperatures in cold colours, solid; the currents in warm ones, dashed, like the labels of
// their axis: a line tells at a glance which scale it reads on.
const std::array<QColor, Trend::CHANNELS> colours = {
    QColor(0x2c, 0xa0, 0x2c), // cold junction
    QColor(0x1f, 0x4e, 0xb4), // input 1
    QColor(0x7a, 0x3c, 0xc8), // input 2
    QColor(0xd8, 0x4a, 0x00), // output 1
    QColor(0xc0, 0x8a, 0x00), // output 2
};
const QColor currentAxisColour(0xb0, 0x40, 0x00);
const QColor faultColour(0xe0, 0x10, 0x10);

// The band's height: a row of marks a channel.
constexpr int FAULT_BAND_PX = Trend::CHANNELS * 9 + 8;
constexpr int MIN_PLOT_WIDTH_PX = 480;
constexpr int MIN_PLOT_HEIGHT_PX = 300;
constexpr double LINE_WIDTH = 1.5;

// Where a channel's marks sit in the band: a row each, the cold junction on top.
double faultRow(int channel) {
    return double(Trend::CHANNELS - 1 - channel);
}

QString lineName(int c) {
    const auto channel = Trend::Channel(c);
    return TrendTexts::channelName(channel) + QStringLiteral(", ") +
           TrendTexts::channelUnit(channel);
}

} // namespace

TrendPlot::TrendPlot(QWidget* parent)
    : QCustomPlot(parent)
    , m_feed(std::make_unique<TrendPlotFeed>()) {
    setObjectName(QStringLiteral("trend_plot"));
    setMinimumSize(MIN_PLOT_WIDTH_PX, MIN_PLOT_HEIGHT_PX + FAULT_BAND_PX);
    setFocusPolicy(Qt::StrongFocus);
    setNoAntialiasingOnDrag(true);
    // One paint buffer, not a second for the zoom rectangle's layer: a buffer is the plot's
    // size in pixels, made and first filled as the tab first shows, and a drag redraws the
    // plot in a few milliseconds anyway.
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    setMouseTracking(true);

    m_main = axisRect();
    QCPAxis* time = timeAxis();
    time->setLabel(QStringLiteral("Время"));
    time->setTicker(QSharedPointer<QCPAxisTicker>(new TimeAxisTicker(time)));
    time->setSubTicks(false);
    QCPAxis* temperature = temperatureAxis();
    temperature->setLabel(QStringLiteral("Температура, °С"));
    temperature->setSubTicks(false);
    QCPAxis* current = currentAxis();
    current->setLabel(QStringLiteral("Ток, мА"));
    current->setVisible(true);
    current->setRange(CURRENT_LOW_MA, CURRENT_HIGH_MA);
    auto currentTicks = QSharedPointer<QCPAxisTickerFixed>::create();
    currentTicks->setTickStep(4.0);
    currentTicks->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    current->setTicker(currentTicks);
    current->setSubTicks(false);
    current->setTickLabelColor(currentAxisColour);
    current->setLabelColor(currentAxisColour);
    current->setBasePen(QPen(currentAxisColour));
    current->setTickPen(QPen(currentAxisColour));
    // One grid, the temperatures'.
    current->grid()->setVisible(false);
    // The shading of the faults over the whole height, on an axis of its own.
    m_shadeAxis = m_main->addAxis(QCPAxis::atRight);
    m_shadeAxis->setRange(0.0, 1.0);
    m_shadeAxis->setVisible(false);
    m_shadeAxis->grid()->setVisible(false);

    // The band above, its time the plot's: the same range and ticks, its sides lined up with the
    // plot's by a margin group.
    m_band = new QCPAxisRect(this);
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, m_band);
    m_band->setMinimumSize(0, FAULT_BAND_PX);
    m_band->setMaximumSize(QWIDGETSIZE_MAX, FAULT_BAND_PX);
    m_band->setAutoMargins(QCP::msLeft | QCP::msRight);
    m_band->setMargins(QMargins(0, 4, 0, 2));
    auto* sides = new QCPMarginGroup(this);
    m_band->setMarginGroup(QCP::msLeft | QCP::msRight, sides);
    m_main->setMarginGroup(QCP::msLeft | QCP::msRight, sides);
    QCPAxis* bandTime = bandTimeAxis();
    bandTime->setTicker(time->ticker());
    bandTime->setTickLabels(false);
    bandTime->setTicks(false);
    bandTime->setSubTicks(false);
    bandTime->setBasePen(Qt::NoPen);
    QCPAxis* rows = m_band->axis(QCPAxis::atLeft);
    rows->setRange(-0.7, Trend::CHANNELS - 0.3);
    rows->setTicks(false);
    rows->setTickLabels(false);
    rows->setSubTicks(false);
    rows->grid()->setVisible(false);
    rows->setBasePen(Qt::NoPen);
    rows->setLabel(QStringLiteral("Ошибки"));
    rows->setLabelColor(faultColour);
    rows->setLabelPadding(2);
    // The band's right side as wide as the current axis takes.
    m_band->axis(QCPAxis::atRight)->setVisible(false);
    for (QCPAxis* axis : {time, bandTime})
        axis->setRange(0, 5000.0);
    connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), bandTime,
            qOverload<const QCPRange&>(&QCPAxis::setRange));

    // The legend in a row of its own under the plot.
    m_main->insetLayout()->take(legend);
    plotLayout()->addElement(2, 0, legend);
    legend->setVisible(true);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setMargins(QMargins(4, 0, 4, 0));
    plotLayout()->setRowStretchFactor(0, 0.001);
    plotLayout()->setRowStretchFactor(2, 0.001);
    plotLayout()->setRowSpacing(0);

    for (int c = 0; c < Trend::CHANNELS; ++c) {
        auto* shade = new FaultBand(time, m_shadeAxis, -1.0);
        shade->setName(TrendTexts::channelName(Trend::Channel(c)) + QStringLiteral(": ошибка"));
        QColor fill = faultColour;
        fill.setAlpha(36);
        shade->setBrush(fill);
        shade->removeFromLegend();
        m_shades[c] = shade;
    }
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        QCPGraph* graph = addGraph(time, Trend::isCurrent(c) ? current : temperature);
        graph->setName(lineName(c));
        graph->setAdaptiveSampling(true);
        m_lines[c] = graph;

        auto* marks = new FaultBand(bandTime, rows, faultRow(c));
        marks->setName(TrendTexts::channelName(Trend::Channel(c)) + QStringLiteral(": ошибка"));
        marks->setPen(QPen(colours[c]));
        marks->setBrush(faultColour);
        marks->removeFromLegend();
        m_marks[c] = marks;
        m_shown[c] = true;
    }
    setFeed(std::make_unique<TrendPlotFeed>());
    fitPens();
}

TrendPlot::~TrendPlot() = default;

void TrendPlot::setFeed(std::unique_ptr<TrendPlotFeed> feed) {
    m_feed = std::move(feed);
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        m_lines[c]->setData(m_feed->line(c));
        m_marks[c]->setSource(&m_feed->events(c));
        m_shades[c]->setSource(&m_feed->events(c));
    }
    _updateLegend();
}

void TrendPlot::showChannels(const std::array<bool, Trend::CHANNELS>& shown) {
    m_shown = shown;
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        m_lines[c]->setVisible(shown[c]);
        m_marks[c]->setVisible(shown[c]);
        m_shades[c]->setVisible(shown[c]);
    }
    _updateLegend();
}

void TrendPlot::setLegendValues(const std::array<QString, Trend::CHANNELS>& values) {
    if (values == m_values)
        return;
    m_values = values;
    for (int c = 0; c < Trend::CHANNELS; ++c)
        m_lines[c]->setName(values[c].isEmpty() ? lineName(c)
                                                : lineName(c) + QStringLiteral(": ") + values[c]);
}

void TrendPlot::_updateLegend() {
    // No scale of its own without a current to read on it.
    bool currents = false;
    for (int c = 0; c < Trend::CHANNELS; ++c)
        currents =
            currents || (Trend::isCurrent(c) && m_shown[c] && !m_lines[c]->data()->isEmpty());
    currentAxis()->setVisible(currents);
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (m_shown[c])
            m_lines[c]->addToLegend();
        else
            m_lines[c]->removeFromLegend();
        // A channel's faults are named once it has some.
        if (m_shown[c] && !m_feed->events(c).events().isEmpty())
            m_marks[c]->addToLegend();
        else
            m_marks[c]->removeFromLegend();
    }
    _wrapLegend();
}

void TrendPlot::_wrapLegend() {
    // The lines in as few rows as their names with room for any value take at this width, and
    // their faults after them: a value never squeezes another entry out of sight, and a value
    // that changes never moves the rows.
    const QFontMetrics metrics(legend->font());
    const int valueRoom = metrics.horizontalAdvance(QStringLiteral(": -0000.000 °С"));
    const int room = width() - legend->margins().left() - legend->margins().right();
    int used = 0;
    int fit = 0;
    int lines = 0;
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (!m_shown[c])
            continue;
        ++lines;
        used += legend->iconSize().width() + legend->iconTextPadding() +
                metrics.horizontalAdvance(lineName(c)) + valueRoom + 16 + legend->columnSpacing();
        if (used <= room)
            ++fit;
    }
    const int wrap = std::clamp(fit, 1, std::max(1, lines));
    if (legend->wrap() != wrap || legend->itemCount() != m_legendItems) {
        legend->setWrap(wrap);
        legend->setFillOrder(QCPLegend::foColumnsFirst, true);
        m_legendItems = legend->itemCount();
    }
}

void TrendPlot::resizeEvent(QResizeEvent* event) {
    _wrapLegend();
    QCustomPlot::resizeEvent(event);
}

void TrendPlot::fitTemperatureAxis() {
    const QCPRange shown = timeAxis()->range();
    bool any = false;
    QCPRange all;
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (Trend::isCurrent(c) || !m_shown[c])
            continue;
        bool found = false;
        const QCPRange range = m_lines[c]->getValueRange(found, QCP::sdBoth, shown);
        if (!found)
            continue;
        all = any ? QCPRange(std::min(all.lower, range.lower), std::max(all.upper, range.upper))
                  : range;
        any = true;
    }
    if (!any)
        all = QCPRange(0.0, 100.0);
    // Some room above and below, at least half a degree.
    const double margin = std::max(all.size() * 0.05, 0.5);
    temperatureAxis()->setRange(all.lower - margin, all.upper + margin);
    _updateLegend();
}

void TrendPlot::fitPens() {
    const QCPRange shown = timeAxis()->range();
    const double width = std::max(1, m_main->width() > 0 ? m_main->width() : this->width());
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const TrendGraphData& points = *m_feed->line(c);
        const qsizetype inView =
            points.findEnd(shown.upper, false) - points.findBegin(shown.lower, false);
        const bool dense = double(inView) > width * DENSE_POINTS_PER_PX;
        QPen pen(colours[c]);
        // Dense: a cosmetic pixel; the currents keep their dashes by a lighter colour instead,
        // as a dash pattern over many points per pixel is lost anyway.
        pen.setWidthF(dense ? 0.0 : LINE_WIDTH);
        if (Trend::isCurrent(c) && !dense)
            pen.setStyle(Qt::DashLine);
        if (m_lines[c]->pen() != pen)
            m_lines[c]->setPen(pen);
    }
}
