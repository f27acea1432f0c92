/*
 * Shows a model's firmware value on a label as version text. A shared LabelBinding holds the
 * subscription and clears the label on unbind, and DeviceIdentity builds the text.
 */
#include "Binders/FirmwareVersionBinder.h"

#include "ValueModels/DeviceIdentity.h"
#include "ValueModels/ValueModel.h"

#include <QLabel>

FirmwareVersionBinder::FirmwareVersionBinder(QLabel* label, ValueModel* valueModel)
    : QObject(nullptr)
    , _binding(label) {
    if (valueModel)
        rebind(valueModel);
}

void FirmwareVersionBinder::rebind(ValueModel* valueModel) {
    const DeviceValue current = _binding.rebind(
        valueModel, this, [this](const DeviceValue& value) { on_modelValueChanged(value); });
    // An empty value leaves the label's current text in place.
    if (!current.isEmpty())
        label()->setText(DeviceIdentity::firmwareVersionText(current));
}

void FirmwareVersionBinder::unbind() {
    _binding.unbind();
}

void FirmwareVersionBinder::on_modelValueChanged(const DeviceValue&) {
    if (!model())
        return;
    // The model is read at delivery time: a newer value than the notified one is shown.
    label()->setText(DeviceIdentity::firmwareVersionText(model()->value()));
}

// Only forwards to the shared formatter; it reads no model and touches no label.
QString FirmwareVersionBinder::_get_version(std::uint32_t number) {
    return DeviceIdentity::firmwareVersionText(number);
}
