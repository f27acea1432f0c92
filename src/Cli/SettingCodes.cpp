/*
 * Holds the window's lists of codes and of the entries each source pair may point at, and turns
 * them into refusals for the command line. refusal() checks a code against its list, or one half
 * of a source against the offered entries, and also matches the other half when its value is
 * given. realRefusal() checks that a number keeps its value as a 32-bit float. Messages name a
 * setting through a ReadWriteModels container and list what is allowed in the window's order.
 */
#include "Cli/SettingCodes.h"

#include "ValueModels/ReadOnlyModels.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/SaveWriteList.h"
#include "Worker/SettingsFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

using RW = ReadWriteModels;
using R = ReadOnlyModels;

// The window's lists: the thermoresistance types, the thermocouple types, the schemes.
const QList<qint64> resistanceTypes{1,  2, 21, 3,  4,  5, 22, 6,  11, 12, 19,
                                    20, 7, 8,  17, 18, 9, 23, 24, 25, 10};
const QList<qint64> thermocoupleTypes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 12, 13};
const QList<qint64> modes{0, 1};
const QList<qint64> schemes{2, 3, 4};

// Keeps list order, so messages show the codes as the window orders them: {2, 3, 4} gives "2, 3,
// 4".
QString listText(const QList<qint64>& codes) {
    QStringList texts;
    for (const qint64 code : codes)
        texts.append(QString::number(code));
    return texts.join(QStringLiteral(", "));
}

// The index is written as four hex digits and the sub-index in decimal, then upper-cased with the
// prefix put back: index 0x20ab, sub-index 3 gives "0x20AB:3".
QString entryText(const ValueModel* model) {
    return QStringLiteral("0x%1:%2")
        .arg(model->descriptor().index, 4, 16, QLatin1Char('0'))
        .arg(model->descriptor().subindex)
        .toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

// Looks the model up in a fresh container, whose values and names lists run in parallel; a model
// that is not in it gives "?".
QString name(const ValueModel* model) {
    const ReadWriteModels container;
    const qsizetype i = container.values().indexOf(model);
    return i < 0 ? QStringLiteral("?") : container.names().at(i);
}

QString valueText(const DeviceValue& value) {
    return QString::fromUtf8(SettingsFile::valueText(value).value_or("?"));
}

} // namespace

// Models are compared by pointer, so the model of each input and each output is listed on its own.
std::optional<QList<qint64>> SettingCodes::codes(const ValueModel* model) {
    if (model == RW::input1Mode() || model == RW::input2Mode())
        return modes;
    if (model == RW::input1ThermoresistanceType() || model == RW::input2ThermoresistanceType())
        return resistanceTypes;
    if (model == RW::input1ThermocoupleType() || model == RW::input2ThermocoupleType())
        return thermocoupleTypes;
    if (model == RW::input1ThermoresistanceScheme() || model == RW::input2ThermoresistanceScheme())
        return schemes;
    // Every save leaves the outputs on the one range the tool keeps.
    if (model == RW::output1SignalRange() || model == RW::output2SignalRange())
        return QList<qint64>{SaveWriteList::FORCED_OUTPUT_RANGE};
    return std::nullopt;
}

// Built once, on the first call; each source lists its entries in the order its refusal message
// names them.
const QList<SettingCodes::Source>& SettingCodes::sources() {
    static const QList<Source> list{
        {RW::input1ColdThSourceIndex(),
         RW::input1ColdThSourceSubIndex(),
         {R::internalSensorTemperature(), R::externalSensor2Temperature(), RW::manualInput1(),
          RW::manualInput2()}},
        {RW::input2ColdThSourceIndex(),
         RW::input2ColdThSourceSubIndex(),
         {R::internalSensorTemperature(), R::externalSensor1Temperature(), RW::manualInput1(),
          RW::manualInput2()}},
        {RW::output1SourceIndex(),
         RW::output1SourceSubIndex(),
         {R::internalSensorTemperature(), R::externalSensor1Temperature(),
          R::externalSensor1Resistance(), R::externalSensor1EMF(), RW::manualInput1(),
          RW::manualInput2()}},
        {RW::output2SourceIndex(),
         RW::output2SourceSubIndex(),
         {R::internalSensorTemperature(), R::externalSensor1Temperature(),
          R::externalSensor2Temperature(), R::externalSensor1Resistance(),
          R::externalSensor2Resistance(), R::externalSensor1EMF(), R::externalSensor2EMF(),
          RW::manualInput1(), RW::manualInput2()}},
    };
    return list;
}

QString SettingCodes::refusal(const ValueModel* model, const DeviceValue& value,
                              const std::optional<DeviceValue>& pairedValue) {
    // A coded setting takes only an integer in its list. With a one-code list the message says the
    // tool keeps that code; otherwise it lists every code, e.g. "NAME=5: no such code; the codes
    // are 0, 1".
    if (const std::optional<QList<qint64>> allowed = codes(model)) {
        if (value.isInt() && allowed->contains(value.toInt()))
            return {};
        return name(model) + u'=' + valueText(value) +
               (allowed->size() == 1 ? QStringLiteral(": the tool keeps it at ")
                                     : QStringLiteral(": no such code; the codes are ")) +
               listText(*allowed);
    }
    // The first source whose index or sub-index setting is this model decides.
    for (const Source& source : sources()) {
        const bool isIndex = model == source.index;
        if (!isIndex && model != source.subindex)
            continue;
        QStringList offered;
        bool found = false;
        for (const ValueModel* entry : source.entries) {
            const Descriptor& d = entry->descriptor();
            offered.append(entryText(entry));
            // For the index half, the value must equal an entry's index and, when the paired value
            // is given, the paired value must equal its sub-index. Index 0x2001 with sub-index 3
            // matches only an entry at 0x2001:3; with no paired value, any entry at 0x2001
            // matches.
            const qint64 part = isIndex ? d.index : d.subindex;
            const qint64 other = isIndex ? d.subindex : d.index;
            if (value.isInt() && value.toInt() == part &&
                (!pairedValue || (pairedValue->isInt() && pairedValue->toInt() == other)))
                found = true;
        }
        if (found)
            return {};
        return name(model) + u'=' + valueText(value) +
               QStringLiteral(": names no entry the source offers (") + name(source.index) + u'/' +
               name(source.subindex) + QStringLiteral(" name one of ") +
               offered.join(QStringLiteral(", ")) + u')';
    }
    // A setting that is neither coded nor half of a source has nothing to refuse here.
    return {};
}

// Infinities and NaN are not refused here. Subnormal floats are refused, since they hold fewer
// digits. Examples: 1e39 becomes an infinity as a float, so the nearest value is "3.4028235e+38".
// 8e-39 lies between half the least normal float and that float, so it gives "1.1754944e-38".
// 1e-40 lies under the half and gives "0.0"; -1e-40 gives "-0.0".
QString SettingCodes::realRefusal(double value) {
    if (!std::isfinite(value))
        return {};
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr double smallest = std::numeric_limits<float>::min(); // the least with full digits
    double nearest = 0;
    if (std::fabs(value) > largest) {
        // Beyond the range the number rounds to an infinity: the largest one is nearest.
        const float held = static_cast<float>(value);
        // A number a little past the largest float that still rounds to a finite float is
        // accepted.
        if (std::isfinite(held))
            return {};
        nearest = std::copysign(largest, value);
    } else if (value != 0 && std::fabs(value) < smallest) {
        // Below it the digits shown are lost, down to 0.
        nearest = std::fabs(value) < smallest / 2 ? std::copysign(0.0, value)
                                                  : std::copysign(smallest, value);
    } else {
        return {};
    }
    // In the fewest digits that give back the 32-bit value, as the device holds it.
    std::array<char, 32> digits{};
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<float>(nearest))
            .ptr;
    QString text = QString::fromLatin1(digits.data(), end - digits.data());
    // to_chars writes zero as "0"; adding ".0" marks it as a real, as the other outputs write
    // reals.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return QStringLiteral("a real32 entry cannot hold it; the nearest value it holds is ") + text;
}
