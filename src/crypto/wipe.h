// Clearing key material in a way the optimiser may not drop: the cipher library's name for the
// memory layer's wipe, kept for the service's key handling.
#pragma once

#include <cstdint>

#include "platform/memory.h"

inline void crypt_wipe(void* data, uint32_t length) {
    plat_mem_wipe(data, length);
}
