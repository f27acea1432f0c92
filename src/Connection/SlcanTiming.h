#pragma once

#include <functional>

// The fixed times of the slcan link, and the one way it waits without I/O. Tests replace the
// sleep (or shorten the pause) so the same code runs without real waits.
struct SlcanTiming {
    // The adapter needs this long after the port opens before it takes commands.
    static constexpr double kAdapterPauseSeconds = 2.0;
    // Bound for writing one adapter command line.
    static constexpr double kCommandTimeoutSeconds = 1.0;
    // Bound for queued output to leave the line before the port is closed.
    static constexpr double kDrainTimeoutSeconds = 1.0;

    double adapterPause = kAdapterPauseSeconds;
    double commandTimeout = kCommandTimeoutSeconds;
    double drainTimeout = kDrainTimeoutSeconds;
    // Mid-line, the rest of a frame line is awaited in one sleep at the line's pace. Off: the
    // reader wakes for each character as it comes (the former way, kept to compare against).
    bool wholeLineReads = true;
    std::function<void(double seconds)> sleep = realSleep;

    static void realSleep(double seconds);
};
