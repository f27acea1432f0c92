/*
 * Shows the error message model's text on a label, green when it equals the no-error text and red
 * otherwise. LabelBinding takes care of the subscription and of clearing the label.
 */
#include "Binders/LabelTextErrorBinder.h"

#include "ValueModels/ValueModel.h"

#include <QLabel>

namespace {

// "ОК" in Cyrillic letters, the no-error text of the error message model.
const QString noErrorText = QStringLiteral("ОК");

// Compares whole device values, so a value that is not a text, or any other text, even one
// differing only by padding, is red.
QString styleFor(const DeviceValue& value) {
    return value == DeviceValue(noErrorText) ? QStringLiteral("QLabel {color: green;}")
                                             : QStringLiteral("QLabel {color: red;}");
}

} // namespace

LabelTextErrorBinder::LabelTextErrorBinder(QLabel* label, ValueModel* valueModel)
    : QObject(nullptr)
    , _binding(label) {
    if (valueModel)
        rebind(valueModel);
}

void LabelTextErrorBinder::rebind(ValueModel* valueModel) {
    const DeviceValue current = _binding.rebind(
        valueModel, this, [this](const DeviceValue& value) { on_modelValueChanged(value); });
    if (!current.isEmpty()) {
        label()->setStyleSheet(styleFor(current));
        label()->setText(current.toString());
    }
}

void LabelTextErrorBinder::unbind() {
    _binding.unbind();
}

void LabelTextErrorBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!model())
        return;
    // The colour is chosen from the model's current value and the text from the notified one.
    label()->setStyleSheet(styleFor(model()->value()));
    label()->setText(value.toString()); // empty for anything but a text
}
