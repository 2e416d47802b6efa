#include "platform/os/executable.h"

#include <windows.h>

#include <vector>

bool os_executable_path(char* path, uint32_t room) {
    if (path == nullptr || room == 0) {
        return false;
    }
    path[0] = 0;
    // Long paths are allowed up to 32,767 units.
    std::vector<wchar_t> wide(32768);
    const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0 || length >= wide.size()) {
        return false;
    }
    const int written = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), path,
                                            static_cast<int>(room - 1), nullptr, nullptr);
    if (written <= 0) {
        path[0] = 0;
        return false;
    }
    path[written] = 0;
    return true;
}
