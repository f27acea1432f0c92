#pragma once

#include "Window/RecordingOpener.h"

#include <QObject>
#include <QString>
#include <qcustomplot.h>

#include <memory>
#include <optional>

class Log;
class QComboBox;
class QLabel;
class QPushButton;
class QShortcut;
class QTimer;
class QWidget;
class RecordingReader;
class Trend;
class TrendPlot;

// An opened recording on the trend tab: its open, read off the GUI thread with a progress line
// and Escape to cancel; its file followed while it shows; and the live view it stood in for,
// put back with the live trend.
class RecordingView : public QObject {
    Q_OBJECT
public:
    // How often the file is looked at for new rows, and the open's progress line.
    static constexpr int FOLLOW_FILE_MS = 1000;
    static constexpr int PROGRESS_MS = 100;

    // The live trend's view as a recording took the plot.
    struct LiveView {
        bool paused = false;
        int span = 0;
        bool following = true;
        QCPRange time;
        QCPRange temperature;
        QCPRange current;
        bool temperatureZoomed = false;
    };

    // tab: where Escape cancels and the refusal's box stands; label: the progress and summary.
    RecordingView(QWidget& tab, QLabel& label, QPushButton& pause, QComboBox& span, TrendPlot& plot,
                  Log* log);
    ~RecordingView() override;

    // False, with a warning box, when the file was refused; else it is being read.
    bool open(const QString& path);
    void cancel();
    bool isOpening() const { return m_opener->isBusy(); }
    bool isShown() const { return m_reader != nullptr; }
    // The opened recording's trend; only while one is shown.
    Trend& trend() const;

    // Takes what was read (the live view kept first if the live trend showed): the plot's feed
    // for the caller to show, who tells the open's end once the recording shows.
    std::unique_ptr<TrendPlotFeed> take(const std::shared_ptr<RecordingOpener::Opened>& opened,
                                        bool following, bool temperatureZoomed);
    // The recording dropped; the live view as it was, if one was kept.
    std::optional<LiveView> close();
    // Puts the controls and axes back as the view was; the caller refreshes.
    void restore(const LiveView& view);

Q_SIGNALS:
    // A recording was read whole and waits for take().
    void opened(const std::shared_ptr<RecordingOpener::Opened>& opened);
    // The file followed gained rows (or started anew) and the plot is behind.
    void grew();
    // A recording began to be read, or its read ended (shown, refused or cancelled).
    void openingChanged(bool opening);

private:
    void _showProgress();
    void _followFile();
    void _stopProgress();

    QWidget& m_tab;
    QLabel& m_label;
    QPushButton& m_pause;
    QComboBox& m_span;
    TrendPlot& m_plot;
    Log* m_log;
    RecordingOpener* m_opener;
    std::unique_ptr<RecordingReader> m_reader;
    std::optional<LiveView> m_live;
    QTimer* m_fileTimer;
    QTimer* m_progressTimer;
    QShortcut* m_cancelOpen;
};
