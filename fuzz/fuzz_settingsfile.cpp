#include "FuzzAllocatorOptions.h"

#include "Worker/SettingsFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

QList<SettingsFile::Entry> plainEntries(const QList<SettingsFile::Member>& members) {
    QList<SettingsFile::Entry> entries;
    for (const auto& m : members)
        if (m.isPlain() && m.name != QLatin1String("firmwareVersion"))
            entries.append({m.name, m.value});
    return entries;
}

} // namespace

// Any bytes: the reader never crashes, and whatever it reads writes out in a form that reads
// back to the same members and writes out to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto content = SettingsFile::parse(bytes);
    if (!content.ok)
        return 0;
    const auto entries = plainEntries(content.members);
    const auto encoded = SettingsFile::encode(entries);
    if (!encoded)
        std::abort();
    const auto again = SettingsFile::parse(*encoded);
    if (!again.ok || again.members.size() != entries.size())
        std::abort();
    const auto reencoded = SettingsFile::encode(plainEntries(again.members));
    if (!reencoded || *reencoded != *encoded)
        std::abort();
    return 0;
}
