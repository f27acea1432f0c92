#pragma once

#include "Binders/ModelSubscription.h"
#include "Values/DeviceValue.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QPalette>
#include <QString>

class QComboBox;
class ValueModel;

// Keeps one combo box and one value model in step through an ordered map of display texts to
// device values; the Button colour marks a pending edit.
class ComboBoxBinder : public QObject {
    Q_OBJECT
public:
    // Display text and the device value it stands for, in item order. Texts are distinct, and
    // so are the values.
    using DataMap = QList<QPair<QString, DeviceValue>>;

    ComboBoxBinder(QComboBox* comboBox, ValueModel* valueModel, const DataMap& dataMap);

    // Fills the combo box with the map's texts and selects the model's value; writes nothing.
    // A null model leaves the binder unbound.
    void rebind(ValueModel* valueModel, const DataMap& dataMap);
    // Empties the combo box and restores its palette, when bound.
    void unbind();

    QComboBox* comboBox() const { return _comboBox; }
    ValueModel* model() const { return _subscription.model(); }

public Q_SLOTS:
    void on_modelValueChanged(const DeviceValue& value);
    void on_comboBoxTextChanged(const QString& text);

private:
    // Position of a value among the map's values, or -1.
    int _indexOfValue(const DeviceValue& value) const;

    QComboBox* const _comboBox;
    QPalette _defaultPalette;
    QPalette _changedPalette;
    DataMap _dict;
    QList<QPair<DeviceValue, QString>> _reverseDict;
    ModelSubscription _subscription;
    QMetaObject::Connection _comboBoxConnection;
    // Set while the binder itself moves the selection, so that selection is never taken
    // for the user's choice.
    bool _selecting = false;
};
