#pragma once

#include "Binders/ModelSubscription.h"
#include "Values/DeviceValue.h"

class QLabel;
class QObject;
class ValueModel;

// What every label binder shares: one label shown from at most one model, cleared when the
// model is let go.
class LabelBinding {
public:
    explicit LabelBinding(QLabel* label);

    // Detaches first, then follows `model` through `handler` in `context`. Returns the model's
    // value for the binder to show, empty without a model. An empty value is not shown: the
    // label keeps what it holds, the form's initial text on the first attach.
    DeviceValue rebind(ValueModel* model, QObject* context, ModelSubscription::Handler handler);
    // Detaches and clears the label, when attached.
    void unbind();

    QLabel* label() const { return _label; }
    ValueModel* model() const { return _subscription.model(); }

private:
    QLabel* const _label;
    ModelSubscription _subscription;
};
