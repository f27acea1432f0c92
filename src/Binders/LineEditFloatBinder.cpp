#include "Binders/LineEditFloatBinder.h"

#include "Binders/BinderColors.h"
#include "Binders/CustomDoubleValidator.h"
#include "Binders/FormattedFloat.h"
#include "ValueModels/ValueModel.h"

#include <QColor>
#include <QLineEdit>

LineEditFloatBinder::LineEditFloatBinder(QLineEdit* lineEdit, ValueModel* valueModel, double coef,
                                         double min, double max)
    : QObject(nullptr)
    , _lineEdit(lineEdit)
    , _coef(coef) {
    if (valueModel)
        rebind(valueModel, coef, min, max);
}

LineEditFloatBinder::~LineEditFloatBinder() = default;

void LineEditFloatBinder::rebind(ValueModel* valueModel, double coef, double min, double max) {
    unbind();
    if (!valueModel)
        return;

    // Copied after unbind has put the normal palette back, never from a changed one.
    _defaultPalette = _lineEdit->palette();
    _changedPalette = _defaultPalette;
    _changedPalette.setColor(QPalette::Base, QColor(QLatin1StringView(leChangedColor)));
    _coef = coef;

    auto validator = std::make_unique<CustomDoubleValidator>(min, max);
    _lineEdit->setValidator(validator.get());
    _validator = std::move(validator); // the previous one is released only once replaced

    const DeviceValue current = valueModel->value();
    if (current.isNumber())
        _lineEdit->setText(formatted_float(current.toReal() * _coef));
    if (!valueModel->isDefault())
        _lineEdit->setPalette(_changedPalette);

    _subscription.attach(valueModel, this,
                         [this](const DeviceValue& value) { on_modelValueChanged(value); });
    _lineEditConnection = connect(_lineEdit, &QLineEdit::editingFinished, this,
                                  &LineEditFloatBinder::on_editingFinished);
}

void LineEditFloatBinder::unbind() {
    if (_subscription.model()) {
        _subscription.detach();
        _lineEdit->setPalette(_defaultPalette);
        disconnect(_lineEditConnection);
        _lineEdit->clear();
    }
}

void LineEditFloatBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!model())
        return;
    // Empty (no reading yet) keeps the last text and colour; other kinds are no number.
    if (!value.isNumber())
        return;

    const QString text = formatted_float(value.toReal() * _coef);
    // Setting the same text again would move the cursor and drop a selection.
    if (_lineEdit->text() != text)
        _lineEdit->setText(text);
    _lineEdit->setPalette(model()->value() != model()->defaultValue() ? _changedPalette
                                                                      : _defaultPalette);
}

void LineEditFloatBinder::on_editingFinished() {
    if (!model())
        return;
    // The validator ends an edit only on a canonical in-range text, so it reads; it is mapped
    // on its decimal digits, so 4.001 over 0.001 is 4001.0 exactly, not the double quotient.
    const auto quotient = deviceUnitsFromText(_lineEdit->text(), _coef);
    if (!quotient)
        return;
    const DeviceValue value(*quotient);
    if (value != model()->value())
        model()->setValue(value);
}
