/*
 * Shows an integer model value on a label as plain decimal digits written by std::to_chars, so the
 * text is the same in every locale. LabelBinding handles the subscription and the clearing.
 */
#include "Binders/LabelIntBinder.h"

#include "ValueModels/ValueModel.h"

#include <QLabel>

#include <charconv>

namespace {

// Decimal digits with a minus sign before a negative number; empty for anything but an
// integer.
QString integerText(const DeviceValue& value) {
    if (!value.isInt())
        return {};
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value.toInt());
    return QString::fromLatin1(buf, res.ptr - buf);
}

} // namespace

LabelIntBinder::LabelIntBinder(QLabel* label, ValueModel* valueModel)
    : QObject(nullptr)
    , _binding(label) {
    if (valueModel)
        rebind(valueModel);
}

void LabelIntBinder::rebind(ValueModel* valueModel) {
    const DeviceValue current = _binding.rebind(
        valueModel, this, [this](const DeviceValue& value) { on_modelValueChanged(value); });
    // An empty value keeps the label's text, and any other value that is not an integer blanks it.
    if (!current.isEmpty())
        label()->setText(integerText(current));
}

void LabelIntBinder::unbind() {
    _binding.unbind();
}

void LabelIntBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!model())
        return;
    // A notified value that is not an integer, empty included, blanks the label.
    label()->setText(integerText(value));
}
