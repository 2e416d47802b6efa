// The lower layers' allocator and byte-block helpers. Every block of the protocol, XML, cipher
// and network code comes from here, so a block made by one area may be freed by another, on
// any thread. A block goes back only through plat_free or plat_realloc: it is not the C
// library's (small ones are kept in a per-thread cache for reuse).
#pragma once

#include <cstdint>

uint32_t plat_mem_init();
uint32_t plat_mem_shutdown();
bool plat_mem_started();

// Null when the layer is not started or memory is exhausted.
void* plat_alloc(uint32_t size);
// C realloc semantics; refuses (null, block untouched) while not started.
void* plat_realloc(void* block, uint32_t size);
// Refuses with kMemNotStarted while not started; a null block is ignored.
uint32_t plat_free(void* block);

int16_t plat_mem_compare(const void* a, const void* b, uint32_t n);
void plat_mem_copy(void* dst, const void* src, uint32_t n);
void plat_mem_fill(void* dst, int value, uint32_t n);

#ifdef WOM_TEST_HOOKS
// Failure injection for tests: the n-th allocation from now (1 = the next one) fails; with
// every_after set, every allocation from then on fails too. Counts plat_alloc and the
// allocating forms of plat_realloc, from any thread.
void plat_test_fail_allocation(uint32_t n, bool every_after);
void plat_test_clear_allocation_failure();
// Allocations attempted since the last reset, and blocks currently outstanding.
uint32_t plat_test_allocation_count();
void plat_test_reset_allocation_count();
int32_t plat_test_live_blocks();
#endif
