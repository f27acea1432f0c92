/*
 * Lists by object name the widgets that appear only for a two-channel device, kept apart from the
 * window's own list so that a test can compare the two. One function builds the list on its first
 * call and hands out the same constant list afterwards. An object name that is misspelt here, or
 * that the window renames, makes that comparison fail, so renaming a widget means changing the
 * name here too.
 */
#pragma once

#include <QString>
#include <QStringList>

// The widgets that only a two-channel device shows, in the order in which the window switches
// them. Written out here, apart from the window's own list, so tests check that list.
inline const QStringList& secondChannelWidgets() {
    // A function-local static is built once, on the first call, and C++ makes that first build
    // thread-safe. The entries follow the order in which the window switches the widgets. Putting
    // a name somewhere else makes this list disagree with the window's, even when both hold the
    // same names.
    static const QStringList names{
        QStringLiteral("label_input2"),
        QStringLiteral("input2Mode_comboBox"),
        QStringLiteral("input2Type_comboBox"),
        QStringLiteral("input2Scheme_comboBox"),
        QStringLiteral("input2ColdTh_comboBox"),
        QStringLiteral("input2ColdThValue_outer_frame"),
        QStringLiteral("label_output2"),
        QStringLiteral("output2Source_comboBox"),
        QStringLiteral("output2Readings_frame"),
        QStringLiteral("label_25"),
        QStringLiteral("output2RealValue_label"),
        QStringLiteral("input2Min_lineEdit"),
        QStringLiteral("input2Max_lineEdit"),
        QStringLiteral("output2Min_lineEdit"),
        QStringLiteral("output2Max_lineEdit"),
        QStringLiteral("label_channel2_3"),
        QStringLiteral("label_channel2_min"),
        QStringLiteral("label_channel2_max"),
        QStringLiteral("label_channel2_separator"),
        QStringLiteral("minMax2_line0"),
        QStringLiteral("minMax2_line1"),
        QStringLiteral("minMax2_line2"),
        QStringLiteral("minMax2_line3"),
        QStringLiteral("minMax2_line4"),
        QStringLiteral("label_channel2"),
        QStringLiteral("line_18"),
        QStringLiteral("line_19"),
        QStringLiteral("sensor2Indicator_label"),
        QStringLiteral("min2Indicator_label"),
        QStringLiteral("max2Indicator_label"),
        QStringLiteral("input2Indicator_label"),
        QStringLiteral("label_channel2_2"),
        QStringLiteral("internalSensorTemperature2_label"),
        QStringLiteral("externalSensor2Temperature_label"),
        QStringLiteral("externalSensor2Resistance_label"),
        QStringLiteral("externalSensor2EMF_label"),
        QStringLiteral("output2Current_label"),
        QStringLiteral("externalSensor2State_label"),
        QStringLiteral("label_channel2_errors"),
        QStringLiteral("input2Error_label"),
        QStringLiteral("output2Error_label"),
        QStringLiteral("label_channel2_calib"),
        QStringLiteral("inputCalibrationCoef2_label"),
        QStringLiteral("inputCalibrationCoef4_label"),
        QStringLiteral("label_channel2_adc"),
        QStringLiteral("dacCalibrationCoef3_label"),
        QStringLiteral("dacCalibrationCoef4_label"),
    };
    // The caller gets a reference to the one static list, valid until the program ends, so reading
    // it copies nothing.
    return names;
}
