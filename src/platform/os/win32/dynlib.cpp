#include "platform/os/dynlib.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/os/load_error.h"

namespace {

// The system's text for a code, in UTF-8 and without its closing line end.
std::string system_words(DWORD code) {
    wchar_t* wide = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    std::string text;
    if (length > 0 && wide != nullptr) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        if (size > 0) {
            text.resize(static_cast<size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), size,
                                nullptr, nullptr);
        }
    }
    LocalFree(wide);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(code) : text;
}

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
            // Reading p[1] stays in bounds because *p is not the terminator; a high half at the
            // very end meets the 0 there and is refused.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) {
                return false;
            }
            // Steps over the low half, which the next round would otherwise take for an unpaired
            // one.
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
    os_load_error_set(nullptr);
    if (!well_formed(path)) {
        os_load_error_set("the path is not well-formed UTF-16");
        return nullptr;
    }
    // No "cannot find the library" box for the user of the host: a failed load is reported.
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>(path));
    const DWORD failure = module == nullptr ? GetLastError() : 0;
    SetThreadErrorMode(previous, nullptr);
    if (module == nullptr) {
        os_load_error_set(system_words(failure).c_str());
    }
#ifdef WOM_TEST_HOOKS
    if (module != nullptr) {
        loads.fetch_add(1);
    }
#endif
    return reinterpret_cast<OsLibrary>(module);
}

const char* os_library_load_error() {
    return os_load_error_get();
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
    // Gives back one reference. A library loaded twice stays mapped after the first unload, which
    // still returns true.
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
    // Takes no reference, so the answer can be outdated as soon as another thread unloads the
    // library.
    return GetModuleHandleW(reinterpret_cast<const wchar_t*>(path)) != nullptr;
}

bool os_library_pin_self() {
    // Each thread of the library holds its own reference (os_thread_start).
    return true;
}
