#pragma once

#include <QObject>

class QEvent;
class QWidget;

// Keeps the mouse wheel from changing a setting the user is not working in: a value widget
// (combo box, spin box, slider) takes the wheel only while it has the focus. Otherwise the
// wheel event is left ignored and goes on to the widgets under it, so the page scrolls. The
// wheel alone never gives such a widget the focus; a click or Tab does.
class WheelFocusFilter : public QObject {
    Q_OBJECT
public:
    explicit WheelFocusFilter(QObject* parent = nullptr);

    // Guards every value widget inside root.
    void guardValueWidgetsIn(QWidget* root);
    void guard(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
