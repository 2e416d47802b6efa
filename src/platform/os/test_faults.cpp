/*
 * Holds the process-wide switches through which tests make system calls fail or pin the local
 * time. Tests set them, and the platform functions query them; atomics and a mutex let both happen
 * on different threads.
 */
#include "platform/os/test_faults.h"

#include "platform/os/random.h"
#include "platform/os/sysinfo.h"

#ifdef WOM_TEST_HOOKS

#include <atomic>
#include <mutex>

namespace {

// Indexed by the numeric value of OsTestFault, so the size must cover its enumerators.
std::atomic<uint32_t> pending[3];
std::atomic<bool> random_fails{false};
std::atomic<bool> version_fails{false};

// The worker thread stamps log lines while a test may change the time.
std::mutex fixed_lock;
std::atomic<bool> fixed_set{false};
OsSystemTime fixed_time{};

}  // namespace

void os_test_fail_next(OsTestFault fault, uint32_t count) {
    pending[static_cast<int>(fault)].store(count);
}

void os_test_set_local_time(const OsSystemTime* time) {
    std::lock_guard<std::mutex> guard(fixed_lock);
    fixed_set.store(time != nullptr);
    if (time != nullptr) {
        fixed_time = *time;
    }
}

bool os_test_fixed_local_time(OsSystemTime* time) {
    // A lock-free early exit for the usual case; the flag is tested again under the lock because
    // the time may be released in between.
    if (!fixed_set.load()) {
        return false;
    }
    std::lock_guard<std::mutex> guard(fixed_lock);
    if (!fixed_set.load()) {
        return false;
    }
    *time = fixed_time;
    return true;
}

void os_test_fail_random(bool fail) {
    random_fails.store(fail);
}

bool os_test_random_fails() {
    return random_fails.load();
}

void os_test_fail_system_version(bool fail) {
    version_fails.store(fail);
}

bool os_test_system_version_fails() {
    return version_fails.load();
}

bool os_test_take_fault(OsTestFault fault) {
    std::atomic<uint32_t>& left = pending[static_cast<int>(fault)];
    uint32_t now = left.load();
    while (now > 0) {
        // A failed exchange reloads now, so the loop retests for zero and the count cannot wrap
        // below it. With 2 pending, three competing callers get two failures between them.
        if (left.compare_exchange_weak(now, now - 1)) {
            return true;
        }
    }
    return false;
}

#endif
