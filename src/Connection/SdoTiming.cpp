/*
 * Provides the default sleep and monotonic clock, in seconds, and the answer wait.
 */
#include "Connection/SdoTiming.h"

#include <chrono>
#include <thread>

void SdoTiming::realSleep(double seconds) {
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double SdoTiming::steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double SdoTiming::answerWait(int baudrate) const {
    // At 9600 baud: 2 × (26 × 10/9600 + 0.02) ≈ 0.094 s.
    return ANSWER_WAIT_MARGIN * (ANSWER_LINE_CHARACTERS * characterTime(baudrate) + answerLatency);
}
