// The system loader's reason for a library that did not load, in words.
#pragma once

#include <string>

#include "platform/os/dynlib.h"

// Why the calling thread's last load of path failed, without the path the loader's message
// repeats at its start.
inline std::string loader_reason(const std::string& path) {
    std::string reason = os_library_load_error();
    const std::string repeated = path + ": ";
    if (reason.compare(0, repeated.size(), repeated) == 0) {
        reason.erase(0, repeated.size());
    }
    return reason.empty() ? "the system gave no reason" : reason;
}
