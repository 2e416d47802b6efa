#include "platform/os/random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/os/test_faults.h"

bool os_random_fill(uint8_t* out, uint32_t count) {
    if (os_test_random_fails()) {
        return false;
    }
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
