#include "platform/os/random.h"

#include <windows.h>

#include <bcrypt.h>

#include "platform/os/test_faults.h"

bool os_random_fill(uint8_t* out, uint32_t count) {
    if (os_test_random_fails()) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // The system's preferred generator; no algorithm handle to open or keep.
    return BCryptGenRandom(nullptr, out, count, BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}
