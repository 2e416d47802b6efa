#include "platform/os/file_rename.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/os/codepage.h"

namespace {

// A path with a unit UTF-8 cannot carry would name another file, so it is refused.
bool to_narrow(const char16_t* path, char* out) {
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    bool replaced = false;
    int32_t n = os_wide_to_multibyte(kCodePageUtf8, path, -1, out, PATH_MAX, &replaced);
    return n != 0 && !replaced;
}

}  // namespace

int32_t os_file_rename_wide(const char16_t* from, const char16_t* to) {
    char narrow_from[PATH_MAX];
    char narrow_to[PATH_MAX];
    if (!to_narrow(from, narrow_from) || !to_narrow(to, narrow_to)) {
        errno = EINVAL;
        return -1;
    }
    // POSIX rename would silently replace an existing target; a link fails instead, which is
    // what the Windows run-time does. Where links are not offered, fall back to a checked
    // rename.
    if (::link(narrow_from, narrow_to) == 0) {
        if (::unlink(narrow_from) == 0) {
            return 0;
        }
        int saved = errno;
        ::unlink(narrow_to);
        errno = saved;
        return -1;
    }
    if (errno == EEXIST) {
        return -1;
    }
    if (::access(narrow_to, F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(narrow_from, narrow_to) == 0 ? 0 : -1;
}
