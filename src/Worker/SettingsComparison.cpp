/*
 * Sets the source's values beside the device's, one row per entry. The source is either the
 * factory list or each container model matched against a file's members. entries gives the
 * descriptors to read, and build expects the device values in that same order. kindOf classifies
 * each row, and counts, differs and countsText summarise the rows. factoryValues is recomputed
 * from FactoryWriteList on each call, so entries and build see the same factory order.
 */
#include "Worker/SettingsComparison.h"

#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"
#include "Log/ClippedText.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/FactoryWriteList.h"
#include "Worker/ImportPlan.h"

#include <cmath>

namespace {

using Kind = SettingsComparison::Kind;

// Each factory entry once, at the value the restore leaves there (its last write).
QList<std::pair<Descriptor, DeviceValue>> factoryValues() {
    // Keeps each entry at its first-seen position but with its last value, matching what the
    // restore leaves behind. Each item scans the whole list so far.
    QList<std::pair<Descriptor, DeviceValue>> values;
    for (const FactoryWriteList::Item& item : FactoryWriteList::build(eds)) {
        bool known = false;
        for (auto& [entry, value] : values) {
            if (entry.sameEntry(item.first)) {
                value = item.second;
                known = true;
            }
        }
        if (!known)
            values.append(item);
    }
    return values;
}

// Why a setting is never sent from a comparison; empty for one that is.
QString notSentReason(const Descriptor& entry) {
    // Matches by entry rather than by model, so a factory descriptor for the same entry matches
    // too. Only the two output ranges, the device name and the firmware version get a reason.
    // Every other entry gets an empty string, which kindOf reads as sendable.
    const auto is = [&entry](const ValueModel* model) {
        return model->descriptor().sameEntry(entry);
    };
    if (is(ReadWriteModels::output1SignalRange()) || is(ReadWriteModels::output2SignalRange()))
        return QStringLiteral("Программа сама держит диапазон 0-24 мА: каждое сохранение "
                              "записывает его");
    if (is(ReadWriteModels::deviceName()) || is(ReadWriteModels::firmwareVersion()))
        return QStringLiteral("Устройство хранит это значение только для чтения");
    return {};
}

} // namespace

QList<Descriptor> SettingsComparison::entries(Source source, const ReadWriteModels& models) {
    QList<Descriptor> result;
    if (source == Source::Factory) {
        for (const auto& item : factoryValues())
            result.append(item.first);
        return result;
    }
    for (const ValueModel* model : models.values())
        result.append(model->descriptor());
    return result;
}

SettingsComparison SettingsComparison::build(Source source,
                                             const QList<SettingsFile::Member>& members,
                                             const ReadWriteModels& models,
                                             const QList<DeviceValue>& device) {
    SettingsComparison comparison;
    comparison.source = source;
    // A device list shorter than the rows leaves the remaining rows empty, which kindOf reads as
    // NotInDevice.
    const auto deviceValue = [&device](qsizetype i) {
        return i < device.size() ? device[i] : DeviceValue();
    };
    // Factory rows always carry a wanted value, so they are never NotInSource. The reason is set
    // whatever the kind, and only NotSent rows get a non-empty one.
    if (source == Source::Factory) {
        const auto values = factoryValues();
        for (qsizetype i = 0; i < values.size(); ++i) {
            Row row;
            row.name = ImportPlan::entryName(values[i].first, models);
            row.descriptor = values[i].first;
            row.wanted = values[i].second;
            row.device = deviceValue(i);
            row.kind = kindOf(row);
            row.reason = notSentReason(row.descriptor);
            comparison.rows.append(row);
        }
        return comparison;
    }

    const QList<ValueModel*>& values = models.values();
    const QStringList& names = models.names();
    for (qsizetype i = 0; i < values.size(); ++i) {
        Row row;
        row.name = names[i];
        row.descriptor = values[i]->descriptor();
        row.device = deviceValue(i);
        // The last member of a name counts, as in an import.
        const SettingsFile::Member* member = nullptr;
        for (const SettingsFile::Member& m : members)
            if (m.name == names[i])
                member = &m;
        // Each rejected member leaves `wanted` empty, so the row becomes NotInSource unless it is
        // not sent.
        if (!member) {
            row.reason = QStringLiteral("В файле нет этой настройки");
        } else if (!member->isPlain()) {
            row.reason =
                QStringLiteral("В файле не значение, а ") +
                (member->shape == SettingsFile::Member::Shape::Array ? QStringLiteral("массив")
                                                                     : QStringLiteral("объект"));
        } else if (member->value.isReal() && std::isnan(member->value.toReal()) &&
                   !models.getMinMaxPair(values[i])) {
            row.reason = QStringLiteral("В файле NaN");
        } else {
            row.wanted = member->value;
        }
        row.kind = kindOf(row);
        // For a not-sent row the file's reason is replaced by the fixed one.
        if (row.kind == Kind::NotSent)
            row.reason = notSentReason(row.descriptor);
        comparison.rows.append(row);
    }
    comparison.passedOverText =
        ImportPlan::passedOverText(ImportPlan::passedOverMembers(members, models));
    return comparison;
}

// Order decides the kind. A not-sent entry is NotSent even when the file lacks it or the device
// gave nothing. An empty wanted value is checked before an empty device value, so a row empty on
// both sides is NotInSource.
SettingsComparison::Kind SettingsComparison::kindOf(const Row& row) {
    if (!notSentReason(row.descriptor).isEmpty())
        return Kind::NotSent;
    if (row.wanted.isEmpty())
        return Kind::NotInSource;
    if (row.device.isEmpty())
        return Kind::NotInDevice;
    // A code exactly, a real as the entry's float32 holds it: "20" and 20.0 match.
    return ImportPlan::holds(row.descriptor, row.device, row.wanted) ? Kind::Matches
                                                                     : Kind::Changes;
}

// Indexes by the enum's value, so Kind must run from 0 upwards and kindCount must equal its number
// of members.
std::array<int, SettingsComparison::kindCount> SettingsComparison::counts() const {
    std::array<int, kindCount> result{};
    for (const Row& row : rows)
        ++result[std::size_t(row.kind)];
    return result;
}

// Only Changes counts. Rows missing from the device or the source do not make a difference.
bool SettingsComparison::differs() const {
    return counts()[std::size_t(Kind::Changes)] > 0;
}

QString SettingsComparison::countsText() const {
    const std::array<int, kindCount> n = counts();
    QStringList parts;
    // The parts follow the enum's order, using the lowercased window text. A factory comparison
    // shows four parts.
    for (int k = 0; k < kindCount; ++k) {
        // A factory comparison has no row of a setting missing from it.
        if (source == Source::Factory && Kind(k) == Kind::NotInSource)
            continue;
        parts.append(kindText(Kind(k), source).toLower() + u' ' + QString::number(n[k]));
    }
    return parts.join(QStringLiteral(", "));
}

// The file's path is clipped and the factory values have a fixed word.
QString SettingsComparison::sourceText() const {
    return source == Source::Factory ? QStringLiteral("заводские")
                                     : QStringLiteral("файл ") + clippedText(file);
}

// The wording for NotInSource depends on the source. Any value outside the enum yields an empty
// string.
QString SettingsComparison::kindText(Kind kind, Source source) {
    switch (kind) {
    case Kind::Changes:
        return QStringLiteral("Изменится");
    case Kind::Matches:
        return QStringLiteral("Совпадает");
    case Kind::NotSent:
        return QStringLiteral("Не отправляется");
    case Kind::NotInDevice:
        return QStringLiteral("Нет в устройстве");
    case Kind::NotInSource:
        return source == Source::Factory ? QStringLiteral("Нет среди заводских")
                                         : QStringLiteral("Нет в файле");
    }
    return {};
}

// Fixed words for the command line. Any value outside the enum yields an empty string.
QString SettingsComparison::kindWord(Kind kind) {
    switch (kind) {
    case Kind::Changes:
        return QStringLiteral("changes");
    case Kind::Matches:
        return QStringLiteral("matches");
    case Kind::NotSent:
        return QStringLiteral("not sent");
    case Kind::NotInDevice:
        return QStringLiteral("not in device");
    case Kind::NotInSource:
        return QStringLiteral("not in source");
    }
    return {};
}
