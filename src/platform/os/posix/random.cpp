#include "platform/os/random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>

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
    uint32_t done = 0;
    while (done < count) {
        // Large requests may come back short and a signal may interrupt; both just continue.
        ssize_t got = getrandom(out + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<uint32_t>(got);
    }
    return true;
}

#ifdef WOM_TEST_HOOKS
void os_test_fail_random(bool fail) {
    g_fail.store(fail);
}
#endif
