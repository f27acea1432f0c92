#include "Window/TrendTab.h"

#include "Binders/FormattedFloat.h"
#include "Log/ClippedText.h"
#include "Log/Log.h"
#include "Trend/CsvRecorder.h"
#include "Trend/CursorStatistics.h"
#include "Trend/RecordingReader.h"
#include "ValueModels/Data.h"
#include "Window/RecordFileDialog.h"
#include "Window/SettingsFileDialog.h"
#include "Window/TimeAxisTicker.h"
#include "Window/TrendGraphData.h"
#include "Worker/WholeFileWriter.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 MINUTE_MS = 60 * 1000;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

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
const QColor cursorColour(0x20, 0x20, 0x20);

// The band's height: a row of marks a channel.
constexpr int FAULT_BAND_PX = Trend::CHANNELS * 9 + 8;
constexpr int MIN_PLOT_WIDTH_PX = 480;
constexpr int MIN_PLOT_HEIGHT_PX = 300;
// What a picture may replace in place at most (it keeps the old bytes to put back).
constexpr qint64 MAX_KEPT_IMAGE_BYTES = 64LL << 20;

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

// Where a channel's marks sit in the band: a row each, the cold junction on top.
double faultRow(int channel) {
    return double(Trend::CHANNELS - 1 - channel);
}

// A graph's points: the plot's graphs hold only what _rebuild gave them.
TrendGraphData& points(const QCPGraph* graph) {
    return static_cast<TrendGraphData&>(*graph->data());
}

QString valueText(double value) {
    return formatted_float(value, 3);
}

QString timeOfDay(qint64 time) {
    return QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("HH:mm:ss.zzz"));
}

// A time apart as hours (as many as there are), minutes, seconds and milliseconds.
QString durationText(qint64 ms) {
    const bool negative = ms < 0;
    ms = std::abs(ms);
    const qint64 hours = ms / 3'600'000;
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    return (negative ? QStringLiteral("-") : QString()) + two(hours) + u':' +
           two(ms / 60'000 % 60) + u':' + two(ms / 1000 % 60) + u'.' +
           QString::number(ms % 1000).rightJustified(3, u'0');
}

// What a point reads as in the read-out: its value, its fault, or that it was not read.
QString pointReading(Trend::Channel channel, const std::optional<TrendPoint>& point) {
    if (!point || point->state == TrendPoint::State::Missing)
        return QStringLiteral("нет");
    if (point->state == TrendPoint::State::Fault)
        return TrendTab::faultText(channel, point->errors);
    return valueText(point->value);
}

} // namespace

TrendTab::TrendTab(Trend& trend, CsvRecorder& recorder, Log* log, QWidget* parent)
    : QWidget(parent)
    , m_trend(trend)
    , m_recorder(recorder)
    , m_log(log)
    , m_shown(&trend) {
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
            _refreshView();
        });
    }
    controls->addStretch(1);

    span_comboBox = new QComboBox(this);
    span_comboBox->addItems({QStringLiteral("1 мин"), QStringLiteral("10 мин"),
                             QStringLiteral("60 мин"), QStringLiteral("Всё")});
    span_comboBox->setCurrentIndex(Last10Minutes);
    span_comboBox->setToolTip(QStringLiteral("Показанный промежуток времени"));
    controls->addWidget(span_comboBox);
    connect(span_comboBox, &QComboBox::activated, this, &TrendTab::_followAgain);

    follow_button = new QPushButton(QStringLiteral("К последним"), this);
    follow_button->setToolTip(QStringLiteral("Снова следовать за новыми точками"));
    follow_button->setEnabled(false);
    controls->addWidget(follow_button);
    connect(follow_button, &QPushButton::clicked, this, [this] {
        if (showsRecording())
            _backToLive();
        _followAgain();
    });

    pause_button = new QPushButton(QStringLiteral("Пауза"), this);
    pause_button->setCheckable(true);
    controls->addWidget(pause_button);
    connect(pause_button, &QPushButton::toggled, this, [this](bool paused) {
        if (!paused) {
            _catchUp();
            _refreshView();
        }
    });

    cursors_button = new QPushButton(QStringLiteral("Курсоры"), this);
    cursors_button->setCheckable(true);
    cursors_button->setToolTip(
        QStringLiteral("Курсоры A и B: щелчок или перетаскивание ставит ближний, ←/→ двигают"));
    controls->addWidget(cursors_button);
    connect(cursors_button, &QPushButton::toggled, this, &TrendTab::_setCursorsShown);

    clear_button = new QPushButton(QStringLiteral("Очистить"), this);
    controls->addWidget(clear_button);
    connect(clear_button, &QPushButton::clicked, this, &TrendTab::_clearClicked);

    auto* files = new QHBoxLayout;
    layout->addLayout(files);
    record_button = new QPushButton(QStringLiteral("Записать в файл…"), this);
    stopRecord_button = new QPushButton(QStringLiteral("Остановить запись"), this);
    record_label = new QLabel(this);
    record_label->setTextFormat(Qt::PlainText);
    openRecording_button = new QPushButton(QStringLiteral("Открыть запись…"), this);
    saveImage_button = new QPushButton(QStringLiteral("Сохранить изображение…"), this);
    openedRecording_label = new QLabel(this);
    openedRecording_label->setObjectName(QStringLiteral("openedRecording_label"));
    openedRecording_label->setTextFormat(Qt::PlainText);
    files->addWidget(record_button);
    files->addWidget(stopRecord_button);
    files->addWidget(record_label, 1);
    files->addWidget(openedRecording_label, 1);
    files->addWidget(openRecording_button);
    files->addWidget(saveImage_button);
    connect(record_button, &QPushButton::clicked, this, &TrendTab::_recordClicked);
    connect(stopRecord_button, &QPushButton::clicked, &m_recorder, &CsvRecorder::stop);
    connect(openRecording_button, &QPushButton::clicked, this, &TrendTab::_openClicked);
    connect(saveImage_button, &QPushButton::clicked, this, &TrendTab::_saveImageClicked);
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

    openDialog = new SettingsFileDialog(this);
    openDialog->setNameFilter(QStringLiteral("CSV File (*.csv)"));
    openDialog->setViewMode(QFileDialog::Detail);
    openDialog->setFileMode(QFileDialog::ExistingFile);
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);

    imageDialog = new RecordFileDialog(this);
    imageDialog->setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("PDF (*.pdf)")});
    imageDialog->setViewMode(QFileDialog::Detail);
    imageDialog->setDefaultSuffix(QStringLiteral("png"));
    imageDialog->setFileMode(QFileDialog::AnyFile);
    imageDialog->setAcceptMode(QFileDialog::AcceptSave);
    connect(imageDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        imageDialog->setDefaultSuffix(filter.startsWith(u"PDF") ? QStringLiteral("pdf")
                                                                : QStringLiteral("png"));
    });

    auto* plotRow = new QHBoxLayout;
    layout->addLayout(plotRow, 1);
    _buildPlot();
    plotRow->addWidget(m_plot, 1);
    cursor_readout = new QLabel(this);
    cursor_readout->setObjectName(QStringLiteral("cursor_readout"));
    cursor_readout->setTextFormat(Qt::PlainText);
    cursor_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cursor_readout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    cursor_readout->setMinimumWidth(230);
    cursor_readout->setVisible(false);
    plotRow->addWidget(cursor_readout);

    auto* copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, [this] {
        if (cursorsShown())
            QGuiApplication::clipboard()->setText(readoutText());
    });

    m_fileTimer = new QTimer(this);
    m_fileTimer->setInterval(FOLLOW_FILE_MS);
    connect(m_fileTimer, &QTimer::timeout, this, &TrendTab::_followFile);

    connect(&m_trend, &Trend::pointAdded, this, &TrendTab::_onPointAdded);
    connect(&m_trend, &Trend::cleared, this, [this] {
        if (showsRecording())
            return;
        m_following = true;
        _rebuild();
        _refreshView();
    });
    connect(&m_trend, &Trend::twoChannelsChanged, this, [this] {
        _showChannels();
        _refreshView();
    });
    _rebuild();
    _showChannels();
    _updateRecordControls();
}

TrendTab::~TrendTab() = default;

void TrendTab::_buildPlot() {
    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("trend_plot"));
    m_plot->setMinimumSize(MIN_PLOT_WIDTH_PX, MIN_PLOT_HEIGHT_PX + FAULT_BAND_PX);
    m_plot->setFocusPolicy(Qt::StrongFocus);
    m_plot->setNoAntialiasingOnDrag(true);
    // One paint buffer, not a second for the zoom rectangle's layer: a buffer is the plot's
    // size in pixels, made and first filled as the tab first shows, and a drag redraws the
    // plot in a few milliseconds anyway.
    m_plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    m_plot->installEventFilter(this);
    m_plot->setMouseTracking(true);

    m_main = m_plot->axisRect();
    QCPAxis* time = m_main->axis(QCPAxis::atBottom);
    time->setLabel(QStringLiteral("Время"));
    time->setTicker(QSharedPointer<QCPAxisTicker>(new TimeAxisTicker(time)));
    time->setSubTicks(false);
    QCPAxis* temperature = m_main->axis(QCPAxis::atLeft);
    temperature->setLabel(QStringLiteral("Температура, °С"));
    temperature->setSubTicks(false);
    QCPAxis* current = m_main->axis(QCPAxis::atRight);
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
    m_band = new QCPAxisRect(m_plot);
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, m_band);
    m_band->setMinimumSize(0, FAULT_BAND_PX);
    m_band->setMaximumSize(QWIDGETSIZE_MAX, FAULT_BAND_PX);
    m_band->setAutoMargins(QCP::msLeft | QCP::msRight);
    m_band->setMargins(QMargins(0, 4, 0, 2));
    auto* sides = new QCPMarginGroup(m_plot);
    m_band->setMarginGroup(QCP::msLeft | QCP::msRight, sides);
    m_main->setMarginGroup(QCP::msLeft | QCP::msRight, sides);
    QCPAxis* bandTime = m_band->axis(QCPAxis::atBottom);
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
        axis->setRange(0, double(MIN_SHOWN_MS));
    connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), bandTime,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &TrendTab::_onTimeRangeChanged);

    // The legend in a row of its own under the plot.
    m_main->insetLayout()->take(m_plot->legend);
    m_plot->plotLayout()->addElement(2, 0, m_plot->legend);
    m_plot->legend->setVisible(true);
    m_plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
    m_plot->legend->setBorderPen(Qt::NoPen);
    m_plot->legend->setMargins(QMargins(4, 0, 4, 0));
    m_plot->plotLayout()->setRowStretchFactor(0, 0.001);
    m_plot->plotLayout()->setRowStretchFactor(2, 0.001);
    m_plot->plotLayout()->setRowSpacing(0);

    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const auto channel = Trend::Channel(c);
        QCPGraph* shade = m_plot->addGraph(time, m_shadeAxis);
        shade->setName(channelName(channel) + QStringLiteral(": ошибка"));
        shade->setLineStyle(QCPGraph::lsStepLeft);
        shade->setPen(Qt::NoPen);
        QColor fill = faultColour;
        fill.setAlpha(36);
        shade->setBrush(fill);
        shade->removeFromLegend();
        m_shades[c] = shade;
    }
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const auto channel = Trend::Channel(c);
        QCPGraph* line = m_plot->addGraph(time, Trend::isCurrent(c) ? current : temperature);
        line->setName(channelName(channel) + QStringLiteral(", ") + channelUnit(channel));
        QPen pen(colours[c]);
        pen.setWidthF(1.5);
        if (Trend::isCurrent(c))
            pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        line->setAdaptiveSampling(true);
        m_lines[c] = line;

        QCPGraph* marks = m_plot->addGraph(bandTime, rows);
        marks->setName(channelName(channel) + QStringLiteral(": ошибка"));
        marks->setLineStyle(QCPGraph::lsNone);
        marks->setScatterStyle(
            QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(colours[c]), QBrush(faultColour), 7));
        marks->removeFromLegend();
        m_marks[c] = marks;
    }

    // A drag over the plot zooms into the time dragged over; the wheel is ours.
    m_main->setRangeZoomAxes({time}, {});
    // A drag over the band zooms the plot's time too: their pixels of time are the same.
    m_band->setRangeZoomAxes({time}, {});
    m_plot->setSelectionRectMode(QCP::srmZoom);
    connect(m_plot, &QCustomPlot::mouseWheel, this, &TrendTab::_wheel);
    connect(m_plot, &QCustomPlot::mousePress, this, &TrendTab::_mousePress);
    connect(m_plot, &QCustomPlot::mouseMove, this, &TrendTab::_mouseMove);
    connect(m_plot, &QCustomPlot::mouseRelease, this, [this] { m_dragged = -1; });
    // A right click zooms the time out, round its middle.
    connect(m_plot, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        if (event->button() == Qt::RightButton && m_main->rect().contains(event->pos()))
            timeAxis()->scaleRange(2.0);
    });

    for (int k = 0; k < 2; ++k) {
        auto* line = new QCPItemStraightLine(m_plot);
        line->setClipAxisRect(m_main);
        for (QCPItemPosition* end : {line->point1, line->point2}) {
            end->setAxisRect(m_main);
            end->setAxes(time, temperature);
            end->setTypeX(QCPItemPosition::ptPlotCoords);
            end->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        line->point1->setCoords(0, 0);
        line->point2->setCoords(0, 1);
        QPen pen(cursorColour);
        pen.setWidthF(1.0);
        pen.setStyle(k == CursorA ? Qt::SolidLine : Qt::DashDotLine);
        line->setPen(pen);
        line->setVisible(false);
        m_cursorLines[k] = line;

        auto* bandLine = new QCPItemStraightLine(m_plot);
        bandLine->setClipAxisRect(m_band);
        for (QCPItemPosition* end : {bandLine->point1, bandLine->point2}) {
            end->setAxisRect(m_band);
            end->setAxes(bandTime, rows);
            end->setTypeX(QCPItemPosition::ptPlotCoords);
            end->setTypeY(QCPItemPosition::ptAxisRectRatio);
        }
        bandLine->point1->setCoords(0, 0);
        bandLine->point2->setCoords(0, 1);
        bandLine->setPen(pen);
        bandLine->setVisible(false);
        m_bandCursorLines[k] = bandLine;

        auto* label = new QCPItemText(m_plot);
        label->setClipAxisRect(m_main);
        label->position->setAxisRect(m_main);
        label->position->setAxes(time, temperature);
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->position->setCoords(0, 0);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setPadding(QMargins(3, 1, 3, 1));
        label->setText(k == CursorA ? QStringLiteral("A") : QStringLiteral("B"));
        label->setBrush(QColor(255, 255, 255, 220));
        label->setVisible(false);
        m_cursorLabels[k] = label;
    }
}

QCPAxis* TrendTab::timeAxis() const {
    return m_main->axis(QCPAxis::atBottom);
}

QCPAxis* TrendTab::bandTimeAxis() const {
    return m_band->axis(QCPAxis::atBottom);
}

QCPAxis* TrendTab::temperatureAxis() const {
    return m_main->axis(QCPAxis::atLeft);
}

QCPAxis* TrendTab::currentAxis() const {
    return m_main->axis(QCPAxis::atRight);
}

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
    return Trend::isCurrent(channel) ? QStringLiteral("мА") : QStringLiteral("°С");
}

QString TrendTab::faultText(Trend::Channel channel, quint16 errors) {
    // The tables of the state tab's error labels, in their order.
    QList<const Data::ErrorTable*> tables;
    if (Trend::isCurrent(channel))
        tables = {&Data::outputErrors()};
    else
        tables = {&Data::sensorState(), &Data::inputErrors()};
    QStringList names;
    for (const Data::ErrorTable* table : tables)
        for (const ErrorOutputModel::Entry& entry : *table)
            for (const int bit : entry.bits)
                if (bit >= 0 && bit < 16 && (errors >> bit) & 1) {
                    names.append(entry.message);
                    break;
                }
    return names.isEmpty() ? QStringLiteral("ошибка")
                           : QStringLiteral("ошибка: ") + names.join(QStringLiteral(", "));
}

QString TrendTab::pointText(Trend::Channel channel, const TrendPoint& point) {
    const QString value = point.state == TrendPoint::State::Fault
                              ? faultText(channel, point.errors)
                              : valueText(point.value) + u' ' + channelUnit(channel);
    return timeOfDay(point.time) + QStringLiteral("  ") + channelName(channel) +
           QStringLiteral(": ") + value;
}

qint64 TrendTab::shownFrom() const {
    return qint64(std::llround(timeAxis()->range().lower));
}

qint64 TrendTab::shownTo() const {
    return qint64(std::llround(timeAxis()->range().upper));
}

bool TrendTab::showsRecording() const {
    return m_shown != &m_trend;
}

bool TrendTab::cursorsShown() const {
    return cursors_button->isChecked();
}

void TrendTab::setConnected(bool connected) {
    m_connected = connected;
    _updateRecordControls();
}

void TrendTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _updateRecordControls();
    if (std::exchange(m_stale, false))
        _refreshView();
}

// --- The plot's data ---

void TrendTab::_rebuild() {
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        // Fresh containers: a cleared one keeps the room of the week it held.
        for (QCPGraph* graph : {m_lines[c], m_marks[c], m_shades[c]})
            graph->setData(QSharedPointer<TrendGraphData>::create());
        // A live line's room for the ring's day at once, taken up only as points come: no steps
        // of growth whose freed lists the allocator keeps.
        if (!showsRecording())
            points(m_lines[c]).makeRoom(m_trend.series(Trend::Channel(c)).capacity() * 9 / 8);
        m_lineOpen[c] = false;
        m_shadeOpen[c] = false;
    }
    m_drawnAny = false;
    _catchUp();
}

void TrendTab::_catchUp() {
    const TrendSeries& any = m_shown->series(Trend::ColdJunction);
    if (any.isEmpty())
        return;
    const qsizetype first = m_drawnAny ? any.firstAtOrAfter(m_drawnTo + 1) : 0;
    // Many rows at once (a recording opened, the live trend again): each line's room in one step.
    if (any.size() - first > 1024)
        for (int c = 0; c < Trend::CHANNELS; ++c) {
            const TrendSeries& series = m_shown->series(Trend::Channel(c));
            qsizetype values = 0;
            for (qsizetype i = first; i < series.size(); ++i)
                values += series.at(i).state == TrendPoint::State::Value;
            points(m_lines[c]).makeRoom(values);
        }
    for (qsizetype i = first; i < any.size(); ++i)
        for (int c = 0; c < Trend::CHANNELS; ++c)
            _append(c, m_shown->series(Trend::Channel(c)).at(i));
    if (first < any.size()) {
        m_drawnTo = any.last().time;
        m_drawnAny = true;
    }
    // What the trend's rings let go of goes from the plot too.
    const double oldest = double(any.at(0).time) - 1.0;
    for (int c = 0; c < Trend::CHANNELS; ++c)
        for (QCPGraph* graph : {m_lines[c], m_marks[c], m_shades[c]})
            if (!graph->data()->isEmpty() && graph->data()->constBegin()->key < oldest)
                graph->data()->removeBefore(oldest);
}

void TrendTab::_append(int c, const TrendPoint& point) {
    const double time = double(point.time);
    // A new link's first value is not joined to the points before it.
    if (point.sectionStart && m_lineOpen[c]) {
        points(m_lines[c]).append(time - 0.5, NaN);
        m_lineOpen[c] = false;
    }
    if (point.state == TrendPoint::State::Value) {
        points(m_lines[c]).append(time, double(point.value));
        m_lineOpen[c] = true;
    } else if (m_lineOpen[c]) {
        // The line breaks at a fault or a value not read.
        points(m_lines[c]).append(time, NaN);
        m_lineOpen[c] = false;
    }
    if (point.state == TrendPoint::State::Fault) {
        points(m_marks[c]).append(time, faultRow(c));
        points(m_shades[c]).append(time, 1.0);
        m_shadeOpen[c] = true;
    } else if (m_shadeOpen[c]) {
        // Shaded up to the next poll, then no more.
        points(m_shades[c]).append(time, 1.0);
        points(m_shades[c]).append(time + 0.5, NaN);
        m_shadeOpen[c] = false;
    }
}

void TrendTab::_onPointAdded() {
    if (showsRecording() || pause_button->isChecked())
        return;
    _catchUp();
    _refreshView();
}

void TrendTab::_refreshView() {
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    if (_updateView())
        _replot();
}

bool TrendTab::_updateView() {
    if (pause_button->isChecked())
        return false;
    if (m_following) {
        const auto [from, to] = _followedRange();
        _setTimeRange(from, to);
    }
    _fitTemperatureAxis();
    _updateLegend();
    _updateCursors();
    return true;
}

void TrendTab::_replot() {
    if (isVisible())
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    else
        m_stale = true;
}

std::pair<qint64, qint64> TrendTab::_followedRange() const {
    const TrendSeries& any = m_shown->series(Trend::ColdJunction);
    const qint64 newest = any.isEmpty() ? QDateTime::currentMSecsSinceEpoch() : any.last().time;
    const qint64 span = spanMs(span_comboBox->currentIndex());
    if (span > 0)
        return {newest - span, newest};
    const qint64 oldest = any.isEmpty() ? newest : any.at(0).time;
    // A single point still gets a range around it.
    return {oldest, std::max(newest, oldest + MIN_SHOWN_MS)};
}

void TrendTab::_setTimeRange(qint64 from, qint64 to) {
    m_settingRange = true;
    timeAxis()->setRange(double(from), double(to));
    m_settingRange = false;
}

void TrendTab::_onTimeRangeChanged() {
    if (m_settingRange)
        return;
    // The user zoomed or moved the time: the view stays there.
    m_following = false;
    follow_button->setEnabled(true);
    const qint64 from = shownFrom();
    const qint64 to = shownTo();
    if (to - from < MIN_SHOWN_MS) {
        // No closer than three round labels allow.
        const qint64 middle = from + (to - from) / 2;
        _setTimeRange(middle - MIN_SHOWN_MS / 2, middle - MIN_SHOWN_MS / 2 + MIN_SHOWN_MS);
    }
    _fitTemperatureAxis();
    _replot();
}

void TrendTab::_followAgain() {
    m_following = true;
    m_temperatureZoomed = false;
    currentAxis()->setRange(CURRENT_LOW_MA, CURRENT_HIGH_MA);
    follow_button->setEnabled(showsRecording());
    _refreshView();
}

void TrendTab::_fitTemperatureAxis() {
    if (m_temperatureZoomed)
        return;
    const QCPRange shown{double(shownFrom()), double(shownTo())};
    bool any = false;
    QCPRange all;
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (Trend::isCurrent(c) || !_shows(c))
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
}

bool TrendTab::_shows(int channel) const {
    return channel_checkBoxes[channel]->isChecked() &&
           (m_shown->twoChannels() || !Trend::isSecond(channel));
}

void TrendTab::_showChannels() {
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (Trend::isSecond(c))
            channel_checkBoxes[c]->setVisible(m_shown->twoChannels());
        const bool shows = _shows(c);
        m_lines[c]->setVisible(shows);
        m_marks[c]->setVisible(shows);
        m_shades[c]->setVisible(shows);
    }
    _updateLegend();
}

void TrendTab::_updateLegend() {
    // No scale of its own without a current to read on it.
    bool currents = false;
    for (int c = 0; c < Trend::CHANNELS; ++c)
        currents = currents || (Trend::isCurrent(c) && _shows(c) && !m_lines[c]->data()->isEmpty());
    currentAxis()->setVisible(currents);
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const bool shows = _shows(c);
        if (shows)
            m_lines[c]->addToLegend();
        else
            m_lines[c]->removeFromLegend();
        // A channel's faults are named once it has some.
        if (shows && !m_marks[c]->data()->isEmpty())
            m_marks[c]->addToLegend();
        else
            m_marks[c]->removeFromLegend();
    }
}

// --- The user's hands on the plot ---

void TrendTab::_wheel(QWheelEvent* event) {
    const QPointF at = event->position();
    const QRect plotArea = m_main->rect();
    const QPoint angle = event->angleDelta();
    const double steps = (angle.y() != 0 ? angle.y() : angle.x()) / 120.0;
    if (steps == 0)
        return;
    const double factor = std::pow(0.85, steps);
    QCPAxis* axis = nullptr;
    if (at.y() >= plotArea.top() && at.y() <= plotArea.bottom()) {
        if (at.x() < plotArea.left()) {
            axis = temperatureAxis();
            m_temperatureZoomed = true;
        } else if (at.x() > plotArea.right() && currentAxis()->visible()) {
            axis = currentAxis();
        }
    }
    if (axis) {
        axis->scaleRange(factor, axis->pixelToCoord(at.y()));
        follow_button->setEnabled(true);
        _replot();
        return;
    }
    // Over the plot or the band: the time, round the pointer; sideways or with Shift it moves.
    QCPAxis* time = timeAxis();
    if (angle.x() != 0 || (event->modifiers() & Qt::ShiftModifier))
        time->moveRange(-steps * time->range().size() / 10.0);
    else
        time->scaleRange(factor, time->pixelToCoord(at.x()));
}

void TrendTab::_mousePress(QMouseEvent* event) {
    if (!cursorsShown() || event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    if (!m_main->rect().contains(at.toPoint()) && !m_band->rect().contains(at.toPoint()))
        return;
    // The nearer cursor on the screen.
    const double a = timeAxis()->coordToPixel(double(m_cursorTime[CursorA]));
    const double b = timeAxis()->coordToPixel(double(m_cursorTime[CursorB]));
    m_dragged = std::abs(at.x() - a) <= std::abs(at.x() - b) ? CursorA : CursorB;
    _placeCursor(m_dragged, qint64(std::llround(timeAxis()->pixelToCoord(at.x()))));
}

void TrendTab::_mouseMove(QMouseEvent* event) {
    if (m_dragged < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    _placeCursor(m_dragged, qint64(std::llround(timeAxis()->pixelToCoord(event->position().x()))));
}

void TrendTab::_setCursorsShown(bool shown) {
    // A drag places a cursor, not a zoom frame, while they show.
    m_plot->setSelectionRectMode(shown ? QCP::srmNone : QCP::srmZoom);
    cursor_readout->setVisible(shown);
    if (shown) {
        // Where the user can see them: a third and two thirds into the time shown.
        const qint64 from = shownFrom();
        const qint64 to = shownTo();
        m_cursorTime[CursorA] = from + (to - from) / 3;
        m_cursorTime[CursorB] = from + (to - from) * 2 / 3;
        _placeCursor(CursorA, m_cursorTime[CursorA]);
        _placeCursor(CursorB, m_cursorTime[CursorB]);
        m_lastMoved = CursorB;
        m_plot->setFocus();
    }
    _updateCursors();
    _replot();
}

void TrendTab::_placeCursor(int cursor, qint64 time) {
    const TrendSeries& any = m_shown->series(Trend::ColdJunction);
    const qsizetype at = CursorStatistics::nearest(any, time);
    m_cursorTime[cursor] = at >= 0 ? any.at(at).time : time;
    m_lastMoved = cursor;
    _updateCursors();
    _replot();
}

void TrendTab::_stepCursor(int steps) {
    const TrendSeries& any = m_shown->series(Trend::ColdJunction);
    const qsizetype at = CursorStatistics::nearest(any, m_cursorTime[m_lastMoved]);
    if (at < 0)
        return;
    const qsizetype to = std::clamp<qsizetype>(at + steps, 0, any.size() - 1);
    _placeCursor(m_lastMoved, any.at(to).time);
}

void TrendTab::_updateCursors() {
    const bool shown = cursorsShown();
    for (int k = 0; k < 2; ++k) {
        const double time = double(m_cursorTime[k]);
        m_cursorLines[k]->point1->setCoords(time, 0);
        m_cursorLines[k]->point2->setCoords(time, 1);
        m_bandCursorLines[k]->point1->setCoords(time, 0);
        m_bandCursorLines[k]->point2->setCoords(time, 1);
        m_cursorLabels[k]->position->setCoords(time, 0);
        m_cursorLines[k]->setVisible(shown);
        m_bandCursorLines[k]->setVisible(shown);
        m_cursorLabels[k]->setVisible(shown);
    }
    _updateReadout();
}

QString TrendTab::readoutText() const {
    if (!cursorsShown())
        return QString();
    const qint64 a = m_cursorTime[CursorA];
    const qint64 b = m_cursorTime[CursorB];
    const QString dateTime = QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz");
    QStringList lines = {
        QStringLiteral("A: ") + QDateTime::fromMSecsSinceEpoch(a).toString(dateTime),
        QStringLiteral("B: ") + QDateTime::fromMSecsSinceEpoch(b).toString(dateTime),
        QStringLiteral("Δt: ") + durationText(b - a),
    };
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (!_shows(c))
            continue;
        const auto channel = Trend::Channel(c);
        const TrendSeries& series = m_shown->series(channel);
        const std::optional<TrendPoint> atA = CursorStatistics::pointAt(series, a);
        const std::optional<TrendPoint> atB = CursorStatistics::pointAt(series, b);
        lines.append(QString());
        lines.append(channelName(channel) + QStringLiteral(", ") + channelUnit(channel));
        lines.append(QStringLiteral("  A: ") + pointReading(channel, atA));
        lines.append(QStringLiteral("  B: ") + pointReading(channel, atB));
        const auto isValue = [](const std::optional<TrendPoint>& p) {
            return p && p->state == TrendPoint::State::Value;
        };
        if (isValue(atA) && isValue(atB))
            lines.append(QStringLiteral("  Δ: ") + valueText(double(atB->value) - atA->value));
        const CursorStatistics::Between between = CursorStatistics::between(series, a, b);
        if (between.values > 0) {
            lines.append(QStringLiteral("  мин: ") + valueText(between.low));
            lines.append(QStringLiteral("  макс: ") + valueText(between.high));
            lines.append(QStringLiteral("  среднее: ") + valueText(between.mean));
        }
        if (between.faults > 0)
            lines.append(QStringLiteral("  ошибок: ") + QString::number(between.faults));
    }
    return lines.join(u'\n');
}

void TrendTab::_updateReadout() {
    const QString text = readoutText();
    if (cursor_readout->text() != text)
        cursor_readout->setText(text);
}

bool TrendTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_plot)
        return QWidget::eventFilter(watched, event);
    // The plot replots as it takes its size on the tab's first show: with the view it shows,
    // so that is its only replot then.
    if (event->type() == QEvent::Resize && m_stale && isVisible()) {
        m_stale = false;
        _updateView();
    }
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        _showPointAt(help->pos(), help->globalPos());
        return true;
    }
    if (event->type() == QEvent::KeyPress && cursorsShown()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) {
            _stepCursor(key->key() == Qt::Key_Left ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrendTab::_showPointAt(const QPoint& at, const QPoint& globalAt) {
    double best = POINTER_REACH_PX + 0.5;
    QString text;
    QPoint shownAt;
    const bool inBand = m_band->rect().contains(at);
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        QCPGraph* graph = inBand ? m_marks[c] : m_lines[c];
        if (!graph->visible() || graph->data()->isEmpty())
            continue;
        QCPAxis* key = graph->keyAxis();
        QCPAxis* value = graph->valueAxis();
        const double from = key->pixelToCoord(at.x() - POINTER_REACH_PX);
        const double to = key->pixelToCoord(at.x() + POINTER_REACH_PX);
        for (auto p = graph->data()->findBegin(from, false);
             p != graph->data()->constEnd() && p->key <= to; ++p) {
            if (std::isnan(p->value))
                continue;
            const QPointF place(key->coordToPixel(p->key), value->coordToPixel(p->value));
            const double distance = std::hypot(place.x() - at.x(), place.y() - at.y());
            if (distance >= best)
                continue;
            const std::optional<TrendPoint> point = CursorStatistics::pointAt(
                m_shown->series(Trend::Channel(c)), qint64(std::llround(p->key)));
            if (!point)
                continue;
            best = distance;
            text = pointText(Trend::Channel(c), *point);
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
    QToolTip::showText(globalAt, text, m_plot, reach);
}

// --- Buttons ---

void TrendTab::_clearClicked() {
    auto* box = new QMessageBox(window());
    box->setObjectName(QStringLiteral("clearQuestion_messageBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(window()->windowTitle());
    box->setIcon(QMessageBox::Question);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Удалить все точки тренда?"));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            m_trend.clear();
    });
    box->open();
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
    _warn(QStringLiteral("recordRefusal_messageBox"), m_recorder.refusal());
}

void TrendTab::_openClicked() {
    if (openDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = openDialog->selectedFiles();
    if (!files.isEmpty())
        openRecording(files.first());
}

bool TrendTab::openRecording(const QString& path) {
    auto reader = std::make_unique<RecordingReader>();
    if (!reader->open(path)) {
        if (m_log)
            m_log->error(reader->refusal());
        openedRecording_label->setText(reader->refusal());
        _warn(QStringLiteral("openRefusal_messageBox"), reader->refusal());
        return false;
    }
    // The live trend goes on meanwhile, a recording under way with it.
    reader->readMore();
    m_reader = std::move(reader);
    m_shown = &m_reader->trend();
    connect(m_shown, &Trend::cleared, this, [this] {
        _rebuild();
        _refreshView();
    });
    m_fileTimer->start();
    if (m_log)
        m_log->info(QStringLiteral("Открыта запись: ") + clippedText(path) +
                    QStringLiteral(", строк: ") + QString::number(m_reader->rows()));
    openedRecording_label->setText(m_reader->summary());
    clear_button->setEnabled(false);
    _rebuild();
    _showChannels();
    m_following = true;
    span_comboBox->setCurrentIndex(WholeLink);
    _followAgain();
    if (cursorsShown())
        _setCursorsShown(true);
    Q_EMIT shownTrendChanged(true);
    return true;
}

void TrendTab::_followFile() {
    if (!m_reader)
        return;
    // A bounded step a turn: a file that grows fast is taken in over some turns.
    const qint64 rowsBefore = m_reader->rows();
    const qint64 passedBefore = m_reader->passedOver();
    m_reader->readMore(16 * RecordingReader::READ_STEP);
    // Nothing new and all of it in the plot (a file started anew empties the plot): a week of
    // points is not drawn again each second for nothing.
    const TrendSeries& any = m_shown->series(Trend::ColdJunction);
    const bool allDrawn = any.isEmpty() ? !m_drawnAny : m_drawnAny && any.last().time == m_drawnTo;
    if (m_reader->rows() == rowsBefore && m_reader->passedOver() == passedBefore && allDrawn)
        return;
    openedRecording_label->setText(m_reader->summary());
    if (pause_button->isChecked())
        return;
    _catchUp();
    _refreshView();
}

void TrendTab::_backToLive() {
    m_fileTimer->stop();
    m_shown = &m_trend;
    m_reader.reset();
    openedRecording_label->clear();
    clear_button->setEnabled(true);
    _rebuild();
    _showChannels();
    if (cursorsShown())
        _setCursorsShown(true);
    Q_EMIT shownTrendChanged(false);
}

void TrendTab::_saveImageClicked() {
    imageDialog->selectFile(
        QStringLiteral("ZELK_Trend_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
        QStringLiteral(".png"));
    if (imageDialog->exec() != QDialog::Accepted)
        return;
    const QString file = imageDialog->chosenFile();
    if (!file.isEmpty())
        saveImage(file);
}

bool TrendTab::saveImage(const QString& path) {
    // Made in memory, written as the export writes: whole, to a regular file or a new name.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("ZELK Tune Bench"));
        pdf.setTitle(QStringLiteral("Тренд"));
        pdf.setResolution(96);
        pdf.setPageMargins(QMarginsF());
        pdf.setPageSize(QPageSize(QSizeF(m_plot->width(), m_plot->height()), QPageSize::Point));
        QCPPainter painter(&pdf);
        m_plot->toPainter(&painter, m_plot->width(), m_plot->height());
    } else {
        m_plot->toPixmap().save(&buffer, "PNG");
    }
    const QString shown = clippedText(path);
    QString refusal;
    if (bytes.isEmpty()) {
        refusal = QStringLiteral("Не удалось сохранить изображение в файл ") + shown;
    } else {
        const WholeFileWriter::Result written =
            WholeFileWriter::write(path, bytes, MAX_KEPT_IMAGE_BYTES);
        if (written.outcome == WholeFileWriter::Outcome::NotRegularFile)
            refusal = QStringLiteral("Файл изображения не является обычным файлом: ") + shown;
        else if (written.outcome != WholeFileWriter::Outcome::Written)
            refusal = QStringLiteral("Не удалось сохранить изображение в файл ") + shown +
                      QStringLiteral(": ") + written.error;
    }
    if (refusal.isEmpty()) {
        if (m_log)
            m_log->info(QStringLiteral("Изображение сохранено: ") + shown);
        return true;
    }
    if (m_log)
        m_log->error(refusal);
    _warn(QStringLiteral("imageRefusal_messageBox"), refusal);
    return false;
}

void TrendTab::_warn(const QString& objectName, const QString& text) {
    auto* box = new QMessageBox(window());
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(window()->windowTitle());
    box->setIcon(QMessageBox::Warning);
    // It quotes a file name: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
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
    // Set only when it changes: a label set lays the tab out anew.
    if (record_label->text() != text)
        record_label->setText(text);
}
