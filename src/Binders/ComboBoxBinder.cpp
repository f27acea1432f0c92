#include "Binders/ComboBoxBinder.h"

#include "Binders/BinderColors.h"
#include "ValueModels/ValueModel.h"

#include <QColor>
#include <QComboBox>

#include <utility>

ComboBoxBinder::ComboBoxBinder(QComboBox* comboBox, ValueModel* valueModel, const DataMap& dataMap)
    : QObject(nullptr)
    , _comboBox(comboBox)
    , _defaultPalette(comboBox->palette()) {
    // Only the Button role is set, so every other role keeps following the widget's own.
    _changedPalette.setColor(QPalette::Button, QColor(QLatin1StringView(cbChangedColor)));
    rebind(valueModel, dataMap);
}

void ComboBoxBinder::rebind(ValueModel* valueModel, const DataMap& dataMap) {
    unbind();
    if (!valueModel)
        return;

    _dict = dataMap;
    _reverseDict.reserve(_dict.size());
    for (const auto& [text, value] : _dict)
        _reverseDict.append({value, text});

    // Filled and selected before the combo box is connected: a rebind never writes the model.
    for (const auto& entry : std::as_const(_dict))
        _comboBox->addItem(entry.first);
    const DeviceValue current = valueModel->value();
    // A value the map lacks selects nothing rather than a choice the device does not hold.
    const int index = current.isEmpty() ? 0 : _indexOfValue(current);
    _comboBox->setCurrentIndex(index);
    if (!valueModel->isDefault())
        _comboBox->setPalette(_changedPalette);

    _subscription.attach(valueModel, this,
                         [this](const DeviceValue& value) { on_modelValueChanged(value); });
    _comboBoxConnection = connect(_comboBox, &QComboBox::currentTextChanged, this,
                                  &ComboBoxBinder::on_comboBoxTextChanged);
}

void ComboBoxBinder::unbind() {
    if (_subscription.model()) {
        _subscription.detach();
        _comboBox->setPalette(_defaultPalette);
        // Disconnected before the items go, so clearing never writes the model.
        disconnect(_comboBoxConnection);
        _comboBox->clear();
    }
    _dict.clear();
    _reverseDict.clear();
}

void ComboBoxBinder::on_modelValueChanged(const DeviceValue&) {
    if (!model())
        return;

    // The model is read now, not the notified value, so a burst of queued notifications
    // ends with the latest value shown.
    const int index = _indexOfValue(model()->value());
    if (index < 0)
        return;
    if (_reverseDict.at(index).second != _comboBox->currentText()) {
        // The worker may write the model between the read above and the combo box's
        // notification; taking this selection for a choice would write the older value back
        // over the newer one. The newer value's own notification follows.
        _selecting = true;
        _comboBox->setCurrentIndex(index);
        _selecting = false;
    }
    _comboBox->setPalette(model()->isDefault() ? _defaultPalette : _changedPalette);
}

void ComboBoxBinder::on_comboBoxTextChanged(const QString& text) {
    if (_selecting || !model())
        return;
    for (const auto& [entryText, value] : std::as_const(_dict)) {
        if (entryText == text) {
            if (value != model()->value())
                model()->setValue(value);
            return;
        }
    }
}

int ComboBoxBinder::_indexOfValue(const DeviceValue& value) const {
    for (qsizetype i = 0; i < _reverseDict.size(); ++i) {
        if (_reverseDict.at(i).first == value)
            return int(i);
    }
    return -1;
}
