#pragma once

#include <QMap>
#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

// What a user could tell apart on every widget of a window: its own visibility and whether it
// is on its page, its own enabled flag, palette, style sheet, tool tip, pixmap, text and combo-box
// selection. Two snapshots taken around one call name exactly the widgets that the call changed.
class ViewSnapshot {
public:
    explicit ViewSnapshot(const QWidget& window);

    // "objectName field" for every field that differs, sorted; a widget that appeared or went
    // away is "key added" or "key removed". Unnamed widgets are keyed by their path.
    static QStringList diff(const ViewSnapshot& before, const ViewSnapshot& after);

private:
    struct State {
        bool hidden = false;  // its own flag (isHidden)
        bool shown = false;   // on its tab page or window (isVisibleTo)
        bool enabled = false; // not disabled by itself (a disabled parent does not count)
        QPalette palette;
        bool ownPalette = false;
        QString styleSheet;
        QString toolTip;
        qint64 pixmapKey = 0;
        QString text;
        int currentIndex = -1;
        int count = -1;
    };

    void add(const QWidget& widget, const QWidget& window, const QString& key);

    QMap<QString, State> m_states;
};
