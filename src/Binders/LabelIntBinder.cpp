#include "Binders/LabelIntBinder.h"

#include "ValueModel.h"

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
    , _label(label) {
    if (valueModel)
        rebind(valueModel);
}

void LabelIntBinder::rebind(ValueModel* valueModel) {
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
        _label->setText(integerText(current));
    }
}

void LabelIntBinder::unbind() {
    if (_model) {
        disconnect(_modelConnection);
        _label->clear();
    }
    _model = nullptr;
}

void LabelIntBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!_model)
        return;
    _label->setText(integerText(value));
}
