#include "Binders/LabelTextBinder.h"

#include "ValueModel.h"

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
    , _label(label) {
    if (valueModel)
        rebind(valueModel);
}

void LabelTextBinder::rebind(ValueModel* valueModel) {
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
        _label->setText(withoutNuls(current));
    }
}

void LabelTextBinder::unbind() {
    if (_model) {
        disconnect(_modelConnection);
        _label->clear();
    }
    _model = nullptr;
}

void LabelTextBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!_model)
        return;
    _label->setText(withoutNuls(value));
}
