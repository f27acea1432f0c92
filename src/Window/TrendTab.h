#pragma once

#include "Trend/Trend.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>

class CsvRecorder;
class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QFileDialog;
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

// The tab "Тренд": the chart of the trend's series against time, the switches of the series, the
// span shown, pause, clear, and the recording to a file. The chart is made when the tab is first
// shown, and drawn only while it shows: a new point is appended to what is drawn, and all of it is
// drawn anew only when the span moves on by a good part or the user changes what is shown.
class TrendTab : public QWidget {
    Q_OBJECT
public:
    enum Span { LastMinute, Last10Minutes, Last60Minutes, WholeLink };
    // Drawn points a series at most; a longer span draws every n-th value (faults all).
    // About one a pixel of a wide chart: each new point redraws what is drawn.
    static constexpr int MAX_DRAWN = 1000;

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
    QFileDialog* fileDialog = nullptr;

    // Nothing until the tab is first shown.
    QChartView* chartView() const { return m_view; }
    QChart* chart() const { return m_chart; }
    // What the chart draws of a channel: the points of each line piece, and the faults.
    QList<QList<QPointF>> drawnLines(Trend::Channel channel) const;
    QList<QPointF> drawnFaults(Trend::Channel channel) const;
    bool isFollowing() const { return m_following; }
    // Redraws done in all, for tests and benchmarks.
    int redraws() const { return m_redraws; }

public Q_SLOTS:
    void setConnected(bool connected);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _buildChart();
    void _redraw();
    void _onPointAdded();
    void _onTwoChannels(bool twoChannels);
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
    void _appendDrawn(Trend::Channel channel, const TrendPoint& point, bool sectionBreak);
    QLineSeries* _newLine(Trend::Channel channel, const QList<QPointF>& points = {});

    Trend& m_trend;
    CsvRecorder& m_recorder;
    RecordFileDialog* m_recordDialog = nullptr; // fileDialog
    bool m_connected = false;
    bool m_following = true;
    bool m_settingRange = false;
    bool m_dirty = true;
    int m_redraws = 0;
    int m_stride = 1;
    qsizetype m_sinceDrawn = 0; // values since the last drawn one, with a stride
    qsizetype m_drawnCount = 0; // points drawn in all series
    qint64 m_rangeFrom = 0;
    qint64 m_rangeTo = 0;

    QChartView* m_view = nullptr;
    QChart* m_chart = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_temperatureAxis = nullptr;
    QValueAxis* m_currentAxis = nullptr;
    QValueAxis* m_faultAxis = nullptr;
    std::array<QList<QLineSeries*>, Trend::CHANNELS> m_lines;
    std::array<QScatterSeries*, Trend::CHANNELS> m_faults{};
    // Whether the last point drawn of a channel was a value the next one joins.
    std::array<bool, Trend::CHANNELS> m_open{};
    // The lowest and highest value drawn of each channel.
    std::array<double, Trend::CHANNELS> m_low{};
    std::array<double, Trend::CHANNELS> m_high{};
};
