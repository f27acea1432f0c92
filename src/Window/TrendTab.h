#pragma once

#include "Trend/Trend.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class CsvRecorder;
class Log;
class QCheckBox;
class QComboBox;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCustomPlot;
class QLabel;
class QMouseEvent;
class QPushButton;
class QTimer;
class QWheelEvent;
class RecordFileDialog;
class RecordingReader;
class SettingsFileDialog;

// The tab "Тренд": the trend's series against time on a plot of the plotting library, every
// point of the span drawn (its adaptive sampling keeps that cheap), the faults in a band above
// sharing the time axis and shaded across the plot; two cursors with a read-out; the switches
// of the series, the span, follow, pause, clear; the recording to a file, a recording opened
// again, and a picture of the plot saved. The plot's data follow the trend shown point by point;
// it is drawn only while the tab shows.
class TrendTab : public QWidget {
    Q_OBJECT
public:
    enum Span { LastMinute, Last10Minutes, Last60Minutes, WholeLink };
    enum Cursor { CursorA, CursorB };
    // The shortest time shown: three round labels still fit in it.
    static constexpr qint64 MIN_SHOWN_MS = 5000;
    // How far from a point the pointer may rest for its tool tip.
    static constexpr int POINTER_REACH_PX = 8;
    // The current axis: the whole of what an output drives, the 3.6 mA fault drop included.
    static constexpr double CURRENT_LOW_MA = 0.0;
    static constexpr double CURRENT_HIGH_MA = 24.0;
    // How often an opened recording is looked at for new rows.
    static constexpr int FOLLOW_FILE_MS = 1000;

    // log: where an opened recording and a saved picture are told (none in some tests).
    TrendTab(Trend& trend, CsvRecorder& recorder, Log* log = nullptr, QWidget* parent = nullptr);
    ~TrendTab() override;

    // The name and unit of a channel as the legend, the tool tip and the read-out show them.
    static QString channelName(Trend::Channel channel);
    static QString channelUnit(Trend::Channel channel);
    // A fault's text: the error word's bits named as the state tab names them.
    static QString faultText(Trend::Channel channel, quint16 errors);
    // The tool tip of a point: its time of day and its value (or its fault).
    static QString pointText(Trend::Channel channel, const TrendPoint& point);

    // The controls; public so tests act on them as a user does.
    std::array<QCheckBox*, Trend::CHANNELS> channel_checkBoxes{};
    QComboBox* span_comboBox = nullptr;
    QPushButton* pause_button = nullptr;
    QPushButton* follow_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* cursors_button = nullptr;
    QPushButton* openRecording_button = nullptr;
    QPushButton* saveImage_button = nullptr;
    QPushButton* record_button = nullptr;
    QPushButton* stopRecord_button = nullptr;
    QLabel* record_label = nullptr;
    // What an opened recording holds, or why it could not be opened.
    QLabel* openedRecording_label = nullptr;
    QLabel* cursor_readout = nullptr;
    RecordFileDialog* fileDialog = nullptr;
    SettingsFileDialog* openDialog = nullptr;
    RecordFileDialog* imageDialog = nullptr;

    QCustomPlot* plot() const { return m_plot; }
    // The plot's own axis rect, and the band's above it.
    QCPAxisRect* plotRect() const { return m_main; }
    QCPAxisRect* faultBand() const { return m_band; }
    QCPAxis* timeAxis() const;
    QCPAxis* bandTimeAxis() const;
    QCPAxis* temperatureAxis() const;
    QCPAxis* currentAxis() const;
    // A channel's line, its fault marks in the band and its fault shading over the plot.
    QCPGraph* line(Trend::Channel channel) const { return m_lines[channel]; }
    QCPGraph* faultMarks(Trend::Channel channel) const { return m_marks[channel]; }
    QCPGraph* faultShade(Trend::Channel channel) const { return m_shades[channel]; }
    // The time range shown, in milliseconds since the epoch.
    qint64 shownFrom() const;
    qint64 shownTo() const;
    bool isFollowing() const { return m_following; }
    // The trend the plot shows: the live one, or an opened recording's.
    const Trend& shownTrend() const { return *m_shown; }
    bool showsRecording() const;
    bool isConnected() const { return m_connected; }
    bool cursorsShown() const;
    qint64 cursorTime(Cursor cursor) const { return m_cursorTime[cursor]; }
    // The read-out as Ctrl+C copies it.
    QString readoutText() const;

    // What the buttons' dialogs do with the file chosen; false, with a warning box, when the
    // file was refused.
    bool openRecording(const QString& path);
    bool saveImage(const QString& path);

public Q_SLOTS:
    void setConnected(bool connected);

Q_SIGNALS:
    // The plot turned to an opened recording, or back to the live trend.
    void shownTrendChanged(bool recording);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _buildPlot();
    // Every point of the trend shown put into the plot anew, or those after what it has.
    void _rebuild();
    void _catchUp();
    void _append(int channel, const TrendPoint& point);
    void _onPointAdded();
    // The view after a change of the points or of what is shown: the followed range, the
    // temperature axis, the read-out, and a replot once the event loop comes round.
    void _refreshView();
    // All of that but the replot; false while paused.
    bool _updateView();
    void _replot();
    std::pair<qint64, qint64> _followedRange() const;
    void _setTimeRange(qint64 from, qint64 to);
    void _onTimeRangeChanged();
    void _followAgain();
    void _fitTemperatureAxis();
    bool _shows(int channel) const;
    void _showChannels();
    void _updateLegend();
    void _wheel(QWheelEvent* event);
    void _mousePress(QMouseEvent* event);
    void _mouseMove(QMouseEvent* event);
    void _setCursorsShown(bool shown);
    void _placeCursor(int cursor, qint64 time);
    void _stepCursor(int steps);
    void _updateCursors();
    void _updateReadout();
    void _showPointAt(const QPoint& at, const QPoint& globalAt);
    void _clearClicked();
    void _recordClicked();
    void _openClicked();
    void _saveImageClicked();
    void _backToLive();
    void _followFile();
    void _updateRecordControls();
    void _warn(const QString& objectName, const QString& text);

    Trend& m_trend;
    CsvRecorder& m_recorder;
    Log* m_log;
    Trend* m_shown;
    std::unique_ptr<RecordingReader> m_reader;
    QTimer* m_fileTimer = nullptr;
    bool m_connected = false;
    bool m_following = true;
    bool m_settingRange = false;
    // The user's own zoom of the temperature axis, kept until the view follows again.
    bool m_temperatureZoomed = false;
    // The plot has to be drawn anew when the tab next shows.
    bool m_stale = true;

    QCustomPlot* m_plot = nullptr;
    QCPAxisRect* m_main = nullptr;
    QCPAxisRect* m_band = nullptr;
    QCPAxis* m_shadeAxis = nullptr;
    std::array<QCPGraph*, Trend::CHANNELS> m_lines{};
    std::array<QCPGraph*, Trend::CHANNELS> m_marks{};
    std::array<QCPGraph*, Trend::CHANNELS> m_shades{};
    // What the plot has of the trend shown: up to this time; whether the last point put into a
    // line was a value, and into a shading a fault.
    qint64 m_drawnTo = 0;
    bool m_drawnAny = false;
    std::array<bool, Trend::CHANNELS> m_lineOpen{};
    std::array<bool, Trend::CHANNELS> m_shadeOpen{};

    std::array<QCPItemStraightLine*, 2> m_cursorLines{};
    std::array<QCPItemStraightLine*, 2> m_bandCursorLines{};
    std::array<QCPItemText*, 2> m_cursorLabels{};
    std::array<qint64, 2> m_cursorTime{};
    int m_lastMoved = CursorB;
    int m_dragged = -1;
};
