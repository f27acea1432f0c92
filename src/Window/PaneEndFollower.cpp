#include "Window/PaneEndFollower.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

PaneEndFollower::PaneEndFollower(QAbstractScrollArea* pane)
    : QObject(pane)
    , _pane(pane)
    , _view(pane->viewport())
    , _bar(pane->verticalScrollBar()) {
    // New lines, a new width or height: the range changes, and a pane at its end stays there.
    connect(_bar, &QAbstractSlider::rangeChanged, this, [this] {
        if (_following)
            _toEnd();
    });
    // Only the user moves the view of an open pane away from its end, or back to it.
    connect(_bar, &QAbstractSlider::valueChanged, this, [this] {
        if (_open())
            _following = _atEnd();
    });
    pane->installEventFilter(this);
    _view->installEventFilter(this);
    _wasOpen = _open();
}

// Only the pointers are compared here: the pane's own parts are gone while it is destroyed.
bool PaneEndFollower::eventFilter(QObject* watched, QEvent* event) {
    if (event->spontaneous()) // a window minimised and restored is not opened anew
        return false;
    const QEvent::Type type = event->type();
    if (watched == _pane && type == QEvent::Hide)
        _wasOpen = false;
    else if ((watched == _pane && type == QEvent::Show) ||
             (watched == _view && type == QEvent::Resize))
        _follow();
    return false;
}

bool PaneEndFollower::_open() const {
    return _view && _pane->isVisible() && _view->width() > 0 && _view->height() > 0;
}

bool PaneEndFollower::_atEnd() const {
    return _bar->value() >= _bar->maximum();
}

void PaneEndFollower::_toEnd() {
    _bar->setValue(_bar->maximum());
}

// Opened, the pane shows its end; the range, set to the new view after this, keeps it there.
void PaneEndFollower::_follow() {
    const bool open = _open();
    if (open && !_wasOpen) {
        _following = true;
        _toEnd();
    }
    _wasOpen = open;
}
