/*
 * Maps the settings file's names to the program's models and turns NAME=VALUE operands into
 * checked assignments. parseAssignments resolves each name and suggests close names when one is
 * unknown. It reads the value as a settings-file value, or by the catalogue's meanings for a coded
 * setting, then checks that the entry's type can hold it. A second pass checks every code and
 * source pair against the catalogue with all assignments in view. Any failure leaves no
 * assignments and one message.
 */
#include "Cli/SettingsByName.h"

#include "Connection/Enums.h"
#include "Connection/Exceptions.h"
#include "Connection/InterfaceCANOpen.h"
#include "Log/ClippedText.h"
#include "ValueModels/ReadWriteModels.h"
#include "ValueModels/SettingsCatalogue.h"
#include "ValueModels/ValueModel.h"
#include "Worker/SettingsFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace {

QByteArray valueText(const DeviceValue& value) {
    return SettingsFile::valueText(value).value_or(QByteArrayLiteral("?"));
}

// The file's names are all ASCII letters and digits: case is what people miss first.
int distance(const QString& a, const QString& b) {
    // Edit distance on the lowered names, kept in one row: row[j] is the cost of x's first i
    // characters against y's first j, and diagonal keeps the previous row's value at j-1. Example:
    // "inputmode" against "input1Mode" gives 1, for one inserted digit.
    const QString x = a.toLower();
    const QString y = b.toLower();
    std::vector<int> row(size_t(y.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min(
                {above + 1, row[size_t(j - 1)] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace

// Names and models are kept as parallel lists in the container's order; firmwareVersion is left
// out, so it is neither found nor suggested.
SettingsByName::SettingsByName() {
    // The models are the program's own; a container only lends their names.
    const ReadWriteModels container;
    for (qsizetype i = 0; i < container.values().size(); ++i) {
        if (container.values()[i] == ReadWriteModels::firmwareVersion())
            continue; // not in the settings file
        m_names.append(container.names()[i]);
        m_models.append(container.values()[i]);
    }
}

ValueModel* SettingsByName::model(const QString& name) const {
    // An exact, case-sensitive match; an unknown name gives null.
    const qsizetype i = m_names.indexOf(name);
    return i < 0 ? nullptr : m_models[i];
}

QStringList SettingsByName::nearest(const QString& name) const {
    struct Candidate {
        int distance;
        qsizetype at;
    };
    std::vector<Candidate> candidates;
    const QString lower = name.toLower();
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        int d = distance(name, m_names[i]);
        // A part of a name ("Min", "input1") offers the names that hold it.
        if (lower.size() >= 3 && m_names[i].toLower().contains(lower))
            d = std::min(d, 2);
        // A name is offered when its distance is at most 2 or a third of the shorter name's
        // length, whichever is larger: a 9-character name against a 12-character one allows 3. A
        // contained part of three or more characters caps d at 2, so that name always passes.
        if (d <= std::max<int>(2, int(std::min(name.size(), m_names[i].size()) / 3)))
            candidates.push_back({d, i});
    }
    // The sort is stable, so names at equal distance keep the file's order; at most three are
    // returned.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    QStringList result;
    for (const Candidate& c : candidates) {
        if (result.size() == 3)
            break;
        result.append(m_names[c.at]);
    }
    return result;
}

QString SettingsByName::unknownName(const QString& name) const {
    QString text = QStringLiteral("no setting is named ") + clippedText(name);
    const QStringList near = nearest(name);
    if (!near.isEmpty())
        text += QStringLiteral("; did you mean ") + near.join(QStringLiteral(", ")) + u'?';
    return text;
}

std::optional<DeviceValue> SettingsByName::parseValue(const QString& text) {
    // One plain value: nothing outside a string may open a nested value or start another
    // member, so the member below is the only one the text makes.
    bool inString = false;
    // Tracks quotes, and a backslash skips the character after it, so an escaped quote does not
    // end the string. Example: `1, "w": 2` is refused at its comma instead of making a second
    // member.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u',' || c == u':' || c == u'{' || c == u'}' || c == u'[' || c == u']') {
            return std::nullopt;
        }
    }
    // Wrapped as the one member of an object so that the settings file's parser reads it as the
    // file would.
    const SettingsFile::ReadResult file = SettingsFile::parse("{\"v\": " + text.toUtf8() + '}');
    if (!file.ok || file.members.size() != 1 || !file.members.first().isPlain())
        return std::nullopt;
    return file.members.first().value;
}

QString SettingsByName::refusal(const ValueModel& model, const DeviceValue& value) {
    // NaN is refused before encoding; an infinity goes on to the encoder.
    if (value.isReal() && std::isnan(value.toReal()))
        return QStringLiteral("NaN is no value of a setting");
    try {
        // Encodes with the entry's own data type only to test it: a result that tests false means
        // the type is not written, and an encoder exception supplies the reason.
        if (!InterfaceCANOpen::_valueToByteList(value, model.descriptor().datatype))
            return QStringLiteral("the entry's type is not written");
    } catch (const ValueEncodingError& error) {
        return QStringLiteral("the entry cannot hold it (") + error.reason() + u')';
    } catch (const std::exception& error) {
        return QStringLiteral("the entry cannot hold it (") + QString::fromUtf8(error.what()) +
               u')';
    }
    return {};
}

SettingsByName::Assignments SettingsByName::parseAssignments(const QStringList& operands) const {
    Assignments result;
    // Each failure clears the list first, so a caller gets either every assignment or none, with
    // error set.
    const auto fail = [&result](const QString& error) {
        result.items.clear();
        result.error = error;
        return result;
    };
    if (operands.isEmpty())
        return fail(QStringLiteral("set needs NAME=VALUE"));
    for (const QString& operand : operands) {
        // Split at the first '=', so the value may hold more: "NAME=a=b" gives the value "a=b".
        const qsizetype equals = operand.indexOf(u'=');
        if (equals < 0)
            return fail(QStringLiteral("set takes NAME=VALUE, not ") + clippedText(operand));
        Assignment a;
        a.name = operand.left(equals);
        const QString text = operand.mid(equals + 1);
        a.model = model(a.name);
        if (!a.model)
            return fail(unknownName(a.name));
        if (a.model == ReadWriteModels::deviceName())
            return fail(QStringLiteral("deviceName is the device's own and is not set"));
        // Covers earlier operands and also the other halves added for source meanings.
        for (const Assignment& earlier : result.items)
            if (earlier.name == a.name)
                return fail(a.name + QStringLiteral(" is named twice"));
        std::optional<DeviceValue> value = parseValue(text);
        const SettingsCatalogue::Setting* setting = SettingsCatalogue::instance().find(a.name);
        // The catalogue's meanings are tried only for a coded setting whose text does not parse as
        // a number, such as a word or a quoted string; a number goes on to the code check after
        // the loop.
        if (setting && !setting->codes.isEmpty() && (!value || !value->isNumber())) {
            // A coded setting by its meaning or identifier; a source sets both of its pair.
            QString why;
            const SettingsCatalogue::Code* code = SettingsCatalogue::match(*setting, text, &why);
            if (!code)
                return fail(a.name + u'=' + clippedText(text) + QStringLiteral(": ") + why);
            // A code without a sub-index is the setting's value itself. One with a sub-index names
            // a source entry, so this setting takes its own half, and the other half of the pair
            // is added as its own assignment ahead of this one.
            if (!code->subindex) {
                value = code->code;
            } else {
                const SettingsCatalogue::Setting* other =
                    SettingsCatalogue::instance().find(setting->pairOther);
                const DeviceValue index = code->code;
                const DeviceValue subindex(qint64(*code->subindex));
                value = setting->pairIndex ? index : subindex;
                // If the other half is named again by a later operand, the earlier-name check
                // refuses it there.
                for (const Assignment& earlier : result.items)
                    if (earlier.name == other->name)
                        return fail(other->name + QStringLiteral(" is named twice"));
                result.items.append(
                    {other->name, other->model, setting->pairIndex ? subindex : index});
            }
        }
        // Reached when the text is not a settings-file value and the setting has no codes to read
        // it by.
        if (!value)
            return fail(a.name + QStringLiteral(": ") + clippedText(text) +
                        QStringLiteral(" is no value of the settings file"));
        // The nearest value held first: it says more than the encoder's refusal.
        QString refused;
        if (a.model->descriptor().datatype == DataType::real32 && value->isNumber())
            refused = realRefusal(value->toReal());
        if (refused.isEmpty())
            refused = refusal(*a.model, *value);
        if (!refused.isEmpty())
            return fail(a.name + u'=' + clippedText(text) + QStringLiteral(": ") + refused);
        a.value = *value;
        result.items.append(a);
    }
    // Codes and sources against the catalogue's lists, the window's; a source's two halves
    // together where both are named; a setting the tool keeps only at the value it keeps.
    for (const Assignment& a : result.items) {
        // Runs after every operand is read, so a source half is matched against its partner's
        // value wherever in the list the partner was named.
        const QString refused = codeRefusal(a, result.items);
        if (!refused.isEmpty())
            return fail(refused);
    }
    return result;
}

QString SettingsByName::codeRefusal(const Assignment& a, const QList<Assignment>& all) {
    using Keeper = SettingsCatalogue::Keeper;
    // A setting not in the catalogue is not checked here; a tool-kept setting must equal its kept
    // value, and one with no codes passes.
    const SettingsCatalogue::Setting* setting = SettingsCatalogue::instance().find(a.model);
    if (!setting)
        return {};
    const QString named = a.name + u'=' + QString::fromUtf8(valueText(a.value));
    if (setting->keeper == Keeper::Tool) {
        if (a.value == setting->kept)
            return {};
        return named + QStringLiteral(": the tool keeps it at ") +
               QString::fromUtf8(valueText(setting->kept));
    }
    if (setting->codes.isEmpty())
        return {};
    std::optional<DeviceValue> other;
    // The partner's value, if it was named; duplicates were refused earlier, so at most one
    // assignment matches.
    for (const Assignment& b : all)
        if (setting->pairOther && b.model == setting->pairOther)
            other = b.value;
    QStringList allowed;
    bool found = false;
    // Plain codes are compared whole. A pair's code is compared on this setting's half and, when
    // the partner is named, on the other half too, so index 0x2001 with sub-index 4 named is found
    // only by an entry 0x2001:4.
    for (const SettingsCatalogue::Code& c : setting->codes) {
        if (!c.subindex) {
            allowed.append(QString::fromUtf8(valueText(c.code)));
            found = found || c.code == a.value;
            continue;
        }
        const DeviceValue subindex(qint64(*c.subindex));
        // Listed as the index in four hex digits and the sub-index in decimal: index 0x2001,
        // sub-index 3 gives "0x2001:3".
        allowed.append(QStringLiteral("0x%1:%2")
                           .arg(c.code.toInt(), 4, 16, QLatin1Char('0'))
                           .arg(*c.subindex));
        const DeviceValue& mine = setting->pairIndex ? c.code : subindex;
        const DeviceValue& theirs = setting->pairIndex ? subindex : c.code;
        found = found || (mine == a.value && (!other || theirs == *other));
    }
    if (found)
        return {};
    if (setting->pairOther)
        return named + QStringLiteral(": names no entry the source offers (index:sub-index ") +
               allowed.join(QStringLiteral(", ")) + u')';
    return named + QStringLiteral(": no such code; the codes are ") +
           allowed.join(QStringLiteral(", "));
}

// Infinities and NaN are not refused here. Examples: 3.5e38 becomes an infinity as a float, so the
// nearest value is "3.4028235e+38". 8e-39 lies between half the least normal float and that float,
// giving "1.1754944e-38". 1e-40 lies under the half and gives "0.0".
QString SettingsByName::realRefusal(double value) {
    if (!std::isfinite(value))
        return {};
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr double smallest = std::numeric_limits<float>::min(); // the least with full digits
    double nearest = 0;
    if (std::fabs(value) > largest) {
        // Beyond the range the number rounds to an infinity, or to the largest one.
        if (std::isfinite(static_cast<float>(value)))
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
    // to_chars writes zero as "0"; adding ".0" shows it as a real.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return QStringLiteral("a real32 entry cannot hold it; the nearest value it holds is ") + text;
}
