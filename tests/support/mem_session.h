// Starts the memory layer for a test and stops it afterwards, so every test begins from the
// same state; with failure-injection hooks it also checks that the test left no block behind.
#pragma once

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/memory.h"
#include "support/codes.h"

class MemSession : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_CODE(plat_mem_init(), kPlatOk);
#ifdef WOM_TEST_HOOKS
        plat_test_clear_allocation_failure();
        live_at_start_ = plat_test_live_blocks();
#endif
    }
    void TearDown() override {
#ifdef WOM_TEST_HOOKS
        plat_test_clear_allocation_failure();
        EXPECT_EQ(plat_test_live_blocks(), live_at_start_) << "blocks leaked by the test";
#endif
        // The session may have been stopped by the case itself; this only makes sure.
        (void)plat_mem_shutdown();
    }

  private:
    int32_t live_at_start_ = 0;
};
