// The growable byte buffer rendering writes into. Appending grows it by at least its fixed step;
// reserving grows it geometrically.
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
// Makes room for at least extra more bytes after used, for a writer that fills data directly
// and advances used itself. Grows geometrically (by half the capacity, at least the step), so
// n bytes written in small pieces cost O(log n) reallocations. 0; kXmlBufferBadArgument for a
// null buffer; kXmlBufferNoMemory when the block cannot grow (the buffer is then unchanged).
WOM_WUR uint32_t uXMLBufferReserve(uXMLBuffer* buffer, uint32_t extra);
// Frees the record and hands over the data block (freed with plat_free).
char* uXMLBufferDetach(uXMLBuffer* buffer);
void uXMLBufferFree(uXMLBuffer* buffer);
