/*
 * Holds one label and one ModelSubscription. rebind always detaches first, and unbind clears the
 * label only when a model was attached, so a detached binding leaves the label's text alone.
 */
#include "Binders/LabelBinding.h"

#include "ValueModels/ValueModel.h"

#include <QLabel>

#include <utility>

LabelBinding::LabelBinding(QLabel* label)
    : _label(label) {}

DeviceValue LabelBinding::rebind(ValueModel* model, QObject* context,
                                 ModelSubscription::Handler handler) {
    unbind();
    if (!model)
        return {};
    _subscription.attach(model, context, std::move(handler));
    return model->value();
}

void LabelBinding::unbind() {
    if (!_subscription.model())
        return;
    _subscription.detach();
    _label->clear();
}
