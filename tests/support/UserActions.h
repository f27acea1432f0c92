#pragma once

#include <QApplication>
#include <QComboBox>
#include <QPoint>
#include <QString>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

// The user picks an item: Qt moves the selection first, then sends activated (which a
// programmatic setCurrentIndex never does). False when the combo box lacks the text.
inline bool chooseItem(QComboBox* comboBox, const QString& text) {
    const int index = comboBox->findText(text);
    if (index < 0)
        return false;
    comboBox->setCurrentIndex(index);
    Q_EMIT comboBox->activated(index);
    return true;
}

// The user turns the mouse wheel over widget at pos (its own coordinates) by notches (positive:
// away from the user), as the window system delivers it: a spontaneous event to the widget
// under the pointer, which the application gives focus to by its policy and passes on to the
// parents while it is ignored.
inline void turnWheel(QWidget* widget, QPoint pos, int notches) {
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, pos);
    QWidget* under = window->childAt(inWindow);
    if (!under)
        under = window;
    const QPoint local = under->mapFrom(window, inWindow);
    QWheelEvent event(local, under->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(under, &event);
}
