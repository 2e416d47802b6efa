// Exhausted memory inside the loaded module: the test build of the library exports its memory
// layer's failure hooks, so each allocation that WomInitialize and WomShutdown make can be
// made to fail in turn, alone or with every one after it. Whatever fails, the entries answer
// -1 (no manager is left) or 0 with a manager that works, and nothing is kept: no block of the
// library's, no host object.
#include <gtest/gtest.h>

#include "module/support/module_host.h"
#include "module/support/module_paths.h"
#include "module/test_exports.h"
#include "support/files.h"

namespace {

class ModuleAllocationTest : public ModuleHostTest {
  protected:
    // Without hooks the product library stands in, only so that the fixture loads something
    // before SetUp skips.
    ModuleAllocationTest()
        : ModuleHostTest(hooks_library_path().empty() ? module_library_path()
                                                      : hooks_library_path()) {}

    void SetUp() override {
        if (hooks_library_path().empty()) {
            GTEST_SKIP() << "built without failure-injection hooks";
        }
        // The log is on, so its paths take part too.
#ifdef _WIN32
        ASSERT_TRUE(user_.ok());
        ASSERT_TRUE(PrivateCurrentUser::write_key({"\"sonotype_sdk_logging\"=dword:00000001"}));
#else
        write_file(dir_.file("registry.reg"),
                   "[HKEY_CURRENT_USER\\Software\\Murlowick]\n"
                   "\"sonotype_sdk_logging\"=dword:00000001\n");
#endif
        ModuleHostTest::SetUp();
        fail_ = Hook<WomTestFailAllocationFn>(WOM_TEST_FAIL_ALLOCATION);
        clear_ = Hook<WomTestClearAllocationFailureFn>(WOM_TEST_CLEAR_ALLOCATION_FAILURE);
        count_ = Hook<WomTestAllocationCountFn>(WOM_TEST_ALLOCATION_COUNT);
        reset_count_ = Hook<WomTestResetAllocationCountFn>(WOM_TEST_RESET_ALLOCATION_COUNT);
        live_blocks_ = Hook<WomTestLiveBlocksFn>(WOM_TEST_LIVE_BLOCKS);
        ASSERT_TRUE(fail_ && clear_ && count_ && reset_count_ && live_blocks_);
    }

    template <typename Fn>
    Fn Hook(const char* name) {
        return reinterpret_cast<Fn>(module_.Symbol(name));
    }

    int32_t Initialize() {
        return wom().WomInitialize(control(), plugin_dir().c_str());
    }

    // A manager that initialised under pressure must still do its work.
    void ExpectWorkingManager(const std::string& label) {
        ComPtr<hostkit::HostDisc> disc = this->disc();
        WomWorkOrder* work_order = nullptr;
        ASSERT_EQ(wom().WomCreateWorkOrder(&work_order, disc.get(), 1), 0) << label;
        char audio[64] = {};
        EXPECT_EQ(wom().WomWriteData(work_order, audio, sizeof(audio)), 0) << label;
        EXPECT_EQ(wom().WomEndWorkOrder(work_order), 0) << label;
    }

    // Nothing of the manager is left: no block of the library, no host object but ours.
    void ExpectNothingKept(int32_t live_at_start, const std::string& label) {
        EXPECT_EQ(live_blocks_(), live_at_start) << label;
        EXPECT_EQ(hostkit::refs_of(control()), 1u) << label;
        EXPECT_EQ(host_.live_objects(), 1) << label;
    }

    WomTestFailAllocationFn fail_ = nullptr;
    WomTestClearAllocationFailureFn clear_ = nullptr;
    WomTestAllocationCountFn count_ = nullptr;
    WomTestResetAllocationCountFn reset_count_ = nullptr;
    WomTestLiveBlocksFn live_blocks_ = nullptr;
};

TEST_F(ModuleAllocationTest, EveryFailedAllocationOfInitialiseGivesMinusOneOrAWorkingManager) {
    const int32_t live_at_start = live_blocks_();
    reset_count_();
    ASSERT_EQ(Initialize(), 0);
    const uint32_t allocations = count_();
    ASSERT_EQ(wom().WomShutdown(), 0);
    ExpectNothingKept(live_at_start, "clean run");
    ASSERT_GT(allocations, 0u) << "nothing to walk";

    for (bool every_after : {false, true}) {
        uint32_t failed = 0;
        for (uint32_t n = 1; n <= allocations; ++n) {
            const std::string label =
                "allocation " + std::to_string(n) + (every_after ? " and all after it" : " alone");
            fail_(n, every_after ? 1 : 0);
            int32_t result = Initialize();
            clear_();
            if (result == 0) {
                ExpectWorkingManager(label);
                EXPECT_EQ(wom().WomShutdown(), 0) << label;
            } else {
                EXPECT_EQ(result, -1) << label;
                EXPECT_EQ(wom().WomShutdown(), 1) << label << ": a failed start left a manager";
                ++failed;
            }
            ExpectNothingKept(live_at_start, label);
        }
        if (every_after) {
            EXPECT_GT(failed, 0u) << "running out of memory never stopped the start";
        }
    }
}

TEST_F(ModuleAllocationTest, EveryFailedAllocationOfShutdownStillEndsTheManager) {
    const int32_t live_at_start = live_blocks_();
    ASSERT_EQ(Initialize(), 0);
    reset_count_();
    ASSERT_EQ(wom().WomShutdown(), 0);
    const uint32_t allocations = count_();
    ExpectNothingKept(live_at_start, "clean run");

    // One more than the clean run makes: shutting down with nothing left to allocate at all.
    for (bool every_after : {false, true}) {
        for (uint32_t n = 1; n <= allocations + 1; ++n) {
            const std::string label =
                "allocation " + std::to_string(n) + (every_after ? " and all after it" : " alone");
            ASSERT_EQ(Initialize(), 0) << label;
            fail_(n, every_after ? 1 : 0);
            EXPECT_EQ(wom().WomShutdown(), 0) << label;
            clear_();
            EXPECT_EQ(wom().WomShutdown(), 1) << label;
            ExpectNothingKept(live_at_start, label);
        }
    }
}

}  // namespace
