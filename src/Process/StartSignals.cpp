/*
 * Records, once per process, which signals were ignored and which were blocked, in a static that
 * is never replaced. A child reapplies that record before exec. restoreInChild() does nothing
 * until record() has run.
 */
#include "Process/StartSignals.h"

#include <csignal>

namespace {

struct Recorded {
    bool done = false;
    // Indexed by signal number; index 0 is never set.
    bool ignored[NSIG] = {};
    sigset_t mask;
};

Recorded& recorded() {
    static Recorded one;
    return one;
}

} // namespace

void StartSignals::record() {
    Recorded& r = recorded();
    // A second call keeps the first record.
    if (r.done)
        return;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        r.ignored[signal] =
            ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }
    sigemptyset(&r.mask);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &r.mask);
    r.done = true;
}

void StartSignals::restoreInChild() {
    const Recorded& r = recorded();
    if (!r.done)
        return;
    for (int signal = 1; signal < NSIG; ++signal) {
        // These two cannot be caught or ignored, so they are skipped.
        if (signal == SIGKILL || signal == SIGSTOP)
            continue;
        struct sigaction action {};
        action.sa_handler = r.ignored[signal] ? SIG_IGN : SIG_DFL;
        sigemptyset(&action.sa_mask);
        // A signal the C library keeps for itself refuses the change, which is as it should be.
        ::sigaction(signal, &action, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &r.mask, nullptr);
}
