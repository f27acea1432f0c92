/*
 * Static helpers that turn channels, values, times and error words into display text. pointText
 * puts a point's time of day and channel name before either its value with the unit or the fault
 * text. faultText wraps faultNames, which reads the error word through Data's error tables, chosen
 * by the kind of channel.
 */
#include "Window/TrendTexts.h"

#include "Binders/FormattedFloat.h"
#include "ValueModels/Data.h"

#include <QDateTime>
#include <QStringList>

#include <cstdlib>

QString TrendTexts::channelName(Trend::Channel channel) {
    switch (channel) {
    case Trend::ColdJunction:
        return QStringLiteral("Холодный спай");
    case Trend::Input1:
        return QStringLiteral("Вход 1");
    case Trend::Input2:
        return QStringLiteral("Вход 2");
    case Trend::Output1:
        return QStringLiteral("Выход 1");
    case Trend::Output2:
        return QStringLiteral("Выход 2");
    }
    // A value outside the enumerators listed gives an empty name.
    return QString();
}

QString TrendTexts::channelUnit(Trend::Channel channel) {
    return Trend::isCurrent(channel) ? QStringLiteral("мА") : QStringLiteral("°С");
}

QString TrendTexts::faultNames(Trend::Channel channel, quint16 errors) {
    // The tables of the state tab's error labels, in their order.
    QList<const Data::ErrorTable*> tables;
    // Current channels read the output error table. The others read sensor state first and input
    // errors after it, so their names come in that order.
    if (Trend::isCurrent(channel))
        tables = {&Data::outputErrors()};
    else
        tables = {&Data::sensorState(), &Data::inputErrors()};
    QStringList names;
    // Each entry is named at most once: its first set bit adds its message and stops the inner
    // loop. Bits outside 0–15 are ignored. For example, errors 0x0005 names an entry with bits {0,
    // 2} once.
    for (const Data::ErrorTable* table : tables)
        for (const ErrorOutputModel::Entry& entry : *table)
            for (const int bit : entry.bits)
                if (bit >= 0 && bit < 16 && (errors >> bit) & 1) {
                    names.append(entry.message);
                    break;
                }
    return names.join(QStringLiteral(", "));
}

QString TrendTexts::faultText(Trend::Channel channel, quint16 errors) {
    const QString names = faultNames(channel, errors);
    // When no bit matches a table entry, only the bare word is shown.
    return names.isEmpty() ? QStringLiteral("ошибка") : QStringLiteral("ошибка: ") + names;
}

QString TrendTexts::pointText(Trend::Channel channel, const TrendPoint& point) {
    const QString value = point.state == TrendPoint::State::Fault
                              ? faultText(channel, point.errors)
                              : valueText(point.value) + u' ' + channelUnit(channel);
    return timeOfDay(point.time) + QStringLiteral("  ") + channelName(channel) +
           QStringLiteral(": ") + value;
}

QString TrendTexts::valueText(double value) {
    return formatted_float(value, 3);
}

QString TrendTexts::timeOfDay(qint64 time) {
    // Converted to local time with millisecond precision.
    return QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString TrendTexts::dateTime(qint64 time) {
    return QDateTime::fromMSecsSinceEpoch(time).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
}

// Hours do not wrap at 24. For example, −3 723 004 ms gives hours 1, minutes 62 % 60 = 2, seconds
// 3723 % 60 = 3 and milliseconds 4, read as "-01:02:03.004".
QString TrendTexts::durationText(qint64 ms) {
    const bool negative = ms < 0;
    ms = std::abs(ms);
    const qint64 hours = ms / 3'600'000;
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    return (negative ? QStringLiteral("-") : QString()) + two(hours) + u':' +
           two(ms / 60'000 % 60) + u':' + two(ms / 1000 % 60) + u'.' +
           QString::number(ms % 1000).rightJustified(3, u'0');
}
