// The monotonic clock the service benchmark's driver and clients share, so the driver's start
// time means the same instant in every client process.
#pragma once

#include <time.h>

#include <cstdint>

// Nanoseconds on CLOCK_MONOTONIC.
inline int64_t now_ns() {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
}

// Sleeps until the clock reads at_ns; a signal does not cut the wait short.
inline void sleep_until(int64_t at_ns) {
    timespec at{};
    at.tv_sec = static_cast<time_t>(at_ns / 1000000000);
    at.tv_nsec = static_cast<long>(at_ns % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}
