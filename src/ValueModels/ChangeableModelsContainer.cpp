#include "ValueModels/ChangeableModelsContainer.h"

#include "ValueModels/ValueModel.h"

#include <QMutexLocker>

ChangeableModelsContainer::ChangeableModelsContainer(const QList<Member>& members)
    : ValueModelsContainer(members) {
    for (ValueModel* model : values()) {
        // Direct, with this container as context: runs in the sending thread and ends with us.
        connect(
            model, &ValueModel::valueChanged, this, [this, model] { _on_valueChanged(model); },
            Qt::DirectConnection);
    }
}

QList<ValueModel*> ChangeableModelsContainer::changedModels() const {
    QMutexLocker locker(&_lock);
    // In the container's order, not the set's: a save writes the same sequence every time.
    QList<ValueModel*> changed;
    for (ValueModel* model : values())
        if (_changed.contains(model))
            changed.append(model);
    return changed;
}

void ChangeableModelsContainer::restoreChanges() {
    // Each restore comes back into the handler, which takes the lock again.
    const QList<ValueModel*> models = changedModels();
    for (ValueModel* model : models)
        model->restoreDefault();
}

void ChangeableModelsContainer::_on_valueChanged(ValueModel* model) {
    QMutexLocker locker(&_lock);
    const bool edited = model->value() != model->defaultValue();
    if (edited) {
        _changed.insert(model);
        if (_changed.size() == 1)
            Q_EMIT changesPending();
    } else if (_changed.remove(model) && _changed.isEmpty()) {
        Q_EMIT noPendingChanges();
    }
}
