// The seams' failure injection, shared by both systems' implementations.
#pragma once

#include "platform/os/sync.h"

#ifdef WOM_TEST_HOOKS
bool os_test_take_fault(OsTestFault fault);
/* True when the next creation of this kind is to fail (and counts it off). */
#else
enum class OsTestFault { kThreadStart, kEventCreate, kLockCreate };
inline bool os_test_take_fault(OsTestFault) {
    return false;
}
#endif
