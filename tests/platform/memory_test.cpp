#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/strings.h"

TEST(Memory, AllocationFollowsTheStartedFlag) {
    EXPECT_EQ(plat_alloc(16), nullptr);
    EXPECT_EQ(plat_realloc(nullptr, 16), nullptr);
    EXPECT_EQ(plat_free(nullptr), kMemNotStarted);

    ASSERT_EQ(plat_mem_init(), 0u);
    EXPECT_EQ(plat_mem_init(), kMemAlreadyStarted);
    void* block = plat_alloc(16);
    ASSERT_NE(block, nullptr);
    void* grown = plat_realloc(block, 4096);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(plat_realloc(grown, 0), nullptr);  // size 0 releases
    EXPECT_EQ(plat_free(nullptr), 0u);

    void* kept = plat_alloc(8);
    ASSERT_EQ(plat_mem_shutdown(), 0u);
    EXPECT_EQ(plat_mem_shutdown(), kMemNotStarted);
    EXPECT_EQ(plat_alloc(16), nullptr);
    // While stopped a free is refused and the block survives; released once restarted.
    EXPECT_EQ(plat_free(kept), kMemNotStarted);
    ASSERT_EQ(plat_mem_init(), 0u);
    EXPECT_EQ(plat_free(kept), 0u);
    // The case may have stopped it already; the fixture only makes sure.
    (void)plat_mem_shutdown();
}

TEST(Memory, StrdupOfNullAllocatesNothing) {
    ASSERT_EQ(plat_mem_init(), 0u);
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

#ifdef WOM_TEST_HOOKS
TEST(Memory, InjectedFailureHitsTheNthAllocationOnce) {
    ASSERT_EQ(plat_mem_init(), 0u);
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
    ASSERT_EQ(plat_mem_init(), 0u);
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
