#pragma once

#include "Binders/ModelSubscription.h"
#include "Values/DeviceValue.h"

#include <QMetaObject>
#include <QObject>
#include <QPalette>

#include <limits>
#include <memory>

class CustomDoubleValidator;
class QLineEdit;
class ValueModel;

// Keeps one line edit and the value model of a real-number entry in step: the field shows the
// value times the coefficient and takes a finished entry back as the device value it names;
// the Base colour marks a pending edit.
class LineEditFloatBinder : public QObject {
    Q_OBJECT
public:
    // Without a model the binder leaves the field alone until the first rebind.
    explicit LineEditFloatBinder(QLineEdit* lineEdit, ValueModel* valueModel = nullptr,
                                 double coef = 1.0,
                                 double min = std::numeric_limits<double>::lowest(),
                                 double max = std::numeric_limits<double>::max());
    ~LineEditFloatBinder() override;

    // Installs a new validator for the bounds and shows the model's value; writes nothing.
    // A null model leaves the binder unbound.
    void rebind(ValueModel* valueModel, double coef = 1.0,
                double min = std::numeric_limits<double>::lowest(),
                double max = std::numeric_limits<double>::max());
    // Clears the field and restores its palette, when bound; the validator stays installed.
    void unbind();

    QLineEdit* lineEdit() const { return _lineEdit; }
    ValueModel* model() const { return _subscription.model(); }
    double coef() const { return _coef; }

public Q_SLOTS:
    void on_modelValueChanged(const DeviceValue& value);
    void on_editingFinished();

private:
    QLineEdit* const _lineEdit;
    double _coef;
    QPalette _defaultPalette;
    QPalette _changedPalette;
    // Belongs to the current binding; the line edit only points at it.
    std::unique_ptr<CustomDoubleValidator> _validator;
    ModelSubscription _subscription;
    QMetaObject::Connection _lineEditConnection;
};
