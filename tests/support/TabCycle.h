#pragma once

#include <QApplication>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

// The part of widget that shows on screen, in its own coordinates: its rectangle cut by each
// widget that holds it (a scroll area's viewport cuts what lies scrolled away). Empty when the
// widget or one that holds it is hidden.
inline QRect shownRect(const QWidget* widget) {
    if (!widget->isVisible())
        return {};
    QRect shown = widget->rect();
    QPoint offset;
    for (const QWidget* holder = widget; !holder->isWindow();) {
        offset += holder->pos();
        holder = holder->parentWidget();
        shown &= holder->rect().translated(-offset);
    }
    return shown;
}

inline QString describeWidget(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("nothing");
    return QStringLiteral("%1 (%2, %3x%4%5)")
        .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()))
        .arg(widget->width())
        .arg(widget->height())
        .arg(widget->isVisible() ? QString() : QStringLiteral(", hidden"));
}

// The user presses Tab from `first` on until the focus is back there; names each stop. A stop
// where nothing of the focused widget shows ends the list with a line that says so.
inline QStringList tabCycle(QWidget* first, int atMost = 200) {
    QStringList stops;
    first->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != first)
        return {QStringLiteral("the first stop took no focus: ") + describeWidget(first)};
    for (int i = 0; i < atMost; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            return stops << QStringLiteral("the focus went nowhere");
        stops << focused->objectName();
        if (shownRect(focused).isEmpty())
            return stops << QStringLiteral("^ shows nothing: ") + describeWidget(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
        if (QApplication::focusWidget() == first)
            return stops;
    }
    return stops << QStringLiteral("no way back to the first stop");
}
