/*
 * Runs a recording's life on the trend tab. open() hands the path to RecordingOpener, and while
 * the read runs a 100 ms timer writes its percent into the label and Escape can cancel it. The
 * opener's opened signal ends that and is passed on, after which the caller's take() keeps the
 * reader and starts a one-second follow of the file that emits grew(). close() drops the reader
 * and returns the live view that take() saved, which restore() puts back.
 */
#include "Window/RecordingView.h"

#include "Log/ClippedText.h"
#include "Log/Log.h"
#include "Trend/RecordingReader.h"
#include "Window/TrendFileWriter.h"
#include "Window/TrendPlot.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

RecordingView::RecordingView(QWidget& tab, QLabel& label, QPushButton& pause, QComboBox& span,
                             TrendPlot& plot, Log* log)
    : QObject(&tab)
    , m_tab(tab)
    , m_label(label)
    , m_pause(pause)
    , m_span(span)
    , m_plot(plot)
    , m_log(log)
    , m_opener(new RecordingOpener(this))
    , m_fileTimer(new QTimer(this))
    , m_progressTimer(new QTimer(this))
    , m_cancelOpen(new QShortcut(QKeySequence(Qt::Key_Escape), &tab)) {
    // Escape works anywhere in the tab and its children, but only while a read is under way:
    // open() enables it and _stopProgress() disables it.
    m_cancelOpen->setContext(Qt::WidgetWithChildrenShortcut);
    m_cancelOpen->setEnabled(false);
    connect(m_cancelOpen, &QShortcut::activated, this, &RecordingView::cancel);
    m_fileTimer->setInterval(FOLLOW_FILE_MS);
    connect(m_fileTimer, &QTimer::timeout, this, &RecordingView::_followFile);
    m_progressTimer->setInterval(PROGRESS_MS);
    connect(m_progressTimer, &QTimer::timeout, this, &RecordingView::_showProgress);
    connect(m_opener, &RecordingOpener::opened, this,
            [this](const std::shared_ptr<RecordingOpener::Opened>& read) {
                // The read is over, so the progress line and Escape stop before listeners get the
                // result.
                _stopProgress();
                Q_EMIT opened(read);
            });
}

RecordingView::~RecordingView() = default;

// Precondition: a recording is shown (isShown()), since m_reader is used without a check.
Trend& RecordingView::trend() const {
    return m_reader->trend();
}

bool RecordingView::open(const QString& path) {
    // Taken before the opener's open, which drops a read under way, so openingChanged fires only
    // on a real change: false on a refusal only if a read had been under way, true on success only
    // if none was.
    const bool wasOpening = isOpening();
    if (!m_opener->open(path)) {
        _stopProgress();
        if (m_log)
            m_log->error(m_opener->refusal());
        m_label.setText(m_opener->refusal());
        TrendFileWriter::warn(m_tab.window(), QStringLiteral("openRefusal_messageBox"),
                              m_opener->refusal());
        if (wasOpening)
            Q_EMIT openingChanged(false);
        return false;
    }
    // The live trend, and the recording shown, go on meanwhile.
    m_cancelOpen->setEnabled(true);
    m_progressTimer->start();
    // Shows the line at once rather than after the first 100 ms tick.
    _showProgress();
    if (!wasOpening)
        Q_EMIT openingChanged(true);
    return true;
}

void RecordingView::cancel() {
    if (!isOpening())
        return;
    m_opener->cancel();
    _stopProgress();
    m_label.setText(QStringLiteral("Открытие записи отменено: ") + clippedText(m_opener->path()));
    Q_EMIT openingChanged(false);
}

void RecordingView::_stopProgress() {
    m_progressTimer->stop();
    m_cancelOpen->setEnabled(false);
}

void RecordingView::_showProgress() {
    if (!isOpening())
        return;
    m_label.setText(QStringLiteral("Открывается запись: ") + clippedText(m_opener->path()) +
                    QStringLiteral(" — ") + QString::number(m_opener->percent()) +
                    QStringLiteral(" % (Esc — отменить)"));
}

std::unique_ptr<TrendPlotFeed>
RecordingView::take(const std::shared_ptr<RecordingOpener::Opened>& opened, bool following,
                    bool temperatureZoomed) {
    // Only the live trend's view is kept: taking a recording over another leaves the view saved
    // from the live trend as it was.
    if (!isShown())
        m_live = LiveView{m_pause.isChecked(),
                          m_span.currentIndex(),
                          following,
                          m_plot.timeAxis()->range(),
                          m_plot.temperatureAxis()->range(),
                          m_plot.currentAxis()->range(),
                          temperatureZoomed};
    m_reader = std::move(opened->reader);
    m_fileTimer->start();
    if (m_log)
        m_log->info(QStringLiteral("Открыта запись: ") + clippedText(m_reader->path()) +
                    QStringLiteral(", строк: ") + QString::number(m_reader->rows()));
    m_label.setText(m_reader->summary());
    return std::move(opened->feed);
}

std::optional<RecordingView::LiveView> RecordingView::close() {
    m_fileTimer->stop();
    m_reader.reset();
    m_label.clear();
    // Hands back the saved view and clears it, so a second close() returns nothing.
    return std::exchange(m_live, std::nullopt);
}

void RecordingView::restore(const LiveView& view) {
    m_span.setCurrentIndex(view.span);
    m_plot.timeAxis()->setRange(view.time);
    m_plot.temperatureAxis()->setRange(view.temperature);
    m_plot.currentAxis()->setRange(view.current);
    // Blocks the button's signals while it is set, so restoring the state does not act as a click
    // on pause; the blocker lifts when the function returns.
    const QSignalBlocker blocker(&m_pause);
    m_pause.setChecked(view.paused);
}

void RecordingView::_followFile() {
    if (!m_reader)
        return;
    // A bounded step a turn: a file that grows fast is taken in over some turns.
    const qint64 rowsBefore = m_reader->rows();
    const qint64 passedBefore = m_reader->passedOver();
    m_reader->readMore(16 * RecordingReader::READ_STEP);
    // Nothing new and all of it in the plot (a file started anew empties the plot): a week of
    // points is not drawn again each second for nothing.
    const TrendSeries& any = m_reader->trend().series(Trend::ColdJunction);
    const TrendPlotFeed& feed = m_plot.feed();
    // With no polls, the plot is caught up when it has drawn nothing; otherwise when it has drawn
    // up to the last poll's time.
    const bool allDrawn =
        any.isEmpty() ? !feed.drawnAny() : feed.drawnAny() && any.last().time == feed.drawnTo();
    if (m_reader->rows() == rowsBefore && m_reader->passedOver() == passedBefore && allDrawn)
        return;
    m_label.setText(m_reader->summary());
    Q_EMIT grew();
}
