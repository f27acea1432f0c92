#include "Window/TrendTab.h"

#include "Log/ClippedText.h"
#include "Trend/CsvRecorder.h"
#include "Window/RecordFileDialog.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QShowEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 MINUTE_MS = 60 * 1000;

// Colours that tell the series apart also in grey: the inputs dark, the outputs light.
const std::array<QColor, Trend::CHANNELS> colours = {
    QColor(0x2c, 0xa0, 0x2c), // cold junction
    QColor(0x1f, 0x4e, 0xb4), // input 1
    QColor(0xb4, 0x1f, 0x8c), // input 2
    QColor(0x3d, 0xa8, 0xe8), // output 1
    QColor(0xf0, 0x8c, 0x28), // output 2
};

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

// The drawn point nearest in time to where the pointer rests on the series: Qt tells the place
// on the line, between points.
QPointF nearestPoint(const QXYSeries* series, const QPointF& at) {
    const QList<QPointF> points = series->points();
    if (points.isEmpty())
        return at;
    const auto after = std::lower_bound(points.cbegin(), points.cend(), at.x(),
                                        [](const QPointF& p, double x) { return p.x() < x; });
    if (after == points.cbegin())
        return *after;
    if (after == points.cend())
        return points.last();
    const auto before = std::prev(after);
    return at.x() - before->x() <= after->x() - at.x() ? *before : *after;
}

// Where the fault marks of a channel sit on their own axis (0 to 1): rows at the bottom.
double faultRow(int channel) {
    return 0.02 + 0.025 * channel;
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
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) {
            if (!m_chart)
                return;
            for (QLineSeries* line : m_lines[c])
                line->setVisible(on);
            m_faults[c]->setVisible(on);
            _showFaultEntries();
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

    m_recordDialog = new RecordFileDialog(this);
    fileDialog = m_recordDialog;
    fileDialog->setNameFilter(QStringLiteral("CSV File (*.csv)"));
    fileDialog->setViewMode(QFileDialog::Detail);
    fileDialog->setDefaultSuffix(QStringLiteral("csv"));
    fileDialog->setFileMode(QFileDialog::AnyFile);
    fileDialog->setAcceptMode(QFileDialog::AcceptSave);
    fileDialog->selectFile(QStringLiteral("ZELK_Trend.csv"));

    // Room for the chart, made on the first show.
    layout->addStretch(1);

    connect(&m_trend, &Trend::pointAdded, this, &TrendTab::_onPointAdded);
    connect(&m_trend, &Trend::cleared, this, [this] {
        m_dirty = true;
        m_following = true;
        _redraw();
    });
    connect(&m_trend, &Trend::twoChannelsChanged, this, &TrendTab::_onTwoChannels);
    _onTwoChannels(m_trend.twoChannels());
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
    if (!m_chart)
        _buildChart();
    if (m_dirty)
        _redraw();
}

bool TrendTab::eventFilter(QObject* watched, QEvent* event) {
    // The wheel moves the time shown, as the user's drag of a zoom frame narrows it.
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int steps = wheel->angleDelta().y() + wheel->angleDelta().x();
        if (steps != 0)
            m_chart->scroll(-steps / 4.0, 0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TrendTab::_buildChart() {
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));

    m_timeAxis = new QDateTimeAxis(m_chart);
    m_timeAxis->setFormat(QStringLiteral("HH:mm:ss"));
    m_timeAxis->setTitleText(QStringLiteral("Время"));
    m_timeAxis->setTickCount(7);
    m_temperatureAxis = new QValueAxis(m_chart);
    m_temperatureAxis->setTitleText(QStringLiteral("Температура, °С"));
    m_temperatureAxis->setLabelFormat(QStringLiteral("%g"));
    m_currentAxis = new QValueAxis(m_chart);
    m_currentAxis->setTitleText(QStringLiteral("Ток, мА"));
    m_currentAxis->setLabelFormat(QStringLiteral("%g"));
    // One grid, the temperatures'; the currents' ticks fall elsewhere.
    m_currentAxis->setGridLineVisible(false);
    m_faultAxis = new QValueAxis(m_chart);
    m_faultAxis->setRange(0.0, 1.0);
    m_faultAxis->setVisible(false);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_temperatureAxis, Qt::AlignLeft);
    m_chart->addAxis(m_currentAxis, Qt::AlignRight);
    m_chart->addAxis(m_faultAxis, Qt::AlignRight);

    for (int c = 0; c < Trend::CHANNELS; ++c) {
        auto* faults = new QScatterSeries(m_chart);
        faults->setName(channelName(Trend::Channel(c)) + QStringLiteral(": ошибка"));
        faults->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        faults->setMarkerSize(7.0);
        faults->setColor(QColor(QStringLiteral("red")));
        faults->setBorderColor(colours[c]);
        m_chart->addSeries(faults);
        faults->attachAxis(m_timeAxis);
        faults->attachAxis(m_faultAxis);
        connect(faults, &QScatterSeries::hovered, this, [c, faults](const QPointF& at, bool state) {
            if (state)
                QToolTip::showText(QCursor::pos(),
                                   pointText(Trend::Channel(c), nearestPoint(faults, at), true));
            else
                QToolTip::hideText();
        });
        m_faults[c] = faults;
    }

    m_view = new QChartView(m_chart, this);
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_view->setRubberBand(QChartView::HorizontalRubberBand);
    m_view->setMinimumHeight(240);
    m_view->viewport()->installEventFilter(this);
    auto* box = static_cast<QVBoxLayout*>(layout());
    // In place of the stretch that kept its room.
    delete box->takeAt(box->count() - 1);
    box->addWidget(m_view, 1);

    connect(m_timeAxis, &QDateTimeAxis::rangeChanged, this, [this] {
        if (!m_settingRange)
            _onRangeChangedByUser();
    });
    _onTwoChannels(m_trend.twoChannels());
    m_dirty = true;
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
    return {oldest, std::max(newest, oldest + 1000)};
}

void TrendTab::_setTimeRange(qint64 from, qint64 to) {
    m_rangeFrom = from;
    m_rangeTo = to;
    m_settingRange = true;
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    m_settingRange = false;
}

QLineSeries* TrendTab::_newLine(Trend::Channel channel, const QList<QPointF>& points) {
    auto* line = new QLineSeries(m_chart);
    line->replace(points);
    line->setName(channelName(channel));
    QPen pen(colours[channel]);
    pen.setWidthF(1.5);
    line->setPen(pen);
    m_chart->addSeries(line);
    line->attachAxis(m_timeAxis);
    line->attachAxis(isCurrent(channel) ? m_currentAxis : m_temperatureAxis);
    line->setVisible(channel_checkBoxes[channel]->isChecked() &&
                     (m_trend.twoChannels() || !isSecond(channel)));
    // One legend entry a channel, however many pieces its line has.
    const QList<QLegendMarker*> markers = m_chart->legend()->markers(line);
    if (!m_lines[channel].isEmpty())
        for (QLegendMarker* marker : markers)
            marker->setVisible(false);
    connect(line, &QLineSeries::hovered, this, [channel, line](const QPointF& at, bool state) {
        if (state)
            QToolTip::showText(QCursor::pos(), pointText(channel, nearestPoint(line, at), false));
        else
            QToolTip::hideText();
    });
    m_lines[channel].append(line);
    return line;
}

void TrendTab::_appendDrawn(Trend::Channel channel, const TrendPoint& point, bool sectionBreak) {
    if (point.state == TrendPoint::State::Fault) {
        m_faults[channel]->append(double(point.time), faultRow(channel));
        m_open[channel] = false;
        ++m_drawnCount;
        return;
    }
    if (point.state != TrendPoint::State::Value) {
        m_open[channel] = false;
        return;
    }
    if (sectionBreak || !m_open[channel] || m_lines[channel].isEmpty())
        _newLine(channel);
    m_lines[channel].last()->append(double(point.time), double(point.value));
    m_open[channel] = true;
    m_low[channel] = std::min(m_low[channel], double(point.value));
    m_high[channel] = std::max(m_high[channel], double(point.value));
    ++m_drawnCount;
}

void TrendTab::_redraw() {
    if (!_draws()) {
        m_dirty = true;
        return;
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
        m_faults[c]->clear();
        m_open[c] = false;
        m_low[c] = std::numeric_limits<double>::infinity();
        m_high[c] = -std::numeric_limits<double>::infinity();
    }
    m_drawnCount = 0;

    const TrendSeries& any = m_trend.series(Trend::ColdJunction);
    // One point before the range, so the line enters it from its edge.
    const qsizetype first = std::max<qsizetype>(any.firstAtOrAfter(m_rangeFrom) - 1, 0);
    qsizetype last = any.firstAtOrAfter(m_rangeTo + 1);
    if (m_following)
        last = any.size();
    const qsizetype count = std::max<qsizetype>(last - first, 0);
    m_stride = int(std::max<qsizetype>(1, (count + MAX_DRAWN - 1) / MAX_DRAWN));
    m_sinceDrawn = 0;
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const TrendSeries& series = m_trend.series(Trend::Channel(c));
        // Each piece is handed over whole: a chart series redraws itself for every point
        // appended to it.
        QList<QList<QPointF>> pieces;
        QList<QPointF> faults;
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
        for (const QList<QPointF>& piece : pieces) {
            _newLine(Trend::Channel(c), piece);
            m_drawnCount += piece.size();
        }
        m_faults[c]->replace(faults);
        m_drawnCount += faults.size();
        m_open[c] = open;
    }
    m_sinceDrawn = 0;
    _showFaultEntries();
    _fitValueAxes();
}

void TrendTab::_onPointAdded() {
    if (!_draws()) {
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
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const TrendPoint& point = m_trend.series(Trend::Channel(c)).last();
        if (kept || point.state != TrendPoint::State::Value || point.sectionStart)
            _appendDrawn(Trend::Channel(c), point, point.sectionStart);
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
            m_drawnCount -= lines.first()->count();
            m_chart->removeSeries(lines.first());
            delete lines.takeFirst();
            // The channel's legend entry moves to its first piece.
            for (QLegendMarker* marker : m_chart->legend()->markers(lines.first()))
                marker->setVisible(true);
        }
        // One point before the range stays, so the line enters it from its edge.
        if (!lines.isEmpty()) {
            const qsizetype n = before(lines.first()) - 1;
            if (n > 0) {
                lines.first()->removePoints(0, int(n));
                m_drawnCount -= n;
            }
        }
        const qsizetype faults = before(m_faults[c]);
        if (faults > 0) {
            m_faults[c]->removePoints(0, int(faults));
            m_drawnCount -= faults;
        }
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

void TrendTab::_onTwoChannels(bool twoChannels) {
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        if (!isSecond(c))
            continue;
        channel_checkBoxes[c]->setVisible(twoChannels);
        for (QLineSeries* line : m_lines[c])
            line->setVisible(twoChannels && channel_checkBoxes[c]->isChecked());
        if (m_faults[c])
            m_faults[c]->setVisible(twoChannels && channel_checkBoxes[c]->isChecked());
    }
    _showFaultEntries();
}

void TrendTab::_showFaultEntries() {
    if (!m_chart)
        return;
    // A channel's fault marks are named in the legend once it has some to show.
    for (int c = 0; c < Trend::CHANNELS; ++c)
        for (QLegendMarker* marker : m_chart->legend()->markers(m_faults[c]))
            marker->setVisible(m_faults[c]->count() > 0 && m_faults[c]->isVisible());
}

void TrendTab::_onRangeChangedByUser() {
    // The user zoomed or moved the time: the view stays there, drawn for that range.
    m_following = false;
    follow_button->setEnabled(true);
    m_rangeFrom = m_timeAxis->min().toMSecsSinceEpoch();
    m_rangeTo = m_timeAxis->max().toMSecsSinceEpoch();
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

void TrendTab::_recordClicked() {
    if (m_recorder.isRecording() || !m_connected)
        return;
    fileDialog->selectFile(
        QStringLiteral("ZELK_Trend_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) +
        QStringLiteral(".csv"));
    if (fileDialog->exec() != QDialog::Accepted)
        return;
    const QString file = m_recordDialog->chosenFile();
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
    if (recording)
        record_label->setText(QStringLiteral("Запись: ") + clippedText(m_recorder.path()) +
                              QStringLiteral(" — строк: ") + QString::number(m_recorder.rows()));
    else
        record_label->clear();
}
