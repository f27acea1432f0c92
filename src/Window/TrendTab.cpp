#include "Window/TrendTab.h"

#include "Log/ClippedText.h"
#include "Trend/CsvRecorder.h"
#include "Trend/TimeTicks.h"
#include "Window/RecordFileDialog.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace {

constexpr qint64 MINUTE_MS = 60 * 1000;
// Between the turns of a drawing: the program's other timers and whatever else waits run
// before the next turn, not only what the last one posted.
constexpr int TURN_PAUSE_MS = 4;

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

// The fault band's height, a row of marks a channel.
constexpr int FAULT_ROW_PX = 9;
constexpr int FAULT_BAND_PX = Trend::CHANNELS * FAULT_ROW_PX + 8;
// The chart's least size: room for three round time labels at least.
constexpr int MIN_CHART_WIDTH_PX = 480;
constexpr int MIN_CHART_HEIGHT_PX = 240;

bool isCurrent(int channel) {
    return channel == Trend::Output1 || channel == Trend::Output2;
}

bool isSecond(int channel) {
    return channel == Trend::Input2 || channel == Trend::Output2;
}

// The shortest text of a 32-bit real, "." as the decimal point whatever the locale.
QString numberText(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, float(value));
    return written.ec == std::errc() ? QString::fromLatin1(text, int(written.ptr - text))
                                     : QString();
}

qint64 spanMs(int span) {
    switch (span) {
    case TrendTab::LastMinute:
        return MINUTE_MS;
    case TrendTab::Last10Minutes:
        return 10 * MINUTE_MS;
    case TrendTab::Last60Minutes:
        return 60 * MINUTE_MS;
    default:
        return 0;
    }
}

// Where the fault marks of a channel sit in the band: a row each, the cold junction on top.
double faultRow(int channel) {
    return double(Trend::CHANNELS - 1 - channel);
}

// The ticks' labels as the axis takes them: a label appears once, so one that comes again (a
// day apart) is told by its date. The first category starts a step before the first tick, out of
// view, so the axis changes only when a tick comes or goes.
void setTicks(QCategoryAxis* axis, const QList<qint64>& ticks, qint64 step, const QString& format) {
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    if (ticks.isEmpty())
        return;
    axis->setStartValue(double(ticks.first() - step));
    for (const qint64 tick : ticks) {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(tick);
        QString label = time.toString(format);
        if (axis->categoriesLabels().contains(label))
            label = time.toString(QStringLiteral("dd.MM ")) + label;
        axis->append(label, double(tick));
    }
}

// A channel's fault marks in the chart, on its axes: in the band, or as the legend's entry.
QScatterSeries* newFaults(QChart* chart, QAbstractAxis* timeAxis, QAbstractAxis* rowAxis,
                          int channel) {
    auto* series = new QScatterSeries(chart);
    series->setName(TrendTab::channelName(Trend::Channel(channel)) + QStringLiteral(": ошибка"));
    series->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    series->setMarkerSize(7.0);
    series->setColor(faultColour);
    series->setBorderColor(colours[channel]);
    chart->addSeries(series);
    series->attachAxis(timeAxis);
    series->attachAxis(rowAxis);
    return series;
}

} // namespace

TrendTab::TrendTab(Trend& trend, CsvRecorder& recorder, QWidget* parent)
    : QWidget(parent)
    , m_trend(trend)
    , m_recorder(recorder) {
    setObjectName(QStringLiteral("trend_tab"));
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    layout->addLayout(controls);

    for (int c = 0; c < Trend::CHANNELS; ++c) {
        auto* box = new QCheckBox(channelName(Trend::Channel(c)), this);
        box->setChecked(true);
        channel_checkBoxes[c] = box;
        controls->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this] {
            _showChannels();
            _fitValueAxes();
        });
    }
    controls->addStretch(1);

    span_comboBox = new QComboBox(this);
    span_comboBox->addItems({QStringLiteral("1 мин"), QStringLiteral("10 мин"),
                             QStringLiteral("60 мин"), QStringLiteral("Всё")});
    span_comboBox->setCurrentIndex(Last10Minutes);
    span_comboBox->setToolTip(QStringLiteral("Показанный промежуток времени"));
    controls->addWidget(span_comboBox);
    connect(span_comboBox, &QComboBox::activated, this, [this] {
        m_following = true;
        m_dirty = true;
        _redraw();
    });

    follow_button = new QPushButton(QStringLiteral("К последним"), this);
    follow_button->setToolTip(QStringLiteral("Снова следовать за новыми точками"));
    follow_button->setEnabled(false);
    controls->addWidget(follow_button);
    connect(follow_button, &QPushButton::clicked, this, [this] {
        m_following = true;
        m_dirty = true;
        _redraw();
    });

    pause_button = new QPushButton(QStringLiteral("Пауза"), this);
    pause_button->setCheckable(true);
    controls->addWidget(pause_button);
    connect(pause_button, &QPushButton::toggled, this, [this](bool paused) {
        if (!paused) {
            m_dirty = true;
            _redraw();
        }
    });

    clear_button = new QPushButton(QStringLiteral("Очистить"), this);
    controls->addWidget(clear_button);
    connect(clear_button, &QPushButton::clicked, &m_trend, &Trend::clear);

    auto* recording = new QHBoxLayout;
    layout->addLayout(recording);
    record_button = new QPushButton(QStringLiteral("Записать в файл…"), this);
    stopRecord_button = new QPushButton(QStringLiteral("Остановить запись"), this);
    record_label = new QLabel(this);
    record_label->setTextFormat(Qt::PlainText);
    recording->addWidget(record_button);
    recording->addWidget(stopRecord_button);
    recording->addWidget(record_label, 1);
    connect(record_button, &QPushButton::clicked, this, &TrendTab::_recordClicked);
    connect(stopRecord_button, &QPushButton::clicked, &m_recorder, &CsvRecorder::stop);
    connect(&m_recorder, &CsvRecorder::recordingChanged, this, &TrendTab::_updateRecordControls);
    // The count of rows only while the tab shows it; showing the tab brings it up to date.
    connect(&m_recorder, &CsvRecorder::rowsChanged, this, [this] {
        if (isVisible())
            _updateRecordControls();
    });

    fileDialog = new RecordFileDialog(this);
    fileDialog->setNameFilter(QStringLiteral("CSV File (*.csv)"));
    fileDialog->setViewMode(QFileDialog::Detail);
    fileDialog->setDefaultSuffix(QStringLiteral("csv"));
    fileDialog->setFileMode(QFileDialog::AnyFile);
    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    fileDialog->selectFile(QStringLiteral("ZELK_Trend.csv"));

    // The room of the chart and its band, made on the first show. Placed by hand: a layout
    // changed inside the tab lays the tabs out anew, and they paint all of the tab again.
    m_chartRoom = new QWidget(this);
    m_chartRoom->setMinimumSize(MIN_CHART_WIDTH_PX, MIN_CHART_HEIGHT_PX + FAULT_BAND_PX);
    m_chartRoom->installEventFilter(this);
    layout->addWidget(m_chartRoom, 1);

    connect(&m_trend, &Trend::pointAdded, this, &TrendTab::_onPointAdded);
    connect(&m_trend, &Trend::cleared, this, [this] {
        m_dirty = true;
        m_following = true;
        _redraw();
    });
    connect(&m_trend, &Trend::twoChannelsChanged, this, &TrendTab::_showChannels);
    _showChannels();
    _updateRecordControls();
}

TrendTab::~TrendTab() = default;

QString TrendTab::channelName(Trend::Channel channel) {
    switch (channel) {
    case Trend::ColdJunction:
        return QStringLiteral("Холодный спай");
    case Trend::Input1:
        return QStringLiteral("Вход 1");
    case Trend::Input2:
        return QStringLiteral("Вход 2");
    case Trend::Output1:
        return QStringLiteral("Выход 1");
    case Trend::Output2:
        return QStringLiteral("Выход 2");
    }
    return QString();
}

QString TrendTab::channelUnit(Trend::Channel channel) {
    return isCurrent(channel) ? QStringLiteral("мА") : QStringLiteral("°С");
}

qint64 TrendTab::shownFrom() const {
    return m_timeAxis ? qint64(std::llround(m_timeAxis->min())) : m_rangeFrom;
}

qint64 TrendTab::shownTo() const {
    return m_timeAxis ? qint64(std::llround(m_timeAxis->max())) : m_rangeTo;
}

QStringList TrendTab::timeLabels() const {
    return m_timeAxis ? m_timeAxis->categoriesLabels() : QStringList();
}

QString TrendTab::pointText(Trend::Channel channel, const QPointF& point, bool fault) {
    const QString time =
        QDateTime::fromMSecsSinceEpoch(qint64(point.x())).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QString value =
        fault ? QStringLiteral("ошибка") : numberText(point.y()) + u' ' + channelUnit(channel);
    return time + QStringLiteral("  ") + channelName(channel) + QStringLiteral(": ") + value;
}

void TrendTab::setConnected(bool connected) {
    m_connected = connected;
    _updateRecordControls();
}

QList<QList<QPointF>> TrendTab::drawnLines(Trend::Channel channel) const {
    QList<QList<QPointF>> out;
    for (const QLineSeries* line : m_lines[channel])
        out.append(line->points());
    return out;
}

QList<QPointF> TrendTab::drawnFaults(Trend::Channel channel) const {
    return m_faults[channel] ? m_faults[channel]->points() : QList<QPointF>();
}

void TrendTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _updateRecordControls();
    if (m_dirty && !m_redrawQueued) {
        m_redrawQueued = true;
        // In turns of their own, each after a paint: the tab, then the chart, then its points.
        // A timer, as what a show posts comes before any queued call.
        QTimer::singleShot(TURN_PAUSE_MS, this, [this] {
            if (!m_chart && isVisible()) {
                _buildChartInTurns();
                return;
            }
            m_redrawQueued = false;
            if (m_dirty)
                _redraw(true);
        });
    }
}

void TrendTab::_buildChartInTurns() {
    // A turn each, each with its paint: the chart and its axes apart, set where the points put
    // them; the axes and series in the chart, its layout held; its layout, once, at the size it
    // shows at (its labels are rich text, laid out anew whenever an axis laid out changes); its
    // view; the view's paint; the band; the band's view; then the lines.
    _buildChart();
    // Its size now, while it is empty and laid out at no cost.
    m_chart->resize(_chartPlace().size());
    if (_prepareRedraw())
        _fitValueAxes();
    _runInTurns({
        [this] {
            m_chartLayoutHeld = true;
            _fillChart();
        },
        [this] {
            // What the filling asked for, now and once.
            m_chartLayoutHeld = false;
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(m_chart, &request);
        },
        [this] { _showChart(); },
        [this] { m_view->viewport()->setUpdatesEnabled(true); },
        [this] { _buildFaultBand(); },
        [this] {
            _showFaultBand();
            m_redrawQueued = false;
            if (isDrawing())
                _drawPendingLater();
            else if (m_dirty && isVisible())
                _redraw(true);
        },
    });
}

void TrendTab::_runInTurns(QList<std::function<void()>> steps) {
    if (steps.isEmpty())
        return;
    QTimer::singleShot(TURN_PAUSE_MS, this, [this, steps = std::move(steps)]() mutable {
        steps.takeFirst()();
        _runInTurns(std::move(steps));
    });
}

bool TrendTab::eventFilter(QObject* watched, QEvent* event) {
    // Not a layout a series or axis put in, but one after them all, in a turn of its own.
    if (watched == m_chart && event->type() == QEvent::LayoutRequest && m_chartLayoutHeld)
        return true;
    if (watched == m_chartRoom && event->type() == QEvent::Resize)
        _placeCharts();
    if (!m_view)
        return QWidget::eventFilter(watched, event);
    QChartView* view = watched == m_view->viewport()                       ? m_view
                       : m_faultView && watched == m_faultView->viewport() ? m_faultView
                                                                           : nullptr;
    if (!view)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        // The wheel moves the time shown, as the user's drag of a zoom frame narrows it.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int steps = wheel->angleDelta().y() + wheel->angleDelta().x();
        if (steps != 0)
            m_chart->scroll(-steps / 4.0, 0);
        return true;
    }
    case QEvent::ToolTip: {
        // Answered here: the scene has no tool tips of its own and would take ours away.
        const auto* help = static_cast<QHelpEvent*>(event);
        _showPointAt(view, help->pos(), help->globalPos());
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TrendTab::_buildChart() {
    m_chart = new QChart;
    m_chart->installEventFilter(this);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 0, 4, 4));
    // Square, as the band above that it meets.
    m_chart->setBackgroundRoundness(0);

    m_timeAxis = new QCategoryAxis(m_chart);
    m_timeAxis->setTitleText(QStringLiteral("Время"));
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_temperatureAxis = new QValueAxis(m_chart);
    m_temperatureAxis->setTitleText(QStringLiteral("Температура, °С"));
    m_temperatureAxis->setLabelFormat(QStringLiteral("%g"));
    m_currentAxis = new QValueAxis(m_chart);
    m_currentAxis->setTitleText(QStringLiteral("Ток, мА"));
    m_currentAxis->setLabelFormat(QStringLiteral("%g"));
    m_currentAxis->setLabelsColor(currentAxisColour);
    m_currentAxis->setTitleBrush(currentAxisColour);
    m_currentAxis->setLinePenColor(currentAxisColour);
    // One grid, the temperatures'; the currents' ticks fall elsewhere.
    m_currentAxis->setGridLineVisible(false);
    m_entryAxis = new QValueAxis(m_chart);
    m_entryAxis->setVisible(false);

    connect(m_timeAxis, &QValueAxis::rangeChanged, this, [this] {
        if (m_faultTimeAxis)
            m_faultTimeAxis->setRange(m_timeAxis->min(), m_timeAxis->max());
        _updateTimeTicks();
        if (!m_settingRange)
            _onRangeChangedByUser();
    });
    connect(m_chart, &QChart::plotAreaChanged, this, [this] {
        _alignFaultBand();
        _updateTimeTicks();
    });
    m_dirty = true;
}

void TrendTab::_fillChart() {
    // The axes the chart takes, and the series attached to them, may take the chart's range: no
    // move of the user's.
    m_settingRange = true;
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_temperatureAxis, Qt::AlignLeft);
    m_chart->addAxis(m_currentAxis, Qt::AlignRight);
    m_chart->addAxis(m_entryAxis, Qt::AlignRight);
    // The fault marks are named in the chart's legend, beside the lines.
    for (int c = 0; c < Trend::CHANNELS; ++c)
        m_faultEntries[c] = newFaults(m_chart, m_timeAxis, m_entryAxis, c);
    _makeEmptyLines();
    m_settingRange = false;
    // As the switches stand, also when they were turned before the first show.
    _showChannels();
}

void TrendTab::_showChart() {
    m_view = _newView(m_chart);
    m_view->setRubberBand(QChartView::HorizontalRubberBand);
    // Its place now, so the chart's first layout is at the size it shows at; painted a turn
    // later.
    _placeCharts();
    m_view->viewport()->setUpdatesEnabled(false);
    m_view->show();
}

QRect TrendTab::_chartPlace() const {
    // The chart right under the band, so the marks stand over the times they happened at.
    return QRect(0, FAULT_BAND_PX, m_chartRoom->width(),
                 std::max(m_chartRoom->height() - FAULT_BAND_PX, 0));
}

void TrendTab::_placeCharts() {
    if (m_faultView)
        m_faultView->setGeometry(0, 0, m_chartRoom->width(), FAULT_BAND_PX);
    if (m_view)
        m_view->setGeometry(_chartPlace());
}

void TrendTab::_buildFaultBand() {
    if (m_faultChart)
        return;
    m_faultChart = new QChart;
    m_faultChart->legend()->setVisible(false);
    m_faultChart->setMargins(QMargins(0, 0, 0, 0));
    m_faultChart->setBackgroundRoundness(0);

    m_faultTimeAxis = new QCategoryAxis(m_faultChart);
    m_faultTimeAxis->setLabelsVisible(false);
    m_faultTimeAxis->setLineVisible(false);
    m_faultTimeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_faultRowAxis = new QCategoryAxis(m_faultChart);
    m_faultRowAxis->setRange(-0.7, Trend::CHANNELS - 0.3);
    m_faultRowAxis->setStartValue(-0.7);
    m_faultRowAxis->append(QStringLiteral("Ошибки"), Trend::CHANNELS - 0.3);
    m_faultRowAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    m_faultRowAxis->setLabelsColor(faultColour);
    // Its whole name, though the room beside the band is the chart's margin.
    m_faultRowAxis->setTruncateLabels(false);
    m_faultRowAxis->setGridLineVisible(false);
    m_faultRowAxis->setLineVisible(false);
    m_faultChart->addAxis(m_faultTimeAxis, Qt::AlignBottom);
    m_faultChart->addAxis(m_faultRowAxis, Qt::AlignLeft);

    // Over the time the chart shows, to the pixel.
    m_faultTimeAxis->setRange(m_timeAxis->min(), m_timeAxis->max());
    setTicks(m_faultTimeAxis, m_ticks, m_tickStep, TimeTicks::format(m_tickStep));

    for (int c = 0; c < Trend::CHANNELS; ++c) {
        m_faults[c] = newFaults(m_faultChart, m_faultTimeAxis, m_faultRowAxis, c);
        m_faults[c]->setVisible(_shows(c));
    }
    _alignFaultBand();
}

void TrendTab::_showFaultBand() {
    if (m_faultView)
        return;
    m_faultView = _newView(m_faultChart);
    _placeCharts();
    m_faultView->show();
}

QChartView* TrendTab::_newView(QChart* chart) {
    auto* view = new QChartView(chart, m_chartRoom);
    // Its viewport covers it whole: the tab under it is not painted with it.
    view->setAttribute(Qt::WA_OpaquePaintEvent);
    view->setRenderHint(QPainter::Antialiasing, false);
    // Both views frameless, so their charts' places match to the pixel.
    view->setFrameShape(QFrame::NoFrame);
    // The pointer is followed for the tool tips; the wheel and tips are ours.
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    return view;
}

void TrendTab::_alignFaultBand() {
    // The band's time runs exactly over the chart's.
    const QRectF plot = m_chart->plotArea();
    if (!m_faultChart || plot.width() <= 0)
        return;
    m_faultChart->setPlotArea(QRectF(plot.left(), 3, plot.width(), FAULT_BAND_PX - 6));
}

void TrendTab::_updateTimeTicks() {
    const qint64 from = shownFrom();
    const qint64 to = shownTo();
    double width = m_chart->plotArea().width();
    // Before the first layout, about what the axes leave of the tab: the labels come out right
    // the first time.
    if (width <= 0)
        width = std::max(this->width() - 150, 100);
    const QFontMetricsF metrics(m_timeAxis->labelsFont());
    const qint64 step =
        TimeTicks::step(to - from, width, metrics.horizontalAdvance(QStringLiteral("00:00:00")),
                        metrics.horizontalAdvance(QStringLiteral("00:00")));
    const QList<qint64> ticks =
        TimeTicks::ticks(from, to, step, QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc());
    if (step == m_tickStep && ticks == m_ticks)
        return;
    m_tickStep = step;
    m_ticks = ticks;
    setTicks(m_timeAxis, ticks, step, TimeTicks::format(step));
    if (m_faultTimeAxis)
        setTicks(m_faultTimeAxis, ticks, step, TimeTicks::format(step));
}

bool TrendTab::_draws() const {
    return m_chart && isVisible() && !pause_button->isChecked();
}

std::pair<qint64, qint64> TrendTab::_followedRange() const {
    const TrendSeries& any = m_trend.series(Trend::ColdJunction);
    const qint64 newest = any.isEmpty() ? QDateTime::currentMSecsSinceEpoch() : any.last().time;
    const qint64 span = spanMs(span_comboBox->currentIndex());
    if (span > 0)
        return {newest - span, newest};
    const qint64 oldest = any.isEmpty() ? newest : any.at(0).time;
    // A single point still gets a range around it.
    return {oldest, std::max(newest, oldest + MIN_SHOWN_MS)};
}

void TrendTab::_setTimeRange(qint64 from, qint64 to) {
    m_rangeFrom = from;
    m_rangeTo = to;
    m_settingRange = true;
    m_timeAxis->setRange(double(from), double(to));
    m_settingRange = false;
}

QLineSeries* TrendTab::_newLine(Trend::Channel channel, const QList<QPointF>& points) {
    auto* line = new QLineSeries(m_chart);
    line->setName(channelName(channel) + QStringLiteral(", ") + channelUnit(channel));
    QPen pen(colours[channel]);
    pen.setWidthF(1.5);
    if (isCurrent(channel))
        pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    m_chart->addSeries(line);
    line->attachAxis(m_timeAxis);
    line->attachAxis(isCurrent(channel) ? m_currentAxis : m_temperatureAxis);
    line->setVisible(_shows(channel));
    // The points once the line has its axes: worked out once.
    line->replace(points);
    // One legend entry a channel, however many pieces its line has.
    const QList<QLegendMarker*> markers = m_chart->legend()->markers(line);
    if (!m_lines[channel].isEmpty())
        for (QLegendMarker* marker : markers)
            marker->setVisible(false);
    m_lines[channel].append(line);
    return line;
}

void TrendTab::_appendDrawn(Trend::Channel channel, const TrendPoint& point, bool sectionBreak,
                            bool provisional) {
    if (point.state == TrendPoint::State::Fault) {
        _buildFaultBand();
        m_faults[channel]->append(double(point.time), faultRow(channel));
        m_open[channel] = false;
        m_provisional[channel] = false;
        return;
    }
    if (point.state != TrendPoint::State::Value) {
        m_open[channel] = false;
        m_provisional[channel] = false;
        return;
    }
    if (sectionBreak || !m_open[channel] || m_lines[channel].isEmpty()) {
        _newLine(channel);
        m_provisional[channel] = false;
    }
    QLineSeries* line = m_lines[channel].last();
    // The newest value stands in for the one before it that the stride does not keep.
    if (m_provisional[channel] && line->count() > 0)
        line->replace(line->count() - 1, double(point.time), double(point.value));
    else
        line->append(double(point.time), double(point.value));
    m_provisional[channel] = provisional;
    m_open[channel] = true;
    m_low[channel] = std::min(m_low[channel], double(point.value));
    m_high[channel] = std::max(m_high[channel], double(point.value));
}

void TrendTab::_redraw(bool inTurns) {
    if (m_chart && !m_faultView) {
        // The first show's turns are still making the chart: drawn anew when they are done.
        m_dirty = true;
        return;
    }
    if (!_prepareRedraw())
        return;
    if (inTurns) {
        _makeEmptyLines();
        // The value axes in a turn of their own too: their labels take a while.
        m_fitPending = true;
        _drawPendingLater();
        return;
    }
    _fitValueAxes();
    for (int c = 0; c < Trend::CHANNELS; ++c)
        _drawChannel(Trend::Channel(c), std::exchange(m_pendingPieces[c], {}),
                     std::exchange(m_pendingFaults[c], {}));
    m_pendingFrom = -1;
    _showFaultEntries();
}

bool TrendTab::_prepareRedraw() {
    // What a redraw in turns had still to draw is of no use now.
    m_pendingFrom = -1;
    m_fitPending = false;
    ++m_drawGeneration;
    if (!_draws()) {
        m_dirty = true;
        return false;
    }
    ++m_redraws;
    m_dirty = false;
    follow_button->setEnabled(!m_following);
    if (m_following) {
        const auto [from, to] = _followedRange();
        _setTimeRange(from, to);
    }
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        for (QLineSeries* line : m_lines[c]) {
            m_chart->removeSeries(line);
            delete line;
        }
        m_lines[c].clear();
        if (m_faults[c])
            m_faults[c]->clear();
        m_open[c] = false;
        m_provisional[c] = false;
        m_low[c] = std::numeric_limits<double>::infinity();
        m_high[c] = -std::numeric_limits<double>::infinity();
    }

    const TrendSeries& any = m_trend.series(Trend::ColdJunction);
    // One point before the range, so the line enters it from its edge.
    const qsizetype first = std::max<qsizetype>(any.firstAtOrAfter(m_rangeFrom) - 1, 0);
    qsizetype last = any.firstAtOrAfter(m_rangeTo + 1);
    if (m_following)
        last = any.size();
    const qsizetype count = std::max<qsizetype>(last - first, 0);
    // Every n-th value and the last: n such that they are MAX_DRAWN at most.
    m_stride = int(std::max<qsizetype>(1, (count - 1 + MAX_DRAWN - 2) / (MAX_DRAWN - 1)));
    m_sinceDrawn = 0;
    // Each piece is handed over whole, and once the axes are set: a chart series works its
    // whole line out anew for every point appended to it and every change of its axes.
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        QList<QList<QPointF>>& pieces = m_pendingPieces[c];
        QList<QPointF>& faults = m_pendingFaults[c];
        pieces.clear();
        faults.clear();
        const TrendSeries& series = m_trend.series(Trend::Channel(c));
        bool open = false;
        for (qsizetype i = first; i < last && i < series.size(); ++i) {
            const TrendPoint& point = series.at(i);
            // With a stride, faults and the ends of the line are drawn all the same.
            const bool kept = m_stride == 1 || point.state != TrendPoint::State::Value ||
                              (i - first) % m_stride == 0 || i + 1 == last || point.sectionStart;
            if (point.state == TrendPoint::State::Fault)
                faults.append(QPointF(double(point.time), faultRow(c)));
            if (point.state != TrendPoint::State::Value) {
                open = false;
                continue;
            }
            if (!kept) {
                open = open && !point.sectionStart;
                continue;
            }
            if (!open || point.sectionStart)
                pieces.append(QList<QPointF>());
            pieces.last().append(QPointF(double(point.time), double(point.value)));
            open = true;
            m_low[c] = std::min(m_low[c], double(point.value));
            m_high[c] = std::max(m_high[c], double(point.value));
        }
        m_open[c] = open;
    }
    m_pendingFrom = 0;
    return true;
}

void TrendTab::_makeEmptyLines() {
    // Drawn in turns, each line is there from the start, empty: the legend stays as it is while
    // they fill, and the chart is not laid out anew a turn.
    for (int c = 0; c < Trend::CHANNELS; ++c)
        if (!m_pendingPieces[c].isEmpty() && m_lines[c].isEmpty())
            _newLine(Trend::Channel(c));
}

void TrendTab::_drawChannel(Trend::Channel channel, const QList<QList<QPointF>>& pieces,
                            const QList<QPointF>& faults) {
    QList<QLineSeries*>& lines = m_lines[channel];
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == 0 && lines.size() == 1 && lines.first()->count() == 0)
            lines.first()->replace(pieces.first());
        else
            _newLine(channel, pieces.at(i));
    }
    _buildFaultBand();
    m_faults[channel]->replace(faults);
}

void TrendTab::_drawPendingLater() {
    // A channel a turn, each turn with its paint: no turn holds the window long.
    QTimer::singleShot(TURN_PAUSE_MS, this, [this, generation = m_drawGeneration] {
        if (generation != m_drawGeneration || m_pendingFrom < 0)
            return;
        if (!_draws()) {
            m_pendingFrom = -1;
            m_dirty = true;
            return;
        }
        if (std::exchange(m_fitPending, false)) {
            _fitValueAxes();
            _drawPendingLater();
            return;
        }
        bool drew = false;
        while (m_pendingFrom < Trend::CHANNELS && !drew) {
            const auto c = Trend::Channel(m_pendingFrom++);
            drew = !m_pendingPieces[c].isEmpty() || !m_pendingFaults[c].isEmpty();
            _drawChannel(c, std::exchange(m_pendingPieces[c], {}),
                         std::exchange(m_pendingFaults[c], {}));
        }
        if (m_pendingFrom < Trend::CHANNELS) {
            _drawPendingLater();
            return;
        }
        m_pendingFrom = -1;
        _showFaultEntries();
        // Points that came meanwhile.
        if (m_dirty)
            _redraw(true);
    });
}

void TrendTab::_onPointAdded() {
    if (!_draws() || isDrawing()) {
        m_dirty = true;
        return;
    }
    if (m_dirty || !m_following) {
        // The view the user chose stays; the new point shows once the view follows again.
        if (m_dirty)
            _redraw();
        return;
    }
    const auto [from, to] = _followedRange();
    // Drawn anew only when the stride of a growing range would double; what falls out of the
    // range at its start is taken off bit by bit.
    const TrendSeries& any = m_trend.series(Trend::ColdJunction);
    const qsizetype inRange = any.size() - any.firstAtOrAfter(from);
    if (inRange > qsizetype(2) * MAX_DRAWN * m_stride) {
        _redraw();
        return;
    }
    _trimBefore(from);
    _setTimeRange(from, to);
    const bool kept = ++m_sinceDrawn >= m_stride;
    // Every point is drawn as it comes, so the line reaches the newest; one the stride does not
    // keep gives way to the next.
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const TrendPoint& point = m_trend.series(Trend::Channel(c)).last();
        _appendDrawn(Trend::Channel(c), point, point.sectionStart, !kept && !point.sectionStart);
    }
    if (kept)
        m_sinceDrawn = 0;
    _showFaultEntries();
    _fitValueAxes();
}

void TrendTab::_trimBefore(qint64 from) {
    const auto before = [from](const QXYSeries* series) {
        qsizetype n = 0;
        while (n < series->count() && series->at(n).x() < double(from))
            ++n;
        return n;
    };
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        QList<QLineSeries*>& lines = m_lines[c];
        while (lines.size() > 1 && before(lines.first()) == lines.first()->count()) {
            m_chart->removeSeries(lines.first());
            delete lines.takeFirst();
            // The channel's legend entry moves to its first piece.
            for (QLegendMarker* marker : m_chart->legend()->markers(lines.first()))
                marker->setVisible(true);
        }
        // One point before the range stays, so the line enters it from its edge.
        if (!lines.isEmpty()) {
            const qsizetype n = before(lines.first()) - 1;
            if (n > 0)
                lines.first()->removePoints(0, int(n));
        }
        const qsizetype faults = m_faults[c] ? before(m_faults[c]) : 0;
        if (faults > 0)
            m_faults[c]->removePoints(0, int(faults));
    }
}

void TrendTab::_fitValueAxes() {
    if (!m_chart)
        return;
    const auto fit = [this](QValueAxis* axis, bool currents, double fallbackLow,
                            double fallbackHigh) {
        double low = std::numeric_limits<double>::infinity();
        double high = -low;
        for (int c = 0; c < Trend::CHANNELS; ++c) {
            if (isCurrent(c) != currents || !channel_checkBoxes[c]->isChecked())
                continue;
            low = std::min(low, m_low[c]);
            high = std::max(high, m_high[c]);
        }
        if (!std::isfinite(low) || !std::isfinite(high)) {
            low = fallbackLow;
            high = fallbackHigh;
        }
        // Some room above and below, at least half a unit, and ticks on round numbers: a step
        // of 1, 2 or 5 times a power of ten, four to ten of them.
        const double margin = std::max((high - low) * 0.05, 0.5);
        low -= margin;
        high += margin;
        const double rough = (high - low) / 5.0;
        const double power = std::pow(10.0, std::floor(std::log10(rough)));
        const double step = rough / power < 2.0   ? 2.0 * power
                            : rough / power < 5.0 ? 5.0 * power
                                                  : 10.0 * power;
        const double newLow = std::floor(low / step) * step;
        const double newHigh = std::ceil(high / step) * step;
        if (axis->min() != newLow || axis->max() != newHigh) {
            axis->setRange(newLow, newHigh);
            axis->setTickCount(int(std::lround((newHigh - newLow) / step)) + 1);
        }
    };
    fit(m_temperatureAxis, false, 0.0, 100.0);
    fit(m_currentAxis, true, 0.0, 24.0);
}

bool TrendTab::_shows(int channel) const {
    return channel_checkBoxes[channel]->isChecked() &&
           (m_trend.twoChannels() || !isSecond(channel));
}

void TrendTab::_showChannels() {
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (isSecond(c))
            channel_checkBoxes[c]->setVisible(m_trend.twoChannels());
        for (QLineSeries* line : m_lines[c])
            line->setVisible(_shows(c));
        if (m_faultEntries[c])
            m_faultEntries[c]->setVisible(_shows(c));
        if (m_faults[c])
            m_faults[c]->setVisible(_shows(c));
    }
    _updateLegend();
}

void TrendTab::_showFaultEntries() {
    if (!m_chart)
        return;
    // A channel's fault marks are named in the legend once it has some to show.
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (!m_faultEntries[c])
            continue;
        for (QLegendMarker* marker : m_chart->legend()->markers(m_faultEntries[c]))
            marker->setVisible(m_faults[c] && m_faults[c]->count() > 0 && m_faults[c]->isVisible());
    }
}

void TrendTab::_updateLegend() {
    if (!m_chart)
        return;
    // The legend shows the entry of every series made visible again: the first piece of each
    // line keeps it.
    for (int c = 0; c < Trend::CHANNELS; ++c)
        for (qsizetype i = 0; i < m_lines[c].size(); ++i)
            for (QLegendMarker* marker : m_chart->legend()->markers(m_lines[c].at(i)))
                marker->setVisible(i == 0 && m_lines[c].at(i)->isVisible());
    _showFaultEntries();
}

void TrendTab::_onRangeChangedByUser() {
    // The user zoomed or moved the time: the view stays there, drawn for that range.
    m_following = false;
    follow_button->setEnabled(true);
    m_rangeFrom = shownFrom();
    m_rangeTo = shownTo();
    if (m_rangeTo - m_rangeFrom < MIN_SHOWN_MS) {
        // No closer than three round labels allow.
        const qint64 middle = m_rangeFrom + (m_rangeTo - m_rangeFrom) / 2;
        _setTimeRange(middle - MIN_SHOWN_MS / 2, middle - MIN_SHOWN_MS / 2 + MIN_SHOWN_MS);
    }
    m_dirty = true;
    // Once the gesture's own updates are through.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_dirty)
                _redraw();
        },
        Qt::QueuedConnection);
}

void TrendTab::_showPointAt(QChartView* view, const QPoint& at, const QPoint& globalAt) {
    QChart* chart = view->chart();
    const QPointF place = chart->mapFromScene(view->mapToScene(at));
    const bool band = view == m_faultView;
    double best = POINTER_REACH_PX + 0.5;
    QString text;
    QPoint shownAt;
    const auto look = [&](QXYSeries* series, int channel) {
        if (!series->isVisible() || series->count() == 0)
            return;
        // The drawn points within reach in time, then the nearest of them on the screen.
        const QList<QPointF> points = series->points();
        const double from = chart->mapToValue(place - QPointF(POINTER_REACH_PX, 0), series).x();
        const double to = chart->mapToValue(place + QPointF(POINTER_REACH_PX, 0), series).x();
        const auto byTime = [](const QPointF& p, double x) { return p.x() < x; };
        for (auto p = std::lower_bound(points.cbegin(), points.cend(), from, byTime);
             p != points.cend() && p->x() <= to; ++p) {
            const QPointF shown = chart->mapToPosition(*p, series);
            const double distance = std::hypot(shown.x() - place.x(), shown.y() - place.y());
            if (distance < best) {
                best = distance;
                text = pointText(Trend::Channel(channel), *p, band);
                shownAt = view->mapFromScene(chart->mapToScene(shown));
            }
        }
    };
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (band) {
            look(m_faults[c], c);
            continue;
        }
        for (QLineSeries* line : m_lines[c])
            look(line, c);
    }
    if (text.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Gone again once the pointer leaves the point.
    const QRect reach(shownAt - QPoint(POINTER_REACH_PX, POINTER_REACH_PX),
                      QSize(2 * POINTER_REACH_PX + 1, 2 * POINTER_REACH_PX + 1));
    QToolTip::showText(globalAt, text, view->viewport(), reach);
}

void TrendTab::_recordClicked() {
    if (m_recorder.isRecording() || !m_connected)
        return;
    fileDialog->selectFile(
        QStringLiteral("ZELK_Trend_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
        QStringLiteral(".csv"));
    if (fileDialog->exec() != QDialog::Accepted)
        return;
    const QString file = fileDialog->chosenFile();
    // The link may have gone while the dialog was open: a recording starts only on a live one.
    if (file.isEmpty() || !m_connected || m_recorder.isRecording())
        return;
    if (m_recorder.start(file))
        return;
    // The log has the reason; the user, who chose the file here, gets it in the window too.
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("recordRefusal_messageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(window()->windowTitle());
    box->setIcon(QMessageBox::Warning);
    // It quotes the name typed: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(m_recorder.refusal());
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->open();
}

void TrendTab::_updateRecordControls() {
    const bool recording = m_recorder.isRecording();
    record_button->setEnabled(!recording && m_connected);
    stopRecord_button->setEnabled(recording);
    const QString text = recording
                             ? QStringLiteral("Запись: ") + clippedText(m_recorder.path()) +
                                   QStringLiteral(" — строк: ") + QString::number(m_recorder.rows())
                             : QString();
    // Set only when it changes: a label set lays the tabs out anew, and they paint all of
    // the tab again.
    if (record_label->text() != text)
        record_label->setText(text);
}
