// The running system's identity and version.
#pragma once

#include <cstdint>

struct OsVersion {
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    bool nt_family;  // the Windows NT platform family (wide file functions available)
    char name[65];   // the system's own name for itself, e.g. "Linux"
};

bool os_system_version(OsVersion* version);
/* False when the system will not tell; version then holds zeros. */

#ifdef WOM_TEST_HOOKS
void os_test_fail_system_version(bool fail);
/* Makes os_system_version fail until switched back, so callers' failure paths can be reached. */
#endif
