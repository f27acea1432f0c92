#pragma once

#include "Trend/FaultEvents.h"
#include "Window/TrendReport.h"

#include <QList>
#include <QObject>

class TrendPlotFeed;
class TrendTableDialog;
class QWidget;

// The tab's statistics and fault events of a span, each in a window of its own that follows the
// span while it shows; a double click on an event asks for it to be shown.
class TrendTables : public QObject {
    Q_OBJECT
public:
    explicit TrendTables(QWidget& tab);

    TrendTableDialog* statistics() const { return m_statistics; }
    TrendTableDialog* events() const { return m_events; }
    void showStatistics();
    void showEvents();
    bool anyShown() const;
    // Fills the windows that show with the span's figures.
    void update(const Trend& trend, const TrendPlotFeed& feed, const TrendReport::Shown& shown,
                qint64 from, qint64 to);

Q_SIGNALS:
    // The event a double click chose, as its row showed it.
    void eventChosen(const FaultEvent& event);

private:
    TrendTableDialog* m_statistics;
    TrendTableDialog* m_events;
    // The events the list shows, in its rows' order.
    QList<FaultEvent> m_listed;
};
