#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"

#include <QMutex>
#include <QObject>

// One observable device value: the current (possibly edited) value and the device's own value
// as last read from it. Both threads write these models, so the two stored values sit behind
// one lock, held only inside a single accessor and never while calling out; valueChanged is sent
// after the lock is released, in the thread that made the write.
class ValueModel : public QObject {
    Q_OBJECT
public:
    explicit ValueModel(const Descriptor& descriptor = Descriptor(), bool needsRestart = false);

    const Descriptor& descriptor() const { return m_descriptor; }
    bool needsRestart() const { return m_needsRestart; }

    // The current value; writing sends valueChanged only when it changes.
    virtual DeviceValue value() const;
    virtual void setValue(const DeviceValue& value);
    // The device's own value; writing stores it as both values and ends any pending edit.
    virtual DeviceValue defaultValue() const;
    virtual void setDefaultValue(const DeviceValue& value);

    // No pending edit: compares the stored values themselves, whatever the accessors give.
    bool isDefault() const;
    // "Восстановить значение по умолчанию"
    void restoreDefault();
    // Back to unread: both values empty.
    void resetValues();

Q_SIGNALS:
    // The current value after the write that sent it; others may send it to announce the
    // current value again.
    void valueChanged(const DeviceValue& value);

protected:
    // Derived models keep their state in the same two stored values, guarded by the same lock;
    // they may set them directly (for example in their constructor) without a notification.
    mutable QMutex _lock;
    DeviceValue _value;        // guarded by _lock
    DeviceValue _defaultValue; // guarded by _lock

private:
    const Descriptor m_descriptor;
    const bool m_needsRestart;
};
