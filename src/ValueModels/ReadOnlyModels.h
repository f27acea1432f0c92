#pragma once

#include "ValueModels/ValueModelsContainer.h"

class ValueModel;

// The measured values, status registers and calibration values that the model polls. The models
// belong to the class: made once for the program, shared by every instance, never destroyed.
class ReadOnlyModels : public ValueModelsContainer {
    Q_OBJECT
public:
    ReadOnlyModels();

    static ValueModel* internalSensorTemperature();
    static ValueModel* externalSensor1Temperature();
    static ValueModel* externalSensor2Temperature();
    static ValueModel* externalSensor1Resistance();
    static ValueModel* externalSensor2Resistance();
    static ValueModel* externalSensor1EMF();
    static ValueModel* externalSensor2EMF();
    static ValueModel* output1Current();
    static ValueModel* output2Current();
    static ValueModel* input1Errors();
    static ValueModel* input2Errors();
    static ValueModel* output1Errors();
    static ValueModel* output2Errors();
    static ValueModel* inputCalibCoef1();
    static ValueModel* inputCalibCoef2();
    static ValueModel* inputCalibCoef3();
    static ValueModel* inputCalibCoef4();
    static ValueModel* dacCalibCoef1();
    static ValueModel* dacCalibCoef2();
    static ValueModel* dacCalibCoef3();
    static ValueModel* dacCalibCoef4();
    static ValueModel* adcIsCalibrated();
};
