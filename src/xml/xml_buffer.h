// The growable byte buffer rendering writes into. It grows by at least its fixed step, so a
// document of n bytes costs about n / step reallocations.
#pragma once

#include <cstdint>

#include "platform/checked.h"

struct uXMLBuffer {
    char* data;
    uint32_t used;
    uint32_t capacity;
    uint32_t growth_step;
};

// Null when either allocation fails (nothing then stays allocated).
uXMLBuffer* uXMLBufferCreate(uint32_t initial_capacity, uint32_t growth_step);
WOM_WUR uint32_t uXMLBufferAppend(uXMLBuffer* buffer, const void* bytes, uint32_t length);
WOM_WUR uint32_t uXMLBufferAppendStr(uXMLBuffer* buffer, const char* text);
// Frees the record and hands over the data block (freed with plat_free).
char* uXMLBufferDetach(uXMLBuffer* buffer);
void uXMLBufferFree(uXMLBuffer* buffer);
