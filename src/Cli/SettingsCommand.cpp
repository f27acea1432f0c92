#include "Cli/SettingsCommand.h"

#include "Cli/JsonAnswer.h"
#include "Cli/TuneAnswers.h"
#include "Cli/TuneStatus.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/ValueModel.h"
#include "Worker/ImportPlan.h"
#include "Worker/MainModel.h"
#include "Worker/SaveWriteList.h"

namespace {

QByteArray valueText(const DeviceValue& value) {
    return SettingsFile::valueText(value).value_or(QByteArrayLiteral("?"));
}

QString modelName(const ValueModel* model, const ReadWriteModels& models) {
    return ImportPlan::entryName(model->descriptor(), models);
}

// What the save would write of the models' values as they stand: the writes in order, whether
// a restart follows, the pairs it leaves out. The models get their read values back.
SettingsCommand::Outcome plan(ReadWriteModels& models, bool json, bool forceOutputRanges) {
    const SaveWriteList list =
        SaveWriteList::build(ImportPlan::changed(models), models, forceOutputRanges);
    for (ValueModel* model : models.values())
        model->restoreDefault();

    SettingsCommand::Outcome outcome;
    // A pair left out is not what was asked for: the real run says so too.
    outcome.status = list.skipped.isEmpty() ? TuneStatus::HELD : TuneStatus::USAGE;
    const QString reason = list.skipped.isEmpty()
                               ? QStringLiteral("nothing written: a dry run")
                               : QStringLiteral("nothing written: a dry run; a limit pair whose "
                                                "minimum is not below its maximum is left out");
    if (json) {
        JsonAnswer out;
        out.key(QStringLiteral("status")).integer(outcome.status);
        out.key(QStringLiteral("reason")).string(reason);
        out.key(QStringLiteral("writes")).beginArray();
        for (const SaveWriteList::Item& item : list.items) {
            out.beginObject()
                .key(QStringLiteral("name"))
                .string(ImportPlan::entryName(item.first, models));
            out.key(QStringLiteral("value")).value(item.second).endObject();
        }
        out.endArray();
        out.key(QStringLiteral("restart")).boolean(list.needsReboot);
        out.key(QStringLiteral("skipped")).beginArray();
        for (const SaveWriteList::SkippedPair& pair : list.skipped) {
            out.beginObject();
            out.key(QStringLiteral("minimum")).string(modelName(pair.minimum, models));
            out.key(QStringLiteral("maximum")).string(modelName(pair.maximum, models));
            out.key(QStringLiteral("minimumValue")).value(pair.minimumValue);
            out.key(QStringLiteral("maximumValue")).value(pair.maximumValue);
            out.endObject();
        }
        out.endArray();
        outcome.output = out.text();
        return outcome;
    }
    for (const SaveWriteList::Item& item : list.items)
        outcome.output += ImportPlan::entryName(item.first, models).toUtf8() + '\t' +
                          valueText(item.second) + '\n';
    for (const SaveWriteList::SkippedPair& pair : list.skipped)
        outcome.output += "skipped: " + modelName(pair.minimum, models).toUtf8() + ' ' +
                          valueText(pair.minimumValue) + ", " +
                          modelName(pair.maximum, models).toUtf8() + ' ' +
                          valueText(pair.maximumValue) + '\n';
    outcome.output += list.needsReboot ? "restart: yes\n" : "restart: no\n";
    return outcome;
}

} // namespace

QList<ValueModel*> SettingsCommand::modelsOf(const SettingsByName& settings,
                                             const QStringList& names) {
    QList<ValueModel*> models;
    for (const QString& name : names.isEmpty() ? settings.names() : names)
        if (ValueModel* model = settings.model(name); model && !models.contains(model))
            models.append(model);
    return models;
}

SettingsCommand::Outcome SettingsCommand::get(const SettingsByName& settings,
                                              const QStringList& names, bool json) {
    QList<TuneAnswers::Setting> values;
    // The device's own values: a range the window shows as 0-24 mA is shown as held.
    for (const QString& name : names.isEmpty() ? settings.names() : names)
        values.append({name, settings.model(name)->defaultValue()});
    return {0, TuneAnswers::settings(values, json)};
}

SettingsCommand::Outcome SettingsCommand::dryRun(MainModel& model, bool json) {
    return plan(model.valuesRW, json, false);
}

QString SettingsCommand::prepareSet(MainModel& model,
                                    const QList<SettingsByName::Assignment>& assignments) {
    ReadWriteModels& models = model.valuesRW;
    // Only what is named: the ranges the read offers as edits stay as the device holds them.
    for (ValueModel* m : models.values())
        m->restoreDefault();
    for (const SettingsByName::Assignment& a : assignments)
        a.model->setValue(a.value);
    const SaveWriteList list = SaveWriteList::build(ImportPlan::changed(models), models, false);
    if (list.skipped.isEmpty())
        return {};
    for (ValueModel* m : models.values())
        m->restoreDefault();
    const SaveWriteList::SkippedPair& pair = list.skipped.first();
    return modelName(pair.minimum, models) + u' ' +
           QString::fromUtf8(valueText(pair.minimumValue)) + QStringLiteral(" is not below ") +
           modelName(pair.maximum, models) + u' ' +
           QString::fromUtf8(valueText(pair.maximumValue)) +
           QStringLiteral(" (the device's where not set): nothing is written");
}

SettingsCommand::Outcome SettingsCommand::dryRunImport(MainModel& model,
                                                       const QList<SettingsFile::Member>& members,
                                                       bool json) {
    ImportPlan::apply(members, model.valuesRW);
    return plan(model.valuesRW, json, true);
}
