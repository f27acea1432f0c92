#pragma once

#include "ValueModels/ChangeableModelsContainer.h"

#include <QList>

#include <optional>
#include <utility>

class ValueModel;

// The device settings that the window edits, saves, exports and imports. The models belong to
// the class: made once for the program, shared by every instance, never destroyed.
class ReadWriteModels : public ChangeableModelsContainer {
    Q_OBJECT
public:
    ReadWriteModels();

    static ValueModel* input1Mode();
    static ValueModel* input1ThermoresistanceType();
    static ValueModel* input1ThermocoupleType();
    static ValueModel* input1ThermoresistanceScheme();
    static ValueModel* input1ColdThSourceIndex();
    static ValueModel* input1ColdThSourceSubIndex();
    static ValueModel* input2Mode();
    static ValueModel* input2ThermoresistanceType();
    static ValueModel* input2ThermocoupleType();
    static ValueModel* input2ThermoresistanceScheme();
    static ValueModel* input2ColdThSourceIndex();
    static ValueModel* input2ColdThSourceSubIndex();
    static ValueModel* output1SourceIndex();
    static ValueModel* output1SourceSubIndex();
    static ValueModel* output1SignalRange();
    static ValueModel* output2SourceIndex();
    static ValueModel* output2SourceSubIndex();
    static ValueModel* output2SignalRange();
    static ValueModel* manualInput1();
    static ValueModel* manualInput2();
    static ValueModel* input1Min();
    static ValueModel* input1Max();
    static ValueModel* input2Min();
    static ValueModel* input2Max();
    static ValueModel* output1Min();
    static ValueModel* output1Max();
    static ValueModel* output2Min();
    static ValueModel* output2Max();
    static ValueModel* errorSensorValue();
    static ValueModel* errorMinLimitValue();
    static ValueModel* errorMaxLimitValue();
    static ValueModel* errorInputValue();
    static ValueModel* deviceName();
    static ValueModel* firmwareVersion();

    // The eight range limits: input 1, input 2, output 1, output 2, each minimum then maximum.
    static const QList<ValueModel*>& limits();

    using MinMaxPair = std::pair<ValueModel*, ValueModel*>;
    // The (minimum, maximum) pair that holds this very model; nothing for any other model.
    std::optional<MinMaxPair> getMinMaxPair(const ValueModel* min_or_max) const;
};
