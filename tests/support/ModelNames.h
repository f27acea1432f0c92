/*
 * Maps between the process-wide shared value models and their member names, for test output and
 * for lookup by name. One table, built on first use, pairs each name with the pointer its
 * container's accessor returns. Lookups in both directions scan that table linearly. The reset
 * walks the same table to bring every listed model back to its unread state between test cases.
 */
#pragma once

#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"

#include <QList>
#include <QString>

#include <utility>

// Every shared value model with its member name, read-only models first, each in the order
// of its container's table.
inline const QList<std::pair<QString, ValueModel*>>& namedModels() {
    // The function-local static is built on the first call, once even when threads reach it
    // together, so each accessor runs just then and the table keeps the pointer it gave. A model
    // left out of this list gets "?" from modelName and nullptr from modelNamed, and
    // resetSharedModels skips it. The names are the text that ModelEvents puts in its "value
    // <member>=..." lines, so tests that look for those lines depend on them.
    static const QList<std::pair<QString, ValueModel*>> models = {
        {QStringLiteral("internalSensorTemperature"), ReadOnlyModels::internalSensorTemperature()},
        {QStringLiteral("externalSensor1Temperature"),
         ReadOnlyModels::externalSensor1Temperature()},
        {QStringLiteral("externalSensor2Temperature"),
         ReadOnlyModels::externalSensor2Temperature()},
        {QStringLiteral("externalSensor1Resistance"), ReadOnlyModels::externalSensor1Resistance()},
        {QStringLiteral("externalSensor2Resistance"), ReadOnlyModels::externalSensor2Resistance()},
        {QStringLiteral("externalSensor1EMF"), ReadOnlyModels::externalSensor1EMF()},
        {QStringLiteral("externalSensor2EMF"), ReadOnlyModels::externalSensor2EMF()},
        {QStringLiteral("output1Current"), ReadOnlyModels::output1Current()},
        {QStringLiteral("output2Current"), ReadOnlyModels::output2Current()},
        {QStringLiteral("input1Errors"), ReadOnlyModels::input1Errors()},
        {QStringLiteral("input2Errors"), ReadOnlyModels::input2Errors()},
        {QStringLiteral("output1Errors"), ReadOnlyModels::output1Errors()},
        {QStringLiteral("output2Errors"), ReadOnlyModels::output2Errors()},
        {QStringLiteral("inputCalibCoef1"), ReadOnlyModels::inputCalibCoef1()},
        {QStringLiteral("inputCalibCoef2"), ReadOnlyModels::inputCalibCoef2()},
        {QStringLiteral("inputCalibCoef3"), ReadOnlyModels::inputCalibCoef3()},
        {QStringLiteral("inputCalibCoef4"), ReadOnlyModels::inputCalibCoef4()},
        {QStringLiteral("dacCalibCoef1"), ReadOnlyModels::dacCalibCoef1()},
        {QStringLiteral("dacCalibCoef2"), ReadOnlyModels::dacCalibCoef2()},
        {QStringLiteral("dacCalibCoef3"), ReadOnlyModels::dacCalibCoef3()},
        {QStringLiteral("dacCalibCoef4"), ReadOnlyModels::dacCalibCoef4()},
        {QStringLiteral("adcIsCalibrated"), ReadOnlyModels::adcIsCalibrated()},
        {QStringLiteral("input1Mode"), ReadWriteModels::input1Mode()},
        {QStringLiteral("input1ThermoresistanceType"),
         ReadWriteModels::input1ThermoresistanceType()},
        {QStringLiteral("input1ThermocoupleType"), ReadWriteModels::input1ThermocoupleType()},
        {QStringLiteral("input1ThermoresistanceScheme"),
         ReadWriteModels::input1ThermoresistanceScheme()},
        {QStringLiteral("input1ColdThSourceIndex"), ReadWriteModels::input1ColdThSourceIndex()},
        {QStringLiteral("input1ColdThSourceSubIndex"),
         ReadWriteModels::input1ColdThSourceSubIndex()},
        {QStringLiteral("input2Mode"), ReadWriteModels::input2Mode()},
        {QStringLiteral("input2ThermoresistanceType"),
         ReadWriteModels::input2ThermoresistanceType()},
        {QStringLiteral("input2ThermocoupleType"), ReadWriteModels::input2ThermocoupleType()},
        {QStringLiteral("input2ThermoresistanceScheme"),
         ReadWriteModels::input2ThermoresistanceScheme()},
        {QStringLiteral("input2ColdThSourceIndex"), ReadWriteModels::input2ColdThSourceIndex()},
        {QStringLiteral("input2ColdThSourceSubIndex"),
         ReadWriteModels::input2ColdThSourceSubIndex()},
        {QStringLiteral("output1SourceIndex"), ReadWriteModels::output1SourceIndex()},
        {QStringLiteral("output1SourceSubIndex"), ReadWriteModels::output1SourceSubIndex()},
        {QStringLiteral("output1SignalRange"), ReadWriteModels::output1SignalRange()},
        {QStringLiteral("output2SourceIndex"), ReadWriteModels::output2SourceIndex()},
        {QStringLiteral("output2SourceSubIndex"), ReadWriteModels::output2SourceSubIndex()},
        {QStringLiteral("output2SignalRange"), ReadWriteModels::output2SignalRange()},
        {QStringLiteral("manualInput1"), ReadWriteModels::manualInput1()},
        {QStringLiteral("manualInput2"), ReadWriteModels::manualInput2()},
        {QStringLiteral("input1Min"), ReadWriteModels::input1Min()},
        {QStringLiteral("input1Max"), ReadWriteModels::input1Max()},
        {QStringLiteral("input2Min"), ReadWriteModels::input2Min()},
        {QStringLiteral("input2Max"), ReadWriteModels::input2Max()},
        {QStringLiteral("output1Min"), ReadWriteModels::output1Min()},
        {QStringLiteral("output1Max"), ReadWriteModels::output1Max()},
        {QStringLiteral("output2Min"), ReadWriteModels::output2Min()},
        {QStringLiteral("output2Max"), ReadWriteModels::output2Max()},
        {QStringLiteral("errorSensorValue"), ReadWriteModels::errorSensorValue()},
        {QStringLiteral("errorMinLimitValue"), ReadWriteModels::errorMinLimitValue()},
        {QStringLiteral("errorMaxLimitValue"), ReadWriteModels::errorMaxLimitValue()},
        {QStringLiteral("errorInputValue"), ReadWriteModels::errorInputValue()},
        {QStringLiteral("deviceName"), ReadWriteModels::deviceName()},
        {QStringLiteral("firmwareVersion"), ReadWriteModels::firmwareVersion()},
    };
    // Returned by const reference, so callers iterate the one table without copying it; it lives
    // until the program ends.
    return models;
}

// The member name of a shared model, or "?" for any other model.
inline QString modelName(const ValueModel* model) {
    // Compares pointers, not contents, so any object other than the listed one, even an equal
    // model, is not matched. For example, ReadOnlyModels::output1Current() resolves to
    // "output1Current".
    for (const auto& [name, m] : namedModels())
        if (m == model)
            return name;
    // The fallback keeps a time line readable, as in "value ?=5", instead of failing when an
    // unlisted model sends valueChanged.
    return QStringLiteral("?");
}

// The inverse lookup gives the first model whose member name equals the text exactly, case
// included. It gives nullptr for an unknown name, which callers have to check before using the
// result.
inline ValueModel* modelNamed(const QString& name) {
    for (const auto& [n, m] : namedModels())
        if (n == name)
            return m;
    return nullptr;
}

// The shared models outlive every test case: each case starts them unread again.
inline void resetSharedModels() {
    // The loop visits every listed model in table order, read-only ones first, and calls
    // resetValues on each. A model absent from the table keeps whatever an earlier case left in
    // it.
    for (const auto& entry : namedModels())
        entry.second->resetValues();
}
