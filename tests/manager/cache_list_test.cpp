// The disc's cache list: expiry while it loads, storing it back once it changed, and the
// host's options read for every work order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/support/manager_fixture.h"
#include "platform/os/time.h"

namespace managertest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);

// The date a lifetime counts from belongs to the list and not to the entry, so tests set it once
// on the cache and vary count and unit here.
hostkit::CacheEntry Lasting(const std::u16string& id, int32_t count, const std::u16string& unit) {
    hostkit::CacheEntry entry = test_request(id, 1);
    entry.lifetime_count = count;
    entry.lifetime_unit = unit;
    return entry;
}

class CacheList : public ManagerTest {
  protected:
    void SetUp() override {
        ManagerTest::SetUp();
        Install("good");
    }

    // Goes straight to the manager's loading step, so a test can choose the expire flag itself.
    // The disc is fetched anew on each call, so changes made to the host's state between calls are
    // seen.
    bool Load(bool expire) {
        ComPtr<hostkit::HostDisc> disc = Disc();
        return WorkOrderManagerTestPeer::load_cache_list(*manager_, disc.get(), expire);
    }
};

// Nine days lie between the list's date and the set clock. One week (7) and nine days (9) have run
// out, so a lifetime ends on reaching its count, while 14 and 10 days still hold. A zero count
// goes too, as does MONTHS, which is not accepted as a unit: four removals in all. The lower-case
// unit of "ten-days" shows that case does not matter.
TEST_F(CacheList, ExpiryTakesOutOldEntriesAndTheRestIsStoredBack) {
    // Dated 1 December 2006, looked at on 10 December: a week has run out, two have not.
    hostkit::HostState state = one_disc_state({
        Lasting(u"one-week", 1, u"WEEKS"),
        Lasting(u"two-weeks", 2, u"WEEKS"),
        Lasting(u"no-unit", 2, u"MONTHS"),
        Lasting(u"nine-days", 9, u"DAYS"),
        Lasting(u"ten-days", 10, u"days"),
        Lasting(u"zero", 0, u"DAYS"),
    });
    // Month first. Read day first it would be 12 January, and the week and day lifetimes would all
    // have run out.
    state.discs[0].cache->date = u"12/01/2006";
    host_.state() = state;
    ASSERT_TRUE(Start());
    const OsSystemTime now{2006, 12, 0, 10, 9, 0, 0, 0};
    os_test_set_local_time(&now);
    EXPECT_TRUE(Load(true));
    EXPECT_TRUE(WorkOrderManagerTestPeer::disc(*manager_).changed());
    EXPECT_EQ(Narrow(bstr_chars(WorkOrderManagerTestPeer::disc(*manager_).disc_key())),
              Narrow(kDiscKey));
    // Neighbours that moved into a removed entry's place were looked at too.
    EXPECT_EQ(host_.calls(hostkit::Op::kListRemoveEntry), 4u);
    // The changed list goes back to the host when the manager ends, so the kept ids can be checked
    // only after this.
    Stop();
    EXPECT_THAT(KeptIds(), ElementsAre(u"two-weeks", u"ten-days"));
}

// When expiry leaves no entry, the load counts as failed and the manager holds no list, so no work
// order comes of it. The removals touch the list the host handed out, not the one it stores.
TEST_F(CacheList, ExpiryOfEveryEntryMakesTheLoadFail) {
    hostkit::HostState state =
        one_disc_state({Lasting(u"a", 1, u"DAYS"), Lasting(u"b", 1, u"DAYS")});
    state.discs[0].cache->date = u"01/01/2000";
    host_.state() = state;
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Load(true));
    EXPECT_FALSE(WorkOrderManagerTestPeer::disc(*manager_).holds_list());
    EXPECT_EQ(host_.calls(hostkit::Op::kListRemoveEntry), 2u);
    EXPECT_EQ(Create(1), nullptr);
    // Without expiry the host's own list still has both.
    EXPECT_TRUE(Load(false));
}

// The zero count would run out at once under expiry, so the entry's survival shows that both the
// flag and a date on the list are needed before a lifetime is judged.
TEST_F(CacheList, NothingExpiresWithoutExpiryOrWithoutADate) {
    hostkit::HostState state = one_disc_state({Lasting(u"a", 0, u"DAYS")});
    host_.state() = state;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Load(false));
    EXPECT_FALSE(WorkOrderManagerTestPeer::disc(*manager_).changed());
    host_.state().discs[0].cache->date.clear();
    EXPECT_TRUE(Load(true));
    EXPECT_FALSE(WorkOrderManagerTestPeer::disc(*manager_).changed());
    EXPECT_EQ(host_.calls(hostkit::Op::kListRemoveEntry), 0u);
}

TEST_F(CacheList, LoadFailsForAnUnknownOrEmptyList) {
    host_.state() = one_disc_state({});
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Load(true));
    host_.state().discs[0].cache.reset();
    EXPECT_FALSE(Load(true));
    host_.state() = one_disc_state({test_request(u"a", 1)});
    // Success with nothing handed over: the result code alone is not enough to go by.
    host_.AddFault(hostkit::Op::kCacheGetList, {.result = S_OK, .empty_output = true});
    EXPECT_FALSE(Load(true));
    host_.ClearFaults();
    // The reverse case, a failed call that still fills its output, which must not be read as a
    // yes.
    host_.AddFault(hostkit::Op::kCacheHasDisc, {.result = E_FAIL, .fill_output = true});
    EXPECT_FALSE(Load(true));
    host_.ClearFaults();
    // The same state loads once the faults are gone, so the two failures before this came from the
    // faults and not from the list.
    EXPECT_TRUE(Load(true));
}

TEST_F(CacheList, EntriesThatCannotBeReadAreLeftAsTheyAre) {
    hostkit::HostState state = one_disc_state(
        {Lasting(u"a", 1, u"DAYS"), Lasting(u"b", 1, u"DAYS"), Lasting(u"c", 1, u"DAYS")});
    state.discs[0].cache->date = u"01/01/2000";
    host_.state() = state;
    ASSERT_TRUE(Start());
    // The faults are aimed by order. With count = 1 just the first read fails, so "a" is passed
    // over; with skip = 1 the first removal ("b") goes through and the next ("c") is refused.
    host_.AddFault(hostkit::Op::kListGetEntry, {.result = E_FAIL, .count = 1});
    host_.AddFault(hostkit::Op::kListRemoveEntry, {.result = E_FAIL, .skip = 1});
    EXPECT_TRUE(Load(true));
    Stop();
    // The first could not be read; the second went; the third would not go.
    EXPECT_THAT(KeptIds(), ElementsAre(u"a", u"c"));
}

TEST_F(CacheList, LifetimeThatCannotBeReadHasRunOut) {
    // Dated today and good for two weeks, had the host been able to say so.
    host_.state() =
        one_disc_state({test_request(u"a", 1), test_request(u"b", 1), test_request(u"c", 1)});
    ASSERT_TRUE(Start());
    // The failing call leaves a count behind, yet the entry must not live by it. The target
    // confines each fault to one entry, so "c" shows the undisturbed case.
    host_.AddFault(hostkit::Op::kEntryGetLifetimeCount,
                   {.result = E_FAIL, .fill_output = true, .target = u"a"});
    host_.AddFault(hostkit::Op::kEntryGetLifetimeUnit, {.result = E_FAIL, .target = u"b"});
    EXPECT_TRUE(Load(true));
    Stop();
    EXPECT_THAT(KeptIds(), ElementsAre(u"c"));
}

// Producing the one request takes it off the list. A list that ends up empty is deleted from the
// host instead of being stored empty.
TEST_F(CacheList, ListEmptiedByProductionIsDeletedAtTheEnd) {
    host_.state() = one_disc_state({test_request(u"only", 2)});
    ASSERT_TRUE(Start());
    ASSERT_EQ(RunTrack(2), 1);
    EXPECT_TRUE(catcher_->WaitFor(1));
    Stop();
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheDeleteList), 1u);
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheStoreList), 0u);
    EXPECT_EQ(KeptList(), nullptr);
}

// Track 2 serves "a", which leaves a changed list holding "b" to store. The host refuses the
// single attempt and keeps its former list, so the served request is still on it.
TEST_F(CacheList, RefusedStoreBackIsNoHarm) {
    host_.state() = one_disc_state({test_request(u"a", 2), test_request(u"b", 3)});
    host_.AddFault(hostkit::Op::kCacheStoreList, {.result = E_FAIL});
    ASSERT_TRUE(Start());
    ASSERT_EQ(RunTrack(2), 1);
    EXPECT_TRUE(catcher_->WaitFor(1));
    Stop();
    EXPECT_EQ(host_.calls(hostkit::Op::kCacheStoreList), 1u);
    EXPECT_THAT(KeptIds(), ElementsAre(u"a", u"b"));
}

TEST_F(CacheList, FailedOptionsLeaveTheSwitchAsItWas) {
    host_.state() = one_disc_state({test_request(u"a", 2)});
    host_.state().local_cache_flags = 1;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WorkOrderManagerTestPeer::offline(*manager_));
    // The host has gone back online, but the manager cannot hear it.
    host_.state().local_cache_flags = 0;
    host_.AddFault(hostkit::Op::kControlGetOptions, {.result = kAccessDenied});
    EXPECT_EQ(Create(2), nullptr);
    EXPECT_EQ(CountLog("ERROR - Failed to get options (0x80070005)."), 1);
    EXPECT_EQ(CountLog("INFO - Staying offline, no work to do for track 2."), 1);
    host_.ClearFaults();
    // Here the options arrive but reading the flags fails with the output filled. That value must
    // be ignored and the switch stay offline.
    host_.AddFault(hostkit::Op::kOptionsGetLocalCacheFlags,
                   {.result = E_FAIL, .fill_output = true});
    EXPECT_EQ(Create(2), nullptr);
    EXPECT_EQ(CountLog("ERROR - Failed to get local cache flags (0x80004005)."), 1);
    // Counted over the whole log, so the refusal of the first attempt is included.
    EXPECT_EQ(CountLog("Staying offline"), 2);

    host_.ClearFaults();
    WorkOrderEntry* order = Create(2);
    EXPECT_THAT(WorkOrderIds(order), ElementsAre(u"a"));
    // Freeing leaves the request on the list, so the next order for track 2 finds it again.
    EXPECT_EQ(manager_->Free(order), 0);
    // And the other way: online, and it stays so while the options cannot be read.
    host_.state().local_cache_flags = 1;
    host_.AddFault(hostkit::Op::kOptionsGetLocalCacheFlags,
                   {.result = E_FAIL, .fill_output = true});
    order = Create(2);
    EXPECT_THAT(WorkOrderIds(order), ElementsAre(u"a"));
    EXPECT_EQ(manager_->Free(order), 0);
}

}  // namespace
}  // namespace managertest
