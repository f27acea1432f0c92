#pragma once

#include <QString>

// What a CAN interface reports of the bus itself, beside its frames.
enum class CanBusTrouble {
    NoAcknowledgement, // nobody acknowledges the frames sent: no node, or another bit rate
    ErrorPassive,      // the controller counts many errors and keeps quiet about them
    BusOff,            // the controller left the bus after too many errors
};

// The pane's words for it.
QString canBusTroubleText(CanBusTrouble trouble);
