#include "platform/os/sysinfo.h"

#include <sys/utsname.h>

#include <cstring>

#include "platform/os/test_faults.h"

namespace {

// Reads the leading decimal number of text and moves past it and one following separator.
uint32_t take_number(const char** text) {
    uint32_t value = 0;
    const char* p = *text;
    while (*p >= '0' && *p <= '9') {
        if (value < 100000000u) {
            value = value * 10 + static_cast<uint32_t>(*p - '0');
        }
        ++p;
    }
    if (*p == '.' || *p == '-') {
        ++p;
    }
    *text = p;
    return value;
}

}  // namespace

bool os_system_version(OsVersion* version) {
    if (version == nullptr) {
        return false;
    }
    std::memset(version, 0, sizeof *version);
    struct utsname info;
    if (os_test_system_version_fails() || uname(&info) != 0) {
        return false;
    }
    // The release reads "6.1.0-13-amd64" and the like: major, minor, then the patch level.
    const char* release = info.release;
    version->major = take_number(&release);
    version->minor = take_number(&release);
    version->build = take_number(&release);
    version->nt_family = false;
    size_t length = strnlen(info.sysname, sizeof info.sysname);
    if (length >= sizeof version->name) {
        length = sizeof version->name - 1;
    }
    std::memcpy(version->name, info.sysname, length);  // the rest is already zero
    return true;
}
