// Reading key texts without trusting their length.
#pragma once

#include <cstdint>

// True when text holds at least length characters before any terminator; reads no further.
inline bool crypt_key_text_fits(const char* text, uint32_t length) {
    if (text == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '\0') {
            return false;
        }
    }
    return true;
}
