#include "platform/os/executable.h"

#include <unistd.h>

bool os_executable_path(char* path, uint32_t room) {
    if (path == nullptr || room == 0) {
        return false;
    }
    path[0] = 0;
    const ssize_t length = readlink("/proc/self/exe", path, room);
    if (length <= 0 || static_cast<uint32_t>(length) >= room) {
        path[0] = 0;
        return false;
    }
    path[length] = 0;
    return true;
}
