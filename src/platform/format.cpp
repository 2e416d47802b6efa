#include "platform/format.h"

#include <cstdio>
#include <cstring>
#include <vector>

int32_t plat_vformat(char* buffer, uint32_t capacity, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed < 0) {
        return -1;
    }
    auto length = static_cast<uint32_t>(needed);
    if (length < capacity) {
        std::vsnprintf(buffer, capacity, format, args);
        return needed;
    }
    // Too long for a terminator: the caller gets the leading characters only.
    std::vector<char> whole(length + 1);
    std::vsnprintf(whole.data(), whole.size(), format, args);
    if (capacity) {
        std::memcpy(buffer, whole.data(), capacity);
    }
    return length == capacity ? static_cast<int32_t>(capacity) : -1;
}

int32_t plat_format(char* buffer, uint32_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t result = plat_vformat(buffer, capacity, format, args);
    va_end(args);
    return result;
}
