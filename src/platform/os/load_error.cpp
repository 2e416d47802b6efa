#include "platform/os/load_error.h"

#include <cstddef>

namespace {

// A plain buffer, not a std::string: a thread_local with a destructor makes the C run-time hold
// the library loaded until the thread ends, so a host thread that ever loaded a plug-in through
// the module would keep the module mapped after its last unload.
constexpr size_t kLoadErrorRoom = 512;
thread_local char t_load_error[kLoadErrorRoom];

}  // namespace

void os_load_error_set(const char* reason) {
    size_t length = 0;
    if (reason != nullptr) {
        while (reason[length] != '\0' && length + 1 < kLoadErrorRoom) {
            t_load_error[length] = reason[length];
            ++length;
        }
    }
    t_load_error[length] = '\0';
}

const char* os_load_error_get() {
    return t_load_error;
}
