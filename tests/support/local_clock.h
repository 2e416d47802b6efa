// The machine's local time as the C library gives it, for tests that work out what the module
// should have written from a clock the module's own (which a test may fix) does not touch.
#pragma once

#include <ctime>

inline std::tm real_local_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}
/* Now, broken down in the machine's time zone. */
