/*
 * Splits a port text at its first colon into plugin and interface, or rejects it as no interface
 * name.
 */
#include "Connection/CanInterfaceName.h"

std::optional<CanInterfaceName> CanInterfaceName::parse(const QString& port) {
    if (port.size() > MAX_LENGTH)
        return std::nullopt;
    const qsizetype colon = port.indexOf(QLatin1Char(':'));
    // A result of -1 (no colon) or 0 (empty plugin) fails the first test; "can0:" has its colon at
    // 4 with size 5, an empty interface.
    if (colon <= 0 || colon + 1 >= port.size())
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = port[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return std::nullopt;
    }
    // Colons after the first belong to the interface, as in virtualcan's tcp address.
    for (qsizetype i = colon + 1; i < port.size(); ++i)
        if (port[i].unicode() <= 0x20 || port[i].unicode() == 0x7F)
            return std::nullopt;
    return CanInterfaceName{port.left(colon), port.mid(colon + 1)};
}
