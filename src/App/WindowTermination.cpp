/*
 * Forwards the termination target's calls to the main window through a QPointer, so once the
 * window is destroyed each call does nothing and heldRequest gives None.
 */
#include "App/WindowTermination.h"

WindowTermination::WindowTermination(MainView& view)
    : TerminationTarget(nullptr)
    , _view(&view) {
    connect(&view, &MainView::heldRequestEnded, this, &TerminationTarget::heldRequestEnded);
}

HeldRequest WindowTermination::heldRequest() const {
    return _view ? _view->heldRequest() : HeldRequest::None;
}

void WindowTermination::dropHeldRequest() {
    if (_view)
        _view->dropHeldRequest();
}

void WindowTermination::close() {
    if (_view)
        _view->close();
}
