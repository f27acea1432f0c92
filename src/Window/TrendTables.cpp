/*
 * Owns two table windows parented to the tab, one for statistics and one for fault events. Showing
 * a window only makes it visible and raises it; its contents come from the next update. update
 * refills only the visible windows, from TrendReport, with a caption of the span. For the events
 * window, it also keeps the listed events, so that a double-clicked row index maps back to its
 * event.
 */
#include "Window/TrendTables.h"

#include "Window/TrendTableDialog.h"
#include "Window/TrendTexts.h"

#include <QLabel>

TrendTables::TrendTables(QWidget& tab)
    : QObject(&tab)
    , m_statistics(new TrendTableDialog(QStringLiteral("Статистика"),
                                        QStringLiteral("statistics_table"), &tab))
    , m_events(new TrendTableDialog(QStringLiteral("События ошибок"),
                                    QStringLiteral("faultEvents_table"), &tab)) {
    connect(m_events, &TrendTableDialog::rowChosen, this, [this](int row) {
        // m_listed is replaced together with the event table's rows, so row r is the event at
        // index r. An index outside the list emits nothing.
        if (row >= 0 && row < m_listed.size())
            Q_EMIT eventChosen(m_listed[row]);
    });
}

void TrendTables::showStatistics() {
    m_statistics->show();
    m_statistics->raise();
}

void TrendTables::showEvents() {
    m_events->show();
    m_events->raise();
}

bool TrendTables::anyShown() const {
    return m_statistics->isVisible() || m_events->isVisible();
}

void TrendTables::update(const Trend& trend, const TrendPlotFeed& feed,
                         const TrendReport::Shown& shown, qint64 from, qint64 to) {
    const QString span =
        TrendTexts::dateTime(from) + QStringLiteral(" — ") + TrendTexts::dateTime(to);
    // A hidden window is skipped and keeps its old contents until an update runs while it shows.
    if (m_statistics->isVisible()) {
        m_statistics->caption()->setText(span);
        m_statistics->setRows(TrendReport::statisticsHeader(),
                              TrendReport::statisticsRows(trend, feed, shown, from, to));
    }
    if (m_events->isVisible()) {
        m_events->caption()->setText(span);
        // Set only while the events window shows, so the list matches the rows it shows.
        m_listed = TrendReport::events(feed, shown, from, to);
        m_events->setRows(TrendReport::eventsHeader(), TrendReport::eventRows(m_listed));
    }
}
