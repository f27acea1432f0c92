#pragma once

#include "Values/DeviceValue.h"

#include <cstdint>

// One object-dictionary entry: index, sub-index, data-type code and an optional factory value
// (an integer, or a real for real32 entries). A value model that stands for no entry carries
// the empty descriptor, which has none of the fields.
struct Descriptor {
    enum class DefaultKind : std::uint8_t { None, Integer, Real };

    bool present = false;
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    int datatype = 0;
    DefaultKind defaultKind = DefaultKind::None;
    std::int64_t defaultInteger = 0;
    double defaultReal = 0.0;

    constexpr Descriptor() = default;
    constexpr Descriptor(std::uint16_t index_, std::uint8_t subindex_, int datatype_)
        : present(true)
        , index(index_)
        , subindex(subindex_)
        , datatype(datatype_) {}
    constexpr Descriptor withDefault(std::int64_t v) const {
        Descriptor d = *this;
        d.defaultKind = DefaultKind::Integer;
        d.defaultInteger = v;
        return d;
    }
    constexpr Descriptor withDefault(double v) const {
        Descriptor d = *this;
        d.defaultKind = DefaultKind::Real;
        d.defaultReal = v;
        return d;
    }

    constexpr bool isEmpty() const { return !present; }
    constexpr bool hasDefault() const { return defaultKind != DefaultKind::None; }
    // The factory value as a device value; empty when there is none.
    DeviceValue defaultValue() const {
        switch (defaultKind) {
        case DefaultKind::Integer:
            return DeviceValue(static_cast<long long>(defaultInteger));
        case DefaultKind::Real:
            return DeviceValue(defaultReal);
        case DefaultKind::None:
            break;
        }
        return {};
    }

    // Same entry: index and sub-index (and presence) agree; defaults are not compared.
    constexpr bool sameEntry(const Descriptor& o) const {
        return present == o.present && index == o.index && subindex == o.subindex;
    }
};
