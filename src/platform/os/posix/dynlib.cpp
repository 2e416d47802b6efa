#include "platform/os/dynlib.h"

#include <dlfcn.h>

#include <string>

#include "platform/os/utf_convert.h"

OsLibrary os_library_load(const char16_t* path) {
    std::string native;
    if (!os_utf16_to_utf8(path, &native) || native.empty()) {
        return nullptr;
    }
    // RTLD_LOCAL keeps two plug-ins' same-named exports apart, as separate DLLs would be.
    return static_cast<OsLibrary>(dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL));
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
    return dlclose(library) == 0;
}

bool os_library_is_loaded(const char16_t* path) {
    std::string native;
    if (!os_utf16_to_utf8(path, &native) || native.empty()) {
        return false;
    }
    void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);  // RTLD_NOLOAD still took a load
    return true;
}
