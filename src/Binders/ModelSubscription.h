#pragma once

#include "Values/DeviceValue.h"

#include <QMetaObject>

#include <functional>

class QObject;
class ValueModel;

// A binder's hold on one value model: the model and the one connection to its valueChanged.
// The connection's lambda points back here, so a subscription is neither copied nor moved; it
// lives as a member of the binder that is its context.
class ModelSubscription {
public:
    using Handler = std::function<void(const DeviceValue&)>;

    ModelSubscription() = default;
    ~ModelSubscription() { detach(); }
    ModelSubscription(const ModelSubscription&) = delete;
    ModelSubscription& operator=(const ModelSubscription&) = delete;

    // Detaches first, then runs `handler` in `context`'s thread for every notification of
    // `model`. A null model leaves the subscription detached.
    void attach(ValueModel* model, QObject* context, Handler handler);
    // Removes exactly the connection made by attach, when attached.
    void detach();

    ValueModel* model() const { return _model; }

private:
    ValueModel* _model = nullptr;
    QMetaObject::Connection _connection;
};
