/*
 * Gives a fake SDO device the state of a typical two-channel device. Writable settings take their
 * descriptors' defaults, the signal ranges and identity entries take fixed values, and the
 * measurements take fixed numbers. A test can compare what the window shows with these literals or
 * with typicalDeviceName(). Call loadTypicalDevice before anything reads the fake. An entry that
 * nothing here sets gets no value from it.
 */
#pragma once

#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "support/FakeSdoDevice.h"

#include <QString>

// The device name a typical device reports: the two-channel model, padded with NULs, long enough
// to need three upload segments.
inline QString typicalDeviceName() {
    // The 17 visible characters and two NULs make 19. An SDO segmented upload carries seven data
    // bytes per segment, so the name arrives as 7, 7 and 5 bytes. Shortening the name to 14 bytes
    // or fewer would need only two segments.
    return QStringLiteral("ZELK-02QX-UNICODE") + QChar(0) + QChar(0);
}

// Fills a fake device with a supported controller id and a plausible value in every entry that
// the shared models stand for: the factory values for the settings (both output ranges on
// 0-24 mA), and measurements that single precision holds exactly.
inline void loadTypicalDevice(FakeSdoDevice& device) {
    // This entry is reached through the dictionary descriptor rather than through a shared model,
    // unlike the other entries here.
    device.set(eds.descriptor("Identification", "Controller ID"), DeviceValue(5));
    // Each listed entry takes its own descriptor's defaultValue, so these values follow the
    // dictionary when it changes. A model added to the shared set must also be added here, or this
    // function gives it no value.
    for (ValueModel* m : {ReadWriteModels::input1Mode(),
                          ReadWriteModels::input2Mode(),
                          ReadWriteModels::input1ThermoresistanceType(),
                          ReadWriteModels::input2ThermoresistanceType(),
                          ReadWriteModels::input1ThermocoupleType(),
                          ReadWriteModels::input2ThermocoupleType(),
                          ReadWriteModels::input1ThermoresistanceScheme(),
                          ReadWriteModels::input2ThermoresistanceScheme(),
                          ReadWriteModels::input1ColdThSourceIndex(),
                          ReadWriteModels::input1ColdThSourceSubIndex(),
                          ReadWriteModels::input2ColdThSourceIndex(),
                          ReadWriteModels::input2ColdThSourceSubIndex(),
                          ReadWriteModels::output1SourceIndex(),
                          ReadWriteModels::output1SourceSubIndex(),
                          ReadWriteModels::output2SourceIndex(),
                          ReadWriteModels::output2SourceSubIndex(),
                          ReadWriteModels::manualInput1(),
                          ReadWriteModels::manualInput2(),
                          ReadWriteModels::input1Min(),
                          ReadWriteModels::input1Max(),
                          ReadWriteModels::input2Min(),
                          ReadWriteModels::input2Max(),
                          ReadWriteModels::output1Min(),
                          ReadWriteModels::output1Max(),
                          ReadWriteModels::output2Min(),
                          ReadWriteModels::output2Max(),
                          ReadWriteModels::errorSensorValue(),
                          ReadWriteModels::errorMinLimitValue(),
                          ReadWriteModels::errorMaxLimitValue(),
                          ReadWriteModels::errorInputValue(),
                          ReadOnlyModels::inputCalibCoef1(),
                          ReadOnlyModels::inputCalibCoef2(),
                          ReadOnlyModels::inputCalibCoef3(),
                          ReadOnlyModels::inputCalibCoef4(),
                          ReadOnlyModels::dacCalibCoef1(),
                          ReadOnlyModels::dacCalibCoef2(),
                          ReadOnlyModels::dacCalibCoef3(),
                          ReadOnlyModels::dacCalibCoef4()})
        device.set(m->descriptor(), m->descriptor().defaultValue());
    // The two signal ranges are set explicitly here, not from their defaults.
    device.set(ReadWriteModels::output1SignalRange()->descriptor(), DeviceValue(2));
    device.set(ReadWriteModels::output2SignalRange()->descriptor(), DeviceValue(2));
    // Tests compare against the same function, so the expected and the served names cannot drift
    // apart.
    device.set(ReadWriteModels::deviceName()->descriptor(), DeviceValue(typicalDeviceName()));
    // The four bytes of this value all differ, so swapping bytes while reading it gives a
    // different number.
    device.set(ReadWriteModels::firmwareVersion()->descriptor(), DeviceValue(0x01020304));

    // Every measurement has a small power-of-two denominator: 23.5 is 47/2, -12.75 is -51/4 and
    // 139.0625 is 2225/16. A float round trip therefore compares equal, which would not hold for a
    // value like 0.1.
    device.set(ReadOnlyModels::internalSensorTemperature()->descriptor(), DeviceValue(23.5));
    device.set(ReadOnlyModels::externalSensor1Temperature()->descriptor(), DeviceValue(101.25));
    device.set(ReadOnlyModels::externalSensor2Temperature()->descriptor(), DeviceValue(-12.75));
    device.set(ReadOnlyModels::externalSensor1Resistance()->descriptor(), DeviceValue(139.0625));
    device.set(ReadOnlyModels::externalSensor2Resistance()->descriptor(), DeviceValue(95.5));
    device.set(ReadOnlyModels::externalSensor1EMF()->descriptor(), DeviceValue(4.125));
    device.set(ReadOnlyModels::externalSensor2EMF()->descriptor(), DeviceValue(-0.5));
    // These are whole numbers, so they are exact in single precision as well.
    device.set(ReadOnlyModels::output1Current()->descriptor(), DeviceValue(12000.0));
    device.set(ReadOnlyModels::output2Current()->descriptor(), DeviceValue(4000.0));
    // The first input reports 0 and the second a nonzero value, so a test sees both a clear and a
    // set error field.
    device.set(ReadOnlyModels::input1Errors()->descriptor(), DeviceValue(0));
    device.set(ReadOnlyModels::input2Errors()->descriptor(), DeviceValue(4));
    device.set(ReadOnlyModels::output1Errors()->descriptor(), DeviceValue(0));
    device.set(ReadOnlyModels::output2Errors()->descriptor(), DeviceValue(1));
    // This is nonzero, so the calibrated state is the one shown.
    device.set(ReadOnlyModels::adcIsCalibrated()->descriptor(), DeviceValue(1));
}
