#include "platform/os/dynlib.h"

#include <dlfcn.h>

#include <atomic>
#include <string>

#include "platform/utf_convert.h"

namespace {
// A plain buffer, not a std::string: a thread_local with a destructor makes the C run-time hold
// the library loaded until the thread ends, so a host thread that ever loaded a plug-in through
// the module would keep the module mapped after its last unload.
constexpr size_t kLoadErrorRoom = 512;
thread_local char load_error[kLoadErrorRoom];

void set_load_error(const char* reason) {
    size_t length = 0;
    if (reason != nullptr) {
        while (reason[length] != '\0' && length + 1 < kLoadErrorRoom) {
            load_error[length] = reason[length];
            ++length;
        }
    }
    load_error[length] = '\0';
}
}  // namespace

#ifdef WOM_TEST_HOOKS
namespace {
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
    set_load_error(nullptr);
    std::string native;
    if (!plat_utf16_to_utf8(path, &native) || native.empty()) {
        set_load_error("the path cannot be named on this system");
        return nullptr;
    }
    // RTLD_LOCAL keeps two plug-ins' same-named exports apart, as separate DLLs would be.
    auto library = static_cast<OsLibrary>(dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (library == nullptr) {
        const char* reason = dlerror();
        set_load_error(reason != nullptr ? reason : "");
    }
#ifdef WOM_TEST_HOOKS
    if (library != nullptr) {
        loads.fetch_add(1);
    }
#endif
    return library;
}

const char* os_library_load_error() {
    return load_error;
}

void* os_library_symbol(OsLibrary library, const char* name) {
    if (library == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(library, name);
}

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
