#pragma once

#include "Binders/ModelSubscription.h"
#include "Values/DeviceValue.h"

#include <QMetaObject>
#include <QObject>
#include <QPalette>

#include <memory>

class CustomDoubleValidator;
class QLineEdit;
class ValueModel;

// Keeps one error-current field and its value model in step: the device holds microamperes,
// the field shows and takes milliamperes. The background marks a pending edit, red text marks
// a current that the view model has flagged as an error.
class ErrorCurrentBinder : public QObject {
    Q_OBJECT
public:
    ErrorCurrentBinder(QLineEdit* lineEdit, ValueModel* valueModel, double coef = 0.001,
                       double min = 0.0, double max = 24.0, int decimals = 3);
    ~ErrorCurrentBinder() override;

    // Does not detach a previous binding: unbind first.
    void bind(QLineEdit* lineEdit, ValueModel* valueModel, double coef = 0.001, double min = 0.0,
              double max = 24.0, int decimals = 3);
    // Clears the field and restores its palette, when bound; the validator and the error flag
    // stay.
    void unbind();
    // Stores the flag and recolours the field for the model's present state.
    void set_current_error(bool error);

    QLineEdit* lineEdit() const { return _lineEdit; }
    ValueModel* model() const { return _subscription.model(); }
    bool currentError() const { return _current_error; }

public Q_SLOTS:
    void on_modelValueChanged(const DeviceValue& value);
    void on_editingFinished();

private:
    QLineEdit* _lineEdit = nullptr;
    double _coef = 0.0;
    int _decimals = 0;
    bool _current_error = false;
    QPalette _defaultPalette;
    QPalette _defaultPalette_red_text;
    QPalette _changedPalette;
    QPalette _changedPalette_red_text;
    std::unique_ptr<CustomDoubleValidator> _validator;
    ModelSubscription _subscription;
    QMetaObject::Connection _lineEditConnection;
};
