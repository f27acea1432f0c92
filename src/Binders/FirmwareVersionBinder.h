#pragma once

#include "Binders/LabelBinding.h"
#include "Values/DeviceValue.h"

#include <QObject>

#include <cstdint>

class QLabel;
class ValueModel;

// Shows the firmware version word in dotted decimal form.
class FirmwareVersionBinder : public QObject {
    Q_OBJECT
public:
    explicit FirmwareVersionBinder(QLabel* label, ValueModel* valueModel = nullptr);

    // Detaches first; shows the model's value unless it is empty. A null model leaves the
    // binder detached.
    void rebind(ValueModel* valueModel);
    // Disconnects and clears the label, when attached.
    void unbind();

    QLabel* label() const { return _binding.label(); }
    ValueModel* model() const { return _binding.model(); }

    // The digits of the number, counted from the right, hold the fields: minor (1-2), major
    // (3-4), one digit (5) and the device (6 on, at least two shown).
    static QString _get_version(std::uint32_t number);

public Q_SLOTS:
    void on_modelValueChanged(const DeviceValue& value);

private:
    LabelBinding _binding;
};
