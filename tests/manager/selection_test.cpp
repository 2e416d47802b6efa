// Which requests of the disc's cache list make a track's work order: the first ten matching
// ones, by priority; the every-track plug-ins; and the cases that give no work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "manager/support/manager_fixture.h"

namespace managertest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class Selection : public ManagerTest {
  protected:
    // Both generators are there for each test: TestGen serves the requests by default, and
    // OtherGen is mostly the one switched to run on every track.
    void SetUp() override {
        ManagerTest::SetUp();
        test_path_ = Install("good");
        other_path_ = Install("othername");
    }

    // A chain's ids, released (freed) at once.
    std::vector<std::u16string> TakeIds(int32_t track, const char16_t* disc = kDiscKey) {
        WorkOrderEntry* order = Create(track, disc);
        // The ids are copied out before Free destroys the chain. A null chain, meaning no work,
        // gives an empty vector here and is not freed.
        std::vector<std::u16string> ids = WorkOrderIds(order);
        if (order != nullptr) {
            EXPECT_EQ(manager_->Free(order), 0);
        }
        return ids;
    }

    // The basic disc with the first list, and a second disc (kOtherDiscKey) with the other.
    static hostkit::HostState TwoDiscs(const std::vector<hostkit::CacheEntry>& first,
                                       const std::vector<hostkit::CacheEntry>& second) {
        hostkit::HostState state = one_disc_state(first);
        hostkit::Disc other = state.discs[0];
        other.key = kOtherDiscKey;
        other.cache->entries = second;
        state.discs.push_back(other);
        return state;
    }

    std::string test_path_;
    std::string other_path_;
};

TEST_F(Selection, OnlyTheFirstTenMatchingRequestsTakePart) {
    std::vector<hostkit::CacheEntry> entries;
    std::vector<std::u16string> first_ten;
    for (int i = 1; i <= 10; ++i) {
        std::u16string id = u"wo-" + Wide(std::to_string(i));
        entries.push_back(test_request(id, 4, 5));
        first_ten.push_back(id);
    }
    // The eleventh would win on priority, had it been looked at.
    entries.push_back(test_request(u"wo-11", 4, 9));
    host_.state() = one_disc_state(entries);
    ASSERT_TRUE(Start());
    EXPECT_THAT(TakeIds(4), ElementsAreArray(first_ten));
}

TEST_F(Selection, HighestPriorityWinsInListOrder) {
    struct Case {
        std::vector<int32_t> priorities;
        std::vector<std::u16string> chosen;
    };
    const Case cases[] = {
        {{5, 5, 7}, {u"wo-3"}},
        {{7, 5, 7}, {u"wo-1", u"wo-3"}},
        {{5, 5, 5}, {u"wo-1", u"wo-2", u"wo-3"}},
        {{-3, -1, -2}, {u"wo-2"}},
        {{9, 1, 1}, {u"wo-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.priorities));
        std::vector<hostkit::CacheEntry> entries;
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            entries.push_back(
                test_request(u"wo-" + Wide(std::to_string(i + 1)), 2, c.priorities[i]));
        }
        host_.state() = one_disc_state(entries);
        ASSERT_TRUE(Start());
        EXPECT_THAT(TakeIds(2), ElementsAreArray(c.chosen));
        Stop();
    }
}

TEST_F(Selection, RequestsThatMatchNoPluginOrAnotherTrackArePassedOver) {
    host_.state() = one_disc_state({
        test_request(u"unknown", 2, 9, u"", u"NoSuchGen"),
        test_request(u"old-version", 2, 9, u"", u"TestGen", u"0.9"),
        test_request(u"other-track", 3, 9),
        test_request(u"no-track", 0, 9),
        test_request(u"test", 2, 5),
        test_request(u"other", 2, 5, u"", u"othergen"),
    });
    ASSERT_TRUE(Start());
    EXPECT_THAT(TakeIds(2), ElementsAre(u"test", u"other"));
}

TEST_F(Selection, EachRequestGetsItsGeneratorAndWorkOrder) {
    host_.state() = one_disc_state({test_request(u"wo-1", 1, 5, u"complete_after=7;tag=x")});
    ASSERT_TRUE(Start());
    PluginLibrary plugin(test_path_);
    WorkOrderEntry* order = Create(1);
    ASSERT_NE(order, nullptr);
    const ZeltTestCounters& counters = *plugin.counters();
    EXPECT_EQ(counters.module_starts, 1);
    EXPECT_EQ(counters.generators_created, 1);
    EXPECT_EQ(counters.work_orders_created, 1);
    EXPECT_EQ(counters.last_channels, 2);
    EXPECT_EQ(counters.last_sample_rate, 44100);
    EXPECT_EQ(counters.last_bits_per_sample, 16);
    EXPECT_STREQ(counters.last_parameters, "complete_after=7;tag=x");
    EXPECT_EQ(counters.describe_calls, 1);
    EXPECT_STREQ(counters.last_describe_name, "TestGen");
    EXPECT_STREQ(counters.last_describe_version, "1.0");
    EXPECT_STREQ(counters.last_describe_work_order_id, "wo-1");
    EXPECT_STREQ(counters.last_describe_parameters, "complete_after=7;tag=x");
    EXPECT_EQ(Narrow(bstr_chars(order->media_id.get())), "media-1");
    EXPECT_EQ(Narrow(bstr_chars(order->mui.get())), "mui-1");
    EXPECT_EQ(order->track, 1);
    EXPECT_NE(order->generator, nullptr);
    EXPECT_NE(order->work_order, nullptr);
    EXPECT_NE(order->siggen->header.module_handle, nullptr);
    EXPECT_EQ(manager_->Free(order), 0);
    EXPECT_EQ(counters.generators_released, 1);
    EXPECT_EQ(counters.work_orders_released, 1);
    EXPECT_EQ(counters.bad_handle_calls, 0);
}

TEST_F(Selection, SkippedDiscGetsOnlyTheEveryTrackPlugins) {
    host_.state() = one_disc_state({test_request(u"wo-1", 1)});
    host_.state().discs[0].skip = 1;
    ASSERT_TRUE(Start());
    EXPECT_THAT(TakeIds(1), IsEmpty());
    ASSERT_EQ(manager_->SetPluginAlways(Wide(other_path_).c_str(), 1), 0);
    EXPECT_THAT(TakeIds(1), ElementsAre(u""));
}

TEST_F(Selection, EmptyDiscKeyOrBusyHostGivesNoRequests) {
    host_.state() = one_disc_state({test_request(u"wo-1", 1)});
    host_.state().counter = 1000000;
    ASSERT_TRUE(Start());
    EXPECT_THAT(TakeIds(1), ElementsAre(u"wo-1"));
    host_.state().counter = 1000001;
    EXPECT_THAT(TakeIds(2), IsEmpty());
    host_.state().counter = 0;

    hostkit::Disc keyless = host_.state().discs[0];
    keyless.key.clear();
    ComPtr<hostkit::HostDisc> disc = host_.MakeDisc(keyless);
    EXPECT_EQ(manager_->CreateWorkOrder(disc.get(), 3), nullptr);
}

TEST_F(Selection, OfflineSwitchMakesNoWorkAndSaysSo) {
    host_.state() = one_disc_state({test_request(u"wo-1", 3)});
    ASSERT_TRUE(Start());
    ASSERT_EQ(manager_->SetPluginAlways(Wide(other_path_).c_str(), 1), 0);
    // The switch is read afresh for every work order.
    host_.state().local_cache_flags = 1;
    EXPECT_EQ(Create(3), nullptr);
    EXPECT_EQ(CountLog("INFO - Staying offline, no work to do for track 3."), 1);
    host_.state().local_cache_flags = 0;
    EXPECT_THAT(TakeIds(3), ElementsAre(u"wo-1", u""));
}

TEST_F(Selection, SameTrackAgainAfterEndGetsOnlyEveryTrackPlugins) {
    // Incomplete requests: ending produces nothing, so the list keeps them.
    host_.state() = one_disc_state({test_request(u"wo-1", 5, 5, u"end=0")});
    ASSERT_TRUE(Start());
    WorkOrderEntry* order = Create(5);
    EXPECT_THAT(WorkOrderIds(order), ElementsAre(u"wo-1"));
    EXPECT_EQ(manager_->End(order), 0);
    EXPECT_THAT(TakeIds(5), IsEmpty());
    ASSERT_EQ(manager_->SetPluginAlways(Wide(other_path_).c_str(), 1), 0);
    EXPECT_THAT(TakeIds(5), ElementsAre(u""));
}

TEST_F(Selection, SameTrackAgainAfterFreeFindsTheRequestsAgain) {
    host_.state() = one_disc_state({test_request(u"wo-1", 5)});
    ASSERT_TRUE(Start());
    EXPECT_THAT(TakeIds(5), ElementsAre(u"wo-1"));
    EXPECT_EQ(WorkOrderManagerTestPeer::disc(*manager_).last_track(), 0);
    EXPECT_THAT(TakeIds(5), ElementsAre(u"wo-1"));
}

TEST_F(Selection, AnotherTrackOfTheSameDiscUsesTheHeldList) {
    host_.state() = one_disc_state({test_request(u"wo-1", 1), test_request(u"wo-2", 2)});
    ASSERT_TRUE(Start());
    WorkOrderEntry* order = Create(1);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(manager_->End(order), 0);
    EXPECT_EQ(WorkOrderManagerTestPeer::disc(*manager_).last_track(), 1);
    uint32_t lists = host_.calls(hostkit::Op::kCacheGetList);
    EXPECT_THAT(TakeIds(2), ElementsAre(u"wo-2"));
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheGetList), lists);
}

TEST_F(Selection, ChangedListOfAnotherDiscIsStoredBack) {
    host_.state() =
        TwoDiscs({test_request(u"wo-1", 1), test_request(u"wo-2", 2)}, {test_request(u"b-1", 1)});
    ASSERT_TRUE(Start());

    ASSERT_EQ(RunTrack(1), 1);
    EXPECT_TRUE(WorkOrderManagerTestPeer::disc(*manager_).changed());
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheStoreList), 0u);

    EXPECT_THAT(TakeIds(1, kOtherDiscKey), ElementsAre(u"b-1"));
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheStoreList), 1u);
    ASSERT_NE(KeptList(), nullptr);
    ASSERT_EQ(KeptList()->entries.size(), 1u);
    EXPECT_EQ(KeptList()->entries[0].work_order_id, u"wo-2");
    EXPECT_FALSE(WorkOrderManagerTestPeer::disc(*manager_).changed());
}

TEST_F(Selection, UnchangedListOfAnotherDiscIsNotTakenForTheNewDisc) {
    host_.state() = TwoDiscs({test_request(u"a-1", 1)}, {test_request(u"b-1", 1)});
    ASSERT_TRUE(Start());
    EXPECT_THAT(TakeIds(1), ElementsAre(u"a-1"));
    EXPECT_THAT(TakeIds(1, kOtherDiscKey), ElementsAre(u"b-1"));
    EXPECT_EQ(Narrow(bstr_chars(WorkOrderManagerTestPeer::disc(*manager_).disc_key())),
              Narrow(kOtherDiscKey));
    // Nothing changed, so nothing is stored back.
    Stop();
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheStoreList), 0u);
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheDeleteList), 0u);
}

TEST_F(Selection, EveryTrackPluginsWithAndWithoutRequests) {
    host_.state() = one_disc_state({test_request(u"wo-1", 1)});
    ASSERT_TRUE(Start());
    ASSERT_EQ(manager_->SetPluginAlways(Wide(other_path_).c_str(), 1), 0);
    // After the requests, in plug-in order, with no id and no parameters.
    PluginLibrary other(other_path_);
    WorkOrderEntry* order = Create(1);
    EXPECT_THAT(WorkOrderIds(order), ElementsAre(u"wo-1", u""));
    EXPECT_EQ(other.counters()->last_parameters_null, 1);
    EXPECT_EQ(other.counters()->last_describe_null[2], 1);
    EXPECT_EQ(other.counters()->last_describe_null[3], 1);
    EXPECT_STREQ(other.counters()->last_describe_name, "OtherGen");
    EXPECT_EQ(manager_->Free(order), 0);
    // A track without requests, and a disc the cache does not know.
    EXPECT_THAT(TakeIds(7), ElementsAre(u""));
    hostkit::Disc stranger = host_.state().discs[0];
    stranger.key = u"unknown";
    ComPtr<hostkit::HostDisc> disc = host_.MakeDisc(stranger);
    order = manager_->CreateWorkOrder(disc.get(), 1);
    EXPECT_THAT(WorkOrderIds(order), ElementsAre(u""));
    EXPECT_EQ(manager_->Free(order), 0);

    // A plug-in already requested is not added a second time; both switched: plug-in order.
    ASSERT_EQ(manager_->SetPluginAlways(Wide(test_path_).c_str(), 1), 0);
    EXPECT_THAT(TakeIds(1), ElementsAre(u"wo-1", u""));
    EXPECT_THAT(TakeIds(9), ElementsAre(u"", u""));
    ASSERT_EQ(manager_->SetPluginAlways(Wide(other_path_).c_str(), 0), 0);
    EXPECT_THAT(TakeIds(1), ElementsAre(u"wo-1"));
}

TEST_F(Selection, HostFailuresMakeTheWorkOrderSmallerOrEmpty) {
    struct Case {
        const char* what;
        hostkit::Op op;
        hostkit::Fault fault;
        std::vector<std::u16string> chosen;  // the every-track plug-in always comes last
    };
    const std::vector<Case> cases = {
        // Passed over while the candidates are found or chosen.
        // (Loading the list with expiry has read every entry once already.)
        {"first entry not to be had",
         hostkit::Op::kListGetEntry,
         {.result = E_FAIL, .target = u"wo-1", .skip = 1, .count = 1},
         {u"wo-2", u""}},
        {"first entry without its request view",
         hostkit::Op::kQueryFingerprintRequest,
         hostkit::absent(u"wo-1"),
         {u"wo-2", u""}},
        {"first track number",
         hostkit::Op::kRequestGetTrackNumber,
         {.result = E_FAIL, .fill_output = true, .target = u"wo-1"},
         {u"wo-2", u""}},
        {"first generator name",
         hostkit::Op::kRequestGetGeneratorName,
         {.result = E_FAIL, .target = u"wo-1", .count = 1},
         {u"wo-2", u""}},
        {"first priority",
         hostkit::Op::kEntryGetPriority,
         {.result = E_FAIL, .fill_output = true, .target = u"wo-1"},
         {u"wo-2", u""}},
        {"every priority", hostkit::Op::kEntryGetPriority, {.result = E_FAIL}, {u""}},
        // Once chosen, a request that cannot be read again spoils the whole choice.
        {"entry gone when taken",
         hostkit::Op::kListGetEntry,
         {.result = E_FAIL, .target = u"wo-2", .skip = 3},
         {u""}},
        {"generator version when taken",
         hostkit::Op::kRequestGetGeneratorVersion,
         {.result = E_FAIL, .target = u"wo-2", .skip = 1},
         {u""}},
        {"work order id", hostkit::Op::kEntryGetWorkOrderId, {.result = E_FAIL}, {u""}},
        // Parameters are not needed.
        {"parameters",
         hostkit::Op::kRequestGetParameters,
         {.result = E_FAIL, .target = u"wo-1"},
         {u"wo-1", u"wo-2", u""}},
        // The disc and the host.
        {"no disc status", hostkit::Op::kQueryDiscStatus, hostkit::absent(), {u""}},
        {"skip flag unread",
         hostkit::Op::kDiscStatusGetSkipFlag,
         {.result = E_FAIL, .fill_output = true},
         {u"wo-1", u"wo-2", u""}},
        {"disc key", hostkit::Op::kDiscGetDiscKey, {.result = E_FAIL}, {u""}},
        {"disc key empty",
         hostkit::Op::kDiscGetDiscKey,
         {.result = S_OK, .empty_output = true},
         {u""}},
        {"list count", hostkit::Op::kListGetCount, {.result = E_FAIL, .fill_output = true}, {u""}},
        {"no counter helper",
         hostkit::Op::kControlGetCounterHelper,
         hostkit::absent(),
         {u"wo-1", u"wo-2", u""}},
        {"counter unread",
         hostkit::Op::kCounterGetCount,
         {.result = E_FAIL, .fill_output = true},
         {u"wo-1", u"wo-2", u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_.state() = one_disc_state({test_request(u"wo-1", 1), test_request(u"wo-2", 1)});
        host_.state().discs[0].skip = 1;  // seen only by a caller that ignores the result
        host_.state().counter = 2000000;  // likewise
        host_.AddFault(hostkit::Op::kDiscStatusGetSkipFlag,
                       {.result = E_FAIL, .fill_output = true});
        host_.AddFault(hostkit::Op::kCounterGetCount, {.result = E_FAIL, .fill_output = true});
        host_.AddFault(c.op, c.fault);
        ASSERT_TRUE(Start());
        ASSERT_EQ(manager_->SetPluginAlways(Wide(other_path_).c_str(), 1), 0);
        WorkOrderEntry* order = Create(1);
        EXPECT_THAT(WorkOrderIds(order), ElementsAreArray(c.chosen));
        if (order != nullptr) {
            EXPECT_EQ(manager_->Free(order), 0);
        }
        Stop();
        host_.ClearFaults();
    }
}

TEST_F(Selection, SetPluginAlwaysNeedsTheScannedPathLetterCaseAside) {
    host_.state() = one_disc_state({});
    ASSERT_TRUE(Start());
    std::string upper = test_path_;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(manager_->SetPluginAlways(Wide(upper).c_str(), 1), 0);
    EXPECT_THAT(TakeIds(1), ElementsAre(u""));
    EXPECT_EQ(manager_->SetPluginAlways(Wide(upper).c_str(), 0), 0);
    EXPECT_THAT(TakeIds(1), IsEmpty());

    // The same file through another form of the folder is not the recorded path.
    const std::string others[] = {
        PluginDir() + "//zelttest.so",
        PluginDir() + "/./zelttest.so",
        PluginDir() + "/../plugins/zelttest.so",
        "zelttest.so",
        "",
    };
    for (const std::string& other : others) {
        EXPECT_EQ(manager_->SetPluginAlways(Wide(other).c_str(), 1), 7) << other;
    }
    EXPECT_EQ(manager_->SetPluginAlways(nullptr, 1), 7);
    EXPECT_THAT(TakeIds(1), IsEmpty());
}

TEST_F(Selection, SetPluginAlwaysWithoutAnyPlugin) {
    std::filesystem::remove(test_path_);
    std::filesystem::remove(other_path_);
    Install("noexport");
    // Initialisation fails when no plug-in is recorded, but the manager object exists and can
    // still be called.
    EXPECT_FALSE(Start());
    // With nothing recorded the answer is 9, even for a library that lies in the folder. A null
    // path gives 7 here too, so the path is checked before the missing plug-ins are.
    EXPECT_EQ(manager_->SetPluginAlways(Wide(PluginPath("zeltnoexport.so")).c_str(), 1), 9);
    EXPECT_EQ(manager_->SetPluginAlways(nullptr, 1), 7);
}

}  // namespace
}  // namespace managertest
