#pragma once

#include "Values/DeviceValue.h"
#include "Worker/RequestAccount.h"

#include <optional>

// Whether the device restarted on the reboot command, from what it shows: its restart count and
// its time from start, read before the command and after the reopen, and its boot-up message
// after the command. Either reading may fail, be stale or be a replay, so each is weighed
// against the others.
class RebootJudgement {
public:
    struct Evidence {
        DeviceValue countBefore; // empty when it could not be read
        DeviceValue countAfter;
        std::optional<double> timeBefore; // s from the device's start, whole seconds
        std::optional<double> timeAfter;
        // s on our clock from the end of the reading before to the start of the one after
        double readingsApart = 0.0;
        // s on our clock from the command to the start of the reading after
        double sinceCommand = 0.0;
        bool bootUp = false; // the node's boot-up message came after the command
    };
    struct Verdict {
        RequestAccount::Reboot reboot = RequestAccount::Reboot::Unknown;
        RequestAccount::RebootProof proof = RequestAccount::RebootProof::None;
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    static Verdict judge(const Evidence& evidence);
};
