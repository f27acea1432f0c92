/*
 * Records per-widget state for a whole window and lists what differs between two such records. The
 * constructor hands the window to add, which stores a State under the widget's key and recurses
 * into each child widget, so m_states holds the whole tree keyed by object name or, for unnamed
 * widgets, by a path. pageOf makes visibility relative to the enclosing tab page, and diff walks
 * both maps to name each changed field.
 */
#include "ViewSnapshot.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace {

// The page of a tab widget that holds the widget, or the window: a page that is not current is
// hidden by its tab widget, which says nothing about the widgets on it.
const QWidget* pageOf(const QWidget& widget, const QWidget& window) {
    // Climbs toward the window and stops at the first widget whose parent is a stacked widget
    // inside a tab widget, which is how a tab widget holds its pages.
    for (const QWidget* w = &widget; w && w != &window; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (qobject_cast<const QStackedWidget*>(parent) &&
            qobject_cast<const QTabWidget*>(parent->parentWidget()))
            return w;
    }
    return &window;
}

} // namespace

ViewSnapshot::ViewSnapshot(const QWidget& window) {
    add(window, window, window.objectName());
}

void ViewSnapshot::add(const QWidget& widget, const QWidget& window, const QString& key) {
    State s;
    s.hidden = widget.isHidden();
    const QWidget* page = pageOf(widget, window);
    // A page is judged by its own flag, since visibility relative to itself says nothing; every
    // other widget by isVisibleTo its page, which ignores the current tab and whether the window
    // is shown.
    s.shown = page == &widget ? !widget.isHidden() : widget.isVisibleTo(page);
    // This attribute is set only by disabling the widget itself, so a disabled parent leaves it
    // clear.
    s.enabled = !widget.testAttribute(Qt::WA_ForceDisabled);
    s.palette = widget.palette();
    s.ownPalette = widget.testAttribute(Qt::WA_SetPalette);
    s.styleSheet = widget.styleSheet();
    s.toolTip = widget.toolTip();
    if (auto label = qobject_cast<const QLabel*>(&widget)) {
        // Pixmaps are told apart by cache key, not by pixels, so setting the same pixmap again is
        // no change.
        s.pixmapKey = label->pixmap().cacheKey();
        s.text = label->text();
    } else if (auto edit = qobject_cast<const QLineEdit*>(&widget)) {
        s.text = edit->text();
    } else if (auto button = qobject_cast<const QAbstractButton*>(&widget)) {
        s.text = button->text();
    } else if (auto combo = qobject_cast<const QComboBox*>(&widget)) {
        s.text = combo->currentText();
        s.currentIndex = combo->currentIndex();
        s.count = combo->count();
    }
    m_states.insert(key, s);

    // Counts unnamed children per class within this parent, so the second unnamed QFrame under
    // settings_tab becomes settings_tab/QFrame#1. A named child is keyed by its name alone.
    QMap<QString, int> unnamed;
    for (QObject* child : widget.children()) {
        auto w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        QString childKey = w->objectName();
        if (childKey.isEmpty()) {
            const QString kind = QString::fromLatin1(w->metaObject()->className());
            childKey = QStringLiteral("%1/%2#%3").arg(key, kind).arg(unnamed[kind]++);
        }
        add(*w, window, childKey);
    }
}

QStringList ViewSnapshot::diff(const ViewSnapshot& before, const ViewSnapshot& after) {
    QStringList out;
    for (auto it = before.m_states.cbegin(); it != before.m_states.cend(); ++it) {
        const QString& key = it.key();
        if (!after.m_states.contains(key)) {
            out << key + QStringLiteral(" removed");
            continue;
        }
        const State& a = it.value();
        const State& b = after.m_states[key];
        const auto changed = [&](const char* field) {
            out << key + u' ' + QString::fromLatin1(field);
        };
        if (a.hidden != b.hidden)
            changed("hidden");
        if (a.shown != b.shown)
            changed("shown");
        if (a.enabled != b.enabled)
            changed("enabled");
        // Equal colours are not enough: a palette set explicitly changes the resolve mask and the
        // WA_SetPalette flag even when no colour moves.
        if (!(a.palette == b.palette) || a.palette.resolveMask() != b.palette.resolveMask() ||
            a.ownPalette != b.ownPalette)
            changed("palette");
        if (a.styleSheet != b.styleSheet)
            changed("styleSheet");
        if (a.toolTip != b.toolTip)
            changed("toolTip");
        if (a.pixmapKey != b.pixmapKey)
            changed("pixmap");
        if (a.text != b.text)
            changed("text");
        if (a.currentIndex != b.currentIndex || a.count != b.count)
            changed("items");
    }
    for (auto it = after.m_states.cbegin(); it != after.m_states.cend(); ++it) {
        if (!before.m_states.contains(it.key()))
            out << it.key() + QStringLiteral(" added");
    }
    // Sorting the whole lines gives one order to compare against, with removed, changed and added
    // entries mixed by key.
    out.sort();
    return out;
}
