// Feeding a work order: the combined answer of its generators, the audio reaching each of them
// unchanged, and what ending and freeing give back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "manager/support/manager_fixture.h"
#include "platform/os/dynlib.h"

namespace managertest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Turns a zero-based index into a one-based id: 0 gives "wo-1".
std::u16string Id(size_t i) {
    return u"wo-" + Wide(std::to_string(i + 1));
}

class Feed : public ManagerTest {
  protected:
    void SetUp() override {
        ManagerTest::SetUp();
        path_ = Install("good");
    }

    // One request per parameter text, all for track 1 at the same priority.
    void Requests(const std::vector<std::u16string>& parameters) {
        std::vector<hostkit::CacheEntry> entries;
        for (size_t i = 0; i < parameters.size(); ++i) {
            entries.push_back(test_request(Id(i), 1, 5, parameters[i]));
        }
        // Replaces the host's whole state, so requests from an earlier call do not carry over into
        // the next case.
        host_.state() = one_disc_state(entries);
    }

    // Where the plug-in was installed. Tests open it from here to read its counters, or name it to
    // the manager as a plug-in for every track.
    std::string path_;
};

// The table follows one rule. While some generator wants more, the answer is 0, or -1 if another
// has failed. Once none wants more, a single completed one is enough for 1, and -1 is left for
// chains where all failed. So CF gives 1, but CMF gives -1 because M is still waiting. The order
// within the chain makes no difference.
TEST_F(Feed, ResultOfChainsOfOneToThreeGenerators) {
    // C completes with the first data, M wants more, F fails.
    const std::u16string C = u"complete_after=1";
    // Far more calls than the single feed of each case, so this generator is still waiting when
    // the answer is formed.
    const std::u16string M = u"complete_after=50";
    const std::u16string F = u"fail_on=1";
    struct Case {
        std::vector<std::u16string> chain;
        int32_t result;
    };
    const Case cases[] = {
        {{C}, 1},       {{M}, 0},        {{F}, -1},       {{C, M}, 0},    {{M, C}, 0},
        {{C, C}, 1},    {{C, F}, 1},     {{F, C}, 1},     {{M, F}, -1},   {{F, M}, -1},
        {{F, F}, -1},   {{C, C, C}, 1},  {{C, M, F}, -1}, {{C, C, M}, 0}, {{C, F, F}, 1},
        {{M, M, M}, 0}, {{F, F, F}, -1}, {{M, C, C}, 0},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::u16string& p : c.chain) {
            name += p == C ? 'C' : p == M ? 'M' : 'F';
        }
        SCOPED_TRACE(name);
        Requests(c.chain);
        ASSERT_TRUE(Start());
        WorkOrderEntry* order = Create(1);
        // A generator missing from the chain could still give the expected answer, so the length
        // is checked first.
        ASSERT_EQ(WorkOrderIds(order).size(), c.chain.size());
        const char audio[4096] = {};
        EXPECT_EQ(manager_->Feed(order, audio, sizeof(audio)), c.result);
        EXPECT_EQ(manager_->Free(order), 0);
        Stop();
    }
}

// One generator completes by bytes (12288 = 3 * 4096) and the other by calls (3), so both finish
// on the third piece and the combined answer turns from 0 to 1 there.
TEST_F(Feed, AudioReachesEveryGeneratorUnchanged) {
    Requests({u"complete_bytes=12288", u"complete_after=3"});
    ASSERT_TRUE(Start());
    WorkOrderEntry* order = Create(1);
    ASSERT_EQ(WorkOrderIds(order).size(), 2u);
    std::vector<uint8_t> audio(3 * 4096);
    uint32_t sum = 0x811C9DC5u;
    for (size_t i = 0; i < audio.size(); ++i) {
        // The term i * 7 repeats every 256 bytes, so alone it would make the three pieces
        // identical. Adding i / 4096 shifts them by 0, 1 and 2: bytes 0, 4096 and 8192 become 0, 1
        // and 2. A swapped or repeated piece therefore changes the data.
        audio[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        // The xor comes before the multiplication, so the sum depends on the order of the bytes as
        // well as their values. The unsigned arithmetic wraps at 32 bits.
        sum = (sum ^ audio[i]) * 0x01000193u;
    }
    for (int piece = 0; piece < 3; ++piece) {
        EXPECT_EQ(manager_->Feed(order, audio.data() + piece * 4096, 4096), piece < 2 ? 0 : 1);
    }
    EXPECT_EQ(manager_->End(order), 0);
    ASSERT_TRUE(catcher_->WaitFor(2));
    char expected[64];
    std::snprintf(expected, sizeof(expected), "BYTES=\"12288\" SUM=\"%08X\"", sum);
    // Both submissions must carry the same count and sum, which shows that the first generator's
    // turn did not alter what the second received.
    for (const Caught& caught : catcher_->taken()) {
        EXPECT_THAT(caught.document, HasSubstr(expected));
    }
}

TEST_F(Feed, SizeZeroWithDataIsPassedOn) {
    Requests({u"end=0;complete_after=50"});
    ASSERT_TRUE(Start());
    PluginLibrary plugin(path_);
    WorkOrderEntry* order = Create(1);
    ASSERT_NE(order, nullptr);
    const char audio[16] = {};
    // A size of zero with a valid pointer still makes one process call, with no bytes, and the
    // answer 0 says the order goes on waiting.
    EXPECT_EQ(manager_->Feed(order, audio, 0), 0);
    EXPECT_EQ(plugin.counters()->process_calls, 1);
    EXPECT_EQ(plugin.counters()->bytes_seen, 0);
    EXPECT_EQ(manager_->Free(order), 0);
}

TEST_F(Feed, CompletedEntryTakesNoFurtherPart) {
    Requests({u"complete_after=1", u"complete_after=3"});
    ASSERT_TRUE(Start());
    PluginLibrary plugin(path_);
    WorkOrderEntry* order = Create(1);
    const char audio[4096] = {};
    // The first generator is done, but the answer stays 0 because the second needs two more parts.
    EXPECT_EQ(manager_->Feed(order, audio, sizeof(audio)), 0);
    // The first entry's track was produced at once and its generator given back.
    EXPECT_EQ(order->generator, nullptr);
    EXPECT_NE(order->next->generator, nullptr);
    EXPECT_EQ(plugin.counters()->generators_released, 1);
    EXPECT_EQ(CountLog("Building track submit for track 1's TestGen data."), 1);
    EXPECT_EQ(manager_->Feed(order, audio, sizeof(audio)), 0);
    EXPECT_EQ(manager_->Feed(order, audio, sizeof(audio)), 1);
    // One call for the first entry and three for the second. Had the completed entry been fed
    // again, the total would be higher.
    EXPECT_EQ(plugin.counters()->process_calls, 1 + 3);
    EXPECT_EQ(CountLog("Building track submit for track 1's TestGen data."), 2);
    EXPECT_EQ(manager_->End(order), 0);
    // Nothing was left for the end to finish.
    EXPECT_EQ(plugin.counters()->process_calls, 4);
    EXPECT_EQ(plugin.counters()->generators_released, 2);
    EXPECT_TRUE(catcher_->WaitFor(2));
}

TEST_F(Feed, EndFeedsOnceWithoutDataThenReleasesEverything) {
    Install("othername");
    hostkit::HostState state = one_disc_state({test_request(u"wo-1", 1, 5, u"complete_after=50"),
                                               test_request(u"wo-2", 1, 5, u"complete_after=50"),
                                               test_request(u"wo-3", 1, 5, u"", u"OtherGen")});
    host_.state() = state;
    ASSERT_TRUE(Start());
    PluginLibrary test(path_);
    PluginLibrary other(PluginPath("zeltother.so"));
    // Taken after the test has opened both plug-ins itself, so the differences below cover just
    // the manager's own loads and unloads.
    uint32_t loads = os_test_library_loads();
    uint32_t unloads = os_test_library_unloads();
    WorkOrderEntry* order = Create(1);
    ASSERT_THAT(WorkOrderIds(order), ElementsAre(u"wo-1", u"wo-2", u"wo-3"));
    // One load per entry, even though the first two share a plug-in. Each load is matched by an
    // unload at the end.
    EXPECT_EQ(os_test_library_loads() - loads, 3u);
    const char audio[4096] = {};
    EXPECT_EQ(manager_->Feed(order, audio, sizeof(audio)), 0);
    EXPECT_EQ(CountLog("Building track submit"), 0);

    // No entry has completed yet, so ending makes one more call on each: two calls for each of the
    // two TestGen entries, and two for the OtherGen one.
    EXPECT_EQ(manager_->End(order), 0);
    // The end of the track finished all three, and each was produced.
    EXPECT_EQ(test.counters()->process_calls, 2 * 2);
    EXPECT_EQ(other.counters()->process_calls, 2);
    EXPECT_EQ(CountLog("Building track submit for track 1's TestGen data."), 2);
    EXPECT_EQ(CountLog("Building track submit for track 1's OtherGen data."), 1);
    EXPECT_EQ(test.counters()->generators_released + other.counters()->generators_released, 3);
    EXPECT_EQ(test.counters()->work_orders_released + other.counters()->work_orders_released, 3);
    EXPECT_EQ(test.counters()->bad_handle_calls + other.counters()->bad_handle_calls, 0);
    EXPECT_EQ(os_test_library_unloads() - unloads, 3u);
    ASSERT_TRUE(catcher_->WaitFor(3));

    // Every request was served, so the list goes from the host when the manager ends.
    Stop();
    EXPECT_EQ(KeptList(), nullptr);
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheDeleteList), 1u);
}

// Even a generator that would complete on its first data is never called. Its resources are given
// back as after an end, but the requests stay listed for a later attempt.
TEST_F(Feed, FreeProducesNothingAndKeepsTheRequests) {
    Requests({u"complete_after=1", u"complete_after=50", u"complete_after=50"});
    ASSERT_TRUE(Start());
    PluginLibrary plugin(path_);
    uint32_t unloads = os_test_library_unloads();
    WorkOrderEntry* order = Create(1);
    ASSERT_EQ(WorkOrderIds(order).size(), 3u);
    EXPECT_EQ(manager_->Free(order), 0);
    EXPECT_EQ(plugin.counters()->process_calls, 0);
    EXPECT_EQ(plugin.counters()->generators_released, 3);
    EXPECT_EQ(plugin.counters()->work_orders_released, 3);
    EXPECT_EQ(os_test_library_unloads() - unloads, 3u);
    EXPECT_EQ(CountLog("Building track submit"), 0);
    Stop();
    // Looked at after the manager has ended, when a submission made by mistake would have had its
    // chance to arrive.
    EXPECT_TRUE(catcher_->taken().empty());
    ASSERT_NE(KeptList(), nullptr);
    EXPECT_EQ(KeptList()->entries.size(), 3u);
}

// The list is empty, so the order for track 2 exists purely because of the always setting, and its
// entry has an empty id. Ending it without any feed still makes the one closing call and releases
// the generator, but with no request behind it no track submission is built.
TEST_F(Feed, EveryTrackPluginCompletesWithoutProducing) {
    host_.state() = one_disc_state({});
    ASSERT_TRUE(Start());
    ASSERT_EQ(manager_->SetPluginAlways(Wide(path_).c_str(), 1), 0);
    PluginLibrary plugin(path_);
    WorkOrderEntry* order = Create(2);
    ASSERT_THAT(WorkOrderIds(order), ElementsAre(u""));
    EXPECT_EQ(manager_->End(order), 0);
    EXPECT_EQ(plugin.counters()->process_calls, 1);
    EXPECT_EQ(plugin.counters()->generators_released, 1);
    EXPECT_EQ(CountLog("Building track submit"), 0);
}

}  // namespace
}  // namespace managertest
