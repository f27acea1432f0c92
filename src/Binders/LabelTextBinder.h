#pragma once

#include "Binders/LabelBinding.h"
#include "Values/DeviceValue.h"

#include <QObject>

class QLabel;
class ValueModel;

// Shows a text read from the device, without its NUL characters.
class LabelTextBinder : public QObject {
    Q_OBJECT
public:
    explicit LabelTextBinder(QLabel* label, ValueModel* valueModel = nullptr);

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
