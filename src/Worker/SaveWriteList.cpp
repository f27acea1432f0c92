/*
 * Builds the ordered write list for one save from the edited models. Plain settings come first in
 * the order given, then limit pairs in the container's limit order, then the forced output ranges.
 * skippedText turns a pair that was left out back into names through the container's parallel
 * values and names lists.
 */
#include "Worker/SaveWriteList.h"

#include "Log/ClippedText.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"

#include <compare>
#include <limits>

namespace {

// Empty gets a fixed phrase. Text is quoted so an empty or space-only string stays visible. Each
// value passes through clippedText.
QString valueText(const DeviceValue& value) {
    switch (value.kind()) {
    case DeviceValue::Kind::Empty:
        return QStringLiteral("нет значения");
    case DeviceValue::Kind::Text:
        return u'"' + clippedText(value.toString()) + u'"';
    default:
        return clippedText(value.toText()); // an integer beyond 64 bits may be any length
    }
}

// A model not found in the container is named "?".
QString memberName(const ValueModel* model, const ReadWriteModels& container) {
    const qsizetype i = container.values().indexOf(model);
    return i < 0 ? QStringLiteral("?") : container.names().at(i);
}

} // namespace

SaveWriteList SaveWriteList::build(const QList<ValueModel*>& models,
                                   const ReadWriteModels& container, bool forceOutputRanges) {
    SaveWriteList list;
    QList<ReadWriteModels::MinMaxPair> pairs;
    // needsReboot is taken from every model before the pair branch sets limits aside. When both
    // members of a pair are edited, `contains` keeps a single copy of the pair.
    for (ValueModel* model : models) {
        list.needsReboot = list.needsReboot || model->needsRestart();
        if (const auto pair = container.getMinMaxPair(model)) {
            if (!pairs.contains(*pair))
                pairs.append(*pair);
            continue;
        }
        list.items.append({model->descriptor(), model->value()});
    }

    // The pairs in the order of the container's limits, whatever order the edits came in.
    for (const ValueModel* limit : ReadWriteModels::limits()) {
        const auto pair = container.getMinMaxPair(limit);
        // Only the pair's first member acts on it, so a pair reached through both of its members
        // is written once.
        if (!pair || limit != pair->first || !pairs.contains(*pair))
            continue;
        const auto [minimum, maximum] = *pair;
        const DeviceValue newMin = minimum->value();
        const DeviceValue newMax = maximum->value();
        // "Not less" covers equal, greater and unordered. Min 10 with max 10 is skipped, as is a
        // pair whose values do not compare.
        if (!(DeviceValue::compare(newMin, newMax) < 0)) {
            list.skipped.append({minimum, maximum, newMin, newMax});
            continue;
        }
        const DeviceValue oldMin = minimum->defaultValue();
        const DeviceValue oldMax = maximum->defaultValue();
        // The device refuses a minimum at or above its maximum, so a range that passes the old
        // one is first opened wide. An old range that does not compare is opened too: it costs
        // two writes and cannot be refused.
        const std::partial_ordering minToOldMax = DeviceValue::compare(newMin, oldMax);
        const std::partial_ordering maxToOldMin = DeviceValue::compare(newMax, oldMin);
        // The old range is 0..10 and the new one 20..30: newMin 20 >= oldMax 10, so the writes are
        // -inf, +inf, 20, 30. A new range of 2..8 needs no opening because 2 < 10 and 8 > 0.
        const bool widen = minToOldMax >= 0 || minToOldMax == std::partial_ordering::unordered ||
                           maxToOldMin <= 0 || maxToOldMin == std::partial_ordering::unordered;
        if (widen) {
            const double infinity = std::numeric_limits<double>::infinity();
            list.items.append({minimum->descriptor(), DeviceValue(-infinity)});
            list.items.append({maximum->descriptor(), DeviceValue(infinity)});
        }
        list.items.append({minimum->descriptor(), newMin});
        list.items.append({maximum->descriptor(), newMax});
    }

    // An edited range that is not the forced code was added above; the forced write then follows
    // it, so the device ends on the forced code. A range already holding the code is not written
    // again.
    const DeviceValue forced(FORCED_OUTPUT_RANGE);
    if (!forceOutputRanges)
        return list;
    for (const ValueModel* range :
         {ReadWriteModels::output1SignalRange(), ReadWriteModels::output2SignalRange()}) {
        if (range->value() != forced)
            list.items.append({range->descriptor(), forced});
    }
    return list;
}

QString SaveWriteList::skippedText(const SkippedPair& pair, const ReadWriteModels& container) {
    return QStringLiteral("Пределы ") + memberName(pair.minimum, container) +
           QStringLiteral(" и ") + memberName(pair.maximum, container) +
           QStringLiteral(" не сохранены: минимум ") + valueText(pair.minimumValue) +
           QStringLiteral(" не меньше максимума ") + valueText(pair.maximumValue);
}
