/*
 * Owns the writable configuration models in one struct that is made lazily and never freed, the
 * same way as the read-only set. members() gives the container each model with its name, and the
 * static accessors return single models. limits() and getMinMaxPair() group the range bounds, and
 * the models built with the restart flag get it as the second ValueModel constructor argument.
 */
#include "ValueModels/ReadWriteModels.h"

#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "ValueModels/ValueModel.h"

namespace {

// Passed only to the sensor class, sensor type, line number, output range and in/out min-max
// models. The cold-junction and measurement-source pairs, manual inputs, error currents, device
// name and firmware version are built without it.
constexpr bool restart = true;

// Made once, on first use, in the order of this table, then the list of limits; never destroyed,
// so no user can outlive them.
struct Models {
    // Each input has the same four settings, on sub-entry 1 of each object for input 1 and
    // sub-entry 2 for input 2.
    ValueModel input1Mode{eds.descriptor("Sensor Class", "Sensor Class 1"), restart};
    ValueModel input1ThermoresistanceType{
        eds.descriptor("Thermoresistance Sensor Type", "Thermoresistance Sensor Type 1"), restart};
    ValueModel input1ThermocoupleType{
        eds.descriptor("Thermocouple Sensor Type", "Thermocouple Sensor Type 1"), restart};
    ValueModel input1ThermoresistanceScheme{eds.descriptor("Line Number", "Line Number 1"),
                                            restart};
    // Input 1's cold-junction source is held in sub-entries 1 and 2 of one object; input 2 uses
    // sub-entries 3 and 4 of the same object.
    ValueModel input1ColdThSourceIndex{eds.descriptor("Cold Th", "Cold Th 1")};
    ValueModel input1ColdThSourceSubIndex{eds.descriptor("Cold Th", "Cold Th 2")};
    ValueModel input2Mode{eds.descriptor("Sensor Class", "Sensor Class 2"), restart};
    ValueModel input2ThermoresistanceType{
        eds.descriptor("Thermoresistance Sensor Type", "Thermoresistance Sensor Type 2"), restart};
    ValueModel input2ThermocoupleType{
        eds.descriptor("Thermocouple Sensor Type", "Thermocouple Sensor Type 2"), restart};
    ValueModel input2ThermoresistanceScheme{eds.descriptor("Line Number", "Line Number 2"),
                                            restart};
    ValueModel input2ColdThSourceIndex{eds.descriptor("Cold Th", "Cold Th 3")};
    ValueModel input2ColdThSourceSubIndex{eds.descriptor("Cold Th", "Cold Th 4")};
    // The object text, "Mesurement" included, is kept letter for letter because it names the entry
    // given to eds.descriptor. Output 1 uses sub-entries 1 and 2, and output 2 uses 3 and 4.
    ValueModel output1SourceIndex{eds.descriptor("Mesurement Source", "Mesurement Source 1")};
    ValueModel output1SourceSubIndex{eds.descriptor("Mesurement Source", "Mesurement Source 2")};
    ValueModel output1SignalRange{eds.descriptor("Output Range", "Output Range 1"), restart};
    ValueModel output2SourceIndex{eds.descriptor("Mesurement Source", "Mesurement Source 3")};
    ValueModel output2SourceSubIndex{eds.descriptor("Mesurement Source", "Mesurement Source 4")};
    ValueModel output2SignalRange{eds.descriptor("Output Range", "Output Range 2"), restart};
    // The manual inputs name their sub-entries "float1" and "float2" rather than by numbered
    // object text.
    ValueModel manualInput1{eds.descriptor("Manual Input", "float1")};
    ValueModel manualInput2{eds.descriptor("Manual Input", "float2")};
    // The limits run min then max: input 1 on sub-entries 1 and 2, input 2 on 3 and 4, and the
    // outputs the same way.
    ValueModel input1Min{eds.descriptor("In Min Max", "In Min Max 1"), restart};
    ValueModel input1Max{eds.descriptor("In Min Max", "In Min Max 2"), restart};
    ValueModel input2Min{eds.descriptor("In Min Max", "In Min Max 3"), restart};
    ValueModel input2Max{eds.descriptor("In Min Max", "In Min Max 4"), restart};
    ValueModel output1Min{eds.descriptor("Out Min Max", "Out Min Max 1"), restart};
    ValueModel output1Max{eds.descriptor("Out Min Max", "Out Min Max 2"), restart};
    ValueModel output2Min{eds.descriptor("Out Min Max", "Out Min Max 3"), restart};
    ValueModel output2Max{eds.descriptor("Out Min Max", "Out Min Max 4"), restart};
    // Four sub-entries of one object, 1 to 4 in this order.
    ValueModel errorSensorValue{eds.descriptor("Error Currents", "Error Currents 1")};
    ValueModel errorMinLimitValue{eds.descriptor("Error Currents", "Error Currents 2")};
    ValueModel errorMaxLimitValue{eds.descriptor("Error Currents", "Error Currents 3")};
    ValueModel errorInputValue{eds.descriptor("Error Currents", "Error Currents 4")};
    // Named by the object alone, with no sub-entry text.
    ValueModel deviceName{eds.descriptor("Manufacturer Device Name")};
    ValueModel firmwareVersion{eds.descriptor("Identification", "SW Ver")};

    // Min and max alternate per channel in the same pairing getMinMaxPair uses, and the pointers
    // stay valid for the whole run.
    QList<ValueModel*> limits{&input1Min,  &input1Max,  &input2Min,  &input2Max,
                              &output1Min, &output1Max, &output2Min, &output2Max};
};

Models& models() {
    // Constructed once, even if first calls race, and in the thread of the first call, which the
    // models take as their own QObject thread.
    static Models* const m = new Models;
    return *m;
}

// Every model of the struct except the limits list itself, 34 in all, in struct order and each
// under its accessor's name.
QList<ValueModelsContainer::Member> members() {
    Models& m = models();
    return {
        {"input1Mode", &m.input1Mode},
        {"input1ThermoresistanceType", &m.input1ThermoresistanceType},
        {"input1ThermocoupleType", &m.input1ThermocoupleType},
        {"input1ThermoresistanceScheme", &m.input1ThermoresistanceScheme},
        {"input1ColdThSourceIndex", &m.input1ColdThSourceIndex},
        {"input1ColdThSourceSubIndex", &m.input1ColdThSourceSubIndex},
        {"input2Mode", &m.input2Mode},
        {"input2ThermoresistanceType", &m.input2ThermoresistanceType},
        {"input2ThermocoupleType", &m.input2ThermocoupleType},
        {"input2ThermoresistanceScheme", &m.input2ThermoresistanceScheme},
        {"input2ColdThSourceIndex", &m.input2ColdThSourceIndex},
        {"input2ColdThSourceSubIndex", &m.input2ColdThSourceSubIndex},
        {"output1SourceIndex", &m.output1SourceIndex},
        {"output1SourceSubIndex", &m.output1SourceSubIndex},
        {"output1SignalRange", &m.output1SignalRange},
        {"output2SourceIndex", &m.output2SourceIndex},
        {"output2SourceSubIndex", &m.output2SourceSubIndex},
        {"output2SignalRange", &m.output2SignalRange},
        {"manualInput1", &m.manualInput1},
        {"manualInput2", &m.manualInput2},
        {"input1Min", &m.input1Min},
        {"input1Max", &m.input1Max},
        {"input2Min", &m.input2Min},
        {"input2Max", &m.input2Max},
        {"output1Min", &m.output1Min},
        {"output1Max", &m.output1Max},
        {"output2Min", &m.output2Min},
        {"output2Max", &m.output2Max},
        {"errorSensorValue", &m.errorSensorValue},
        {"errorMinLimitValue", &m.errorMinLimitValue},
        {"errorMaxLimitValue", &m.errorMaxLimitValue},
        {"errorInputValue", &m.errorInputValue},
        {"deviceName", &m.deviceName},
        {"firmwareVersion", &m.firmwareVersion},
    };
}

} // namespace

// Every instance is given the same 34 models.
ReadWriteModels::ReadWriteModels()
    : ChangeableModelsContainer(members()) {}

// Static like the rest, so the first call to any accessor builds all the models.
ValueModel* ReadWriteModels::input1Mode() {
    return &models().input1Mode;
}
ValueModel* ReadWriteModels::input1ThermoresistanceType() {
    return &models().input1ThermoresistanceType;
}
ValueModel* ReadWriteModels::input1ThermocoupleType() {
    return &models().input1ThermocoupleType;
}
ValueModel* ReadWriteModels::input1ThermoresistanceScheme() {
    return &models().input1ThermoresistanceScheme;
}
ValueModel* ReadWriteModels::input1ColdThSourceIndex() {
    return &models().input1ColdThSourceIndex;
}
ValueModel* ReadWriteModels::input1ColdThSourceSubIndex() {
    return &models().input1ColdThSourceSubIndex;
}
ValueModel* ReadWriteModels::input2Mode() {
    return &models().input2Mode;
}
ValueModel* ReadWriteModels::input2ThermoresistanceType() {
    return &models().input2ThermoresistanceType;
}
ValueModel* ReadWriteModels::input2ThermocoupleType() {
    return &models().input2ThermocoupleType;
}
ValueModel* ReadWriteModels::input2ThermoresistanceScheme() {
    return &models().input2ThermoresistanceScheme;
}
ValueModel* ReadWriteModels::input2ColdThSourceIndex() {
    return &models().input2ColdThSourceIndex;
}
ValueModel* ReadWriteModels::input2ColdThSourceSubIndex() {
    return &models().input2ColdThSourceSubIndex;
}
ValueModel* ReadWriteModels::output1SourceIndex() {
    return &models().output1SourceIndex;
}
ValueModel* ReadWriteModels::output1SourceSubIndex() {
    return &models().output1SourceSubIndex;
}
ValueModel* ReadWriteModels::output1SignalRange() {
    return &models().output1SignalRange;
}
ValueModel* ReadWriteModels::output2SourceIndex() {
    return &models().output2SourceIndex;
}
ValueModel* ReadWriteModels::output2SourceSubIndex() {
    return &models().output2SourceSubIndex;
}
ValueModel* ReadWriteModels::output2SignalRange() {
    return &models().output2SignalRange;
}
ValueModel* ReadWriteModels::manualInput1() {
    return &models().manualInput1;
}
ValueModel* ReadWriteModels::manualInput2() {
    return &models().manualInput2;
}
ValueModel* ReadWriteModels::input1Min() {
    return &models().input1Min;
}
ValueModel* ReadWriteModels::input1Max() {
    return &models().input1Max;
}
ValueModel* ReadWriteModels::input2Min() {
    return &models().input2Min;
}
ValueModel* ReadWriteModels::input2Max() {
    return &models().input2Max;
}
ValueModel* ReadWriteModels::output1Min() {
    return &models().output1Min;
}
ValueModel* ReadWriteModels::output1Max() {
    return &models().output1Max;
}
ValueModel* ReadWriteModels::output2Min() {
    return &models().output2Min;
}
ValueModel* ReadWriteModels::output2Max() {
    return &models().output2Max;
}
ValueModel* ReadWriteModels::errorSensorValue() {
    return &models().errorSensorValue;
}
ValueModel* ReadWriteModels::errorMinLimitValue() {
    return &models().errorMinLimitValue;
}
ValueModel* ReadWriteModels::errorMaxLimitValue() {
    return &models().errorMaxLimitValue;
}
ValueModel* ReadWriteModels::errorInputValue() {
    return &models().errorInputValue;
}
ValueModel* ReadWriteModels::deviceName() {
    return &models().deviceName;
}
ValueModel* ReadWriteModels::firmwareVersion() {
    return &models().firmwareVersion;
}

// The reference points into the never-freed struct, so holding it beyond the life of any
// ReadWriteModels instance is valid.
const QList<ValueModel*>& ReadWriteModels::limits() {
    return models().limits;
}

// Reads no instance state, only the shared models.
std::optional<ReadWriteModels::MinMaxPair>
ReadWriteModels::getMinMaxPair(const ValueModel* min_or_max) const {
    // The four pairs are rebuilt on each call from the static accessors, so they hold the same
    // pointers as limits().
    const MinMaxPair pairs[] = {
        {input1Min(), input1Max()},
        {input2Min(), input2Max()},
        {output1Min(), output1Max()},
        {output2Min(), output2Max()},
    };
    // Matching is by address. For example, output1Max() gives (output1Min(), output1Max()), while
    // any model outside the eight limits, or a null pointer, gives nothing.
    for (const MinMaxPair& pair : pairs) {
        if (pair.first == min_or_max || pair.second == min_or_max)
            return pair;
    }
    return std::nullopt;
}
