/*
 * Plans the import of settings-file members into the models without leaving them changed. build
 * saves every model's value, applies the members, asks SaveWriteList for the writes that the
 * changed models need and then puts every value back. The plan holds one target per entry, the
 * skipped writes and the members passed over. apply and passedOverMembers share leftOut, so the
 * report names exactly what apply skips. holds compares a device value with a target by their
 * CANopen encoding for the entry's datatype.
 */
#include "Worker/ImportPlan.h"

#include "Connection/InterfaceCANOpen.h"
#include "Log/ClippedText.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"

#include <cmath>
#include <exception>
#include <optional>

namespace {

// How many members the warning names before it only counts the rest.
constexpr qsizetype namedAtMost = 10;

// Only a real value can be NaN; other kinds never count.
bool isNaN(const DeviceValue& value) {
    return value.isReal() && std::isnan(value.toReal());
}

// A NaN the import leaves out: any but a limit's.
bool leftOut(const SettingsFile::Member& member, const ValueModel* model,
             const ReadWriteModels& models) {
    // A model with a min/max pair is a limit, so its NaN is let through.
    return member.isPlain() && isNaN(member.value) && !models.getMinMaxPair(model);
}

} // namespace

void ImportPlan::apply(const QList<SettingsFile::Member>& members, ReadWriteModels& models) {
    const QList<ValueModel*>& values = models.values();
    const QStringList& names = models.names();
    for (const SettingsFile::Member& member : members) {
        // names and values are parallel, so index i names values[i].
        const qsizetype i = names.indexOf(member.name);
        if (i < 0 || leftOut(member, values[i], models))
            continue;
        // A member that is not plain sets an empty DeviceValue.
        values[i]->setValue(member.isPlain() ? member.value : DeviceValue());
    }
}

QList<ImportPlan::PassedOver>
ImportPlan::passedOverMembers(const QList<SettingsFile::Member>& members,
                              const ReadWriteModels& models) {
    QList<PassedOver> result;
    const QList<ValueModel*>& values = models.values();
    const QStringList& names = models.names();
    for (const SettingsFile::Member& member : members) {
        const DeviceValue value = member.isPlain() ? member.value : DeviceValue();
        const qsizetype i = names.indexOf(member.name);
        // A name with no model is reported before any check of its value.
        if (i < 0)
            result.append({member.name, value, PassedOver::Why::NoSuchSetting});
        else if (leftOut(member, values[i], models))
            result.append({member.name, value, PassedOver::Why::NotANumber});
    }
    return result;
}

QString ImportPlan::passedOverText(const QList<PassedOver>& passedOver) {
    if (passedOver.isEmpty())
        return {};
    QStringList named;
    // For example, 13 members passed over name the first 10 and end with a count of the other 3.
    for (qsizetype i = 0; i < passedOver.size() && i < namedAtMost; ++i) {
        const PassedOver& member = passedOver[i];
        const QString why = member.why == PassedOver::Why::NoSuchSetting
                                ? QStringLiteral("нет такой настройки")
                                : QStringLiteral("NaN");
        named.append(clippedText(member.name) + QStringLiteral(" (") + why + u')');
    }
    QString text =
        QStringLiteral("Не импортируется из файла настроек: ") + named.join(QStringLiteral(", "));
    if (passedOver.size() > namedAtMost)
        text += QStringLiteral(" и ещё %1").arg(passedOver.size() - namedAtMost);
    return text;
}

QList<ValueModel*> ImportPlan::changed(const ReadWriteModels& models) {
    QList<ValueModel*> result;
    // Only models that differ from their default after apply lead to writes.
    for (ValueModel* model : models.values())
        if (!model->isDefault())
            result.append(model);
    return result;
}

ImportPlan ImportPlan::build(const QList<SettingsFile::Member>& members, ReadWriteModels& models) {
    QList<DeviceValue> before;
    // The snapshot is index-aligned with models.values(), so the list must keep its size and order
    // until the restore below.
    for (const ValueModel* model : models.values())
        before.append(model->value());
    apply(members, models);
    const SaveWriteList list = SaveWriteList::build(changed(models), models);
    // Restored in the same order, so the models end as they began whatever apply changed.
    for (qsizetype i = 0; i < models.values().size(); ++i)
        models.values()[i]->setValue(before[i]);

    ImportPlan plan;
    plan.skipped = list.skipped;
    // Computed after the restore, because it depends only on the names and the limit pairing, not
    // on the values.
    plan.passedOver = passedOverMembers(members, models);
    for (const SaveWriteList::Item& item : list.items) {
        bool known = false;
        // A later item for an entry already listed replaces that target's value and keeps its
        // place. For example, items (X, 1) and (X, 2) give one target X with 2.
        for (Target& target : plan.targets) {
            if (target.descriptor.sameEntry(item.first)) {
                target.value = item.second;
                known = true;
            }
        }
        if (!known)
            plan.targets.append({entryName(item.first, models), item.first, item.second});
    }
    return plan;
}

namespace {

std::optional<InterfaceCANOpen::EncodedValue> encoded(const DeviceValue& value, int datatype) {
    try {
        // An encoding that throws means the value does not fit the datatype.
        return InterfaceCANOpen::_valueToByteList(value, datatype);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

bool ImportPlan::holds(const Descriptor& entry, const DeviceValue& device,
                       const DeviceValue& target) {
    const auto written = encoded(target, entry.datatype);
    const auto held = encoded(device, entry.datatype);
    // When both values encode, they are equal exactly when their bytes are, whatever kind each
    // value is.
    if (written && held)
        return *written == *held;
    // A value the entry cannot take is never held; a text compares as it stands.
    if (!target.isText() || !device.isText())
        return false;
    return target == device;
}

QString ImportPlan::entryName(const Descriptor& entry, const ReadWriteModels& models) {
    const QList<ValueModel*>& values = models.values();
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values[i]->descriptor().sameEntry(entry))
            return models.names()[i];
    // An entry that no model has is named by address. For example, index 0x1A with sub-index 3
    // gives "0x001A:3".
    return QStringLiteral("0x") +
           QString::number(entry.index, 16).toUpper().rightJustified(4, u'0') + u':' +
           QString::number(entry.subindex);
}
