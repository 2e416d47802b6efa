// Clearing key material in a way the optimiser may not drop.
#pragma once

#include <cstdint>

inline void crypt_wipe(void* data, uint32_t length) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) {
        p[i] = 0;
    }
}
