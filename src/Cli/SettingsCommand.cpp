/*
 * Answers the settings commands from the catalogue and the read-write models. `catalogue` and
 * `get` only read: the catalogue's entries, and the models' default values, which hold what was
 * read from the device. `prepareSet`, `dryRun` and `dryRunImport` edit the models and let
 * SaveWriteList decide what a save would write. A `prepareSet` that succeeds leaves its values in
 * the models for the `dryRun` or save that follows. `plan` and a refused `prepareSet` put every
 * model back to its read value. Each command builds its text and its JSON from the same values.
 */
#include "Cli/SettingsCommand.h"

#include "Cli/JsonAnswer.h"
#include "Cli/TuneAnswers.h"
#include "Cli/TuneStatus.h"
#include "Connection/Enums.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/SettingsCatalogue.h"
#include "ValueModels/ValueModel.h"
#include "Worker/ImportPlan.h"
#include "Worker/MainModel.h"
#include "Worker/SaveWriteList.h"

#include <charconv>
#include <cmath>

namespace {

// "?" stands in for a value the settings file's form cannot write, so a line never loses a column.
QByteArray valueText(const DeviceValue& value) {
    return SettingsFile::valueText(value).value_or(QByteArrayLiteral("?"));
}

QString modelName(const ValueModel* model, const ReadWriteModels& models) {
    return ImportPlan::entryName(model->descriptor(), models);
}

// What the save would write of the models' values as they stand: the writes in order, whether
// a restart follows, the pairs it leaves out. The models get their read values back.
SettingsCommand::Outcome plan(ReadWriteModels& models, bool json, bool forceOutputRanges) {
    // The list must be built before the restore below, which would undo the edits it is made from.
    const SaveWriteList list =
        SaveWriteList::build(ImportPlan::changed(models), models, forceOutputRanges);
    for (ValueModel* model : models.values())
        model->restoreDefault();

    SettingsCommand::Outcome outcome;
    // A pair left out is not what was asked for: the real run says so too.
    outcome.status = list.skipped.isEmpty() ? TuneStatus::HELD : TuneStatus::USAGE;
    // The reason repeats the status in words, so the text and JSON answers say the same.
    const QString reason = list.skipped.isEmpty()
                               ? QStringLiteral("nothing written: a dry run")
                               : QStringLiteral("nothing written: a dry run; a limit pair whose "
                                                "minimum is not below its maximum is left out");
    // JSON has the status, the reason, the writes in list order, the restart flag and each skipped
    // pair with both names and values.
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
    // Text has a tab-separated line for each write, then a "skipped:" line for each pair, then the
    // restart line, which is always present.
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

using Catalogue = SettingsCatalogue;

// The index is four upper-case hex digits, then the subindex in decimal: index 0x1A0 with subindex
// 2 gives "01A0:2".
QString entryText(const ValueModel* model) {
    const Descriptor& d = model->descriptor();
    return QString::number(d.index, 16).toUpper().rightJustified(4, u'0') + u':' +
           QString::number(d.subindex);
}

QString typeText(const ValueModel* model) {
    return QString::fromLatin1(
        dataTypeName(static_cast<DataType>(model->descriptor().datatype)).data());
}

// Device, and any keeper the switch does not list, reach the return after the switch.
QString keeperText(const Catalogue::Setting& s) {
    switch (s.keeper) {
    case Catalogue::Keeper::Tool:
        return QStringLiteral("tool");
    case Catalogue::Keeper::ReadOnly:
        return QStringLiteral("read-only");
    case Catalogue::Keeper::Device:
        break;
    }
    return QStringLiteral("device");
}

// A code that names a subindex gets it after a colon: code 3 with subindex 2 gives "3:2".
QByteArray codeText(const Catalogue::Code& c) {
    QByteArray text = valueText(c.code);
    if (c.subindex)
        text += ':' + QByteArray::number(*c.subindex);
    return text;
}

// A value in the unit the window shows it in, as short as its digits allow.
QByteArray scaled(const DeviceValue& value, double scale) {
    // Only a number other than a boolean has a unit to scale; anything else is shown as the file
    // writes it.
    if (!value.isNumber() || value.isBool())
        return valueText(value);
    const double shown = value.toReal() * scale;
    if (!std::isfinite(shown))
        return valueText(value);
    char digits[32];
    // Plain to_chars gives the shortest digits that read back as the same double: 2 with scale 0.5
    // gives "1". A non-finite product or an error falls back to the unscaled value.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, shown);
    return error == std::errc() ? QByteArray(digits, int(end - digits)) : valueText(value);
}

// The code is looked up from the device's own values. A pair passes its other half's read value,
// and a setting without a pair passes an empty value.
const Catalogue::Code* codeOfModel(const Catalogue::Setting& s) {
    const DeviceValue other = s.pairOther ? s.pairOther->defaultValue() : DeviceValue();
    return Catalogue::codeOf(s, s.model->defaultValue(), other);
}

} // namespace

// Settings come in the catalogue's order, not the order asked. A name the catalogue lacks is
// dropped silently, and a name given twice is listed once.
QByteArray SettingsCommand::catalogue(const QStringList& names, bool json) {
    const Catalogue& all = Catalogue::instance();
    QList<const Catalogue::Setting*> chosen;
    for (const Catalogue::Setting& s : all.settings())
        if (names.isEmpty() || names.contains(s.name))
            chosen.append(&s);
    if (json) {
        JsonAnswer out;
        out.key(QStringLiteral("settings")).beginArray();
        for (const Catalogue::Setting* s : chosen) {
            out.beginObject().key(QStringLiteral("name")).string(s->name);
            out.key(QStringLiteral("entry")).string(entryText(s->model));
            out.key(QStringLiteral("type")).string(typeText(s->model));
            out.key(QStringLiteral("caption")).string(s->caption);
            out.key(QStringLiteral("unit"));
            if (s->unit.isEmpty())
                out.null();
            else
                out.string(s->unit);
            out.key(QStringLiteral("restart")).boolean(s->needsRestart);
            out.key(QStringLiteral("factory")).value(s->factory);
            out.key(QStringLiteral("keeper")).string(keeperText(*s));
            if (s->keeper == Catalogue::Keeper::Tool)
                out.key(QStringLiteral("kept")).value(s->kept);
            out.key(QStringLiteral("codes")).beginArray();
            for (const Catalogue::Code& c : s->codes) {
                out.beginObject().key(QStringLiteral("code")).value(c.code);
                if (c.subindex)
                    out.key(QStringLiteral("subindex")).integer(*c.subindex);
                out.key(QStringLiteral("meaning")).string(c.meaning);
                out.key(QStringLiteral("identifier")).string(c.identifier);
                out.endObject();
            }
            out.endArray().endObject();
        }
        out.endArray();
        return out.text();
    }
    QByteArray out;
    // Blocks are separated by a blank line. The caption, unit and factory lines appear only when
    // they have content; the entry, restart and kept-by lines always appear.
    for (const Catalogue::Setting* s : chosen) {
        if (!out.isEmpty())
            out += '\n';
        out += s->name.toUtf8() + '\n';
        out +=
            "  entry: " + entryText(s->model).toUtf8() + ' ' + typeText(s->model).toUtf8() + '\n';
        if (!s->caption.isEmpty())
            out += "  caption: " + s->caption.toUtf8() + '\n';
        if (!s->unit.isEmpty())
            out += "  unit: " + s->unit.toUtf8() + '\n';
        out += QByteArray("  restart: ") + (s->needsRestart ? "yes" : "no") + '\n';
        if (!s->factory.isEmpty())
            out += "  factory: " + valueText(s->factory) + '\n';
        out += "  kept by: " + keeperText(*s).toUtf8();
        if (s->keeper == Catalogue::Keeper::Tool)
            out += ", every save writes " + valueText(s->kept);
        out += '\n';
        if (!s->codes.isEmpty())
            out += s->pairOther ? "  codes (index:subindex of the pair):\n" : "  codes:\n";
        for (const Catalogue::Code& c : s->codes)
            out += "    " + codeText(c) + '\t' + c.identifier.toUtf8() + '\t' + c.meaning.toUtf8() +
                   '\n';
    }
    return out;
}

QList<ValueModel*> SettingsCommand::modelsOf(const SettingsByName& settings,
                                             const QStringList& names, bool meanings) {
    QList<ValueModel*> models;
    // Order is first seen. An unknown name, whose model is null, and a repeat are passed over.
    for (const QString& name : names.isEmpty() ? settings.names() : names)
        if (ValueModel* model = settings.model(name); model && !models.contains(model))
            models.append(model);
    // A source's meaning is its pair's; a limit's unit follows its input's mode and type.
    for (const ValueModel* model : meanings ? QList<ValueModel*>(models) : QList<ValueModel*>()) {
        // The loop walks a copy taken before it starts, so appended models are not themselves
        // expanded.
        const Catalogue::Setting* s = Catalogue::instance().find(model);
        if (!s)
            continue;
        QList<ValueModel*> also;
        if (s->pairOther)
            also = {s->pairOther};
        // For a limit that follows an input's mode, the mode and its two type models replace the
        // pair list as what is added.
        if (s->mode == ReadWriteModels::input1Mode())
            also = {ReadWriteModels::input1Mode(), ReadWriteModels::input1ThermoresistanceType(),
                    ReadWriteModels::input1ThermocoupleType()};
        if (s->mode == ReadWriteModels::input2Mode())
            also = {ReadWriteModels::input2Mode(), ReadWriteModels::input2ThermoresistanceType(),
                    ReadWriteModels::input2ThermocoupleType()};
        for (ValueModel* m : also)
            if (!models.contains(m))
                models.append(m);
    }
    return models;
}

SettingsCommand::Outcome SettingsCommand::get(const SettingsByName& settings,
                                              const QStringList& names, bool json, bool raw) {
    QList<TuneAnswers::Setting> values;
    // The device's own values: a range the window shows as 0-24 mA is shown as held.
    for (const QString& name : names.isEmpty() ? settings.names() : names)
        values.append({name, settings.model(name)->defaultValue()});
    if (raw)
        return {0, TuneAnswers::settings(values, json)};
    JsonAnswer out;
    QByteArray text;
    for (const auto& [name, value] : values) {
        const Catalogue::Setting* s = Catalogue::instance().find(name);
        // A code's meaning takes precedence over a unit. An empty value, or a value with neither a
        // code nor a unit, is written bare.
        const Catalogue::Code* code = s ? codeOfModel(*s) : nullptr;
        const QString unit = s ? Catalogue::unitFor(*s) : QString();
        out.key(name);
        QByteArray line = name.toUtf8() + ": " + valueText(value);
        if (code) {
            out.beginObject().key(QStringLiteral("code")).value(value);
            out.key(QStringLiteral("meaning")).string(code->meaning).endObject();
            line += " (" + code->meaning.toUtf8() + ')';
        } else if (!unit.isEmpty() && !value.isEmpty()) {
            out.beginObject().key(QStringLiteral("value")).value(value);
            out.key(QStringLiteral("unit")).string(unit);
            // With a scale, `value` stays the device's number and `shown` is the window's: 2 with
            // scale 0.5 and unit mA reads "2 (1 mA)".
            if (s->scale != 1.0) {
                out.key(QStringLiteral("shown")).number(scaled(value, s->scale));
                line += " (" + scaled(value, s->scale) + ' ' + unit.toUtf8() + ')';
            } else {
                line += ' ' + unit.toUtf8();
            }
            out.endObject();
        } else {
            out.value(value);
        }
        text += line + '\n';
    }
    return {0, json ? out.text() : text};
}

// Plans from whatever the models now hold, normally what prepareSet left, without forcing the
// output ranges.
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
    // The list is built only to learn whether a limit pair would be left out.
    const SaveWriteList list = SaveWriteList::build(ImportPlan::changed(models), models, false);
    if (list.skipped.isEmpty())
        return {};
    // On refusal, every model goes back to its read value, so nothing half-set remains.
    for (ValueModel* m : models.values())
        m->restoreDefault();
    // Only the first skipped pair is named. For example, a minimum of 10 and a maximum of 5 gives
    // "<minimum> 10 is not below <maximum> 5 ...".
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
    // Members go into the models as an import puts them. Unlike dryRun, the plan forces the output
    // ranges.
    ImportPlan::apply(members, model.valuesRW);
    return plan(model.valuesRW, json, true);
}
