#include "platform/os/environment.h"

#include <windows.h>

#include <cstdlib>

bool os_set_environment(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) {
        return false;
    }
    // The process block for what the system reads, and the run-time's copy for getenv, which
    // every library on the shared run-time DLL reads.
    return SetEnvironmentVariableA(name, value) != 0 && _putenv_s(name, value) == 0;
}
