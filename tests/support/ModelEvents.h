#pragma once

#include "Log/Log.h"
#include "ValueModels/ValueModel.h"
#include "Worker/MainModel.h"
#include "support/LogCapture.h"
#include "support/ModelNames.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QTest>

// One time line of what the model makes known: its signals, the read-write container's two
// notifications, every valueChanged of the shared models and every announced log line. Each is
// recorded in the thread that sends it, at the moment it is sent, so the order is the order of
// sending, also when the model runs in a worker thread.
//
//   "connected", "disconnected:<message>", "saveStarted", "saveStopped", "rebootStarted",
//   "rebootStopped", "importSucceeded:true|false", "exportSucceeded:true|false",
//   "changesPending", "noPendingChanges", "value <member>=<value text>", "<KIND> <log line>"
class ModelEvents {
public:
    ModelEvents() = default;
    ModelEvents(MainModel& model, Log& log) {
        watch(model);
        watch(log);
    }

    void watch(MainModel& model) {
        on(&model, &MainModel::connected, [this] { add(QStringLiteral("connected")); });
        on(&model, &MainModel::disconnected,
           [this](const QString& message) { add(QStringLiteral("disconnected:") + message); });
        on(&model, &MainModel::saveStarted, [this] { add(QStringLiteral("saveStarted")); });
        on(&model, &MainModel::saveStopped, [this] { add(QStringLiteral("saveStopped")); });
        on(&model, &MainModel::rebootStarted, [this] { add(QStringLiteral("rebootStarted")); });
        on(&model, &MainModel::rebootStopped, [this] { add(QStringLiteral("rebootStopped")); });
        on(&model, &MainModel::importSucceeded, [this](bool ok) {
            add(QStringLiteral("importSucceeded:") +
                (ok ? QStringLiteral("true") : QStringLiteral("false")));
        });
        on(&model, &MainModel::exportSucceeded, [this](bool ok) {
            add(QStringLiteral("exportSucceeded:") +
                (ok ? QStringLiteral("true") : QStringLiteral("false")));
        });
        on(&model.valuesRW, &ReadWriteModels::changesPending,
           [this] { add(QStringLiteral("changesPending")); });
        on(&model.valuesRW, &ReadWriteModels::noPendingChanges,
           [this] { add(QStringLiteral("noPendingChanges")); });
        for (ValueModel* m : model.valuesR.values())
            watchValue(m);
        for (ValueModel* m : model.valuesRW.values())
            watchValue(m);
    }

    void watch(Log& log) {
        on(&log, &Log::receivedNewMessage, [this](const QString& text, Status status) {
            add(LogCapture::kind(status) + u' ' + text);
        });
    }

    void watchValue(ValueModel* model) {
        const QString name = modelName(model);
        on(model, &ValueModel::valueChanged, [this, name](const DeviceValue& value) {
            add(QStringLiteral("value ") + name + u'=' + valueText(value));
        });
    }

    QStringList events() const {
        QMutexLocker lock(&m_mutex);
        return m_events;
    }
    // The events that start with the prefix, in order.
    QStringList events(const QString& prefix) const {
        QStringList out;
        for (const QString& e : events())
            if (e.startsWith(prefix))
                out << e;
        return out;
    }
    int count(const QString& event) const { return int(events().count(event)); }
    // Position of the first event equal to this one after position from, or -1.
    qsizetype indexOf(const QString& event, qsizetype from = 0) const {
        return events().indexOf(event, from);
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_events.clear();
    }

    // Runs the event loop until the event has been recorded times times or the time is up.
    bool waitFor(const QString& event, int timeoutMs = 10000, int times = 1) {
        return QTest::qWaitFor([&] { return count(event) >= times; }, timeoutMs);
    }

    // A value as the time line shows it: "empty", "true"/"false", integers in decimal, reals
    // with their shortest text, texts in quotes.
    static QString valueText(const DeviceValue& value) {
        switch (value.kind()) {
        case DeviceValue::Kind::Empty:
            return QStringLiteral("empty");
        case DeviceValue::Kind::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case DeviceValue::Kind::Text:
            return u'"' + value.toString() + u'"';
        default:
            return value.toText();
        }
    }

private:
    template <typename Sender, typename Signal, typename Slot>
    void on(Sender* sender, Signal signal, Slot slot) {
        QObject::connect(sender, signal, &m_context, slot, Qt::DirectConnection);
    }

    void add(const QString& event) {
        QMutexLocker lock(&m_mutex);
        m_events << event;
    }

    mutable QMutex m_mutex;
    QStringList m_events;
    QObject m_context; // goes first, ending every connection before the rest goes
};
