/*
 * Filters each given widget and logs, in arrival order, the receiver's name for each event of the
 * chosen type, passing every event on.
 */
#include "EventOrder.h"

#include <QWidget>

EventOrder::EventOrder(QEvent::Type type, const QList<QWidget*>& widgets)
    : m_type(type) {
    for (QWidget* widget : widgets)
        widget->installEventFilter(this);
}

bool EventOrder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == m_type)
        m_names << watched->objectName();
    return false;
}
