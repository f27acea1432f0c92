/*
 * Builds the factory-reset writes from the dictionary in three lists that are joined in write
 * order. The first holds plain defaults. The second holds limit entries set to the infinities, and
 * the third holds the same limit entries at their defaults. Objects are matched by exact name,
 * both against the black list and when the limit objects are looked up.
 */
#include "Worker/FactoryWriteList.h"

#include "DeviceDictionaries/EdsTable.h"

#include <algorithm>
#include <limits>

namespace {

// A linear search over the fixed names.
bool isBlackListed(std::string_view name) {
    return std::find(FactoryWriteList::black_list.begin(), FactoryWriteList::black_list.end(),
                     name) != FactoryWriteList::black_list.end();
}

// A record or array object is told from a simple one by its "Number of Entries" entry.
bool hasNumberOfEntries(const EdsObject& object) {
    return std::any_of(object.entries.begin(), object.entries.end(),
                       [](const EdsEntry& e) { return e.name == "Number of Entries"; });
}

// Returns the first object with that name, or null when none has it.
const EdsObject* findObject(const EdsTable& dictionary, std::string_view name) {
    for (const EdsObject& o : dictionary.objects())
        if (o.name == name)
            return &o;
    return nullptr;
}

} // namespace

QList<FactoryWriteList::Item> FactoryWriteList::build(const EdsTable& dictionary) {
    QList<Item> items;
    for (const EdsObject& object : dictionary.objects()) {
        if (isBlackListed(object.name))
            continue;
        // A simple object is written through its first entry only, so it must have at least one
        // entry.
        if (!object.isRecord) {
            const Descriptor& d = object.entries.front().descriptor;
            if (d.hasDefault())
                items.append({d, d.defaultValue()});
        } else if (hasNumberOfEntries(object)) {
            for (const EdsEntry& entry : object.entries)
                if (entry.descriptor.hasDefault())
                    items.append({entry.descriptor, entry.descriptor.defaultValue()});
        }
    }

    QList<Item> widening;
    QList<Item> restoring;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const std::string_view name : limitObjects) {
        const EdsObject* object = findObject(dictionary, name);
        if (!object)
            continue;
        for (const EdsEntry& entry : object->entries) {
            const Descriptor& d = entry.descriptor;
            // Sub-index 0 holds the count of entries and is not a limit.
            if (d.subindex == 0)
                continue;
            // Sub-indices 1 and 3 open to −∞, and 2 and 4 open to +∞.
            const bool isMinimum = d.subindex == 1 || d.subindex == 3;
            const Descriptor opened = d.withDefault(isMinimum ? -infinity : infinity);
            widening.append({opened, opened.defaultValue()});
            restoring.append({d, d.defaultValue()});
        }
    }
    // Opening every limit before restoring any of them keeps the order of the header's rule.
    return items + widening + restoring;
}
