#include "platform/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"

namespace {

// Written only at attach and detach, when no other thread of the module runs.
uint8_t g_started = 0;

#ifdef WOM_TEST_HOOKS
std::atomic<uint32_t> g_fail_countdown{0};
std::atomic<bool> g_fail_every_after{false};
std::atomic<bool> g_failing{false};
std::atomic<uint32_t> g_attempts{0};
std::atomic<int32_t> g_live{0};

bool injected_failure() {
    g_attempts.fetch_add(1, std::memory_order_relaxed);
    if (g_failing.load()) {
        return true;
    }
    uint32_t left = g_fail_countdown.load();
    while (left != 0) {
        if (g_fail_countdown.compare_exchange_weak(left, left - 1)) {
            if (left == 1) {
                if (g_fail_every_after.load()) {
                    g_failing.store(true);
                }
                return true;
            }
            return false;
        }
    }
    return false;
}
void count_block(int32_t delta) { g_live.fetch_add(delta, std::memory_order_relaxed); }
#else
constexpr bool injected_failure() { return false; }
constexpr void count_block(int32_t) {}
#endif

}  // namespace

uint32_t plat_mem_init() {
    if (g_started) {
        return kMemAlreadyStarted;
    }
    g_started = 1;
    return kPlatOk;
}

uint32_t plat_mem_shutdown() {
    if (!g_started) {
        return kMemNotStarted;
    }
    g_started = 0;
    return kPlatOk;
}

bool plat_mem_started() { return g_started != 0; }

void* plat_alloc(uint32_t size) {
    if (!g_started || injected_failure()) {
        return nullptr;
    }
    // malloc(0) may give null; a zero-sized request still gets a block of its own.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block) {
        count_block(1);
    }
    return block;
}

void* plat_realloc(void* block, uint32_t size) {
    if (!g_started) {
        return nullptr;
    }
    if (size == 0) {
        if (block) {
            count_block(-1);
        }
        std::free(block);
        return nullptr;
    }
    if (injected_failure()) {
        return nullptr;
    }
    void* grown = std::realloc(block, size);
    if (grown && !block) {
        count_block(1);
    }
    return grown;
}

uint32_t plat_free(void* block) {
    if (!g_started) {
        return kMemNotStarted;
    }
    if (block) {
        count_block(-1);
        std::free(block);
    }
    return kPlatOk;
}

int16_t plat_mem_compare(const void* a, const void* b, uint32_t n) {
    if (n == 0) {
        return 0;
    }
    int r = std::memcmp(a, b, n);
    return static_cast<int16_t>((r > 0) - (r < 0));
}

void plat_mem_copy(void* dst, const void* src, uint32_t n) {
    if (n) {
        std::memcpy(dst, src, n);
    }
}

void plat_mem_fill(void* dst, int value, uint32_t n) {
    if (n) {
        std::memset(dst, value & 0xFF, n);
    }
}

#ifdef WOM_TEST_HOOKS
void plat_test_fail_allocation(uint32_t n, bool every_after) {
    g_failing.store(false);
    g_fail_every_after.store(every_after);
    g_fail_countdown.store(n);
}

void plat_test_clear_allocation_failure() {
    g_fail_countdown.store(0);
    g_fail_every_after.store(false);
    g_failing.store(false);
}

uint32_t plat_test_allocation_count() { return g_attempts.load(); }
void plat_test_reset_allocation_count() { g_attempts.store(0); }
int32_t plat_test_live_blocks() { return g_live.load(); }
#endif
