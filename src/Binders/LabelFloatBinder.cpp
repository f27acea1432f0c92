#include "Binders/LabelFloatBinder.h"

#include "Binders/FormattedFloat.h"
#include "ValueModels/ValueModel.h"

#include <QLabel>

LabelFloatBinder::LabelFloatBinder(QLabel* label, ValueModel* valueModel, double coef,
                                   const QString& unit, int decimals)
    : QObject(nullptr)
    , _binding(label)
    , _decimals(decimals) {
    if (valueModel)
        rebind(valueModel, coef, unit, decimals);
}

void LabelFloatBinder::rebind(ValueModel* valueModel, double coef, const QString& unit,
                              int decimals) {
    // Without a model the previous settings stay.
    if (valueModel) {
        _coef = coef;
        _unit = unit;
        _decimals = decimals;
    }
    const DeviceValue current = _binding.rebind(
        valueModel, this, [this](const DeviceValue& value) { on_modelValueChanged(value); });
    if (!current.isEmpty())
        label()->setText(_text(current));
}

void LabelFloatBinder::unbind() {
    _binding.unbind();
}

void LabelFloatBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!model())
        return;
    label()->setText(_text(value));
}

QString LabelFloatBinder::_text(const DeviceValue& value) const {
    // Empty, a text or a model reference is no number to show.
    if (!value.isNumber())
        return {};
    // The space stands even before an empty unit.
    return formatted_float(value.toReal() * _coef, _decimals, true) + QLatin1Char(' ') + _unit;
}
