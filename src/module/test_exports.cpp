// Compiled into the test build of the library only (see test_exports.h).
#include "module/test_exports.h"

#include "manager/work_order_manager.h"
#include "platform/memory.h"
#include "zelt/module.h"

extern "C" {

// C linkage keeps the exported name equal to the string in test_exports.h that a test looks up.
// The flag crosses as an integer and becomes a bool here.
ZELT_EXPORT void wom_test_fail_allocation(uint32_t n, int32_t every_after) {
    plat_test_fail_allocation(n, every_after != 0);
}

ZELT_EXPORT void wom_test_clear_allocation_failure() {
    plat_test_clear_allocation_failure();
}

ZELT_EXPORT uint32_t wom_test_allocation_count() {
    return plat_test_allocation_count();
}

ZELT_EXPORT void wom_test_reset_allocation_count() {
    plat_test_reset_allocation_count();
}

ZELT_EXPORT int32_t wom_test_live_blocks() {
    return plat_test_live_blocks();
}

// Unlike the hooks above, this one reaches the manager's code, not the memory layer.
ZELT_EXPORT void wom_test_set_stop_wait_ms(uint32_t milliseconds) {
    manager_test_set_stop_wait_ms(milliseconds);
}

}  // extern "C"
