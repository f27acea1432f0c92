#pragma once

#include <QObject>

class QEvent;
class QWidget;

// A splitter pane folded away to nothing takes no focus: Tab passes it by and no key goes to it
// unseen. Dragged open again, it takes the focus as it did before. Lives as the pane's child.
class FoldedPaneFocus : public QObject {
    Q_OBJECT
public:
    explicit FoldedPaneFocus(QWidget* pane);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _follow();

    QWidget* const _pane;
    bool _folded = false;
    Qt::FocusPolicy _ownPolicy;
};
