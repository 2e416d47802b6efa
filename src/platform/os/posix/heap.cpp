#include "platform/os/heap.h"

#include <malloc.h>

namespace {

constexpr int kMappedFrom = 256 * 1024;
constexpr int kMostArenas = 4;

}  // namespace

void os_heap_limit_caching() {
    // Each call only tunes the allocator; a refused one leaves its default.
    (void)mallopt(M_MMAP_THRESHOLD, kMappedFrom);
    (void)mallopt(M_ARENA_MAX, kMostArenas);
}

void os_heap_release_free() {
    (void)malloc_trim(0);  // 1 when something was given back, 0 when there was nothing
}
