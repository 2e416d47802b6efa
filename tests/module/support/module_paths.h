// Where the build put the module libraries under test.
#pragma once

#include <string>

// The product library.
inline std::string module_library_path() {
    return WOM_MODULE_LIBRARY;
}

// The same library with the failure-injection hooks exported; empty when the build has none.
inline std::string hooks_library_path() {
#ifdef WOM_MODULE_HOOKS_LIBRARY
    return WOM_MODULE_HOOKS_LIBRARY;
#else
    return std::string();
#endif
}
