/*
 * Waits in real time; a zero or negative wait returns at once.
 */
#include "Connection/SlcanTiming.h"

#include <chrono>
#include <thread>

void SlcanTiming::realSleep(double seconds) {
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
