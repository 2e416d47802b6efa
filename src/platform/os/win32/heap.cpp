#include "platform/os/heap.h"

#include <malloc.h>

void os_heap_limit_caching() {}

void os_heap_release_free() {
    (void)_heapmin();  // -1 only where the run-time has no such heap
}
