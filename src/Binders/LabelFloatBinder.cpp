#include "Binders/LabelFloatBinder.h"

#include "Binders/FormattedFloat.h"
#include "ValueModel.h"

#include <QLabel>

LabelFloatBinder::LabelFloatBinder(QLabel* label, ValueModel* valueModel, double coef,
                                   const QString& unit, int decimals)
    : QObject(nullptr)
    , _label(label)
    , _decimals(decimals) {
    if (valueModel)
        rebind(valueModel, coef, unit, decimals);
}

void LabelFloatBinder::rebind(ValueModel* valueModel, double coef, const QString& unit,
                              int decimals) {
    unbind();
    if (!valueModel)
        return;
    _model = valueModel;
    _coef = coef;
    _unit = unit;
    _decimals = decimals;
    // A notification still queued when the binder lets go of this model is dropped: it
    // speaks of a model the widget no longer shows.
    _modelConnection = connect(_model, &ValueModel::valueChanged, this,
                               [this, model = _model](const DeviceValue& value) {
                                   if (model == _model)
                                       on_modelValueChanged(value);
                               });
    // An empty value keeps what the label holds: the form's initial text on the first attach.
    const DeviceValue current = _model->value();
    if (!current.isEmpty())
        _label->setText(_text(current));
}

void LabelFloatBinder::unbind() {
    if (_model) {
        disconnect(_modelConnection);
        _label->clear();
    }
    _model = nullptr;
}

void LabelFloatBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!_model)
        return;
    _label->setText(_text(value));
}

QString LabelFloatBinder::_text(const DeviceValue& value) const {
    // Empty, a text or a model reference is no number to show.
    if (!value.isNumber())
        return {};
    // The space stands even before an empty unit.
    return formatted_float(value.toReal() * _coef, _decimals, true) + QLatin1Char(' ') + _unit;
}
