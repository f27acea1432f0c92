#pragma once

#include "Trend/Trend.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class CsvRecorder;
class QCategoryAxis;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QXYSeries;
class QValueAxis;
class RecordFileDialog;
class QChart;
class QChartView;
class QAbstractSeries;

// The tab "Тренд": the chart of the trend's series against time, with the faults in a band of
// their own above it, the switches of the series, the span shown, pause, clear, and the recording
// to a file. The chart is made when the tab is first shown, in turns of the event loop after it
// (the chart laid out once, its paint, the band, then its points a channel a turn), and drawn
// only while it shows: a new point is appended to what is drawn, and all of it is drawn anew only
// when the span moves on by a good part or the user changes what is shown.
class TrendTab : public QWidget {
    Q_OBJECT
public:
    enum Span { LastMinute, Last10Minutes, Last60Minutes, WholeLink };
    // Drawn points a series at most; a longer span draws every n-th value (faults all).
    // About one a pixel of a wide chart: each new point redraws what is drawn.
    static constexpr int MAX_DRAWN = 1000;
    // The shortest time shown: three round labels still fit in it.
    static constexpr qint64 MIN_SHOWN_MS = 5000;
    // How far from a drawn point the pointer may rest for its tool tip.
    static constexpr int POINTER_REACH_PX = 8;

    TrendTab(Trend& trend, CsvRecorder& recorder, QWidget* parent = nullptr);
    ~TrendTab() override;

    // The name and unit of a channel as the legend and the tool tip show them.
    static QString channelName(Trend::Channel channel);
    static QString channelUnit(Trend::Channel channel);
    // The tool tip of a drawn point: its time of day and its value (or the fault).
    static QString pointText(Trend::Channel channel, const QPointF& point, bool fault);

    // The controls; public so tests act on them as a user does.
    std::array<QCheckBox*, Trend::CHANNELS> channel_checkBoxes{};
    QComboBox* span_comboBox = nullptr;
    QPushButton* pause_button = nullptr;
    QPushButton* follow_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* record_button = nullptr;
    QPushButton* stopRecord_button = nullptr;
    QLabel* record_label = nullptr;
    RecordFileDialog* fileDialog = nullptr;

    // Nothing until the tab is first shown (the view a turn after the chart).
    QChartView* chartView() const { return m_view; }
    QChart* chart() const { return m_chart; }
    // The band of the fault marks, above the chart.
    QChartView* faultView() const { return m_faultView; }
    QChart* faultChart() const { return m_faultChart; }
    // The time range shown, in milliseconds since the epoch.
    qint64 shownFrom() const;
    qint64 shownTo() const;
    // The times of the time axis' labels and their texts, oldest first.
    QList<qint64> timeTicks() const { return m_ticks; }
    QStringList timeLabels() const;
    // What the chart draws of a channel: the points of each line piece, and the faults.
    QList<QList<QPointF>> drawnLines(Trend::Channel channel) const;
    QList<QPointF> drawnFaults(Trend::Channel channel) const;
    bool isFollowing() const { return m_following; }
    // Redraws done in all, for tests and benchmarks.
    int redraws() const { return m_redraws; }
    // Whether a redraw in turns has lines still to draw.
    bool isDrawing() const { return m_pendingFrom >= 0; }

public Q_SLOTS:
    void setConnected(bool connected);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first show: the chart, then its paint, then the band and the lines, a turn each.
    void _buildChartInTurns();
    // Each step in a turn of its own, the first a pause after this one.
    void _runInTurns(QList<std::function<void()>> steps);
    // The chart and its axes, apart; then the axes and the fault entries in it.
    void _buildChart();
    void _fillChart();
    void _showChart();
    // Where the chart's view goes in its room, and the views put there.
    QRect _chartPlace() const;
    void _placeCharts();
    // Made once, when first needed.
    void _buildFaultBand();
    void _showFaultBand();
    QChartView* _newView(QChart* chart);
    // inTurns: the lines a channel a turn of the event loop after this one.
    void _redraw(bool inTurns = false);
    // The range and the points to draw, taken from the trend; false when nothing is drawn now.
    bool _prepareRedraw();
    // Before the lines are drawn in turns: the first line of each channel to draw, empty.
    void _makeEmptyLines();
    void _drawChannel(Trend::Channel channel, const QList<QList<QPointF>>& pieces,
                      const QList<QPointF>& faults);
    void _drawPendingLater();
    // The round labels of the time shown, for the chart's width.
    void _updateTimeTicks();
    void _alignFaultBand();
    // The legend entry of each piece of line and fault marks: one a channel shown.
    void _updateLegend();
    // The tool tip of the drawn point nearest to where the pointer rests, if it is close enough.
    void _showPointAt(QChartView* view, const QPoint& at, const QPoint& globalAt);
    void _onPointAdded();
    // Whether a channel's series show: its switch on, and the device has the channel.
    bool _shows(int channel) const;
    // Each channel's switch and series shown or hidden so.
    void _showChannels();
    void _onRangeChangedByUser();
    void _recordClicked();
    void _updateRecordControls();
    bool _draws() const;
    // The time range that follows the newest point.
    std::pair<qint64, qint64> _followedRange() const;
    void _setTimeRange(qint64 from, qint64 to);
    void _fitValueAxes();
    void _showFaultEntries();
    // Takes off what is drawn before the time, but the last point of a line before it.
    void _trimBefore(qint64 from);
    // provisional: the point stands only until the next one of the line comes.
    void _appendDrawn(Trend::Channel channel, const TrendPoint& point, bool sectionBreak,
                      bool provisional);
    QLineSeries* _newLine(Trend::Channel channel, const QList<QPointF>& points = {});

    Trend& m_trend;
    CsvRecorder& m_recorder;
    bool m_connected = false;
    bool m_following = true;
    bool m_settingRange = false;
    bool m_dirty = true;
    bool m_redrawQueued = false;
    // While the first show puts the axes and series into the chart: laid out once after.
    bool m_chartLayoutHeld = false;
    // A redraw in turns: the next channel to draw (-1: none) and what is left of it.
    int m_pendingFrom = -1;
    int m_drawGeneration = 0;
    bool m_fitPending = false;
    std::array<QList<QList<QPointF>>, Trend::CHANNELS> m_pendingPieces;
    std::array<QList<QPointF>, Trend::CHANNELS> m_pendingFaults;
    int m_redraws = 0;
    int m_stride = 1;
    qsizetype m_sinceDrawn = 0; // values since the last drawn one, with a stride
    qint64 m_rangeFrom = 0;
    qint64 m_rangeTo = 0;

    QWidget* m_chartRoom = nullptr;
    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QCategoryAxis* m_timeAxis = nullptr;
    QValueAxis* m_temperatureAxis = nullptr;
    QValueAxis* m_currentAxis = nullptr;
    QValueAxis* m_entryAxis = nullptr;
    QChartView* m_faultView = nullptr;
    QChart* m_faultChart = nullptr;
    QCategoryAxis* m_faultTimeAxis = nullptr;
    QCategoryAxis* m_faultRowAxis = nullptr;
    QList<qint64> m_ticks;
    qint64 m_tickStep = 0;
    std::array<QList<QLineSeries*>, Trend::CHANNELS> m_lines;
    // The marks in the band, and their entries in the chart's legend (no points of their own).
    std::array<QScatterSeries*, Trend::CHANNELS> m_faults{};
    std::array<QScatterSeries*, Trend::CHANNELS> m_faultEntries{};
    // Whether the last point drawn of a channel was a value the next one joins.
    std::array<bool, Trend::CHANNELS> m_open{};
    // Whether that last point is one the stride does not keep, drawn as the newest.
    std::array<bool, Trend::CHANNELS> m_provisional{};
    // The lowest and highest value drawn of each channel.
    std::array<double, Trend::CHANNELS> m_low{};
    std::array<double, Trend::CHANNELS> m_high{};
};
