#include "platform/format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    // Too long for a terminator: the caller gets the leading characters only, formatted into
    // one more byte than the room so the last character survives the terminator.
    if (capacity) {
        auto head = static_cast<char*>(std::malloc(size_t{capacity} + 1));
        if (!head) {
            return -1;
        }
        std::vsnprintf(head, size_t{capacity} + 1, format, args);
        std::memcpy(buffer, head, capacity);
        std::free(head);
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
