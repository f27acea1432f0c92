#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <functional>

// Delivers the queued calls that reach one receiver one at a time, and runs a check after each,
// before the next is delivered. So a test can see what a binder did with every queued
// notification, not only where a burst of them ended.
class StepwiseDelivery : public QObject {
public:
    StepwiseDelivery(QObject* receiver, std::function<void()> afterEach)
        : m_receiver(receiver)
        , m_afterEach(std::move(afterEach)) {
        m_receiver->installEventFilter(this);
    }
    ~StepwiseDelivery() override { m_receiver->removeEventFilter(this); }

    // Delivers whatever is queued for the receiver; the number of calls delivered.
    int deliver() {
        const int before = m_delivered;
        QCoreApplication::sendPostedEvents(m_receiver, QEvent::MetaCall);
        return m_delivered - before;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_receiver || event->type() != QEvent::MetaCall)
            return false;
        m_receiver->event(event);
        ++m_delivered;
        m_afterEach();
        return true;
    }

private:
    QObject* m_receiver;
    std::function<void()> m_afterEach;
    int m_delivered = 0;
};
