#pragma once

#include "Connection/Descriptor.h"
#include "Connection/Enums.h"

#include <span>
#include <string_view>

// One named entry of an object; a single-entry object has one, named like the object.
struct EdsEntry {
    std::string_view name;
    Descriptor descriptor;
};

// One object of the dictionary: a single entry (isRecord false, sub-index 0) or a record whose
// entries are in ascending sub-index order.
struct EdsObject {
    std::string_view name;
    bool isRecord;
    std::span<const EdsEntry> entries;
};

// An ordered, constant object dictionary. Names are looked up exactly as spelled; a name that is
// not there is a programming error and stops the program (or the compilation, when the look-up
// is evaluated at compile time).
class EdsTable {
public:
    constexpr explicit EdsTable(std::span<const EdsObject> objects)
        : m_objects(objects) {}

    constexpr std::span<const EdsObject> objects() const { return m_objects; }

    constexpr const EdsObject& object(std::string_view name) const {
        for (const EdsObject& o : m_objects) {
            if (o.name == name)
                return o;
        }
        lookupFailed("object", name);
    }

    // The descriptor of a single-entry object.
    constexpr const Descriptor& descriptor(std::string_view singleObject) const {
        const EdsObject& o = object(singleObject);
        if (o.isRecord)
            lookupFailed("single-entry object", singleObject);
        return o.entries.front().descriptor;
    }

    // The descriptor of an entry of a record.
    constexpr const Descriptor& descriptor(std::string_view object, std::string_view entry) const {
        const EdsObject& o = this->object(object);
        if (!o.isRecord)
            lookupFailed("record", object);
        for (const EdsEntry& e : o.entries) {
            if (e.name == entry)
                return e.descriptor;
        }
        lookupFailed("entry", entry);
    }

private:
    [[noreturn]] static void lookupFailed(std::string_view what, std::string_view name);

    std::span<const EdsObject> m_objects;
};

// Builds a table descriptor; the data-type code stays a plain integer, as a code may have no
// member.
constexpr Descriptor edsEntry(std::uint16_t index, std::uint8_t subindex, int datatype) {
    return Descriptor(index, subindex, datatype);
}
constexpr Descriptor edsEntry(std::uint16_t index, std::uint8_t subindex, DataType datatype) {
    return Descriptor(index, subindex, dataTypeCode(datatype));
}
