/*
 * Tab widget that joins the live Trend, a RecordingView for opened recordings, the TrendPlot with
 * its cursors and hands, the statistics and event tables, and the CsvRecorder. m_shown points at
 * either the live trend or the opened recording's trend, and the plot's feed is rebuilt whenever
 * it switches. A new live point takes the path _onPointAdded, feed catchUp, _refreshView,
 * _updateView (follow range, fits, read-out, legend, tables), _replot. While the tab is hidden,
 * refreshes only set m_stale, and the work waits for showEvent or the plot's resize.
 * m_settingRange tells range changes made by the code from the user's, which stop following.
 */
#include "Window/TrendTab.h"

#include "Log/ClippedText.h"
#include "Log/Log.h"
#include "Trend/CsvRecorder.h"
#include "Trend/CursorStatistics.h"
#include "Trend/SpanCsv.h"
#include "Window/FaultBand.h"
#include "Window/RecordFileDialog.h"
#include "Window/RecordingView.h"
#include "Window/TrendCursors.h"
#include "Window/TrendFileWriter.h"
#include "Window/TrendPicture.h"
#include "Window/TrendPlot.h"
#include "Window/TrendPlotHands.h"
#include "Window/TrendReport.h"
#include "Window/TrendTableDialog.h"
#include "Window/TrendTables.h"
#include "Window/TrendTexts.h"
#include "ui_TrendTab.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMessageBox>
#include <QShortcut>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 MINUTE_MS = 60 * 1000;

// Maps the span combo box index to a length in milliseconds. WholeLink and any unknown index give
// 0, which _followedRange reads as showing everything from the oldest point.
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

// The local time, to the second, goes into the name, so two saves within the same second are
// offered the same name.
QString stampedName(const QString& suffix) {
    return QStringLiteral("ZELK_Trend_") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + suffix;
}

// The file a save dialog offered with a stamped name was accepted with; empty when none was.
QString chosenSaveFile(RecordFileDialog* dialog, const QString& suffix) {
    dialog->selectFile(stampedName(suffix));
    return dialog->exec() == QDialog::Accepted ? dialog->chosenFile() : QString();
}

} // namespace

// m_shown starts on the live trend. The cursors and the recording view are made before the
// connects, because _connectControls hooks up m_recording's signals and _connectPlot hooks up
// m_cursors'.
TrendTab::TrendTab(Trend& trend, CsvRecorder& recorder, Log* log, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TrendTab>())
    , m_trend(trend)
    , m_recorder(recorder)
    , m_log(log)
    , m_shown(&trend) {
    ui->setupUi(this);
    channel_checkBoxes = {ui->coldJunction_checkBox, ui->input1_checkBox, ui->input2_checkBox,
                          ui->output1_checkBox, ui->output2_checkBox};
    span_comboBox = ui->span_comboBox;
    pause_button = ui->pause_button;
    follow_button = ui->follow_button;
    clear_button = ui->clear_button;
    cursors_button = ui->cursors_button;
    statistics_button = ui->statistics_button;
    faultEvents_button = ui->faultEvents_button;
    openRecording_button = ui->openRecording_button;
    exportSpan_button = ui->exportSpan_button;
    saveImage_button = ui->saveImage_button;
    record_button = ui->record_button;
    stopRecord_button = ui->stopRecord_button;
    record_label = ui->record_label;
    openedRecording_label = ui->openedRecording_label;
    cursor_readout = ui->cursor_readout;
    m_plot = ui->trend_plot;
    // Lets eventFilter see the plot's resize on the tab's first show.
    m_plot->installEventFilter(this);
    m_cursors = new TrendCursors(*m_plot);
    m_recording = new RecordingView(*this, *openedRecording_label, *pause_button, *span_comboBox,
                                    *m_plot, m_log);

    _makeDialogs();
    _connectControls();
    _connectPlot();
    _rebuild();
    _showChannels();
    _updateRecordControls();
}

TrendTab::~TrendTab() = default;

void TrendTab::_makeDialogs() {
    fileDialog = RecordFileDialog::forSaving(this, {QStringLiteral("CSV File (*.csv)")},
                                             QStringLiteral("csv"));
    // A fixed name only until the first click; _recordClicked stamps a new name each time.
    fileDialog->selectFile(QStringLiteral("ZELK_Trend.csv"));
    exportDialog = RecordFileDialog::forSaving(this, {QStringLiteral("CSV File (*.csv)")},
                                               QStringLiteral("csv"));
    imageDialog = RecordFileDialog::forSaving(
        this, {QStringLiteral("PNG (*.png)"), QStringLiteral("PDF (*.pdf)")},
        QStringLiteral("png"));
    // Keeps the default suffix in step with the chosen filter, so a name typed without an
    // extension becomes a PDF under the PDF filter; saveImage then picks the format by that
    // extension.
    connect(imageDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        imageDialog->setDefaultSuffix(filter.startsWith(u"PDF") ? QStringLiteral("pdf")
                                                                : QStringLiteral("png"));
    });
    openDialog = new SettingsFileDialog(this);
    openDialog->setNameFilter(QStringLiteral("CSV File (*.csv)"));
    openDialog->setViewMode(QFileDialog::Detail);
    openDialog->setFileMode(QFileDialog::ExistingFile);
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);

    m_tables = new TrendTables(*this);
    statisticsDialog = m_tables->statistics();
    eventsDialog = m_tables->events();
    connect(m_tables, &TrendTables::eventChosen, this, &TrendTab::_showEvent);
}

void TrendTab::_connectControls() {
    // Each toggle re-evaluates which channels show, then refreshes the legend, the tables and the
    // view.
    for (QCheckBox* box : channel_checkBoxes)
        connect(box, &QCheckBox::toggled, this, [this] {
            _showChannels();
            _refreshView();
        });
    // activated fires only on the user's choice, so a span set in code does not pass here; _opened
    // calls _followAgain itself after it sets the index.
    connect(span_comboBox, &QComboBox::activated, this, &TrendTab::_followAgain);
    // While a recording shows, the button means back to live; otherwise it resumes following the
    // newest points.
    connect(follow_button, &QPushButton::clicked, this, [this] {
        if (showsRecording())
            _backToLive();
        else
            _followAgain();
    });
    // While paused, the point and growth handlers skip catchUp, so on resuming the feed takes in
    // every point that came meanwhile.
    connect(pause_button, &QPushButton::toggled, this, [this](bool paused) {
        if (!paused) {
            m_plot->feed().catchUp(*m_shown);
            _refreshView();
        }
    });
    connect(cursors_button, &QPushButton::toggled, this, &TrendTab::_setCursorsShown);
    connect(clear_button, &QPushButton::clicked, this, &TrendTab::_clearClicked);
    connect(statistics_button, &QPushButton::clicked, this, [this] {
        m_tables->showStatistics();
        _updateTables();
    });
    connect(faultEvents_button, &QPushButton::clicked, this, [this] {
        m_tables->showEvents();
        _updateTables();
    });
    connect(record_button, &QPushButton::clicked, this, &TrendTab::_recordClicked);
    connect(stopRecord_button, &QPushButton::clicked, &m_recorder, &CsvRecorder::stop);
    connect(openRecording_button, &QPushButton::clicked, this, &TrendTab::_openClicked);
    connect(exportSpan_button, &QPushButton::clicked, this, &TrendTab::_exportClicked);
    connect(saveImage_button, &QPushButton::clicked, this, &TrendTab::_saveImageClicked);
    connect(&m_recorder, &CsvRecorder::recordingChanged, this, &TrendTab::_updateRecordControls);
    // The count of rows only while the tab shows it; showing the tab brings it up to date.
    connect(&m_recorder, &CsvRecorder::rowsChanged, this, [this] {
        if (isVisible())
            _updateRecordControls();
    });

    // On the plot only: the tables' windows, the tab's children, copy their own.
    auto* copy = new QShortcut(QKeySequence::Copy, m_plot);
    copy->setContext(Qt::WidgetShortcut);
    // Copies only while the cursors show; otherwise Ctrl+C on the plot does nothing.
    connect(copy, &QShortcut::activated, this, [this] {
        if (cursorsShown())
            QGuiApplication::clipboard()->setText(readoutText());
    });
    connect(m_recording, &RecordingView::opened, this, &TrendTab::_opened);
    connect(m_recording, &RecordingView::openingChanged, this, &TrendTab::openingChanged);
    // The opened recording grew; as with live points, the feed catches up only while not paused.
    connect(m_recording, &RecordingView::grew, this, [this] {
        if (pause_button->isChecked())
            return;
        m_plot->feed().catchUp(*m_shown);
        _refreshView();
    });

    connect(&m_trend, &Trend::pointAdded, this, &TrendTab::_onPointAdded);
    // A cleared live trend is ignored while a recording shows; _backToLive rebuilds the live feed
    // when the view returns. Otherwise the feed is rebuilt because its points are gone, and the
    // view follows again.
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
}

void TrendTab::_connectPlot() {
    // rangeChanged fires for changes made by code too; _setTimeRange sets m_settingRange so those
    // are told apart.
    connect(timeAxis(), qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &TrendTab::_onTimeRangeChanged);
    // The hands read the trend through a lambda, so they always see the current m_shown after a
    // switch to or from a recording.
    auto* hands =
        new TrendPlotHands(*m_plot, *m_cursors, [this]() -> const Trend& { return *m_shown; });
    connect(hands, &TrendPlotHands::valueAxisZoomed, this, [this](bool temperature) {
        // Once set, the flag stays set until _followAgain clears it; the follow button is enabled
        // so the user can do that.
        m_temperatureZoomed = m_temperatureZoomed || temperature;
        follow_button->setEnabled(true);
        _replot();
    });
    connect(m_cursors, &TrendCursors::moved, this, [this] {
        _updateReadout();
        _updateLegendValues();
        _updateTables();
        _replot();
    });
}

qint64 TrendTab::shownFrom() const {
    // The axis holds doubles; rounding gives the nearest millisecond.
    return qint64(std::llround(timeAxis()->range().lower));
}

qint64 TrendTab::shownTo() const {
    return qint64(std::llround(timeAxis()->range().upper));
}

// The cursors' order does not matter: A at 2000 and B at 1000 give {1000, 2000}.
std::pair<qint64, qint64> TrendTab::chosenSpan() const {
    if (!cursorsShown())
        return {shownFrom(), shownTo()};
    const qint64 a = m_cursors->time(CursorA);
    const qint64 b = m_cursors->time(CursorB);
    return {std::min(a, b), std::max(a, b)};
}

bool TrendTab::showsRecording() const {
    return m_shown != &m_trend;
}

bool TrendTab::cursorsShown() const {
    return cursors_button->isChecked();
}

qint64 TrendTab::cursorTime(Cursor cursor) const {
    return m_cursors->time(cursor);
}

void TrendTab::setConnected(bool connected) {
    m_connected = connected;
    _updateRecordControls();
}

// Row counts were skipped while hidden, so the record label is brought up to date here;
// std::exchange clears m_stale and runs a pending refresh once.
void TrendTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _updateRecordControls();
    if (std::exchange(m_stale, false))
        _refreshView();
}

// --- The plot's data and view ---

void TrendTab::_rebuild() {
    // A fresh feed replaces the old one. For example, a capacity of 80000 reserves 80000 * 9 / 8 =
    // 90000.
    auto feed = std::make_unique<TrendPlotFeed>();
    // A live line's room for the ring's day at once, taken up only as points come: no steps
    // of growth whose freed lists the allocator keeps.
    if (!showsRecording())
        feed->makeRoom(m_trend.series(Trend::ColdJunction).capacity() * 9 / 8);
    feed->catchUp(*m_shown);
    m_plot->setFeed(std::move(feed));
}

void TrendTab::_onPointAdded() {
    if (showsRecording() || pause_button->isChecked())
        return;
    m_plot->feed().catchUp(m_trend);
    _refreshView();
}

// Only when _updateView did its work (that is, not paused) is a replot queued.
void TrendTab::_refreshView() {
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    if (_updateView())
        _replot();
}

// Paused leaves everything as it is and returns false, so nothing is redrawn. The range is set
// first, because the fits and the tables' chosenSpan read the time axis.
bool TrendTab::_updateView() {
    if (pause_button->isChecked())
        return false;
    if (m_following) {
        const auto [from, to] = _followedRange();
        _setTimeRange(from, to);
    }
    _fitView();
    _updateReadout();
    _updateLegendValues();
    _updateTables();
    return true;
}

void TrendTab::_replot() {
    if (isVisible())
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    else
        m_stale = true;
}

// The cold-junction series stands for all channels. With Last10Minutes and the newest point at
// 1000000, the range is {400000, 1000000}. An empty series uses the current time. For WholeLink, a
// single point at t gives {t, t + 5000}.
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
    // The flag wraps setRange so that the rangeChanged emitted from inside it is ignored by
    // _onTimeRangeChanged.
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
    // For example, 10000 to 12000 has its middle at 11000 and is widened to 8500 to 13500. The
    // nested _setTimeRange does not come back here, because the flag is set.
    if (to - from < MIN_SHOWN_MS) {
        // No closer than three round labels allow.
        const qint64 middle = from + (to - from) / 2;
        _setTimeRange(middle - MIN_SHOWN_MS / 2, middle - MIN_SHOWN_MS / 2 + MIN_SHOWN_MS);
    }
    _fitView();
    _updateTables();
    _replot();
}

// Also drops the user's value-axis zooms: the temperature axis is fitted again, and the current
// axis goes back to 0 to 24 mA. The follow button stays enabled only while a recording shows,
// where it means back to live.
void TrendTab::_followAgain() {
    m_following = true;
    m_temperatureZoomed = false;
    currentAxis()->setRange(CURRENT_LOW_MA, CURRENT_HIGH_MA);
    follow_button->setEnabled(showsRecording());
    _refreshView();
}

void TrendTab::_fitView() {
    if (!m_temperatureZoomed)
        m_plot->fitTemperatureAxis();
    m_plot->fitPens();
}

// A second channel shows only when its box is checked and the shown trend has two channels.
bool TrendTab::_shows(int channel) const {
    return channel_checkBoxes[channel]->isChecked() &&
           (m_shown->twoChannels() || !Trend::isSecond(channel));
}

void TrendTab::_showChannels() {
    std::array<bool, Trend::CHANNELS> shown{};
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        // A second channel's box is hidden, not unchecked, for a one-channel trend, so its checked
        // state returns with two channels.
        if (Trend::isSecond(c))
            channel_checkBoxes[c]->setVisible(m_shown->twoChannels());
        shown[c] = _shows(c);
    }
    m_plot->showChannels(shown);
    _updateLegendValues();
}

void TrendTab::_updateLegendValues() {
    // The newest value of each, or the one at cursor B while the cursors show.
    std::array<QString, Trend::CHANNELS> values;
    for (int c = 0; c < Trend::CHANNELS; ++c) {
        const auto channel = Trend::Channel(c);
        const TrendSeries& series = m_shown->series(channel);
        if (series.isEmpty())
            continue;
        const std::optional<TrendPoint> point =
            cursorsShown() ? CursorStatistics::pointAt(series, m_cursors->time(CursorB))
                           : std::optional<TrendPoint>(series.last());
        // With no point at cursor B, or a missing one, the channel's legend value stays empty; a
        // faulty point shows a word instead of a number.
        if (!point || point->state == TrendPoint::State::Missing)
            continue;
        values[c] = point->state == TrendPoint::State::Fault
                        ? QStringLiteral("ошибка")
                        : TrendTexts::valueText(point->value) + u' ' + channelUnit(channel);
    }
    m_plot->setLegendValues(values);
}

void TrendTab::_updateTables() {
    // Skipped while no table window shows; showing one calls this again.
    if (!m_tables->anyShown())
        return;
    const auto [from, to] = chosenSpan();
    m_tables->update(*m_shown, m_plot->feed(),
                     {_shows(0), _shows(1), _shows(2), _shows(3), _shows(4)}, from, to);
}

void TrendTab::_showEvent(const FaultEvent& event) {
    // Centres the view on the event and keeps the current width, at least MIN_SHOWN_MS. For
    // example, a width of 60000 and an event from 100000 to 110000 give a middle of 105000 and a
    // range of 75000 to 135000.
    const qint64 width = std::max(shownTo() - shownFrom(), MIN_SHOWN_MS);
    const qint64 middle = event.start + event.duration() / 2;
    m_following = false;
    follow_button->setEnabled(true);
    _setTimeRange(middle - width / 2, middle - width / 2 + width);
    _fitView();
    _replot();
}

void TrendTab::_setCursorsShown(bool shown) {
    // A drag places a cursor, not a zoom frame, while they show.
    m_plot->setSelectionRectMode(shown ? QCP::srmNone : QCP::srmZoom);
    cursor_readout->setVisible(shown);
    if (shown) {
        // The cursors are placed inside the range shown, and the plot takes focus so the arrow
        // keys and Ctrl+C reach it.
        m_cursors->show(*m_shown, shownFrom(), shownTo());
        m_plot->setFocus();
    } else {
        m_cursors->hide();
    }
}

QString TrendTab::readoutText() const {
    return m_cursors->readout(*m_shown);
}

void TrendTab::_updateReadout() {
    const QString text = readoutText();
    if (cursor_readout->text() != text)
        cursor_readout->setText(text);
}

bool TrendTab::eventFilter(QObject* watched, QEvent* event) {
    // The plot replots as it takes its size on the tab's first show: with the view it shows,
    // so that is its only replot then.
    if (watched == m_plot && event->type() == QEvent::Resize && m_stale && isVisible()) {
        m_stale = false;
        _updateView();
    }
    return QWidget::eventFilter(watched, event);
}

// --- Buttons ---

void TrendTab::_clearClicked() {
    // The box does not block (open, not exec) and deletes itself on close. The answer is read in
    // finished, so whether a recording shows is checked at that moment.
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
        if (box->clickedButton() != box->button(QMessageBox::Yes) || showsRecording())
            return;
        // The cursors stood on points that are gone.
        cursors_button->setChecked(false);
        m_trend.clear();
    });
    box->open();
}

void TrendTab::_recordClicked() {
    // Checked again after the dialog, because exec runs the event loop and both the link and the
    // recorder can change meanwhile.
    if (m_recorder.isRecording() || !m_connected)
        return;
    fileDialog->selectFile(stampedName(QStringLiteral(".csv")));
    if (fileDialog->exec() != QDialog::Accepted)
        return;
    const QString file = fileDialog->chosenFile();
    // The link may have gone while the dialog was open: a recording starts only on a live one.
    if (file.isEmpty() || !m_connected || m_recorder.isRecording())
        return;
    if (m_recorder.start(file))
        return;
    // The log has the reason; the user, who chose the file here, gets it in the window too.
    TrendFileWriter::warn(window(), QStringLiteral("recordRefusal_messageBox"),
                          m_recorder.refusal());
}

void TrendTab::_openClicked() {
    if (openDialog->exec() != QDialog::Accepted)
        return;
    const QStringList files = openDialog->selectedFiles();
    // The dialog is in ExistingFile mode, so only the first selected file is used.
    if (!files.isEmpty())
        openRecording(files.first());
}

void TrendTab::_opened(const std::shared_ptr<RecordingOpener::Opened>& opened) {
    std::unique_ptr<TrendPlotFeed> feed =
        m_recording->take(opened, m_following, m_temperatureZoomed);
    m_shown = &m_recording->trend();
    // A cleared recording trend rebuilds the feed; unlike the live handler, there is no
    // showsRecording check here.
    connect(m_shown, &Trend::cleared, this, [this] {
        _rebuild();
        _refreshView();
    });
    clear_button->setEnabled(false);
    m_plot->setFeed(std::move(feed));
    _showChannels();
    // Shown whole, whatever the live view was.
    {
        // Blocked so the toggled handler does not catch up and refresh on its own; _followAgain
        // below refreshes the view for the new trend.
        const QSignalBlocker blocker(pause_button);
        pause_button->setChecked(false);
    }
    span_comboBox->setCurrentIndex(WholeLink);
    _followAgain();
    // Cursors already shown are placed again on the recording's points and range.
    if (cursorsShown())
        _setCursorsShown(true);
    Q_EMIT openingChanged(false);
    Q_EMIT shownTrendChanged(true);
}

void TrendTab::_backToLive() {
    // With a saved live view, its range is restored under m_settingRange, so the restore does not
    // count as the user's move and stop following. Without one, the view simply follows again.
    const std::optional<RecordingView::LiveView> live = m_recording->close();
    m_shown = &m_trend;
    clear_button->setEnabled(true);
    _rebuild();
    _showChannels();
    if (live) {
        m_following = live->following;
        m_temperatureZoomed = live->temperatureZoomed;
        m_settingRange = true;
        m_recording->restore(*live);
        m_settingRange = false;
        follow_button->setEnabled(!m_following);
        // A paused view would not be updated by _refreshView, so it is only replotted.
        if (!live->paused)
            _refreshView();
        else
            _replot();
    } else {
        _followAgain();
    }
    if (cursorsShown())
        _setCursorsShown(true);
    Q_EMIT shownTrendChanged(false);
}

QStringList TrendTab::pictureCaption() const {
    const QString device = m_deviceName.isEmpty() ? QStringLiteral("—") : m_deviceName;
    QStringList lines = {
        QStringLiteral("Тренд: ") + TrendTexts::dateTime(shownFrom()) + QStringLiteral(" — ") +
            TrendTexts::dateTime(shownTo()),
        QStringLiteral("Прибор: ") + device + QStringLiteral("; сохранено: ") +
            QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
    };
    // While a recording shows, the caption adds its label's text.
    if (showsRecording())
        lines.append(openedRecording_label->text());
    return lines;
}

void TrendTab::_saveImageClicked() {
    const QString file = chosenSaveFile(imageDialog, QStringLiteral(".png"));
    if (!file.isEmpty())
        saveImage(file);
}

bool TrendTab::saveImage(const QString& path) {
    // An immediate replot, so the picture holds what is shown right now, not a queued state.
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
    const TrendPicture picture(*m_plot, pictureCaption(), readoutText());
    // The extension is compared case-insensitively; any name not ending in .pdf is written as PNG.
    const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    return TrendFileWriter::write(path, pdf ? picture.pdf() : picture.png(),
                                  {QStringLiteral("Изображение сохранено: "),
                                   QStringLiteral("Не удалось сохранить изображение в файл "),
                                   QStringLiteral("Файл изображения не является обычным файлом: "),
                                   QStringLiteral("imageRefusal_messageBox")},
                                  m_log, window());
}

void TrendTab::_exportClicked() {
    const QString file = chosenSaveFile(exportDialog, QStringLiteral(".csv"));
    if (!file.isEmpty())
        exportSpan(file);
}

bool TrendTab::exportSpan(const QString& path) {
    // Exports the points between the cursors while they show, otherwise the time shown.
    const auto [from, to] = chosenSpan();
    return TrendFileWriter::write(path, SpanCsv::bytes(*m_shown, from, to),
                                  {QStringLiteral("Промежуток сохранён: "),
                                   QStringLiteral("Не удалось сохранить промежуток в файл "),
                                   QStringLiteral("Файл промежутка не является обычным файлом: "),
                                   QStringLiteral("exportRefusal_messageBox")},
                                  m_log, window());
}

void TrendTab::_updateRecordControls() {
    const bool recording = m_recorder.isRecording();
    // Recording needs a live link and no recording already running; stop is the opposite.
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
