/*
 * Keeps a source choice and its index/sub-index pair models in step in both directions. Writing
 * this model stores the chosen model, records its pair under _lock and then writes the pair
 * models. Pair-model notifications go through _on_modelsChanged, which looks the pair up in the
 * map built by the constructor. The recorded _index and _subindex let the handler skip a pair it
 * has already taken.
 */
#include "ValueModels/IndexSubindexModel.h"

#include <QMutexLocker>

#include <cmath>

namespace {

// Accepts an integer, a truth value as 1 or 0, or a real with no fraction inside the 64-bit range.
// The upper bound is exclusive because 2^63 has no int64 value. For example, 3.0 gives 3, while
// 3.5 or a text gives nothing.
std::optional<std::int64_t> wholeNumber(const DeviceValue& v) {
    if (v.isInt() || v.isBool())
        return v.toInt();
    if (v.isReal()) {
        const double d = v.toReal();
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return std::int64_t(d);
    }
    return std::nullopt;
}

} // namespace

IndexSubindexModel::IndexSubindexModel(ValueModel* indexModel, ValueModel* subindexModel,
                                       const QList<ValueModel*>& acceptableValues)
    : ValueModel()
    , _indexModel(indexModel)
    , _subindexModel(subindexModel) {
    for (ValueModel* model : acceptableValues) {
        const Descriptor& d = model->descriptor();
        _acceptable[Key(d.index, d.subindex)] = model;
    }
    connect(_indexModel, &ValueModel::valueChanged, this, &IndexSubindexModel::_on_modelsChanged);
    connect(_subindexModel, &ValueModel::valueChanged, this,
            &IndexSubindexModel::_on_modelsChanged);
}

void IndexSubindexModel::setValue(const DeviceValue& value) {
    {
        QMutexLocker locker(&_lock);
        if (value == _value)
            return;
        _value = value;
        takePair(value);
    }
    // The pair is written only after the lock is released, because each pair write calls back into
    // _on_modelsChanged, which takes _lock itself.
    writePair(value);
    Q_EMIT valueChanged(this->value());
}

void IndexSubindexModel::setDefaultValue(const DeviceValue& value) {
    {
        QMutexLocker locker(&_lock);
        // Skips only when both the default and the current value already equal the new value, so a
        // current value that differs from the default is reset to it.
        if (value == _defaultValue && value == _value)
            return;
        _defaultValue = value;
        _value = value;
        takePair(value);
    }
    writePair(value);
    Q_EMIT valueChanged(this->value());
}

void IndexSubindexModel::takePair(const DeviceValue& value) {
    if (!value.isModel() || !value.toModel())
        return;
    // Taken before the pair writes, so our own handler finds nothing new in them.
    _index = value.toModel()->descriptor().index;
    _subindex = value.toModel()->descriptor().subindex;
}

void IndexSubindexModel::writePair(const DeviceValue& value) {
    if (!value.isModel() || !value.toModel())
        return;
    const Descriptor& d = value.toModel()->descriptor();
    // Each write notifies at once in this thread; the handlers of every source choice model
    // on the same pair run before the next step.
    _indexModel->setValue(int(d.index));
    _subindexModel->setValue(int(d.subindex));
}

ValueModel* IndexSubindexModel::acceptableFor(const DeviceValue& index,
                                              const DeviceValue& subindex) const {
    const auto i = wholeNumber(index);
    const auto s = wholeNumber(subindex);
    if (!i || !s)
        return nullptr;
    const auto it = _acceptable.find(Key(*i, *s));
    return it == _acceptable.end() ? nullptr : it->second;
}

void IndexSubindexModel::_on_modelsChanged() {
    // The pair as it is now, not as the notification carried it.
    const bool deviceChoice = _indexModel->isDefault() && _subindexModel->isDefault();
    const DeviceValue index = _indexModel->value();
    const DeviceValue subindex = _subindexModel->value();

    // A pair read from the device is recorded even when no acceptable model matches it.
    // setDefaultValue itself drops a repeat of the current choice.
    if (deviceChoice) {
        {
            QMutexLocker locker(&_lock);
            _index = index;
            _subindex = subindex;
        }
        if (ValueModel* model = acceptableFor(index, subindex))
            setDefaultValue(model);
        return;
    }

    {
        QMutexLocker locker(&_lock);
        if (index == _index && subindex == _subindex)
            return; // an edit already taken into account
        _index = index;
        _subindex = subindex;
    }
    // An unknown pair leaves the value as it is but stays recorded, so the same pair arriving
    // again returns early above.
    if (ValueModel* model = acceptableFor(index, subindex))
        setValue(model);
}
