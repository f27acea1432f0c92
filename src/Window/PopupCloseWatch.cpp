/*
 * Filters the hide events of the combo box's popup window and posts `closed` through the event
 * loop; popupOpen just reads whether the list view is shown.
 */
#include "Window/PopupCloseWatch.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

PopupCloseWatch::PopupCloseWatch(QComboBox* box)
    : QObject(box)
    , m_box(box) {
    // The popup is the list view's own window, made with the view.
    box->view()->window()->installEventFilter(this);
}

bool PopupCloseWatch::popupOpen() const {
    return m_box->view()->isVisible();
}

bool PopupCloseWatch::eventFilter(QObject* watched, QEvent* event) {
    // Compared against the view's window as it stands now; the event is never consumed.
    if (event->type() == QEvent::Hide && watched == m_box->view()->window())
        QMetaObject::invokeMethod(this, &PopupCloseWatch::closed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
