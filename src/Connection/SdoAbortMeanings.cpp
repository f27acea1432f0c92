/*
 * Looks up an SDO abort code's text in MEANINGS by linear search, and formats a code with its text
 * or a fallback.
 */
#include "Connection/SdoAbortMeanings.h"

#include <algorithm>

QString SdoAbortMeanings::meaning(std::uint32_t code) {
    const auto found = std::find_if(MEANINGS.begin(), MEANINGS.end(),
                                    [code](const auto& entry) { return entry.first == code; });
    if (found == MEANINGS.end())
        return {};
    return QString::fromUtf8(found->second.data(), qsizetype(found->second.size()));
}

QString SdoAbortMeanings::text(std::uint32_t code) {
    const QString known = meaning(code);
    // Padded to eight upper-case hex digits: 0x5040000 becomes "0x05040000: " followed by its
    // meaning.
    return QStringLiteral("0x") + QString::number(code, 16).toUpper().rightJustified(8, u'0') +
           QStringLiteral(": ") +
           (known.isEmpty() ? QStringLiteral("неизвестный код отказа") : known);
}
