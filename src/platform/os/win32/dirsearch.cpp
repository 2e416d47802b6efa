#include "platform/os/dirsearch.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/os/find_names.h"

namespace {

// The name part of the pattern: what follows the last separator of either kind.
const char16_t* name_part(const char16_t* pattern) {
    const char16_t* name = pattern;
    for (const char16_t* p = pattern; *p != 0; ++p) {
        if (*p == u'\\' || *p == u'/' || (*p == u':' && p == pattern + 1)) {
            name = p + 1;
        }
    }
    return name;
}

}  // namespace

OsFind os_find_first(const char16_t* pattern, OsFindData* data) {
    if (data == nullptr || pattern == nullptr) {
        return nullptr;
    }
    const char16_t* name_pattern = name_part(pattern);
    if (*name_pattern == 0) {
        return nullptr;
    }
    WIN32_FIND_DATAW found;
    HANDLE handle = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern), &found);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    try {
        auto search = std::make_unique<OsFindTag>();
        do {
            // The system also matches short 8.3 names ("*.dll" finds "a.dllx" that way) and
            // folds beyond ASCII; the seam's own rule decides, on the long name.
            const auto* name = reinterpret_cast<const char16_t*>(found.cFileName);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                std::char_traits<char16_t>::length(name) >= kOsFindNameCapacity ||
                !os_name_matches(name, name_pattern)) {
                continue;
            }
            search->names.emplace_back(name);
        } while (FindNextFileW(handle, &found));
        FindClose(handle);
        handle = INVALID_HANDLE_VALUE;
        if (search->names.empty()) {
            return nullptr;
        }
        // The system's order depends on the file system; code-unit order is the same everywhere.
        std::sort(search->names.begin(), search->names.end());
        find_deliver(search.get(), data);
        return search.release();
    } catch (const std::bad_alloc&) {
        if (handle != INVALID_HANDLE_VALUE) {
            FindClose(handle);
        }
        return nullptr;
    }
}

bool os_find_next(OsFind search, OsFindData* data) {
    if (search == nullptr || data == nullptr) {
        return false;
    }
    return find_deliver(search, data);
}

void os_find_close(OsFind search) {
    delete search;
}
