#include "Worker/RebootJudgement.h"

RebootJudgement::Verdict RebootJudgement::judge(const Evidence& e) {
    using Reboot = RequestAccount::Reboot;
    using Proof = RequestAccount::RebootProof;
    const bool countKnown = !e.countBefore.isEmpty() && !e.countAfter.isEmpty();
    const bool countRose = countKnown && e.countBefore != e.countAfter;
    const bool countStayed = countKnown && !countRose;
    // A time that reads the same twice a second or more apart is stale: it shows nothing
    // either way. Closer together, the same whole second is a clock that runs.
    const bool stoodStill =
        e.timeBefore && e.timeAfter && *e.timeBefore == *e.timeAfter && e.readingsApart >= 1.0;
    // Shorter than the time since the command: only a restart since makes it so (the device's
    // whole seconds are rounded down, ours are not).
    const bool beganAgain = e.timeAfter && !stoodStill && *e.timeAfter < e.sinceCommand;
    // On by the time between the readings, less a second for the rounding of each.
    const bool wentOn = e.timeBefore && e.timeAfter && !stoodStill && !beganAgain &&
                        *e.timeAfter - *e.timeBefore + 1.0 >= e.readingsApart;
    if (countRose)
        return {Reboot::Confirmed, Proof::RestartCount};
    if (beganAgain)
        return {Reboot::Confirmed, Proof::TimeFromStart};
    // A boot-up may be a replayed frame or another node's set to ours: it counts only where
    // the device does not show that it ran on.
    const bool ranOn = countStayed && wentOn;
    if (e.bootUp && !ranOn)
        return {Reboot::Confirmed, Proof::BootUp};
    if (!e.bootUp && ranOn)
        return {Reboot::NotRestarted, Proof::None};
    return {Reboot::Unknown, Proof::None};
}
