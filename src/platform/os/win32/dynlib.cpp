#include "platform/os/dynlib.h"

#include <windows.h>

#include <atomic>

namespace {

#ifdef WOM_TEST_HOOKS
std::atomic<uint32_t> loads{0};
std::atomic<uint32_t> unloads{0};
#endif

// A path with an unpaired surrogate names no file the loader could find by it.
bool well_formed(const char16_t* path) {
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    for (const char16_t* p = path; *p != 0; ++p) {
        if (*p >= 0xD800 && *p <= 0xDBFF) {
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) {
                return false;
            }
            ++p;
        } else if (*p >= 0xDC00 && *p <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace

#ifdef WOM_TEST_HOOKS
uint32_t os_test_library_loads() {
    return loads.load();
}
uint32_t os_test_library_unloads() {
    return unloads.load();
}
#endif

OsLibrary os_library_load(const char16_t* path) {
    if (!well_formed(path)) {
        return nullptr;
    }
    // No "cannot find the library" box for the user of the host: a failed load is reported.
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(path));
    SetThreadErrorMode(previous, nullptr);
#ifdef WOM_TEST_HOOKS
    if (module != nullptr) {
        loads.fetch_add(1);
    }
#endif
    return reinterpret_cast<OsLibrary>(module);
}

void* os_library_symbol(OsLibrary library, const char* name) {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

bool os_library_unload(OsLibrary library) {
    if (library == nullptr) {
        return false;
    }
    const bool unloaded = FreeLibrary(reinterpret_cast<HMODULE>(library)) != 0;
#ifdef WOM_TEST_HOOKS
    if (unloaded) {
        unloads.fetch_add(1);
    }
#endif
    return unloaded;
}

bool os_library_is_loaded(const char16_t* path) {
    if (!well_formed(path)) {
        return false;
    }
    return GetModuleHandleW(reinterpret_cast<const wchar_t*>(path)) != nullptr;
}

bool os_library_pin_self() {
    // Each thread of the library holds its own reference (os_thread_start).
    return true;
}
