#pragma once

#include "Trend/FaultEvents.h"
#include "Trend/Trend.h"
#include "Window/FaultBand.h"
#include "Window/RecordingView.h"
#include "Window/TrendPlot.h"
#include "Window/TrendTexts.h"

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
class QLabel;
class QPushButton;
class QShortcut;
class RecordFileDialog;
class SettingsFileDialog;
class TrendCursors;
class TrendTableDialog;
class TrendTables;
namespace Ui {
class TrendTab;
}

// The tab "Тренд": the trend's series against time on the plot, the faults as events in a band
// above and shaded across the plot; two cursors with a read-out; the statistics and the fault
// events of what is shown; the switches of the series, the span, follow, pause, clear; the
// recording to a file, a recording opened again (read off the GUI thread), the span shown saved
// as a recording, and a picture saved. The plot is drawn only while the tab shows.
class TrendTab : public QWidget {
    Q_OBJECT
public:
    enum Span { LastMinute, Last10Minutes, Last60Minutes, WholeLink };
    enum Cursor { CursorA, CursorB };
    // The shortest time shown: three round labels still fit in it.
    static constexpr qint64 MIN_SHOWN_MS = 5000;
    // How far from a point the pointer may rest for its tool tip.
    static constexpr int POINTER_REACH_PX = 8;
    static constexpr double CURRENT_LOW_MA = 0.0;
    static constexpr double CURRENT_HIGH_MA = 24.0;
    static constexpr int FOLLOW_FILE_MS = RecordingView::FOLLOW_FILE_MS;
    static constexpr int PROGRESS_MS = RecordingView::PROGRESS_MS;

    // log: where an opened recording and a saved picture are told (none in some tests).
    TrendTab(Trend& trend, CsvRecorder& recorder, Log* log = nullptr, QWidget* parent = nullptr);
    ~TrendTab() override;

    static QString channelName(Trend::Channel channel) { return TrendTexts::channelName(channel); }
    static QString channelUnit(Trend::Channel channel) { return TrendTexts::channelUnit(channel); }
    static QString faultText(Trend::Channel channel, quint16 errors) {
        return TrendTexts::faultText(channel, errors);
    }
    static QString pointText(Trend::Channel channel, const TrendPoint& point) {
        return TrendTexts::pointText(channel, point);
    }

    // The controls; public so tests act on them as a user does.
    std::array<QCheckBox*, Trend::CHANNELS> channel_checkBoxes{};
    QComboBox* span_comboBox = nullptr;
    QPushButton* pause_button = nullptr;
    QPushButton* follow_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* cursors_button = nullptr;
    QPushButton* statistics_button = nullptr;
    QPushButton* faultEvents_button = nullptr;
    QPushButton* openRecording_button = nullptr;
    QPushButton* exportSpan_button = nullptr;
    QPushButton* saveImage_button = nullptr;
    QPushButton* record_button = nullptr;
    QPushButton* stopRecord_button = nullptr;
    QLabel* record_label = nullptr;
    // What an opened recording holds, how far its open has come, or why it could not be opened.
    QLabel* openedRecording_label = nullptr;
    QLabel* cursor_readout = nullptr;
    RecordFileDialog* fileDialog = nullptr;
    SettingsFileDialog* openDialog = nullptr;
    RecordFileDialog* imageDialog = nullptr;
    RecordFileDialog* exportDialog = nullptr;
    TrendTableDialog* statisticsDialog = nullptr;
    TrendTableDialog* eventsDialog = nullptr;

    TrendPlot* plot() const { return m_plot; }
    QCPAxisRect* plotRect() const { return m_plot->plotRect(); }
    QCPAxisRect* faultBand() const { return m_plot->faultBand(); }
    QCPAxis* timeAxis() const { return m_plot->timeAxis(); }
    QCPAxis* bandTimeAxis() const { return m_plot->bandTimeAxis(); }
    QCPAxis* temperatureAxis() const { return m_plot->temperatureAxis(); }
    QCPAxis* currentAxis() const { return m_plot->currentAxis(); }
    // A channel's line, its fault events in the band and their shading over the plot.
    QCPGraph* line(Trend::Channel channel) const { return m_plot->line(channel); }
    FaultBand* faultMarks(Trend::Channel channel) const { return m_plot->faultMarks(channel); }
    FaultBand* faultShade(Trend::Channel channel) const { return m_plot->faultShade(channel); }
    // The time range shown, in milliseconds since the epoch.
    qint64 shownFrom() const;
    qint64 shownTo() const;
    // What the statistics, the events' list and the span's file take: the time shown, or from
    // one cursor to the other while they show.
    std::pair<qint64, qint64> chosenSpan() const;
    bool isFollowing() const { return m_following; }
    // The trend the plot shows: the live one, or an opened recording's.
    const Trend& shownTrend() const { return *m_shown; }
    bool showsRecording() const;
    // A recording is being read.
    bool isOpening() const { return m_recording->isOpening(); }
    bool isConnected() const { return m_connected; }
    bool cursorsShown() const;
    qint64 cursorTime(Cursor cursor) const;
    // The read-out as Ctrl+C copies it.
    QString readoutText() const;
    // The picture's caption: the time shown, the device, the date made.
    QStringList pictureCaption() const;

    // What the buttons' dialogs do with the file chosen; false, with a warning box, when the
    // file was refused. An opened recording shows once read (shownTrendChanged).
    bool openRecording(const QString& path) { return m_recording->open(path); }
    void cancelOpening() { m_recording->cancel(); }
    bool saveImage(const QString& path);
    bool exportSpan(const QString& path);

public Q_SLOTS:
    void setConnected(bool connected);
    // The device's name, for the picture's caption.
    void setDeviceName(const QString& name) { m_deviceName = name; }

Q_SIGNALS:
    // The plot turned to an opened recording, or back to the live trend.
    void shownTrendChanged(bool recording);
    // A recording began to be read, or its read ended (shown, refused or cancelled).
    void openingChanged(bool opening);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _connectControls();
    void _connectPlot();
    void _makeDialogs();
    void _rebuild();
    void _onPointAdded();
    void _refreshView();
    bool _updateView();
    void _replot();
    std::pair<qint64, qint64> _followedRange() const;
    void _setTimeRange(qint64 from, qint64 to);
    void _onTimeRangeChanged();
    void _followAgain();
    void _fitView();
    bool _shows(int channel) const;
    void _showChannels();
    void _updateLegendValues();
    void _updateTables();
    void _showEvent(const FaultEvent& event);
    void _setCursorsShown(bool shown);
    void _updateReadout();
    void _clearClicked();
    void _recordClicked();
    void _openClicked();
    void _opened(const std::shared_ptr<RecordingOpener::Opened>& opened);
    void _backToLive();
    void _saveImageClicked();
    void _exportClicked();
    void _updateRecordControls();

    std::unique_ptr<Ui::TrendTab> ui;
    Trend& m_trend;
    CsvRecorder& m_recorder;
    Log* m_log;
    Trend* m_shown;
    RecordingView* m_recording = nullptr;
    QString m_deviceName;
    bool m_connected = false;
    bool m_following = true;
    bool m_settingRange = false;
    // The user's own zoom of the temperature axis, kept until the view follows again.
    bool m_temperatureZoomed = false;
    // The plot has to be drawn anew when the tab next shows.
    bool m_stale = true;

    TrendPlot* m_plot = nullptr;
    TrendCursors* m_cursors = nullptr;
    TrendTables* m_tables = nullptr;
};
