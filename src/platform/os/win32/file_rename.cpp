#include "platform/os/file_rename.h"

#include <stdio.h>
#include <wchar.h>

#include <cerrno>

int32_t os_file_rename_wide(const char16_t* from, const char16_t* to) {
    if (from == nullptr || from[0] == 0 || to == nullptr || to[0] == 0) {
        errno = EINVAL;
        return -1;
    }
    // The run-time's rename refuses an existing target by itself.
    const int r =
        _wrename(reinterpret_cast<const wchar_t*>(from), reinterpret_cast<const wchar_t*>(to));
    return r == 0 ? 0 : -1;
}
