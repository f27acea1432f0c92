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
    // s, what the device and the adapter take beyond the line time to bring an answer or a
    // reply, and how much longer than both a wait for one lasts: the wait for the answer a
    // refused segment request may still bring, and for the adapter's refusal of an abort.
    static constexpr double ANSWER_LATENCY = 0.02;
    static constexpr double ANSWER_WAIT_MARGIN = 2.0;
    // The longest line of a classic answer frame: "t", three identifier digits, the length
    // digit, 16 data digits, a time stamp of four and CR.
    static constexpr int ANSWER_LINE_CHARACTERS = 1 + 3 + 1 + 16 + 4 + 1;

    double responseTimeout = RESPONSE_TIMEOUT;
    int maxRetries = MAX_RETRIES;
    double pauseBeforeSend = PAUSE_BEFORE_SEND;
    double maxUploadTime = MAX_UPLOAD_TIME;
    double answerLatency = ANSWER_LATENCY;
    std::function<void(double seconds)> sleep = &SdoTiming::realSleep;
    // A monotonic clock in seconds; the receive loop measures what is left of a try with it.
    std::function<double()> now = &SdoTiming::steadyNow;

    // How long an answer line takes to come at the serial line's speed, with the latency and
    // the margin: far less than a try at any speed the adapter runs at.
    double answerWait(int baudrate) const;
    // s, one character at the serial line's speed (ten bits: start, eight data bits, stop).
    static double characterTime(int baudrate) { return baudrate > 0 ? 10.0 / baudrate : 0.0; }
    // The longest time one request takes: each of its tries the pause and the wait.
    double requestBound() const { return maxRetries * (pauseBeforeSend + responseTimeout); }

    static void realSleep(double seconds);
    static double steadyNow();
};
