#include "Window/WheelFocusFilter.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

WheelFocusFilter::WheelFocusFilter(QObject* parent)
    : QObject(parent) {}

void WheelFocusFilter::guardValueWidgetsIn(QWidget* root) {
    for (QComboBox* comboBox : root->findChildren<QComboBox*>())
        guard(comboBox);
    for (QAbstractSpinBox* spinBox : root->findChildren<QAbstractSpinBox*>())
        guard(spinBox);
    // A scroll bar is there to take the wheel.
    for (QAbstractSlider* slider : root->findChildren<QAbstractSlider*>())
        if (!qobject_cast<QScrollBar*>(slider))
            guard(slider);
}

void WheelFocusFilter::guard(QWidget* widget) {
    // Qt gives these widgets the focus on a wheel turn before they see the turn itself.
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(this);
}

bool WheelFocusFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->hasFocus())
        return false;
    // Ignored and not handled here: the application passes the turn on to the parent widgets,
    // up to the scroll area that holds the page.
    event->ignore();
    return true;
}
