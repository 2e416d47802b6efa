// Every entry's results through the built library, with a host-kit host and the good test
// plug-in: refused arguments, no manager, a manager that cannot start, one that is already
// there, and the work-order entries around a real work order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "module/support/module_host.h"
#include "module/support/module_paths.h"

namespace {

constexpr int32_t kChunk = 4096;

class ModuleEntriesTest : public ModuleHostTest {
  protected:
    ModuleEntriesTest() : ModuleHostTest(module_library_path()) {}

    std::vector<char> audio_ = std::vector<char>(kChunk, 7);
    // Never a work order the module made: entries without a manager must not look at it.
    WomWorkOrder* const foreign_ = reinterpret_cast<WomWorkOrder*>(audio_.data());
};

TEST_F(ModuleEntriesTest, InitialiseRefusesMissingArgumentsAndTakesNoReference) {
    EXPECT_EQ(wom().WomInitialize(nullptr, plugin_dir().c_str()), -1);
    EXPECT_EQ(wom().WomInitialize(control(), nullptr), -1);
    EXPECT_EQ(wom().WomInitialize(control(), ""), -1);
    EXPECT_EQ(hostkit::refs_of(control()), 1u);
    EXPECT_EQ(host_.live_objects(), 1);
    EXPECT_EQ(wom().WomShutdown(), 1) << "a refused initialise left a manager";
}

// Each of these leaves no manager behind and every host object given back; a good directory
// then initialises as if nothing had happened.
TEST_F(ModuleEntriesTest, AFailedInitialiseLeavesNoManagerSoALaterOneStarts) {
    std::filesystem::create_directories(dir_.file("other"));
    dir_.write("other/readme.txt", "not a plug-in");
    const std::string failing[] = {
        dir_.file("missing"),          // nothing there
        dir_.file("missing/deeper/"),  // nor below
        empty_dir(),                   // a folder without plug-ins
        dir_.file("other"),            // a folder with other files only
        plugin_path(),                 // a file, not a folder
        plugin_dir() + "\xff",         // a bad byte is not dropped on the way to the folder
    };
    for (const std::string& directory : failing) {
        EXPECT_EQ(wom().WomInitialize(control(), directory.c_str()), -1) << directory;
        EXPECT_EQ(hostkit::refs_of(control()), 1u) << directory;
        EXPECT_EQ(host_.live_objects(), 1) << directory;
        EXPECT_EQ(wom().WomShutdown(), 1) << directory;
    }
    ASSERT_EQ(wom().WomInitialize(control(), plugin_dir().c_str()), 0);
    EXPECT_EQ(hostkit::refs_of(control()), 2u) << "the manager holds the control object";
    EXPECT_EQ(wom().WomShutdown(), 0);
    EXPECT_EQ(hostkit::refs_of(control()), 1u);
    EXPECT_EQ(host_.live_objects(), 1);
    EXPECT_EQ(wom().WomShutdown(), 1);
}

TEST_F(ModuleEntriesTest, ASecondInitialiseChangesNothingEvenWithAnotherDirectory) {
    const std::string other_dir = dir_.file("second");
    copy_test_plugin("good", other_dir);
    hostkit::Host other_host(one_request_state());
    ComPtr<hostkit::HostControl> other_control = other_host.Control();

    ASSERT_EQ(wom().WomInitialize(control(), plugin_dir().c_str()), 0);
    EXPECT_EQ(wom().WomInitialize(other_control.get(), other_dir.c_str()), 1);
    EXPECT_EQ(wom().WomInitialize(control(), plugin_dir().c_str()), 1);
    EXPECT_EQ(hostkit::refs_of(other_control.get()), 1u);
    EXPECT_EQ(other_host.live_objects(), 1) << "the second host was asked for something";
    EXPECT_EQ(other_host.calls(hostkit::Op::kControlGetLocalCacheHelper), 0u);

    // The plug-ins are still those of the first directory.
    EXPECT_EQ(wom2().WomSetPluginAlways(plugin_path().c_str(), 1), 0);
    EXPECT_EQ(wom2().WomSetPluginAlways((other_dir + "/zelttest.so").c_str(), 1), 7);
    EXPECT_EQ(wom().WomShutdown(), 0);
    EXPECT_EQ(wom().WomShutdown(), 1);
}

TEST_F(ModuleEntriesTest, EveryEntryRefusesWithoutAManager) {
    ComPtr<hostkit::HostDisc> disc = this->disc();
    WomWorkOrder* work_order = foreign_;
    EXPECT_EQ(wom().WomCreateWorkOrder(&work_order, disc.get(), 1), -1);
    EXPECT_EQ(work_order, foreign_);
    EXPECT_EQ(wom().WomWriteData(foreign_, audio_.data(), kChunk), -1);
    EXPECT_EQ(wom().WomEndWorkOrder(foreign_), -1);
    EXPECT_EQ(wom().WomFreeWorkOrder(foreign_), -1);
    EXPECT_EQ(wom2().WomSetPluginAlways(plugin_path().c_str(), 1), -1);
    EXPECT_EQ(wom().WomShutdown(), 1);
    EXPECT_EQ(disc->refs(), 1u);
    EXPECT_EQ(audio_, std::vector<char>(kChunk, 7));
}

TEST_F(ModuleEntriesTest, WorkOrderEntriesCheckTheirArgumentsAndPassTheRestOn) {
    ASSERT_EQ(wom().WomInitialize(control(), plugin_dir().c_str()), 0);
    ComPtr<hostkit::HostDisc> disc = this->disc();
    WomWorkOrder* work_order = foreign_;

    EXPECT_EQ(wom().WomCreateWorkOrder(nullptr, disc.get(), 1), -1);
    EXPECT_EQ(wom().WomCreateWorkOrder(&work_order, nullptr, 1), -1);
    EXPECT_EQ(wom().WomCreateWorkOrder(&work_order, disc.get(), 0), -1);
    EXPECT_EQ(counters().generators_created, 0);
    EXPECT_EQ(wom().WomCreateWorkOrder(&work_order, disc.get(), 2), 1) << "track 2 has no work";
    EXPECT_EQ(work_order, foreign_) << "no work stores nothing";

    ASSERT_EQ(wom().WomCreateWorkOrder(&work_order, disc.get(), 1), 0);
    ASSERT_NE(work_order, foreign_);
    ASSERT_NE(work_order, nullptr);
    EXPECT_EQ(counters().generators_created, 1);

    EXPECT_EQ(wom().WomWriteData(nullptr, audio_.data(), kChunk), -1);
    EXPECT_EQ(wom().WomWriteData(work_order, nullptr, kChunk), -1);
    EXPECT_EQ(wom().WomWriteData(work_order, audio_.data(), -1), -1);
    EXPECT_EQ(wom().WomWriteData(work_order, audio_.data(), INT32_MIN), -1);
    EXPECT_EQ(counters().process_calls, 0) << "a refused write reached the generator";

    EXPECT_EQ(wom().WomWriteData(work_order, audio_.data(), 0), 0) << "size 0 is passed on";
    EXPECT_EQ(counters().process_calls, 1);
    EXPECT_EQ(counters().bytes_seen, 0);
    EXPECT_EQ(wom().WomWriteData(work_order, audio_.data(), kChunk), 0);
    EXPECT_EQ(counters().process_calls, 2);
    EXPECT_EQ(counters().bytes_seen, kChunk);

    EXPECT_EQ(wom().WomEndWorkOrder(nullptr), -1);
    EXPECT_EQ(wom().WomFreeWorkOrder(nullptr), -1);
    EXPECT_EQ(counters().generators_released, 0);
    EXPECT_EQ(wom().WomEndWorkOrder(work_order), 0);
    EXPECT_EQ(counters().generators_released, 1);
    EXPECT_EQ(counters().work_orders_released, 1);
    EXPECT_EQ(counters().process_calls, 3) << "ending feeds once more";

    // A freed work order is released without the last feed.
    WomWorkOrder* freed = nullptr;
    ASSERT_EQ(wom2().WomSetPluginAlways(plugin_path().c_str(), 1), 0);
    ASSERT_EQ(wom().WomCreateWorkOrder(&freed, disc.get(), 3), 0);
    EXPECT_EQ(wom().WomFreeWorkOrder(freed), 0);
    EXPECT_EQ(counters().process_calls, 3);
    EXPECT_EQ(counters().generators_released, 2);
    EXPECT_EQ(counters().data_size_calls, 0) << "nothing was produced";
    EXPECT_EQ(wom().WomShutdown(), 0);
}

TEST_F(ModuleEntriesTest, PluginSwitchChecksItsPathAndCountsAnyNonzeroFlagAsOne) {
    ASSERT_EQ(wom().WomInitialize(control(), plugin_dir().c_str()), 0);
    ComPtr<hostkit::HostDisc> disc = this->disc();
    EXPECT_EQ(wom2().WomSetPluginAlways(nullptr, 1), -1);
    EXPECT_EQ(wom2().WomSetPluginAlways("", 1), -1);
    // A bad byte is converted, not dropped: this names no plug-in.
    EXPECT_EQ(wom2().WomSetPluginAlways((plugin_path() + "\xff").c_str(), 1), 7);
    EXPECT_EQ(wom2().WomSetPluginAlways((plugin_dir() + "/zeltnone.so").c_str(), 1), 7);
    EXPECT_EQ(wom2().WomSetPluginAlways(plugin_dir().c_str(), 1), 7);

    // Tracks 2 onwards have no request: only a plug-in switched on for every track works there.
    int32_t track = 2;
    for (int32_t flag : {5, -1, 1}) {
        ASSERT_EQ(wom2().WomSetPluginAlways(plugin_path().c_str(), flag), 0) << flag;
        WomWorkOrder* work_order = nullptr;
        ASSERT_EQ(wom().WomCreateWorkOrder(&work_order, disc.get(), track++), 0) << flag;
        EXPECT_EQ(wom().WomFreeWorkOrder(work_order), 0);
    }
    ASSERT_EQ(wom2().WomSetPluginAlways(plugin_path().c_str(), 0), 0);
    WomWorkOrder* work_order = foreign_;
    EXPECT_EQ(wom().WomCreateWorkOrder(&work_order, disc.get(), track), 1);
    EXPECT_EQ(work_order, foreign_);
    EXPECT_EQ(wom().WomShutdown(), 0);
}

}  // namespace
