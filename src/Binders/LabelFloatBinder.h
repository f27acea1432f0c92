#pragma once

#include "Binders/LabelBinding.h"
#include "Values/DeviceValue.h"

#include <QObject>
#include <QString>

class QLabel;
class ValueModel;

// Shows a real number times a coefficient with its unit after one space, trailing zeros
// dropped.
class LabelFloatBinder : public QObject {
    Q_OBJECT
public:
    explicit LabelFloatBinder(QLabel* label, ValueModel* valueModel = nullptr, double coef = 1.0,
                              const QString& unit = QString(), int decimals = 3);

    // Detaches first; shows the model's value unless it is empty. Coefficient, unit and
    // decimals are taken only with a model: a null model leaves the binder detached and keeps
    // the previous ones.
    void rebind(ValueModel* valueModel, double coef = 1.0, const QString& unit = QString(),
                int decimals = 3);
    // Disconnects and clears the label, when attached.
    void unbind();

    QLabel* label() const { return _binding.label(); }
    ValueModel* model() const { return _binding.model(); }
    double coef() const { return _coef; }
    QString unit() const { return _unit; }
    int decimals() const { return _decimals; }

public Q_SLOTS:
    void on_modelValueChanged(const DeviceValue& value);

private:
    QString _text(const DeviceValue& value) const;

    LabelBinding _binding;
    double _coef = 1.0;
    QString _unit;
    int _decimals;
};
