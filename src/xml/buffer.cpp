// The render buffer: appending grows the block by a fixed step or by the shortfall when that
// is more; reserving grows it geometrically.
#include "platform/memory.h"
#include "platform/strings.h"
#include "xml/xml_buffer.h"
#include "xml/xml_errors.h"

uXMLBuffer* uXMLBufferCreate(uint32_t initial_capacity, uint32_t growth_step) {
    auto* buffer = static_cast<uXMLBuffer*>(plat_alloc(sizeof(uXMLBuffer)));
    if (!buffer) {
        return nullptr;
    }
    buffer->data = static_cast<char*>(plat_alloc(initial_capacity));
    if (!buffer->data) {
        // The buffer is two blocks, so the header must be given back when the data block cannot be
        // had.
        plat_free(buffer);
        return nullptr;
    }
    buffer->used = 0;
    buffer->capacity = initial_capacity;
    buffer->growth_step = growth_step;
    return buffer;
}

uint32_t uXMLBufferAppend(uXMLBuffer* buffer, const void* bytes, uint32_t length) {
    if (!buffer || !bytes) {
        return kXmlBufferBadArgument;
    }
    if (length == 0) {
        return kXmlOk;
    }
    // used never exceeds capacity, so this cannot wrap.
    uint32_t room = buffer->capacity - buffer->used;
    if (room < length) {
        uint32_t shortfall = length - room;
        // With 100 bytes of capacity, 90 used and a step of 16, appending 30 falls short by 20, so
        // the block grows to 120; appending 15 falls short by 5 and grows by the step to 116.
        uint32_t grow = shortfall > buffer->growth_step ? shortfall : buffer->growth_step;
        // The 32-bit build must not wrap the new size around to a small block.
        if (grow > UINT32_MAX - buffer->capacity) {
            return kXmlBufferNoMemory;
        }
        auto* data = static_cast<char*>(plat_realloc(buffer->data, buffer->capacity + grow));
        if (!data) {
            return kXmlBufferNoMemory;
        }
        // The fields change only after the reallocation has succeeded, so a failed append leaves
        // the buffer as it was.
        buffer->data = data;
        buffer->capacity += grow;
    }
    plat_mem_copy(buffer->data + buffer->used, bytes, length);
    buffer->used += length;
    return kXmlOk;
}

// Makes room for extra more bytes without changing used, so a run of appends within that room
// needs no reallocation.
uint32_t uXMLBufferReserve(uXMLBuffer* buffer, uint32_t extra) {
    if (!buffer) {
        return kXmlBufferBadArgument;
    }
    const uint32_t room = buffer->capacity - buffer->used;
    if (room >= extra) {
        return kXmlOk;
    }
    // In 64 bits, so the 32-bit sizes cannot wrap around to a small block.
    const uint64_t needed = uint64_t{buffer->used} + extra;
    // Half as much again, but at least one growth step and at least what is needed. A capacity of
    // 100 with 90 used, a step of 20 and an extra of 30 needs 120 and gets 150.
    uint64_t capacity = uint64_t{buffer->capacity} + buffer->capacity / 2;
    if (capacity < uint64_t{buffer->capacity} + buffer->growth_step) {
        capacity = uint64_t{buffer->capacity} + buffer->growth_step;
    }
    if (capacity < needed) {
        capacity = needed;
    }
    // Only the spare growth is given up at the 32-bit limit: at a capacity of 3,000,000,000 the
    // half step overshoots, so the size is cut to UINT32_MAX if the needed bytes still fit.
    if (capacity > UINT32_MAX) {
        if (needed > UINT32_MAX) {
            return kXmlBufferNoMemory;
        }
        capacity = UINT32_MAX;
    }
    auto* data = static_cast<char*>(plat_realloc(buffer->data, static_cast<uint32_t>(capacity)));
    if (!data) {
        return kXmlBufferNoMemory;
    }
    buffer->data = data;
    buffer->capacity = static_cast<uint32_t>(capacity);
    return kXmlOk;
}

uint32_t uXMLBufferAppendStr(uXMLBuffer* buffer, const char* text) {
    if (!text) {
        return kXmlBufferBadArgument;
    }
    // The terminator is not appended, so successive texts join up.
    return uXMLBufferAppend(buffer, text, plat_strlen(text));
}

// The caller now owns the data block and the header is gone, so used must be read beforehand. No
// terminator is added here.
char* uXMLBufferDetach(uXMLBuffer* buffer) {
    if (!buffer) {
        return nullptr;
    }
    char* data = buffer->data;
    plat_free(buffer);
    return data;
}

void uXMLBufferFree(uXMLBuffer* buffer) {
    if (buffer) {
        plat_free(buffer->data);
        plat_free(buffer);
    }
}
