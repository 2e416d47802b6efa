#include "platform/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#ifdef WOM_TEST_HOOKS
#include <malloc.h>
#endif

#include "platform/errors.h"

// Small blocks are recycled through a per-thread cache, except under a sanitizer, which must
// see every block come and go to find a use after free.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WOM_BLOCK_CACHE 0
#elif defined(_WIN32)
// mingw's thread_local goes through emulated TLS, whose per-thread storage may be gone before
// the cache's end-of-thread destructor runs: processes crashed on their way out.
#define WOM_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define WOM_BLOCK_CACHE 0
#endif
#endif
#ifndef WOM_BLOCK_CACHE
#define WOM_BLOCK_CACHE 1
#endif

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
void count_block(int32_t delta) {
    g_live.fetch_add(delta, std::memory_order_relaxed);
}
std::atomic<PlatFreeWatcher> g_free_watcher{nullptr};
std::atomic<void*> g_free_watcher_context{nullptr};
#else
constexpr bool injected_failure() {
    return false;
}
constexpr void count_block(int32_t) {}
#endif

// Shows a block to the test watcher before it goes (defined below, a no-op without hooks).
void watch_free(void* block);

#if WOM_BLOCK_CACHE
// A parsed document is thousands of blocks of a few dozen bytes, made and freed together; the
// C library's allocator sorts and merges each of them. Here every block carries a header with
// its size class, and a freed small block waits on its thread's list for the next request of
// its class: making and freeing one is a push and a pop. Blocks may be freed on any thread;
// each list is bounded, and what does not fit goes back to the C library.
constexpr uint32_t kClassStep = 16;
constexpr uint32_t kClasses = 32;  // blocks up to 512 bytes
constexpr uint32_t kLargestCached = kClassStep * kClasses;
constexpr uint32_t kCacheBytesPerThread = 4u << 20;  // a parsed megabyte is about 2 MB of blocks

// Sixteen bytes, so the block behind it keeps the alignment malloc gave the header.
struct BlockHeader {
    uint32_t size_class;  // 1..kClasses: capacity size_class * kClassStep; 0: a large block
    uint32_t unused[3];
};
static_assert(sizeof(BlockHeader) == 16);

struct FreeBlock {
    FreeBlock* next;
};

// Constant-initialised and trivially destructible, so reaching it costs no guard.
struct ThreadCache {
    FreeBlock* heads[kClasses];
    uint32_t bytes;
    bool flushed_at_exit;  // the thread is ending: nothing is kept any more
    bool registered;
};
thread_local ThreadCache t_cache{};

// Gives the thread's cached blocks back when the thread ends.
struct CacheFlusher {
    volatile bool armed;
    ~CacheFlusher() {
        ThreadCache& cache = t_cache;
        for (FreeBlock*& head : cache.heads) {
            while (head) {
                FreeBlock* block = head;
                head = block->next;
                std::free(reinterpret_cast<BlockHeader*>(block) - 1);
            }
        }
        cache.bytes = 0;
        cache.flushed_at_exit = true;
    }
};
thread_local CacheFlusher t_flusher;

BlockHeader* header_of(void* block) {
    return static_cast<BlockHeader*>(block) - 1;
}

void* with_header(uint32_t size_class, size_t capacity) {
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + capacity));
    if (!header) {
        return nullptr;
    }
    header->size_class = size_class;
    return header + 1;
}

// Pushes a block onto its class's list; the caller has checked that it may.
void push_block(ThreadCache& cache, void* block, uint32_t size_class) {
    auto* free_block = static_cast<FreeBlock*>(block);
    free_block->next = cache.heads[size_class - 1];
    cache.heads[size_class - 1] = free_block;
    cache.bytes += size_class * kClassStep;
}

// Whether a freed block of this class goes onto the thread's list.
bool cacheable(const ThreadCache& cache, uint32_t size_class) {
    return size_class != 0 && !cache.flushed_at_exit &&
           cache.bytes + size_class * kClassStep <= kCacheBytesPerThread;
}

// The ways out of the cache's paths that call elsewhere are kept out of line, so a push or a
// pop saves no registers and sets up no frame: a parse makes and frees a block per element.
[[gnu::noinline]] void* fresh_block(uint32_t size_class, size_t capacity) {
    return with_header(size_class, capacity);
}

[[gnu::noinline]] void free_slowly(void* block) {
    BlockHeader* header = header_of(block);
    ThreadCache& cache = t_cache;
    if (!cacheable(cache, header->size_class)) {
        std::free(header);
        return;
    }
    cache.registered = true;
    t_flusher.armed = true;  // its first use registers its destructor for this thread
    push_block(cache, block, header->size_class);
}

void* raw_alloc(uint32_t size) {
    if (size > kLargestCached) {
        return fresh_block(0, size);
    }
    const uint32_t size_class = size == 0 ? 1 : (size + kClassStep - 1) / kClassStep;
    ThreadCache& cache = t_cache;
    FreeBlock*& head = cache.heads[size_class - 1];
    if (FreeBlock* block = head) {
        head = block->next;
        cache.bytes -= size_class * kClassStep;
        return block;
    }
    return fresh_block(size_class, size_class * kClassStep);
}

void raw_free(void* block) {
    const uint32_t size_class = header_of(block)->size_class;
    ThreadCache& cache = t_cache;
    if (!cache.registered || !cacheable(cache, size_class)) {
        free_slowly(block);
        return;
    }
    push_block(cache, block, size_class);
}

// Block is not null and size is not 0.
void* raw_realloc(void* block, uint32_t size) {
    BlockHeader* header = header_of(block);
    const uint32_t size_class = header->size_class;
    if (size_class != 0 && size <= size_class * kClassStep) {
        return block;  // still fits its class
    }
    if (size_class == 0 && size > kLargestCached) {
        auto* grown = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + size));
        return grown ? grown + 1 : nullptr;
    }
    // Between a class and a large block: a large one shrinking below the classes holds more
    // than size bytes, a class block growing out of its class holds fewer.
    void* moved = raw_alloc(size);
    if (!moved) {
        return nullptr;
    }
    const uint32_t old_capacity = size_class * kClassStep;
    std::memcpy(moved, block, size_class == 0 || size < old_capacity ? size : old_capacity);
    watch_free(block);
    raw_free(block);
    return moved;
}
#else
void* raw_alloc(uint32_t size) {
    // malloc(0) may give null; a zero-sized request still gets a block of its own.
    return std::malloc(size == 0 ? 1 : size);
}
void raw_free(void* block) {
    std::free(block);
}
void* raw_realloc(void* block, uint32_t size) {
    return std::realloc(block, size);
}
#endif

#ifdef WOM_TEST_HOOKS
// The bytes the allocator holds for a block of this layer.
uint32_t held_size(void* block) {
#if WOM_BLOCK_CACHE
    const BlockHeader* header = header_of(block);
    if (header->size_class != 0) {
        return header->size_class * kClassStep;
    }
    return static_cast<uint32_t>(malloc_usable_size(header_of(block)) - sizeof(BlockHeader));
#elif defined(_WIN32)
    return static_cast<uint32_t>(_msize(block));
#else
    return static_cast<uint32_t>(malloc_usable_size(block));
#endif
}

void watch_free(void* block) {
    if (PlatFreeWatcher watcher = g_free_watcher.load()) {
        watcher(g_free_watcher_context.load(), static_cast<const uint8_t*>(block),
                held_size(block));
    }
}
#else
void watch_free(void*) {}
#endif

// Every block that leaves this layer goes through here.
void give_back(void* block) {
    watch_free(block);
    count_block(-1);
    raw_free(block);
}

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

bool plat_mem_started() {
    return g_started != 0;
}

void* plat_alloc(uint32_t size) {
    if (!g_started || injected_failure()) {
        return nullptr;
    }
    void* block = raw_alloc(size);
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
            give_back(block);
        }
        return nullptr;
    }
    if (injected_failure()) {
        return nullptr;
    }
    if (!block) {
        void* fresh = raw_alloc(size);
        if (fresh) {
            count_block(1);
        }
        return fresh;
    }
    return raw_realloc(block, size);
}

uint32_t plat_free(void* block) {
    if (!g_started) {
        return kMemNotStarted;
    }
    if (block) {
        give_back(block);
    }
    return kPlatOk;
}

void plat_free_secret(char* text) {
    if (text != nullptr) {
        plat_mem_wipe(text, static_cast<uint32_t>(std::strlen(text)));
        (void)plat_free(text);  // fails only once the layer has stopped: nothing left to tell
    }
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

void plat_mem_wipe(void* dst, uint32_t n) {
#if defined(__GNUC__)
    // A plain fill the compiler is told reads the memory afterwards, so it cannot drop it as a
    // dead store; a byte at a time through volatile cost an upload tens of thousands of
    // instructions (every exponentiation wipes its table).
    if (n != 0) {
        std::memset(dst, 0, n);
        __asm__ __volatile__("" : : "r"(dst) : "memory");
    }
#else
    volatile uint8_t* p = static_cast<volatile uint8_t*>(dst);
    for (uint32_t i = 0; i < n; ++i) {
        p[i] = 0;
    }
#endif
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

uint32_t plat_test_allocation_count() {
    return g_attempts.load();
}
void plat_test_reset_allocation_count() {
    g_attempts.store(0);
}
int32_t plat_test_live_blocks() {
    return g_live.load();
}
void plat_test_watch_frees(PlatFreeWatcher watcher, void* context) {
    g_free_watcher_context.store(context);
    g_free_watcher.store(watcher);
}
#endif
