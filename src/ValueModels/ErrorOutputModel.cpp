#include "ValueModels/ErrorOutputModel.h"

#include <QMutexLocker>
#include <QStringList>

#include <cstdint>

namespace {

// Bit n of the register, as a shift of an unbounded integer: beyond the 64 bits only the sign
// remains (and a plain C++ shift by 64 or more would be undefined).
bool bitSet(std::int64_t value, int n) {
    if (n < 0)
        return false;
    if (n >= 63)
        return value < 0;
    return ((value >> n) & 1) == 1;
}

} // namespace

QString ErrorOutputModel::noErrorText() {
    return QStringLiteral("ОК");
}

ErrorOutputModel::ErrorOutputModel(ValueModel* errorModel, const QList<Entry>& errorBitsAssociation)
    : ValueModel()
    , _model(errorModel)
    , _dict(errorBitsAssociation) {
    {
        QMutexLocker locker(&_lock);
        _defaultValue = noErrorText();
        _value = noErrorText();
    }
    connect(_model, &ValueModel::valueChanged, this, &ErrorOutputModel::_on_modelChanged);
}

void ErrorOutputModel::setDefaultValue(const DeviceValue&) {}

void ErrorOutputModel::_on_modelChanged(const DeviceValue& value) {
    // Only a register reading counts; empty means not read yet.
    if (!value.isInt() && !value.isBool())
        return;
    const std::int64_t bits = value.toInt();
    QStringList messages;
    for (const Entry& entry : _dict) {
        for (int n : entry.bits) {
            if (bitSet(bits, n)) {
                messages.append(entry.message);
                break;
            }
        }
    }
    setValue(messages.isEmpty() ? noErrorText() : messages.join(QLatin1Char('\n')));
}
