#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QStringList>

class QWidget;

// Records, in order, the object names of the watched widgets that receive one kind of event.
class EventOrder : public QObject {
    Q_OBJECT
public:
    EventOrder(QEvent::Type type, const QList<QWidget*>& widgets);

    QStringList names() const { return m_names; }
    void clear() { m_names.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEvent::Type m_type;
    QStringList m_names;
};
