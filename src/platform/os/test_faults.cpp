#include "platform/os/test_faults.h"

#ifdef WOM_TEST_HOOKS

#include <atomic>

namespace {

std::atomic<uint32_t> pending[3];

}  // namespace

void os_test_fail_next(OsTestFault fault, uint32_t count) {
    pending[static_cast<int>(fault)].store(count);
}

bool os_test_take_fault(OsTestFault fault) {
    std::atomic<uint32_t>& left = pending[static_cast<int>(fault)];
    uint32_t now = left.load();
    while (now > 0) {
        if (left.compare_exchange_weak(now, now - 1)) {
            return true;
        }
    }
    return false;
}

#endif
