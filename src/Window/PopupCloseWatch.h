#pragma once

#include <QObject>

class QComboBox;
class QEvent;

// Tells when a combo box's popup is open and when it has closed. Qt's combo box hides its popup
// before it takes the entry clicked, so `closed` comes queued: whoever waits for it finds the
// click already taken.
class PopupCloseWatch : public QObject {
    Q_OBJECT
public:
    explicit PopupCloseWatch(QComboBox* box);

    bool popupOpen() const;

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* m_box;
};
