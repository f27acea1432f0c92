#include "Binders/LabelIsCalibrated.h"

#include "ValueModel.h"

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
    , _label(label) {
    if (valueModel)
        rebind(valueModel);
}

void LabelIsCalibrated::rebind(ValueModel* valueModel) {
    unbind();
    if (!valueModel)
        return;
    _model = valueModel;
    // A notification still queued when the binder lets go of this model is dropped: it
    // speaks of a model the widget no longer shows.
    _modelConnection = connect(_model, &ValueModel::valueChanged, this,
                               [this, model = _model](const DeviceValue& value) {
                                   if (model == _model)
                                       on_modelValueChanged(value);
                               });
    // An empty value keeps what the label holds: the form's initial text on the first attach.
    const DeviceValue current = _model->value();
    if (!current.isEmpty()) {
        show(_label, current);
    }
}

void LabelIsCalibrated::unbind() {
    if (_model) {
        disconnect(_modelConnection);
        _label->clear();
    }
    _model = nullptr;
}

void LabelIsCalibrated::on_modelValueChanged(const DeviceValue&) {
    if (!_model)
        return;
    // The model is read at delivery time: a newer value than the notified one is shown.
    show(_label, _model->value());
}
