/*
 * Owns the polled read-only value models in one struct that is made lazily and never freed.
 * members() hands the container these models paired with their names, and the static accessors
 * return them one by one. Every instance and every accessor call sees the same objects, and
 * whichever comes first creates them.
 */
#include "ValueModels/ReadOnlyModels.h"

#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "ValueModels/ValueModel.h"

namespace {

// Made once, on first use, in the order of this table; never destroyed, so no user can outlive
// them.
struct Models {
    // Sub-entries 1 to 9 of the float analogue-input object, in that order: three temperatures,
    // two resistances, two EMFs and two output currents, each named by the object and sub-entry
    // texts given to eds.descriptor.
    ValueModel internalSensorTemperature{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 1")};
    ValueModel externalSensor1Temperature{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 2")};
    ValueModel externalSensor2Temperature{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 3")};
    ValueModel externalSensor1Resistance{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 4")};
    ValueModel externalSensor2Resistance{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 5")};
    ValueModel externalSensor1EMF{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 6")};
    ValueModel externalSensor2EMF{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 7")};
    ValueModel output1Current{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 8")};
    ValueModel output2Current{
        eds.descriptor("Read Analogue Input Float", "Read Analogue Input Float 9")};
    // Sub-entries 9 to 12 of the status registers; the lower sub-entries have no model in this
    // struct.
    ValueModel input1Errors{eds.descriptor("Status Registers", "Status Registers 9")};
    ValueModel input2Errors{eds.descriptor("Status Registers", "Status Registers 10")};
    ValueModel output1Errors{eds.descriptor("Status Registers", "Status Registers 11")};
    ValueModel output2Errors{eds.descriptor("Status Registers", "Status Registers 12")};
    // The four input and four DAC calibration coefficients take sub-entries 1 to 4 of their
    // objects.
    ValueModel inputCalibCoef1{
        eds.descriptor("Input Calibration Coefficients", "Input Calibration Coefficients 1")};
    ValueModel inputCalibCoef2{
        eds.descriptor("Input Calibration Coefficients", "Input Calibration Coefficients 2")};
    ValueModel inputCalibCoef3{
        eds.descriptor("Input Calibration Coefficients", "Input Calibration Coefficients 3")};
    ValueModel inputCalibCoef4{
        eds.descriptor("Input Calibration Coefficients", "Input Calibration Coefficients 4")};
    ValueModel dacCalibCoef1{
        eds.descriptor("DAC Calibration Coefficient", "DAC Calibration Coefficient 1")};
    ValueModel dacCalibCoef2{
        eds.descriptor("DAC Calibration Coefficient", "DAC Calibration Coefficient 2")};
    ValueModel dacCalibCoef3{
        eds.descriptor("DAC Calibration Coefficient", "DAC Calibration Coefficient 3")};
    ValueModel dacCalibCoef4{
        eds.descriptor("DAC Calibration Coefficient", "DAC Calibration Coefficient 4")};
    // Sub-entry 17 is the only ADC calibration sub-entry with a model here.
    ValueModel adcIsCalibrated{
        eds.descriptor("ADC Calibration Coefficient", "ADC Calibration Coefficient 17")};
};

// C++ makes the first call construct the struct exactly once, even when calls race from several
// threads. Because ValueModel is a QObject, all the models take the thread of that first call as
// their own.
Models& models() {
    static Models* const m = new Models;
    return *m;
}

// The list is built anew on each call, but every pair points at the same model. Each name matches
// the model's accessor, and the order follows the struct.
QList<ValueModelsContainer::Member> members() {
    Models& m = models();
    return {
        {"internalSensorTemperature", &m.internalSensorTemperature},
        {"externalSensor1Temperature", &m.externalSensor1Temperature},
        {"externalSensor2Temperature", &m.externalSensor2Temperature},
        {"externalSensor1Resistance", &m.externalSensor1Resistance},
        {"externalSensor2Resistance", &m.externalSensor2Resistance},
        {"externalSensor1EMF", &m.externalSensor1EMF},
        {"externalSensor2EMF", &m.externalSensor2EMF},
        {"output1Current", &m.output1Current},
        {"output2Current", &m.output2Current},
        {"input1Errors", &m.input1Errors},
        {"input2Errors", &m.input2Errors},
        {"output1Errors", &m.output1Errors},
        {"output2Errors", &m.output2Errors},
        {"inputCalibCoef1", &m.inputCalibCoef1},
        {"inputCalibCoef2", &m.inputCalibCoef2},
        {"inputCalibCoef3", &m.inputCalibCoef3},
        {"inputCalibCoef4", &m.inputCalibCoef4},
        {"dacCalibCoef1", &m.dacCalibCoef1},
        {"dacCalibCoef2", &m.dacCalibCoef2},
        {"dacCalibCoef3", &m.dacCalibCoef3},
        {"dacCalibCoef4", &m.dacCalibCoef4},
        {"adcIsCalibrated", &m.adcIsCalibrated},
    };
}

} // namespace

// Each instance is given the same 22 models, since members() always returns pointers into the
// single struct.
ReadOnlyModels::ReadOnlyModels()
    : ValueModelsContainer(members()) {}

// Static, so callers need no instance. The first of these calls creates every model of the struct,
// not just the one asked for.
ValueModel* ReadOnlyModels::internalSensorTemperature() {
    return &models().internalSensorTemperature;
}
ValueModel* ReadOnlyModels::externalSensor1Temperature() {
    return &models().externalSensor1Temperature;
}
ValueModel* ReadOnlyModels::externalSensor2Temperature() {
    return &models().externalSensor2Temperature;
}
ValueModel* ReadOnlyModels::externalSensor1Resistance() {
    return &models().externalSensor1Resistance;
}
ValueModel* ReadOnlyModels::externalSensor2Resistance() {
    return &models().externalSensor2Resistance;
}
ValueModel* ReadOnlyModels::externalSensor1EMF() {
    return &models().externalSensor1EMF;
}
ValueModel* ReadOnlyModels::externalSensor2EMF() {
    return &models().externalSensor2EMF;
}
ValueModel* ReadOnlyModels::output1Current() {
    return &models().output1Current;
}
ValueModel* ReadOnlyModels::output2Current() {
    return &models().output2Current;
}
ValueModel* ReadOnlyModels::input1Errors() {
    return &models().input1Errors;
}
ValueModel* ReadOnlyModels::input2Errors() {
    return &models().input2Errors;
}
ValueModel* ReadOnlyModels::output1Errors() {
    return &models().output1Errors;
}
ValueModel* ReadOnlyModels::output2Errors() {
    return &models().output2Errors;
}
ValueModel* ReadOnlyModels::inputCalibCoef1() {
    return &models().inputCalibCoef1;
}
ValueModel* ReadOnlyModels::inputCalibCoef2() {
    return &models().inputCalibCoef2;
}
ValueModel* ReadOnlyModels::inputCalibCoef3() {
    return &models().inputCalibCoef3;
}
ValueModel* ReadOnlyModels::inputCalibCoef4() {
    return &models().inputCalibCoef4;
}
ValueModel* ReadOnlyModels::dacCalibCoef1() {
    return &models().dacCalibCoef1;
}
ValueModel* ReadOnlyModels::dacCalibCoef2() {
    return &models().dacCalibCoef2;
}
ValueModel* ReadOnlyModels::dacCalibCoef3() {
    return &models().dacCalibCoef3;
}
ValueModel* ReadOnlyModels::dacCalibCoef4() {
    return &models().dacCalibCoef4;
}
// Like every accessor, returns a pointer that stays valid until the program ends, because the
// struct is never destroyed.
ValueModel* ReadOnlyModels::adcIsCalibrated() {
    return &models().adcIsCalibrated;
}
