// Exhausted memory at every allocation of a whole manager life (create, initialise, one track
// made, fed, produced and ended, destroy): never a crash, never a block, text, host object or
// library load left behind.
#include <gtest/gtest.h>

#include "manager/support/manager_fixture.h"
#include "platform/com/bstr.h"
#include "platform/memory.h"
#include "platform/os/dynlib.h"
#include "platform/os/sync.h"

namespace managertest {
namespace {

class ExhaustedMemory : public ManagerTest {
  protected:
    void SetUp() override {
        ManagerTest::SetUp();
        Install("good");
        Install("othername");
    }

    struct Outcome {
        bool created = false;
        bool initialised = false;
        bool worked = false;  // a work order was made and fed
        bool whole = false;   // both plug-ins took part and the track went to the queue
    };

    // One life. The worker is kept from starting, so destruction never waits for it; the
    // submission stays queued and is dropped there.
    Outcome Life() {
        host_.state() =
            one_disc_state({test_request(u"wo-1", 1),
                            test_request(u"wo-2", 1, 5, u"complete_after=2", u"OtherGen")});
        os_test_fail_next(OsTestFault::kThreadStart, 1);
        Outcome outcome;
        ComPtr<hostkit::HostControl> control = host_.Control();
        std::unique_ptr<CWorkOrderManager> manager = CWorkOrderManager::Create(control.get());
        control.reset();
        if (manager != nullptr) {
            outcome.created = true;
            outcome.initialised = manager->Initialize(Wide(PluginDir()).c_str());
            if (outcome.initialised) {
                // 7 when the record could not be made.
                int32_t set = manager->SetPluginAlways(Wide(PluginPath("zeltother.so")).c_str(), 1);
                EXPECT_TRUE(set == 0 || set == 7) << set;
                ComPtr<hostkit::HostDisc> disc = Disc();
                WorkOrderEntry* order = disc ? manager->CreateWorkOrder(disc.get(), 1) : nullptr;
                if (order != nullptr) {
                    size_t entries = WorkOrderIds(order).size();
                    const char audio[64] = {};
                    outcome.worked = manager->Feed(order, audio, sizeof(audio)) != -1;
                    EXPECT_EQ(manager->End(order), 0);
                    outcome.whole =
                        entries == 2 && WorkOrderManagerTestPeer::disc(*manager).changed();
                }
            }
            manager.reset();
        }
        os_test_fail_next(OsTestFault::kThreadStart, 0);
        return outcome;
    }

    // Everything given back after a life.
    void ExpectNothingLeft(uint32_t step) {
        EXPECT_EQ(plat_test_live_blocks(), blocks_) << "step " << step;
        EXPECT_EQ(com_test_live_bstrs(), bstrs_) << "step " << step;
        EXPECT_EQ(hostkit::live_objects(), objects_) << "step " << step;
        EXPECT_EQ(os_test_library_loads() - loads_, os_test_library_unloads() - unloads_)
            << "step " << step;
    }

    void Baseline() {
        blocks_ = plat_test_live_blocks();
        bstrs_ = com_test_live_bstrs();
        objects_ = hostkit::live_objects();
        loads_ = os_test_library_loads();
        unloads_ = os_test_library_unloads();
    }

    int32_t blocks_ = 0;
    int32_t bstrs_ = 0;
    int32_t objects_ = 0;
    uint32_t loads_ = 0;
    uint32_t unloads_ = 0;
};

TEST_F(ExhaustedMemory, EveryMemoryLayerAllocationOfALife) {
    Baseline();
    ASSERT_TRUE(Life().whole);
    ExpectNothingLeft(0);
    uint32_t step = 1;
    for (; step < 5000; ++step) {
        plat_test_reset_allocation_count();
        plat_test_fail_allocation(step, false);
        Life();
        uint32_t made = plat_test_allocation_count();
        plat_test_clear_allocation_failure();
        ExpectNothingLeft(step);
        if (made < step || HasFailure()) {
            break;  // the life no longer reached the failing allocation
        }
    }
    EXPECT_GT(step, 10u) << "the walk should pass through the manager's own records";
}

TEST_F(ExhaustedMemory, MemoryRunsOutForGoodPartWayThrough) {
    Baseline();
    for (uint32_t step = 1; step < 5000; ++step) {
        plat_test_reset_allocation_count();
        plat_test_fail_allocation(step, true);
        Outcome outcome = Life();
        uint32_t made = plat_test_allocation_count();
        plat_test_clear_allocation_failure();
        ExpectNothingLeft(step);
        if (made < step || HasFailure()) {
            EXPECT_TRUE(outcome.whole);
            break;
        }
    }
}

TEST_F(ExhaustedMemory, EveryTextAllocationOfALife) {
    Baseline();
    // Texts have no counter of their own: walk until a life runs whole a few times in a row.
    uint32_t whole_in_a_row = 0;
    uint32_t walked = 0;
    for (uint32_t step = 1; step < 2000 && whole_in_a_row < 50; ++step) {
        com_test_fail_bstr_allocation(step, false);
        Outcome outcome = Life();
        com_test_fail_bstr_allocation(0, false);
        ExpectNothingLeft(step);
        if (HasFailure()) {
            break;
        }
        whole_in_a_row = outcome.whole ? whole_in_a_row + 1 : 0;
        walked = step;
    }
    EXPECT_GT(walked, 50u);
}

TEST_F(ExhaustedMemory, QueueOrLogThatCannotBeMadeLeavesNoManager) {
    Baseline();
    // The queue's event, then its lock (the log's lock comes first and only quiets the log).
    os_test_fail_next(OsTestFault::kEventCreate, 1);
    ComPtr<hostkit::HostControl> control = host_.Control();
    EXPECT_EQ(CWorkOrderManager::Create(control.get()), nullptr);
    os_test_fail_next(OsTestFault::kLockCreate, 2);
    EXPECT_EQ(CWorkOrderManager::Create(control.get()), nullptr);
    os_test_fail_next(OsTestFault::kLockCreate, 0);
    control.reset();
    ExpectNothingLeft(0);
}

}  // namespace
}  // namespace managertest
