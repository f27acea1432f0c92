/*
 * Implements the locked accessors of one device value: each method holds the lock only for its own
 * read or write and emits valueChanged after releasing it.
 */
#include "ValueModels/ValueModel.h"

#include <QMutexLocker>

ValueModel::ValueModel(const Descriptor& descriptor, bool needsRestart)
    : m_descriptor(descriptor)
    , m_needsRestart(needsRestart) {
    // Queued notifications into the GUI thread carry the value.
    qRegisterMetaType<DeviceValue>();
}

DeviceValue ValueModel::value() const {
    QMutexLocker locker(&_lock);
    return _value;
}

// Equal values send nothing; the emit sits outside the locked block so a slot that calls value()
// in the same thread does not block on the non-recursive mutex.
void ValueModel::setValue(const DeviceValue& value) {
    {
        QMutexLocker locker(&_lock);
        if (value == _value)
            return;
        _value = value;
    }
    Q_EMIT valueChanged(value);
}

DeviceValue ValueModel::defaultValue() const {
    QMutexLocker locker(&_lock);
    return _defaultValue;
}

// Skips only when both stored values already equal the new one; otherwise both are overwritten,
// any edit is discarded, and valueChanged reports the new value.
void ValueModel::setDefaultValue(const DeviceValue& value) {
    {
        QMutexLocker locker(&_lock);
        if (value == _defaultValue && value == _value)
            return;
        _defaultValue = value;
        _value = value;
    }
    Q_EMIT valueChanged(value);
}

bool ValueModel::isDefault() const {
    QMutexLocker locker(&_lock);
    return _value == _defaultValue;
}

void ValueModel::restoreDefault() {
    // Two separate steps, each taking the lock only for itself.
    const DeviceValue device = defaultValue();
    setValue(device);
}

void ValueModel::resetValues() {
    setDefaultValue(DeviceValue());
}
