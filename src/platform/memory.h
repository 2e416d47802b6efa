// The lower layers' allocator and byte-block helpers. Every block of the protocol, XML, cipher
// and network code comes from here, so a block made by one area may be freed by another, on
// any thread. A block goes back only through plat_free or plat_realloc: it is not the C
// library's (small ones are kept in a per-thread cache for reuse).
#pragma once

#include <cstdint>

#include "platform/checked.h"

WOM_WUR uint32_t plat_mem_init();
/* Starts the allocator. kMemAlreadyStarted when started, else 0. */
WOM_WUR uint32_t plat_mem_shutdown();
/* Stops the allocator; blocks still out stay valid but can no longer be freed here.
   kMemNotStarted when not started, else 0. */
bool plat_mem_started();
/* True between plat_mem_init and plat_mem_shutdown. */

void* plat_alloc(uint32_t size);
/* A block of size bytes (a zero size still gets a block of its own), the caller's to free with
   plat_free. Null when the layer is not started or memory is exhausted. */
void* plat_realloc(void* block, uint32_t size);
/* C realloc semantics: block (null for a new one) grown or shrunk to size, its contents kept;
   the old pointer is invalid once a block is returned. A zero size frees block and gives null.
   Null with block untouched while not started or when memory is exhausted. */
uint32_t plat_free(void* block);
/* Frees a block from plat_alloc or plat_realloc; a null block is ignored. kMemNotStarted
   (nothing freed) while not started, else 0. */

int16_t plat_mem_compare(const void* a, const void* b, uint32_t n);
/* memcmp of n bytes as exactly -1, 0 or +1; 0 for n 0 (then a and b may be null). */
void plat_mem_copy(void* dst, const void* src, uint32_t n);
/* memcpy of n bytes into the caller's dst; nothing for n 0. The blocks must not overlap. */
void plat_mem_fill(void* dst, int value, uint32_t n);
/* n bytes of dst set to the low byte of value; nothing for n 0. */
void plat_mem_wipe(void* dst, uint32_t n);
/* n bytes of dst set to zero in a way the optimiser may not drop, for a secret about to go out
   of use; nothing for n 0. */
void plat_free_secret(char* text);
/* Wipes a zero-terminated text from plat_alloc (a password, a key text) up to its terminator,
   then frees it; a null text is ignored. */

#ifdef WOM_TEST_HOOKS
// Failure injection for tests. Counts plat_alloc and the allocating forms of plat_realloc,
// from any thread.
void plat_test_fail_allocation(uint32_t n, bool every_after);
/* The n-th allocation from now (1 = the next one) fails; with every_after, every allocation
   from then on fails too. */
void plat_test_clear_allocation_failure();
/* Allocations succeed again. */
uint32_t plat_test_allocation_count();
/* Allocations attempted since the last reset. */
void plat_test_reset_allocation_count();
/* Starts the count of attempts again from 0. */
int32_t plat_test_live_blocks();
/* Blocks currently outstanding. */

// Sees a block just before plat_free or plat_realloc gives it back: its first size bytes are
// what the heap (and a core dump of the process) would still hold of it. Called on the thread
// that frees; it must not allocate or free through this layer.
using PlatFreeWatcher = void (*)(void* context, const uint8_t* block, uint32_t size);
void plat_test_watch_frees(PlatFreeWatcher watcher, void* context);
/* From now on watcher (null: none) is called with context for every block given back, with the
   size the allocator holds for it (at least what was asked for). */
#endif
