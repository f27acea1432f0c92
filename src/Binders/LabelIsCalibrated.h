#pragma once

#include "Binders/LabelBinding.h"
#include "Values/DeviceValue.h"

#include <QObject>

class QLabel;
class ValueModel;

// Shows the ADC calibration state as one of two texts, green when calibrated (the value 1).
class LabelIsCalibrated : public QObject {
    Q_OBJECT
public:
    explicit LabelIsCalibrated(QLabel* label, ValueModel* valueModel = nullptr);

    // Detaches first; shows the model's value unless it is empty. A null model leaves the
    // binder detached.
    void rebind(ValueModel* valueModel);
    // Disconnects and clears the label, when attached.
    void unbind();

    QLabel* label() const { return _binding.label(); }
    ValueModel* model() const { return _binding.model(); }

public Q_SLOTS:
    void on_modelValueChanged(const DeviceValue& value);

private:
    LabelBinding _binding;
};
