#include "Binders/LabelTextErrorBinder.h"

#include "ValueModel.h"

#include <QLabel>

namespace {

// "ОК" in Cyrillic letters, the no-error text of the error message model.
const QString noErrorText = QStringLiteral("ОК");

QString styleFor(const DeviceValue& value) {
    return value == DeviceValue(noErrorText) ? QStringLiteral("QLabel {color: green;}")
                                             : QStringLiteral("QLabel {color: red;}");
}

} // namespace

LabelTextErrorBinder::LabelTextErrorBinder(QLabel* label, ValueModel* valueModel)
    : QObject(nullptr)
    , _label(label) {
    if (valueModel)
        rebind(valueModel);
}

void LabelTextErrorBinder::rebind(ValueModel* valueModel) {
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
        _label->setStyleSheet(styleFor(current));
        _label->setText(current.toString());
    }
}

void LabelTextErrorBinder::unbind() {
    if (_model) {
        disconnect(_modelConnection);
        _label->clear();
    }
    _model = nullptr;
}

void LabelTextErrorBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!_model)
        return;
    _label->setStyleSheet(styleFor(_model->value()));
    _label->setText(value.toString()); // empty for anything but a text
}
