// The 22 measurement entries the poll reads, for the benchmarks of SDO reads.
#pragma once

#include "DeviceDictionaries/ZELK_QX_UNICODE_eds.h"

#include <string>
#include <string_view>
#include <vector>

// Builds the descriptors by name from the dictionary, in a fixed order: 9 + 4 + 4 + 1 + 4 = 22
// entries.
inline std::vector<Descriptor> measurementEntries() {
    std::vector<Descriptor> entries;
    // Both ends are included, and each entry is named as its object plus a space and a number, as
    // in "Status Registers 9".
    auto add = [&](std::string_view object, int first, int last) {
        for (int i = first; i <= last; ++i)
            entries.push_back(
                eds.descriptor(object, std::string(object) + " " + std::to_string(i)));
    };
    add("Read Analogue Input Float", 1, 9);
    add("Status Registers", 9, 12);
    add("Input Calibration Coefficients", 1, 4);
    // A range of one, first equal to last, gives the single entry 17.
    add("ADC Calibration Coefficient", 17, 17);
    add("DAC Calibration Coefficient", 1, 4);
    return entries;
}
