#include "Binders/LabelIsCalibrated.h"

#include "ValueModels/ValueModel.h"

#include <QLabel>

namespace {

// Only the state 1 counts as calibrated; an empty value is not 1.
void show(QLabel* label, const DeviceValue& state) {
    if (state == DeviceValue(1)) {
        label->setStyleSheet(QStringLiteral("QLabel {color: green;}"));
        label->setText(QStringLiteral("АЦП Откалиброван"));
    } else {
        label->setStyleSheet(QStringLiteral("QLabel {color: red;}"));
        label->setText(QStringLiteral("АЦП Не откалиброван"));
    }
}

} // namespace

LabelIsCalibrated::LabelIsCalibrated(QLabel* label, ValueModel* valueModel)
    : QObject(nullptr)
    , _binding(label) {
    if (valueModel)
        rebind(valueModel);
}

void LabelIsCalibrated::rebind(ValueModel* valueModel) {
    const DeviceValue current = _binding.rebind(
        valueModel, this, [this](const DeviceValue& value) { on_modelValueChanged(value); });
    if (!current.isEmpty())
        show(label(), current);
}

void LabelIsCalibrated::unbind() {
    _binding.unbind();
}

void LabelIsCalibrated::on_modelValueChanged(const DeviceValue&) {
    if (!model())
        return;
    // The model is read at delivery time: a newer value than the notified one is shown.
    show(label(), model()->value());
}
