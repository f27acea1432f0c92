#pragma once

#include <QtGlobal>

// One value of one series: when the poll read it and what it read, in the unit the chart shows
// (°C or mA). A fault or an unread value has no number to draw.
struct TrendPoint {
    enum class State : quint8 {
        Value,   // a number
        Fault,   // read while the channel's error word reported a fault
        Missing, // the poll could not read it, or the device has no such channel
    };

    qint64 time = 0; // milliseconds since the epoch
    float value = 0; // the device gives 32-bit reals
    State state = State::Missing;
    // The first point of a link: the line does not join it to the points before.
    bool sectionStart = false;
    // The channel's error word as the poll read it (its low 16 bits; its fault bits are below
    // 6): what a fault's text names.
    quint16 errors = 0;
};
