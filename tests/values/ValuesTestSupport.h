#pragma once

#include "ValueModels/ValueModel.h"
#include "Values/DeviceValue.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <functional>
#include <utility>

// A device value as a short text with its kind, so that notification sequences compare as
// string lists: "empty", "bool:True", "int:5", "real:4000.0", "text:a\0", "model:<objectName>",
// "bigint:<digits>".
inline QString signature(const DeviceValue& v) {
    switch (v.kind()) {
    case DeviceValue::Kind::Empty:
        return QStringLiteral("empty");
    case DeviceValue::Kind::Bool:
        return QStringLiteral("bool:") + v.toText();
    case DeviceValue::Kind::Int:
        return QStringLiteral("int:") + v.toText();
    case DeviceValue::Kind::Real:
        return QStringLiteral("real:") + v.toText();
    case DeviceValue::Kind::BigInt:
        return QStringLiteral("bigint:") + v.toText();
    case DeviceValue::Kind::Text:
        return QStringLiteral("text:") +
               QString(v.toString()).replace(QChar(0), QStringLiteral("\\0"));
    case DeviceValue::Kind::Model:
        return QStringLiteral("model:") + (v.toModel() ? v.toModel()->objectName() : QString());
    }
    return {};
}

// Records what a model sends, directly in the sending thread, with the thread it came from.
class NotificationLog : public QObject {
public:
    NotificationLog() = default;
    explicit NotificationLog(ValueModel* model) {
        connect(
            model, &ValueModel::valueChanged, this,
            [this](const DeviceValue& v) { add(signature(v)); }, Qt::DirectConnection);
    }

    void add(const QString& entry) {
        QMutexLocker locker(&m_mutex);
        m_entries.append(entry);
        m_threads.append(QThread::currentThread());
    }
    QStringList take() {
        QMutexLocker locker(&m_mutex);
        m_threads.clear();
        return std::exchange(m_entries, {});
    }
    QList<QThread*> threads() const {
        QMutexLocker locker(&m_mutex);
        return m_threads;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_entries;
    QList<QThread*> m_threads;
};

// Runs work in a second thread and waits for it.
inline void inWorkerThread(const std::function<void()>& work) {
    QThread* thread = QThread::create(work);
    thread->start();
    thread->wait();
    delete thread;
}

inline ValueModel* named(ValueModel* model, const char* name) {
    model->setObjectName(QString::fromLatin1(name));
    return model;
}
