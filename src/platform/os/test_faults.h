// The seams' test hooks, shared by both systems' implementations: failure injection, switched
// failures of the random source and the version query, and a fixed local time.
#pragma once

#include "platform/os/sync.h"
#include "platform/os/time.h"

#ifdef WOM_TEST_HOOKS
bool os_test_take_fault(OsTestFault fault);
/* True when the next creation of this kind is to fail (and counts it off). */
bool os_test_fixed_local_time(OsSystemTime* time);
/* True, with *time set, while a test has fixed the local time (os_test_set_local_time). */
bool os_test_random_fails();
/* True while a test has switched the random source off (os_test_fail_random). */
bool os_test_system_version_fails();
/* True while a test has switched the version query off (os_test_fail_system_version). */
#else
enum class OsTestFault { kThreadStart, kEventCreate, kLockCreate };
inline bool os_test_take_fault(OsTestFault) {
    return false;
}
inline bool os_test_fixed_local_time(OsSystemTime*) {
    return false;
}
inline bool os_test_random_fails() {
    return false;
}
inline bool os_test_system_version_fails() {
    return false;
}
#endif
