/*
 * Binds a line edit to a scaled device value. Each model notification is multiplied by the
 * coefficient and shown as formatted text. A finished edit is divided back into whole device
 * units, rounded up, and written to the model only when it differs. Four palettes built at bind
 * time combine the pending-edit background with the error flag's red text; set_current_error picks
 * one, and every notification applies it again.
 */
#include "Binders/ErrorCurrentBinder.h"

#include "Binders/BinderColors.h"
#include "Binders/CustomDoubleValidator.h"
#include "Binders/FormattedFloat.h"
#include "ValueModels/ValueModel.h"

#include <QColor>
#include <QLineEdit>

#include <cmath>

ErrorCurrentBinder::ErrorCurrentBinder(QLineEdit* lineEdit, ValueModel* valueModel, double coef,
                                       double min, double max, int decimals)
    : QObject(nullptr) {
    bind(lineEdit, valueModel, coef, min, max, decimals);
}

ErrorCurrentBinder::~ErrorCurrentBinder() = default;

void ErrorCurrentBinder::bind(QLineEdit* lineEdit, ValueModel* valueModel, double coef, double min,
                              double max, int decimals) {
    _lineEdit = lineEdit;

    // All four are built from the field's palette at bind time, so each differs from it only in
    // Base, Text or both.
    const QColor changed{QLatin1StringView(leChangedColor)};
    const QColor red(Qt::red);
    _defaultPalette = _lineEdit->palette();
    _defaultPalette_red_text = _defaultPalette;
    _defaultPalette_red_text.setColor(QPalette::Text, red);
    _changedPalette = _defaultPalette;
    _changedPalette.setColor(QPalette::Base, changed);
    _changedPalette_red_text = _changedPalette;
    _changedPalette_red_text.setColor(QPalette::Text, red);

    _coef = coef;
    _decimals = decimals;

    // A line edit does not own its validator: this unique_ptr keeps the validator alive for as
    // long as the binder lives.
    auto validator = std::make_unique<CustomDoubleValidator>(min, max, decimals);
    _lineEdit->setValidator(validator.get());
    _validator = std::move(validator);

    _subscription.attach(valueModel, this,
                         [this](const DeviceValue& value) { on_modelValueChanged(value); });
    _lineEditConnection = connect(_lineEdit, &QLineEdit::editingFinished, this,
                                  &ErrorCurrentBinder::on_editingFinished);

    // Only a numeric model value is shown: with the default coefficient, 4001 µA becomes
    // formatted_float(4.001, 3). Any other value leaves the text as it was.
    const DeviceValue current = valueModel->value();
    if (current.isNumber())
        _lineEdit->setText(formatted_float(current.toReal() * _coef, _decimals));
}

void ErrorCurrentBinder::unbind() {
    if (_subscription.model()) {
        _subscription.detach();
        _lineEdit->setPalette(_defaultPalette);
        disconnect(_lineEditConnection);
        _lineEdit->clear();
    }
    // Set to null even when unbound, so lineEdit() is null after any unbind.
    _lineEdit = nullptr;
}

void ErrorCurrentBinder::set_current_error(bool error) {
    _current_error = error;
    if (!model())
        return; // nothing to colour; the flag applies from the next binding's notification
    const bool edited = model()->value() != model()->defaultValue();
    if (edited)
        _lineEdit->setPalette(error ? _changedPalette_red_text : _changedPalette);
    else
        _lineEdit->setPalette(error ? _defaultPalette_red_text : _defaultPalette);
}

void ErrorCurrentBinder::on_modelValueChanged(const DeviceValue& value) {
    if (!model())
        return;
    if (!value.isNumber())
        return;

    const QString text = formatted_float(value.toReal() * _coef, _decimals);
    // Only a differing text is set, so an unchanged value keeps the cursor and selection that
    // setText would reset.
    if (_lineEdit->text() != text)
        _lineEdit->setText(text);
    set_current_error(_current_error);
}

void ErrorCurrentBinder::on_editingFinished() {
    if (!model())
        return;
    // Mapped on the decimal digits: 4.001 mA is 4001 µA exactly; the double quotient
    // 4001.0000000000005 would round up to 4002. The ceiling still takes a text finer than
    // one device unit up to the next whole unit.
    const auto quotient = deviceUnitsFromText(_lineEdit->text(), _coef);
    if (!quotient)
        return;
    const double units = std::ceil(*quotient);
    // Only bounds far wider than any current could let the ceiling leave the integer range.
    if (!(units >= -9223372036854775808.0 && units < 9223372036854775808.0))
        return;
    // Written only when different, so a finished edit that changes nothing leaves the model
    // untouched.
    const DeviceValue value(static_cast<long long>(units));
    if (value != model()->value())
        model()->setValue(value);
}
