#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"

#include <QList>
#include <QString>

#include <utility>

class ReadWriteModels;
class ValueModel;

// What one save of edited settings writes, in order: the plain settings as given, then each
// affected limit pair once (opened to the infinities first where the new range lies beyond the
// old one), then code 2 for each output signal range that does not hold it.
class SaveWriteList {
public:
    using Item = std::pair<Descriptor, DeviceValue>;

    // The output signal range every save leaves on the device: 0-24 mA.
    static constexpr int FORCED_OUTPUT_RANGE = 2;

    // A limit pair left out because its minimum is not below its maximum (or the two do not
    // compare), with the values it held.
    struct SkippedPair {
        ValueModel* minimum = nullptr;
        ValueModel* maximum = nullptr;
        DeviceValue minimumValue;
        DeviceValue maximumValue;
    };

    QList<Item> items;
    // Some saved setting takes effect only after a device restart (skipped limits count too).
    bool needsReboot = false;
    QList<SkippedPair> skipped;

    // Each model's value is read once, so what is tested is what is written. Without
    // `forceOutputRanges` the output ranges are written only as given among the models.
    static SaveWriteList build(const QList<ValueModel*>& models, const ReadWriteModels& container,
                               bool forceOutputRanges = true);

    // The warning line for a skipped pair, naming its members as the container does.
    static QString skippedText(const SkippedPair& pair, const ReadWriteModels& container);
};
