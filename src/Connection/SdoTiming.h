#pragma once

#include <functional>

// The fixed times of the SDO client. Production uses the defaults; tests hand in their own clock
// and sleep so the same logic runs without real waiting.
struct SdoTiming {
    static constexpr double RESPONSE_TIMEOUT = 1.0;   // s, write time-out and wait of each try
    static constexpr int MAX_RETRIES = 5;             // tries to send, and to receive, one frame
    static constexpr double PAUSE_BEFORE_SEND = 0.05; // s, before each send try
    // s, the longest one segmented upload may take: a device that answers each segment late
    // must not hold the link for as long as the tries allow every segment.
    static constexpr double MAX_UPLOAD_TIME = 30.0;

    double responseTimeout = RESPONSE_TIMEOUT;
    int maxRetries = MAX_RETRIES;
    double pauseBeforeSend = PAUSE_BEFORE_SEND;
    double maxUploadTime = MAX_UPLOAD_TIME;
    std::function<void(double seconds)> sleep = &SdoTiming::realSleep;
    // A monotonic clock in seconds; the receive loop measures what is left of a try with it.
    std::function<double()> now = &SdoTiming::steadyNow;

    static void realSleep(double seconds);
    static double steadyNow();
};
