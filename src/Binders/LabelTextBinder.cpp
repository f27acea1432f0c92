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
    // The text comes from the device or a settings file: shown as it stands, never as markup
    // that could make the label load a file it names.
    label->setTextFormat(Qt::PlainText);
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
