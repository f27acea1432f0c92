#include "Binders/ModelSubscription.h"

#include "ValueModels/ValueModel.h"

#include <QObject>

#include <utility>

void ModelSubscription::attach(ValueModel* model, QObject* context, Handler handler) {
    detach();
    if (!model)
        return;
    _model = model;
    // A notification still queued when the binder lets go of this model is dropped: it
    // speaks of a model the widget no longer shows.
    _connection =
        QObject::connect(model, &ValueModel::valueChanged, context,
                         [this, model, handler = std::move(handler)](const DeviceValue& value) {
                             if (model == _model)
                                 handler(value);
                         });
}

void ModelSubscription::detach() {
    if (_model)
        QObject::disconnect(_connection);
    _model = nullptr;
    _connection = {};
}
