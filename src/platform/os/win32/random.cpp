#include "platform/os/random.h"

#include <windows.h>

#include <bcrypt.h>

#include <atomic>

namespace {
#ifdef WOM_TEST_HOOKS
std::atomic<bool> g_fail{false};
#endif
}  // namespace

bool os_random_fill(uint8_t* out, uint32_t count) {
#ifdef WOM_TEST_HOOKS
    if (g_fail.load()) {
        return false;
    }
#endif
    if (count == 0) {
        return true;
    }
    // The system's preferred generator; no algorithm handle to open or keep.
    return BCryptGenRandom(nullptr, out, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

#ifdef WOM_TEST_HOOKS
void os_test_fail_random(bool fail) {
    g_fail.store(fail);
}
#endif
