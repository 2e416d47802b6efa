// Making, initialising and destroying the manager: the plug-in folder in its forms, the worker
// with nothing to do, the registry's override URL, the banner, the host's options at start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "manager/manager_constants.h"
#include "manager/support/manager_fixture.h"
#include "queue/submission_worker.h"

namespace managertest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test begins with a disc that carries no requests, so what it sees comes from starting and
// stopping alone. Start makes and initialises a manager, Stop destroys it, and one test may do
// this several times to compare runs. The peer reads the manager's private state through manager_,
// so such reads belong between a Start and its Stop.
class Lifecycle : public ManagerTest {
  protected:
    void SetUp() override {
        ManagerTest::SetUp();
        host_.state() = one_disc_state({});
    }

    // A null plug-in list gives an empty vector. The paths are copied out as narrow strings, so a
    // result can still be compared after the manager it came from is gone.
    std::vector<std::string> RecordedPaths() const {
        std::vector<std::string> paths;
        const PluginList* plugins = WorkOrderManagerTestPeer::plugins(*manager_);
        if (plugins != nullptr) {
            for (const SigGenPlugin* plugin : *plugins) {
                paths.push_back(Narrow(plugin->library_path));
            }
        }
        return paths;
    }
};

TEST_F(Lifecycle, TrailingSeparatorFindsTheSamePluginsAndNamesTheSameLog) {
    Install("good");
    Install("othername");
    ASSERT_TRUE(Start(PluginDir()));
    std::vector<std::string> plain = RecordedPaths();
    // Both values are taken before Stop, because the second manager is measured against what the
    // first one said.
    std::string plain_log = log_path();
    Stop();

    ASSERT_TRUE(Start(PluginDir() + kSeparator));
    EXPECT_EQ(RecordedPaths(), plain);
    EXPECT_EQ(log_path(), plain_log);
    // In the order the search gives them, each path written with one separator.
    EXPECT_THAT(plain, ElementsAre(PluginPath("zeltother.so"), PluginPath("zelttest.so")));
    EXPECT_EQ(plain_log, PluginDir() + kSeparator + logtest::ExpectedMonthlyName());
}

// Start's result tells whether plug-ins were recorded, not whether the worker runs: here it is
// false while one worker is running.
TEST_F(Lifecycle, NoPluginsStartsTheWorkerAndDestructionStopsItAtOnce) {
    // A library that fails the checks is no plug-in either.
    Install("noexport");
    EXPECT_FALSE(Start());
    EXPECT_EQ(WorkOrderManagerTestPeer::plugins(*manager_), nullptr);
    EXPECT_EQ(queue_running_workers(), 1);

    // Only Stop is timed. The limit is a tenth of the full wait, so six seconds where that wait is
    // a minute.
    auto begun = std::chrono::steady_clock::now();
    Stop();
    auto took = std::chrono::steady_clock::now() - begun;
    EXPECT_EQ(queue_running_workers(), 0);
    // One poll step or two, nowhere near the minute it would wait for a busy worker.
    EXPECT_LT(took, std::chrono::milliseconds(kWorkerStopWaitMs / 10));
    EXPECT_EQ(CountLog("Submission thread did not shut down"), 0);
    EXPECT_EQ(LogLines().back(), "INFO - Shutting down.");
}

// One matching file that fails its checks is enough to start the worker; with no such file, or no
// folder, the count stays at 0.
TEST_F(Lifecycle, FolderWithoutAnyPluginFileStartsNoWorker) {
    // Nothing to search gives up before the log or the worker.
    EXPECT_FALSE(Start());
    EXPECT_EQ(queue_running_workers(), 0);
    EXPECT_FALSE(Start(PluginDir() + kSeparator + "missing"));
    EXPECT_EQ(queue_running_workers(), 0);
}

TEST_F(Lifecycle, InitialisationRefusals) {
    Install("good");
    ComPtr<hostkit::HostControl> control = host_.Control();
    // Initialize is called by hand to pass it a null and an empty folder. A good plug-in is
    // installed, so its absence cannot be the reason for a refusal.
    manager_ = CWorkOrderManager::Create(control.get());
    ASSERT_TRUE(manager_);
    EXPECT_FALSE(manager_->Initialize(nullptr));
    EXPECT_FALSE(manager_->Initialize(u""));
    EXPECT_EQ(queue_running_workers(), 0);
    Stop();

    // Without the host's local cache there is nothing to work from.
    host_.AddFault(hostkit::Op::kControlGetLocalCacheHelper, hostkit::absent());
    EXPECT_FALSE(Start());
    EXPECT_EQ(queue_running_workers(), 0);
    Stop();
    // The first fault is cleared so that the next refusal can come only from the local cache
    // query.
    host_.ClearFaults();
    host_.AddFault(hostkit::Op::kQueryLocalCache, hostkit::absent());
    EXPECT_FALSE(Start());
    Stop();
    host_.ClearFaults();
    // The same folder and plug-in now start, which shows that the faults alone caused the refusals
    // above.
    EXPECT_TRUE(Start());
}

// The whole log is compared, so a line added to a plain start or stop fails here.
TEST_F(Lifecycle, BannerAndClosingLines) {
    Install("good");
    ASSERT_TRUE(Start());
    Stop();
    EXPECT_THAT(LogLines(),
                ElementsAre("INFO - ********************************************",
                            "INFO - Initializing for fingerprints. ZeltWOManager 2.6.205.200. " +
                                PluginDir() + ".",
                            "INFO - Shutting down."));
}

TEST_F(Lifecycle, NoLogLinesWithLoggingOff) {
    temp_->WriteRegistry(std::nullopt);
    Install("good");
    ASSERT_TRUE(Start());
    Stop();
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Lifecycle, OverrideUrlFromTheRegistry) {
    Install("good");
    struct Case {
        const char* what;
        std::string line;
        const char* url;  // null: left unset
    };
    // The prefix has 17 characters, so the URL has 277. It must be dropped as a whole, not cut to
    // fit.
    const std::string long_url = "http://127.0.0.1/" + std::string(260, 'a');
    const Case cases[] = {
        {"set", "\"opaque_override_url\"=\"http://127.0.0.1:9/vrsp\"", "http://127.0.0.1:9/vrsp"},
        {"empty", "\"opaque_override_url\"=\"\"", nullptr},
        {"a number", "\"opaque_override_url\"=dword:00000001", nullptr},
        {"too long for its room", "\"opaque_override_url\"=\"" + long_url + "\"", nullptr},
        {"absent", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value is written before Start, since each new manager takes its override from the
        // registry.
        WriteRegistry({c.line});
        ASSERT_TRUE(Start());
        const char* url = WorkOrderManagerTestPeer::override_url(*manager_);
        if (c.url == nullptr) {
            // An unusable value ends as a null pointer, the same as an absent one, not as an empty
            // string.
            EXPECT_EQ(url, nullptr);
        } else {
            ASSERT_NE(url, nullptr);
            EXPECT_STREQ(url, c.url);
        }
        Stop();
    }
}

TEST_F(Lifecycle, OptionsAtStartSetTheOfflineSwitch) {
    Install("good");
    host_.state().local_cache_flags = 3;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(WorkOrderManagerTestPeer::offline(*manager_));
    Stop();
    // 3 and 2 differ in the lowest bit alone: that bit turns the switch on, and the second bit by
    // itself does not.
    host_.state().local_cache_flags = 2;
    ASSERT_TRUE(Start());
    EXPECT_FALSE(WorkOrderManagerTestPeer::offline(*manager_));
}

TEST_F(Lifecycle, FailedOptionsAtStartAreLoggedAndChangeNothing) {
    Install("good");
    // With the lowest bit set, a successful read would switch to offline, so a false result shows
    // that the failed read was ignored.
    host_.state().local_cache_flags = 1;
    host_.AddFault(hostkit::Op::kControlGetOptions, {.result = E_FAIL});
    ASSERT_TRUE(Start());
    EXPECT_FALSE(WorkOrderManagerTestPeer::offline(*manager_));
    EXPECT_EQ(CountLog("ERROR - Failed to get options (0x80004005)."), 1);
    Stop();

    // The earlier fault has to go first, or the options would fail again before their flags are
    // asked for.
    host_.ClearFaults();
    host_.AddFault(hostkit::Op::kOptionsGetLocalCacheFlags,
                   {.result = E_OUTOFMEMORY, .fill_output = true});
    ASSERT_TRUE(Start());
    EXPECT_FALSE(WorkOrderManagerTestPeer::offline(*manager_));
    // The code is that of E_OUTOFMEMORY, not of the earlier E_FAIL: the line carries the result of
    // the call that failed. The flags were filled in despite the failure and still must not be
    // used.
    EXPECT_EQ(CountLog("ERROR - Failed to get local cache flags (0x8007000E)."), 1);
}

TEST_F(Lifecycle, HostControlHeldUntilDestruction) {
    Install("good");
    ComPtr<hostkit::HostControl> control = host_.Control();
    // The count already includes the test's own reference, so the manager adds exactly one. After
    // Stop it must be back at this number, which also covers whatever Initialize took.
    uint32_t before = hostkit::refs_of(control.get());
    manager_ = CWorkOrderManager::Create(control.get());
    ASSERT_TRUE(manager_);
    EXPECT_EQ(hostkit::refs_of(control.get()), before + 1);
    ASSERT_TRUE(manager_->Initialize(Wide(PluginDir()).c_str()));
    Stop();
    EXPECT_EQ(hostkit::refs_of(control.get()), before);
}

}  // namespace
}  // namespace managertest
