#pragma once

#include "ValueModels/ValueModel.h"

#include <QList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

// A source choice: the device stores the chosen quantity as the object index and sub-index of
// its entry in two parameters (the pair models); this model's value is a reference to the
// chosen quantity's own value model, taken from the acceptable models by their descriptors.
// It belongs to the GUI thread: pair-model notifications from the worker arrive queued.
class IndexSubindexModel : public ValueModel {
    Q_OBJECT
public:
    // A later acceptable model with the same descriptor pair replaces an earlier one.
    IndexSubindexModel(ValueModel* indexModel, ValueModel* subindexModel,
                       const QList<ValueModel*>& acceptableValues);

    // Writing a model also writes its index and sub-index to the pair models' values.
    void setValue(const DeviceValue& value) override;
    void setDefaultValue(const DeviceValue& value) override;

private Q_SLOTS:
    void _on_modelsChanged();

private:
    using Key = std::pair<std::int64_t, std::int64_t>;
    // The acceptable model named by the pair, if both parts are whole numbers of a key.
    ValueModel* acceptableFor(const DeviceValue& index, const DeviceValue& subindex) const;
    // Called with _lock held: the pair a chosen model stands for, as already written.
    void takePair(const DeviceValue& value);
    void writePair(const DeviceValue& value);

    ValueModel* const _indexModel;
    ValueModel* const _subindexModel;
    std::map<Key, ValueModel*> _acceptable; // fixed after construction
    DeviceValue _index;                     // guarded by _lock; integer or empty
    DeviceValue _subindex;                  // guarded by _lock; integer or empty
};
