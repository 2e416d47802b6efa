// The failure-injection hooks of the module's memory layer, exported by the test build of the
// library (libwomanager_hooks.so) only, so a test that loads it can exhaust the memory the
// library itself allocates, and the shut-down's wait, so a test can give up on a stuck upload
// thread sooner. The product library exports none of these. Names as dlsym sees them, and their
// types; meanings as plat_test_* (platform/memory.h) and manager_test_set_stop_wait_ms.
#pragma once

#include <cstdint>

#define WOM_TEST_FAIL_ALLOCATION "wom_test_fail_allocation"
#define WOM_TEST_CLEAR_ALLOCATION_FAILURE "wom_test_clear_allocation_failure"
#define WOM_TEST_ALLOCATION_COUNT "wom_test_allocation_count"
#define WOM_TEST_RESET_ALLOCATION_COUNT "wom_test_reset_allocation_count"
#define WOM_TEST_LIVE_BLOCKS "wom_test_live_blocks"
#define WOM_TEST_SET_STOP_WAIT_MS "wom_test_set_stop_wait_ms"

extern "C" {
// The n-th allocation from now fails (1 = the next); every_after nonzero: all after it too.
using WomTestFailAllocationFn = void (*)(uint32_t n, int32_t every_after);
using WomTestClearAllocationFailureFn = void (*)();
// Allocations attempted since the last reset.
using WomTestAllocationCountFn = uint32_t (*)();
using WomTestResetAllocationCountFn = void (*)();
// Blocks the library's memory layer has handed out and not had back.
using WomTestLiveBlocksFn = int32_t (*)();
// How long WomShutdown waits for the upload thread from now on (60,000 ms as built).
using WomTestSetStopWaitMsFn = void (*)(uint32_t milliseconds);
}
