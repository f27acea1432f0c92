#include "Binders/LabelTextBinder.h"

#include "ValueModels/ValueModel.h"

#include <QLabel>

namespace {

// Device texts come padded with NULs, and may hold one inside.
QString withoutNuls(const DeviceValue& value) {
    QString text = value.toString(); // empty for anything but a text
    text.remove(QChar(u'\0'));
    return text;
}

} // namespace

LabelTextBinder::LabelTextBinder(QLabel* label, ValueModel* valueModel)
    : QObject(nullptr)
    , _binding(label) {
    if (valueModel)
        rebind(valueModel);
}

void LabelTextBinder::rebind(ValueModel* valueModel) {
    const DeviceValue current = _binding.rebind(
        valueModel, this, [this](const DeviceValue& value) { on_modelValueChanged(value); });
    if (!current.isEmpty())
        label()->setText(withoutNuls(current));
}

void LabelTextBinder::unbind() {
    _binding.unbind();
}

void LabelTextBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!model())
        return;
    label()->setText(withoutNuls(value));
}
