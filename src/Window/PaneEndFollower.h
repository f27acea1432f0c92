#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QEvent;
class QScrollBar;

// Keeps a pane at its end, as a log is read: opened (dragged out of a fold, or shown) it shows
// its last line; while its view is at the end, what is added keeps it there; scrolled up, it
// stays where the user put it until scrolled back to the end. A pane folded to nothing has no
// view, so where its scroll bar stands then says nothing of the user. Lives as the pane's child.
class PaneEndFollower : public QObject {
    Q_OBJECT
public:
    explicit PaneEndFollower(QAbstractScrollArea* pane);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool _open() const;
    bool _atEnd() const;
    void _toEnd();
    void _follow();

    QAbstractScrollArea* const _pane;
    const QPointer<QWidget> _view; // goes first as the pane is destroyed
    QScrollBar* const _bar;
    bool _following = true;
    bool _wasOpen = false;
};
