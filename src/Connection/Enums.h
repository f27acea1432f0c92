#pragma once

#include <optional>
#include <string_view>

// CANopen data-type codes. Descriptors keep the plain integer code, which may have no member
// (the dictionary's DOMAIN entry carries 15), so members compare with ints directly.
enum class DataType : int {
    boolean = 1,
    int8 = 2,
    int16 = 3,
    int32 = 4,
    int64 = 21,
    uint8 = 5,
    uint16 = 6,
    uint32 = 7,
    uint64 = 27,
    real32 = 8,
    real64 = 17,
    uint48 = 25,
    string = 9,
};

constexpr bool operator==(int code, DataType t) {
    return code == static_cast<int>(t);
}
constexpr int dataTypeCode(DataType t) {
    return static_cast<int>(t);
}

// The member of a code; empty for a code without one.
constexpr std::optional<DataType> dataTypeFromCode(int code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 21:
    case 5:
    case 6:
    case 7:
    case 27:
    case 8:
    case 17:
    case 25:
    case 9:
        return static_cast<DataType>(code);
    default:
        return std::nullopt;
    }
}

constexpr std::string_view dataTypeName(DataType t) {
    switch (t) {
    case DataType::boolean:
        return "boolean";
    case DataType::int8:
        return "int8";
    case DataType::int16:
        return "int16";
    case DataType::int32:
        return "int32";
    case DataType::int64:
        return "int64";
    case DataType::uint8:
        return "uint8";
    case DataType::uint16:
        return "uint16";
    case DataType::uint32:
        return "uint32";
    case DataType::uint64:
        return "uint64";
    case DataType::real32:
        return "real32";
    case DataType::real64:
        return "real64";
    case DataType::uint48:
        return "uint48";
    case DataType::string:
        return "string";
    }
    return {};
}
