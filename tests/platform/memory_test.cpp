#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/strings.h"
#include "support/codes.h"

TEST(Memory, AllocationFollowsTheStartedFlag) {
    EXPECT_EQ(plat_alloc(16), nullptr);
    EXPECT_EQ(plat_realloc(nullptr, 16), nullptr);
    EXPECT_CODE(plat_free(nullptr), kMemNotStarted);

    ASSERT_CODE(plat_mem_init(), kPlatOk);
    EXPECT_CODE(plat_mem_init(), kMemAlreadyStarted);
    void* block = plat_alloc(16);
    ASSERT_NE(block, nullptr);
    void* grown = plat_realloc(block, 4096);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(plat_realloc(grown, 0), nullptr);  // size 0 releases
    EXPECT_CODE(plat_free(nullptr), kPlatOk);

    void* kept = plat_alloc(8);
    ASSERT_CODE(plat_mem_shutdown(), kPlatOk);
    EXPECT_CODE(plat_mem_shutdown(), kMemNotStarted);
    EXPECT_EQ(plat_alloc(16), nullptr);
    // While stopped a free is refused and the block survives; released once restarted.
    EXPECT_CODE(plat_free(kept), kMemNotStarted);
    ASSERT_CODE(plat_mem_init(), kPlatOk);
    EXPECT_CODE(plat_free(kept), kPlatOk);
    // The case may have stopped it already; the fixture only makes sure.
    (void)plat_mem_shutdown();
}

TEST(Memory, StrdupOfNullAllocatesNothing) {
    ASSERT_CODE(plat_mem_init(), kPlatOk);
#ifdef WOM_TEST_HOOKS
    plat_test_reset_allocation_count();
#endif
    EXPECT_EQ(plat_strdup(nullptr), nullptr);
#ifdef WOM_TEST_HOOKS
    EXPECT_EQ(plat_test_allocation_count(), 0u);
#endif
    char* copy = plat_strdup("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    plat_free(copy);
    // The case may have stopped it already; the fixture only makes sure.
    (void)plat_mem_shutdown();
}

TEST(Memory, CompareCopyFill) {
    const uint8_t a[] = {1, 2, 0x80};
    const uint8_t b[] = {1, 2, 0x7F};
    EXPECT_EQ(plat_mem_compare(a, b, 3), 1);  // unsigned bytes
    EXPECT_EQ(plat_mem_compare(b, a, 3), -1);
    EXPECT_EQ(plat_mem_compare(a, b, 2), 0);
    EXPECT_EQ(plat_mem_compare(a, b, 0), 0);
    uint8_t buf[4] = {};
    plat_mem_fill(buf, 0x1AB, 3);  // low 8 bits only
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(buf[2], 0xAB);
    EXPECT_EQ(buf[3], 0);
    plat_mem_copy(buf, a, 3);
    EXPECT_EQ(plat_mem_compare(buf, a, 3), 0);
}

// Small blocks are recycled by size class and large ones go to the C library; a block that
// grows or shrinks across those bounds keeps its bytes.
TEST(Memory, ReallocKeepsTheBytesAcrossEverySizeBound) {
    ASSERT_CODE(plat_mem_init(), kPlatOk);
    const uint32_t sizes[] = {1,    15,  16,  17,  31, 32, 100,   511, 512, 513,
                              4096, 513, 512, 300, 16, 1,  70000, 20,  0};
    auto* block = static_cast<uint8_t*>(plat_alloc(0));
    ASSERT_NE(block, nullptr);
    uint32_t held = 0;
    for (uint32_t size : sizes) {
        auto* grown = static_cast<uint8_t*>(plat_realloc(block, size));
        if (size == 0) {
            EXPECT_EQ(grown, nullptr);
            break;
        }
        ASSERT_NE(grown, nullptr) << size;
        const uint32_t kept = held < size ? held : size;
        for (uint32_t i = 0; i < kept; ++i) {
            ASSERT_EQ(grown[i], static_cast<uint8_t>(i * 7 + 1)) << size << " at " << i;
        }
        for (uint32_t i = 0; i < size; ++i) {
            grown[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        block = grown;
        held = size;
    }
    EXPECT_CODE(plat_mem_shutdown(), kPlatOk);
}

// Blocks made on one thread and freed on another, in both directions, while both threads also
// recycle their own; a block handed out twice would show as overwritten contents.
TEST(Memory, BlocksMayBeFreedOnAnyThread) {
    ASSERT_CODE(plat_mem_init(), kPlatOk);
    constexpr int kBlocks = 2000;
    std::vector<char*> mine, theirs;
    for (int i = 0; i < kBlocks; ++i) {
        mine.push_back(static_cast<char*>(plat_alloc(static_cast<uint32_t>(8 + i % 600))));
        ASSERT_NE(mine.back(), nullptr);
        std::memset(mine.back(), 'm', 8);
    }
    std::thread worker([&] {
        for (char* p : mine) {
            EXPECT_CODE(plat_free(p), kPlatOk);
        }
        for (int i = 0; i < kBlocks; ++i) {
            auto* p = static_cast<char*>(plat_alloc(static_cast<uint32_t>(8 + i % 600)));
            ASSERT_NE(p, nullptr);
            std::memset(p, 't', 8);
            theirs.push_back(p);
        }
    });
    worker.join();  // its cache is given back as it ends
    std::vector<char*> again;
    for (int i = 0; i < kBlocks; ++i) {
        again.push_back(static_cast<char*>(plat_alloc(static_cast<uint32_t>(8 + i % 600))));
        ASSERT_NE(again.back(), nullptr);
        std::memset(again.back(), 'a', 8);
    }
    for (char* p : theirs) {
        EXPECT_EQ(std::memcmp(p, "tttttttt", 8), 0);
        plat_free(p);
    }
    for (char* p : again) {
        EXPECT_EQ(std::memcmp(p, "aaaaaaaa", 8), 0);
        plat_free(p);
    }
    EXPECT_CODE(plat_mem_shutdown(), kPlatOk);
}

#ifdef WOM_TEST_HOOKS
TEST(Memory, InjectedFailureHitsTheNthAllocationOnce) {
    ASSERT_CODE(plat_mem_init(), kPlatOk);
    plat_test_fail_allocation(3, false);
    void* first = plat_alloc(1);
    void* second = plat_realloc(nullptr, 1);
    void* third = plat_alloc(1);
    void* fourth = plat_alloc(1);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    for (void* p : {first, second, fourth}) plat_free(p);
    // The case may have stopped it already; the fixture only makes sure.
    (void)plat_mem_shutdown();
}

TEST(Memory, InjectedFailureCanStickAndCountsLiveBlocks) {
    ASSERT_CODE(plat_mem_init(), kPlatOk);
    int32_t live = plat_test_live_blocks();
    plat_test_fail_allocation(2, true);
    void* first = plat_alloc(1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(plat_alloc(1), nullptr);
    EXPECT_EQ(plat_alloc(1), nullptr);
    // A failed growth keeps the old block valid.
    EXPECT_EQ(plat_realloc(first, 64), nullptr);
    plat_test_clear_allocation_failure();
    EXPECT_EQ(plat_test_live_blocks(), live + 1);
    plat_free(first);
    EXPECT_EQ(plat_test_live_blocks(), live);
    // The case may have stopped it already; the fixture only makes sure.
    (void)plat_mem_shutdown();
}
#endif
