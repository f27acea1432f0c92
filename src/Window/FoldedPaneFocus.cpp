#include "Window/FoldedPaneFocus.h"

#include <QEvent>
#include <QWidget>

namespace {

bool hasArea(const QWidget* widget) {
    return widget->width() > 0 && widget->height() > 0;
}

// The focus of a pane that folds goes on to the next stop that shows, as Tab would take it.
void passFocusOn(QWidget* from) {
    for (QWidget* next = from->nextInFocusChain(); next && next != from;
         next = next->nextInFocusChain()) {
        if (next->window() == from->window() && (next->focusPolicy() & Qt::TabFocus) &&
            next->isVisible() && next->isEnabled() && hasArea(next)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    from->clearFocus();
}

} // namespace

FoldedPaneFocus::FoldedPaneFocus(QWidget* pane)
    : QObject(pane)
    , _pane(pane)
    , _ownPolicy(pane->focusPolicy()) {
    pane->installEventFilter(this);
    // A hidden pane gets its size, and the event for it, when it is shown.
    if (pane->isVisible())
        _follow();
}

bool FoldedPaneFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _pane && event->type() == QEvent::Resize)
        _follow();
    return false;
}

void FoldedPaneFocus::_follow() {
    const bool folded = !hasArea(_pane);
    if (folded == _folded)
        return;
    _folded = folded;
    if (folded) {
        _ownPolicy = _pane->focusPolicy();
        _pane->setFocusPolicy(Qt::NoFocus);
        if (_pane->hasFocus())
            passFocusOn(_pane);
    } else {
        _pane->setFocusPolicy(_ownPolicy);
    }
}
