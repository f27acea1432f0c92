#pragma once

#include "ValueModels/ErrorOutputModel.h"
#include "Values/DeviceValue.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class ValueModel;

// The fixed tables that turn device codes into the texts the window offers, and back. Every
// table keeps its rows in the order the combo boxes and messages show them; the texts are
// matched character for character, so mind the script of each letter (Cyrillic "П", "М" and the
// "С" of "°С", Latin "PT", "TC", "U", "V").
namespace Data {

// (display text, device code) rows in item order; directly a combo-box binder's data map.
using CodeTable = QList<QPair<QString, DeviceValue>>;
// Measuring range of a sensor type, (lower bound, upper bound).
using Range = QPair<int, int>;
// (sensor-type text, range) rows.
using RangeTable = QList<QPair<QString, Range>>;
// (message, bit numbers) rows in message order.
using ErrorTable = QList<ErrorOutputModel::Entry>;

const CodeTable& inputMode();
const CodeTable& inputThermoresistanceType();
const RangeTable& thermoresistanceRange();
const CodeTable& inputThermocoupleType();
const RangeTable& thermocoupleRange();
const CodeTable& inputThermoresistanceScheme();

const QStringList& input1ColdThSource();
const QStringList& input2ColdThSource();
const QStringList& inputOneChannelColdThSource();
const QStringList& output1Source();
const QStringList& output2Source();

// The models the rows of each source list above stand for, row by row.
QList<ValueModel*> input1ColdThSourceModels();
QList<ValueModel*> input2ColdThSourceModels();
QList<ValueModel*> inputOneChannelColdThSourceModels();
QList<ValueModel*> output1SourceModels();
QList<ValueModel*> output2SourceModels();

const ErrorTable& sensorState();
const ErrorTable& inputErrors();
const ErrorTable& outputErrors();

// Unit texts in Cyrillic letters; the "С" of "°С" is the Cyrillic capital Es.
QString celsiusUnit();     // "°С"
QString ohmUnit();         // "Ом"
QString millivoltUnit();   // "мВ"
QString milliampereUnit(); // "мА"
QString voltUnit();        // "В"

// The text of the first row whose code equals the value as a number (a truth value counts as
// 1 or 0); nothing for no value, a text or a code without a row.
std::optional<QString> find_key_by_value(const CodeTable& dictionary, const DeviceValue& value);

// The range of a sensor-type text; nothing for a text without a row.
std::optional<Range> find_range(const RangeTable& table, const QString& text);

} // namespace Data
