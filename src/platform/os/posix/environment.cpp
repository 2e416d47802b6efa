/*
 * Sets a process environment variable, overwriting any existing value.
 */
#include "platform/os/environment.h"

#include <cstdlib>

bool os_set_environment(const char* name, const char* value) {
    return name != nullptr && value != nullptr && setenv(name, value, 1) == 0;
}
