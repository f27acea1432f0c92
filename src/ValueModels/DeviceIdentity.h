#pragma once

#include "Values/DeviceValue.h"

#include <QString>

#include <cstdint>

// What the device's identity entries say, as the window shows it and the command line prints it.
class DeviceIdentity {
public:
    // The device name as received, trailing NULs and all: only the two-channel model's name
    // begins with its model code.
    static bool isTwoChannelName(const DeviceValue& name);

    // The firmware version word in dotted decimal form. The digits of the number, counted from
    // the right, hold the fields: minor (1-2), major (3-4), one digit (5) and the device (6 on,
    // at least two shown).
    static QString firmwareVersionText(std::uint32_t number);
    // The same for the entry's value; empty for anything but an unsigned 32-bit word.
    static QString firmwareVersionText(const DeviceValue& value);
};
