#pragma once

#include "Connection/Descriptor.h"
#include "Values/DeviceValue.h"

#include <QList>

#include <array>
#include <string_view>
#include <utility>

class EdsTable;

// What restoring the factory settings writes, in order: the factory value of every entry that
// has one, in dictionary order, except the objects that hold communication settings, the
// restart counter, calibration and the limits; then every limit opened to the infinities; then
// every limit at its factory value. Opening them first keeps each minimum below its maximum at
// every step, whatever the device held.
class FactoryWriteList {
public:
    using Item = std::pair<Descriptor, DeviceValue>;

    // Matched by exact object name.
    static constexpr std::array<std::string_view, 8> black_list{
        "General Status",
        "RS comm params 1",
        "CAN comm params 1",
        "Input Calibration Coefficients",
        "Output Calibration Coefficients",
        "ADC Calibration Coefficient",
        "In Min Max",
        "Out Min Max",
    };
    // Written by the limit pass, in this order; sub-indices 1 and 3 are minimums.
    static constexpr std::array<std::string_view, 2> limitObjects{"In Min Max", "Out Min Max"};

    // Each descriptor of a limit's opening write is a copy whose default is the infinity; the
    // dictionary stays as it is.
    static QList<Item> build(const EdsTable& dictionary);
};
