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

uXMLBuffer* uXMLBufferCreate(uint32_t initial_capacity, uint32_t growth_step);
/* Null when either allocation fails (nothing then stays allocated). */
WOM_WUR uint32_t uXMLBufferAppend(uXMLBuffer* buffer, const void* bytes, uint32_t length);
/* Copies length bytes after used, growing as uXMLBufferReserve does. kXmlBufferBadArgument for a
   null buffer, or null bytes with a length; kXmlBufferNoMemory (buffer unchanged); else 0. */
WOM_WUR uint32_t uXMLBufferAppendStr(uXMLBuffer* buffer, const char* text);
/* Appends text without its terminator. kXmlBufferBadArgument for a null text, else as
   uXMLBufferAppend. */
WOM_WUR uint32_t uXMLBufferReserve(uXMLBuffer* buffer, uint32_t extra);
/* Makes room for at least extra more bytes after used, for a writer that fills data directly
   and advances used itself. Grows geometrically (by half the capacity, at least the step), so
   n bytes written in small pieces cost O(log n) reallocations. 0; kXmlBufferBadArgument for a
   null buffer; kXmlBufferNoMemory when the block cannot grow (the buffer is then unchanged). */
char* uXMLBufferDetach(uXMLBuffer* buffer);
/* Frees the record and hands over the data block (freed with plat_free). */
void uXMLBufferFree(uXMLBuffer* buffer);
/* Frees the record and its data block; null is ignored. */
