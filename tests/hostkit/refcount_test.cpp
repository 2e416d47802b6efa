// Reference counts as a test reads them: per object, per host and kind, process-wide, and the
// calls made on an object after its last release.
#include <gtest/gtest.h>

#include <optional>

#include "hostkit/host_core.h"
#include "hostkit/host_kit.h"
#include "hostkit/objects.h"
#include "hostkit/support/hostkit_fixture.h"
#include "hostkit/support/op_driver.h"

namespace {

using hostkit::Kind;
using hostkit_test::Objects;
using hostkit_test::sample_state;
using hostkit_test::text;

TEST(HostRefcounts, EveryObjectIsCountedUntilItsLastRelease) {
    // This count covers the whole process, so the checks compare with a reading taken first
    // instead of with zero.
    const int32_t before = hostkit::live_objects();
    hostkit::Host host(sample_state());
    {
        // The block ends the objects while the host still lives, so the zero expected after it
        // comes from the releases and not from the host being destroyed.
        Objects objects(host);
        // control, options, helper, counter, cache, list, entry, disc; views add none.
        EXPECT_EQ(host.live_objects(), 8);
        EXPECT_EQ(hostkit::live_objects(), before + 8);
        // Counts objects ever made and doesn't fall on release: it is 8 here and still 8 at the
        // end, when none is alive.
        EXPECT_EQ(host.objects_made(), 8u);
        for (uint32_t kind = 0; kind < hostkit::kKindCount; ++kind) {
            // Checking each kind for exactly one catches an object booked under the wrong kind,
            // which the total of 8 would hide.
            EXPECT_EQ(host.live_objects(static_cast<Kind>(kind)), 1) << kind;
        }
        // The entry is held as itself and through both views.
        EXPECT_EQ(hostkit::refs_of(objects.entry.get()), 3u);
        // A view reports the count of the object behind it, so asking through the request gives
        // the same 3. Dropping both views leaves 1.
        EXPECT_EQ(hostkit::refs_of(objects.request.get()), 3u);
        objects.request.reset();
        objects.key.reset();
        EXPECT_EQ(hostkit::refs_of(objects.entry.get()), 1u);
    }
    EXPECT_EQ(host.live_objects(), 0);
    EXPECT_EQ(hostkit::live_objects(), before);
    EXPECT_EQ(host.objects_made(), 8u);
}

TEST(HostRefcounts, AddRefReleaseAndQueryInterfaceKeepOneCountPerObject) {
    hostkit::Host host(sample_state());
    ComPtr<hostkit::HostDisc> disc = host.Disc(u"disc-1");
    EXPECT_EQ(disc->refs(), 1u);
    EXPECT_EQ(disc->AddRef(), 2u);
    EXPECT_EQ(disc->Release(), 1u);

    IHostDisc* as_disc = disc.get();
    void* status = nullptr;
    void* unknown_from_disc = nullptr;
    void* unknown_from_status = nullptr;
    // Starts non-null so that the null found later proves the refused query cleared it.
    void* none = reinterpret_cast<void*>(1);
    ASSERT_EQ(as_disc->QueryInterface(IID_IHostDiscStatus, &status), S_OK);
    ASSERT_EQ(as_disc->QueryInterface(IID_IUnknown, &unknown_from_disc), S_OK);
    ASSERT_EQ(
        static_cast<IHostDiscStatus*>(status)->QueryInterface(IID_IUnknown, &unknown_from_status),
        S_OK);
    EXPECT_EQ(as_disc->QueryInterface(IID_IHostControl, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // One identity whichever view is asked, and every answer holds a reference.
    EXPECT_EQ(unknown_from_disc, unknown_from_status);
    // The pointer from the host holds one reference and the three successful queries one each,
    // making 4; the refused query added none.
    EXPECT_EQ(disc->refs(), 4u);
    static_cast<IHostDiscStatus*>(status)->Release();
    static_cast<IUnknown*>(unknown_from_disc)->Release();
    // The three releases take the count from 4 through 3 and 2 to 1, which is the reference disc
    // still holds.
    EXPECT_EQ(static_cast<IUnknown*>(unknown_from_status)->Release(), 1u);
    EXPECT_EQ(host.live_objects(Kind::kDisc), 1);
}

// A reference used after it was given back is caught, not followed into freed memory.
TEST(HostRefcounts, CallsAfterTheLastReleaseAreCountedAsMisuse) {
    hostkit::Host host(sample_state());
    // Detaches the pointer without giving up its reference, so the test has to release it by hand
    // at the end.
    IHostControl* control = host.Control().release();
    ComPtr<IHostOptions> options;
    ASSERT_EQ(control->GetOptions(options.out()), S_OK);
    // A bare copy that holds no reference. The reset therefore drops the last one, and everything
    // called through kept afterwards relies on the object's memory staying readable.
    IHostOptions* kept = options.get();
    options.reset();
    EXPECT_EQ(hostkit::refs_of(kept), 0u);
    EXPECT_EQ(host.live_objects(Kind::kOptions), 0);

    const uint32_t misuse = hostkit::misuse_count();
    BstrHolder proxy;
    // The 5 shows that a refused call leaves a number output alone, whereas the interface output
    // below must be set to null.
    int32_t port = 5;
    EXPECT_EQ(kept->GetProxyHost(proxy.out()), E_UNEXPECTED);
    EXPECT_FALSE(proxy);
    EXPECT_EQ(kept->GetProxyPort(&port), E_UNEXPECTED);
    EXPECT_EQ(port, 5);
    EXPECT_EQ(kept->AddRef(), 0u);
    EXPECT_EQ(kept->Release(), 0u);
    void* view = reinterpret_cast<void*>(1);
    EXPECT_EQ(kept->QueryInterface(IID_IHostOptions, &view), E_UNEXPECTED);
    EXPECT_EQ(view, nullptr);
    // One for each call made through kept since the reading: GetProxyHost, GetProxyPort, AddRef,
    // Release and QueryInterface.
    EXPECT_EQ(hostkit::misuse_count(), misuse + 5);
    EXPECT_EQ(host.calls(hostkit::Op::kOptionsGetProxyHost), 0u);  // never reached the state

    // This release gives back the reference detached above and is proper use. Only the second one
    // is misuse, which takes the difference from 5 to 6.
    EXPECT_EQ(control->Release(), 0u);
    EXPECT_EQ(control->Release(), 0u);  // an over-release
    EXPECT_EQ(hostkit::misuse_count(), misuse + 6);
    EXPECT_EQ(host.live_objects(), 0);
}

// A long session (a list fetched per track, every entry looked at, all given back) keeps no more
// than the last shells, and a shell keeps nothing of what it held.
TEST(HostRefcounts, ReleasedObjectsAreFreedBeyondTheLastFewAndKeepNothing) {
    hostkit::HostState state = sample_state();
    for (int i = 4; i <= 300; ++i) {
        state.discs[0].cache->entries.push_back(
            {u"wo-" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)), i, 1, 1, u"DAYS",
             u"TestGen", u"1.0", std::u16string(200, u'p')});
    }
    hostkit::Host host(std::move(state));
    ComPtr<hostkit::HostControl> control = host.Control();
    ComPtr<IUnknown> helper;
    ASSERT_EQ(control->GetHelper(ZELT_HELPER_LOCAL_CACHE, helper.out()), S_OK);
    ComPtr<ILocalCache> cache;
    ASSERT_EQ(helper.As(IID_ILocalCache, &cache), S_OK);
    ComPtr<hostkit::HostDisc> disc = host.Disc(u"disc-1");
    const int32_t allocated_before = hostkit::allocated_objects();

    ILocalCacheList* last_list = nullptr;
    for (int track = 0; track < 40; ++track) {
        ComPtr<ILocalCacheList> list;
        ASSERT_EQ(cache->GetList(disc.get(), list.out()), S_OK);
        int32_t count = 0;
        ASSERT_EQ(list->GetCount(&count), S_OK);
        ASSERT_EQ(count, 300);
        for (int32_t index = 1; index <= count; ++index) {
            ComPtr<ILocalCacheEntry> entry;
            ASSERT_EQ(list->GetEntry(index, entry.out()), S_OK);
        }
        last_list = list.get();
    }
    // 40 lists and 12,000 entries were made and given back.
    EXPECT_EQ(host.objects_made(), 3u + 40u * 301u);
    EXPECT_LE(hostkit::allocated_objects() - allocated_before,
              static_cast<int32_t>(hostkit::kRetiredKept));
    // The last list is still a shell: a late call is a misuse, answered without its contents.
    const uint32_t misuse = hostkit::misuse_count();
    int32_t count = -1;
    EXPECT_EQ(last_list->GetCount(&count), E_UNEXPECTED);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(hostkit::misuse_count(), misuse + 1);
    auto* shell = static_cast<hostkit::HostCacheList*>(hostkit::kit_object_of(last_list));
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->refs(), 0u);
    EXPECT_TRUE(shell->list().entries.empty());
}

// The module may hold the control object after the host that made it is gone.
TEST(HostRefcounts, ObjectsOutliveTheirHost) {
    const int32_t before = hostkit::live_objects();
    ComPtr<hostkit::HostControl> control;
    ComPtr<ILocalCacheList> list;
    {
        hostkit::Host host(sample_state());
        control = host.Control();
        ComPtr<IUnknown> unknown;
        ASSERT_EQ(control->GetHelper(ZELT_HELPER_LOCAL_CACHE, unknown.out()), S_OK);
        ComPtr<ILocalCache> cache;
        ASSERT_EQ(unknown.As(IID_ILocalCache, &cache), S_OK);
        ASSERT_EQ(cache->GetList(host.Disc(u"disc-1").get(), list.out()), S_OK);
    }
    BstrHolder name;
    EXPECT_EQ(control->GetClientName(name.out()), S_OK);
    EXPECT_EQ(text(name), u"Player 11.0");
    int32_t count = 0;
    EXPECT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    // The two are the control object and the list. The cache, its IUnknown and the disc were held
    // only inside the block and went with it.
    EXPECT_EQ(hostkit::live_objects(), before + 2);
    control.reset();
    list.reset();
    EXPECT_EQ(hostkit::live_objects(), before);
}

TEST(HostRefcounts, RefsOfForeignOrNullObjectsIsZero) {
    EXPECT_EQ(hostkit::refs_of(nullptr), 0u);
    struct Foreign final : IUnknown {
        HRESULT WOM_STDCALL QueryInterface(const IID&, void** object) override {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The odd answers 9 and 8 would show through if refs_of worked out a count by calling
        // AddRef and Release on an object that isn't the kit's own.
        ULONG WOM_STDCALL AddRef() override { return 9; }
        ULONG WOM_STDCALL Release() override { return 8; }
    } foreign;
    EXPECT_EQ(hostkit::refs_of(&foreign), 0u);
}

}  // namespace
