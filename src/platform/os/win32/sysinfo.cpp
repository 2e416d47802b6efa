#include "platform/os/sysinfo.h"

#include <windows.h>

#include <cstring>

#include "platform/os/test_faults.h"

bool os_system_version(OsVersion* version) {
    if (version == nullptr) {
        return false;
    }
    std::memset(version, 0, sizeof *version);
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    // Deprecated, and on newer systems it reports what the manifest allows; the module asks
    // only whether the wide file functions are there, which every NT-family answer means.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const bool ok = !os_test_system_version_fails() && GetVersionExA(&info) != 0;
#pragma GCC diagnostic pop
    if (!ok) {
        return false;
    }
    version->major = info.dwMajorVersion;
    version->minor = info.dwMinorVersion;
    version->build = info.dwBuildNumber;
    version->nt_family = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    static constexpr char kName[] = "Windows";
    std::memcpy(version->name, kName, sizeof kName);
    return true;
}
