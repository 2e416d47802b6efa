// The seams' test hooks, shared by both systems' implementations: failure injection and a
// fixed local time.
#pragma once

#include "platform/os/sync.h"
#include "platform/os/time.h"

#ifdef WOM_TEST_HOOKS
bool os_test_take_fault(OsTestFault fault);
/* True when the next creation of this kind is to fail (and counts it off). */
bool os_test_fixed_local_time(OsSystemTime* time);
/* True, with *time set, while a test has fixed the local time (os_test_set_local_time). */
#else
enum class OsTestFault { kThreadStart, kEventCreate, kLockCreate };
inline bool os_test_take_fault(OsTestFault) {
    return false;
}
inline bool os_test_fixed_local_time(OsSystemTime*) {
    return false;
}
#endif
