#pragma once

#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <optional>

// A CAN interface's device as a plugin gives it, for the bus over Qt SerialBus: it opens or
// fails as told, keeps what is written, and answers each frame written as told (in the
// device's thread, as a plugin does).
class FakeCanDevice : public QCanBusDevice {
public:
    // The connect fails with this text (a plugin gives the system's words).
    std::optional<QString> openError;
    // Stays connecting: the interface never comes up.
    bool neverConnects = false;
    // The next so many writes fail, as with a full transmit queue.
    int refuseWrites = 0;
    // What the bus brings back for a frame written.
    std::function<QList<QCanBusFrame>(const QCanBusFrame&)> answer;

    QList<QCanBusFrame> written() const {
        const QMutexLocker lock(&m_mutex);
        return m_written;
    }
    // Frames the bus brings, from any thread.
    void bring(const QList<QCanBusFrame>& frames) {
        QMetaObject::invokeMethod(
            this, [this, frames] { enqueueReceivedFrames(frames); }, Qt::QueuedConnection);
    }
    // A device error, as the plugin reports it, from any thread.
    void fail(const QString& text, CanBusError kind) {
        QMetaObject::invokeMethod(
            this, [this, text, kind] { setError(text, kind); }, Qt::QueuedConnection);
    }

    bool writeFrame(const QCanBusFrame& frame) override {
        {
            const QMutexLocker lock(&m_mutex);
            m_written.append(frame);
        }
        if (refuseWrites > 0) {
            --refuseWrites;
            setError(QStringLiteral("No buffer space available"), WriteError);
            return false;
        }
        if (answer)
            if (const QList<QCanBusFrame> frames = answer(frame); !frames.isEmpty())
                enqueueReceivedFrames(frames);
        return true;
    }
    QString interpretErrorFrame(const QCanBusFrame&) override { return {}; }

protected:
    bool open() override {
        if (openError) {
            setError(*openError, ConnectionError);
            return false;
        }
        if (!neverConnects)
            setState(ConnectedState);
        return true;
    }
    void close() override { setState(UnconnectedState); }

private:
    mutable QMutex m_mutex;
    QList<QCanBusFrame> m_written;
};

// An error frame as a controller reports it.
inline QCanBusFrame canErrorFrame(QCanBusFrame::FrameErrors errors, QByteArray payload = {}) {
    QCanBusFrame frame(QCanBusFrame::ErrorFrame);
    frame.setError(errors);
    if (!payload.isEmpty())
        frame.setPayload(payload);
    return frame;
}
