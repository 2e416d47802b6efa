#include "platform/os/dynlib.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "platform/os/load_error.h"
#include "platform/utf_convert.h"

#ifdef WOM_TEST_HOOKS
namespace {
// Both counters record successes only, so tests can compare them to find unbalanced loads.
std::atomic<uint32_t> loads{0};
std::atomic<uint32_t> unloads{0};
}  // namespace

uint32_t os_test_library_loads() {
    return loads.load();
}
uint32_t os_test_library_unloads() {
    return unloads.load();
}
#endif

OsLibrary os_library_load(const char16_t* path) {
    os_load_error_set(nullptr);
    std::string native;
    if (!plat_utf16_to_utf8(path, &native) || native.empty()) {
        os_load_error_set("the path cannot be named on this system");
        return nullptr;
    }
    // RTLD_LOCAL keeps two plug-ins' same-named exports apart, as separate DLLs would be.
    auto library = static_cast<OsLibrary>(dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (library == nullptr) {
        const char* reason = dlerror();
        os_load_error_set(reason != nullptr ? reason : "");
    }
#ifdef WOM_TEST_HOOKS
    if (library != nullptr) {
        loads.fetch_add(1);
    }
#endif
    return library;
}

const char* os_library_load_error() {
    return os_load_error_get();
}

void* os_library_symbol(OsLibrary library, const char* name) {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(library, name);
}

// True means dlclose accepted the handle; the library may stay mapped while other loads hold it.
bool os_library_unload(OsLibrary library) {
    if (library == nullptr) {
        return false;
    }
    bool unloaded = dlclose(library) == 0;
#ifdef WOM_TEST_HOOKS
    if (unloaded) {
        unloads.fetch_add(1);
    }
#endif
    return unloaded;
}

bool os_library_is_loaded(const char16_t* path) {
    std::string native;
    if (!plat_utf16_to_utf8(path, &native) || native.empty()) {
        return false;
    }
    // RTLD_NOLOAD returns a handle only if the library is already resident, so asking never runs
    // its initialisers.
    void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);  // RTLD_NOLOAD still took a load
    return true;
}

bool os_library_pin_self() {
    static std::atomic<bool> pinned{false};
    if (pinned.load()) {
        return true;
    }
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&os_library_pin_self), &self) == 0 ||
        self.dli_fname == nullptr) {
        return false;
    }
    // The load is never given back: with RTLD_NODELETE not even the host's last dlclose unmaps
    // the library. For code linked into the program itself this finds the program, which
    // stays mapped anyway.
    void* handle = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    if (handle == nullptr) {
        return false;
    }
    pinned.store(true);
    return true;
}
