#pragma once

#include "Connection/SdoTiming.h"

// The fixed times of the main model. Production uses the defaults; tests hand in shorter ones.
struct MainModelTiming {
    static constexpr int POLL_PERIOD_MS = 1000;  // from the end of one poll to the next
    static constexpr int REBOOT_PAUSE_MS = 2000; // after the reboot command, before reopening
    static constexpr int SAVE_PAUSE_MS = 1000;   // after the writes of a save or a restore

    SdoTiming sdo;
    int pollPeriodMs = POLL_PERIOD_MS;
    int rebootPauseMs = REBOOT_PAUSE_MS;
    int savePauseMs = SAVE_PAUSE_MS;
};
