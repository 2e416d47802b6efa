// What the host objects answer from the state, and how the local cache's lists are copied,
// shortened and stored back.
#include <gtest/gtest.h>

#include "hostkit/host_kit.h"
#include "hostkit/support/hostkit_fixture.h"
#include "support/codes.h"
#include "support/temp_dir.h"

namespace {

using hostkit_test::sample_state;
using hostkit_test::text;

constexpr HRESULT kDenied = static_cast<HRESULT>(0x80070005u);

// Fetches a helper as IUnknown, then asks it for the wanted interface. gtest's ASSERT macros need
// a function that returns void, so a failure here is recorded without stopping the test, and
// callers must check the returned pointer.
template <typename T>
ComPtr<T> helper(hostkit::HostControl* control, int32_t kind, const IID& iid) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(control->GetHelper(kind, unknown.out()), S_OK);
    ComPtr<T> typed;
    EXPECT_EQ(unknown.As(iid, &typed), S_OK);
    return typed;
}

// Each test gets a host of its own with the sample state, so what one test removes or stores is
// not seen by the next. The cache is reached through the control's helpers.
class HostObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = host_.Control();
        ASSERT_TRUE(control_);
        cache_ = helper<ILocalCache>(control_.get(), ZELT_HELPER_LOCAL_CACHE, IID_ILocalCache);
        ASSERT_TRUE(cache_);
    }
    // Only for a key whose disc has a list, since anything but S_OK counts as a failure. The list
    // returned is a copy that can be changed without touching the state.
    ComPtr<ILocalCacheList> List(const char16_t* key) {
        ComPtr<hostkit::HostDisc> disc = host_.Disc(key);
        EXPECT_TRUE(disc);
        ComPtr<ILocalCacheList> list;
        EXPECT_EQ(cache_->GetList(disc.get(), list.out()), S_OK);
        return list;
    }

    // Members are destroyed in reverse order, so the cache and control references are released
    // while the host still exists.
    hostkit::Host host_{sample_state()};
    ComPtr<hostkit::HostControl> control_;
    ComPtr<ILocalCache> cache_;
};

TEST_F(HostObjects, ControlOptionsHelperAndCounterAnswerFromTheState) {
    BstrHolder name;
    EXPECT_EQ(control_->GetClientName(name.out()), S_OK);
    EXPECT_EQ(text(name), u"Player 11.0");

    ComPtr<IHostOptions> options;
    ASSERT_EQ(control_->GetOptions(options.out()), S_OK);
    BstrHolder proxy;
    int32_t port = 0;
    uint32_t flags = 0;
    EXPECT_EQ(options->GetProxyHost(proxy.out()), S_OK);
    EXPECT_EQ(options->GetProxyPort(&port), S_OK);
    EXPECT_EQ(options->GetLocalCacheFlags(&flags), S_OK);
    EXPECT_EQ(text(proxy), u"proxy.local");
    EXPECT_EQ(port, 3128);
    EXPECT_EQ(flags, 0x5u);
    // Options are read at each call, so a host can change them under a held object.
    host_.state().local_cache_flags = 0;
    EXPECT_EQ(options->GetLocalCacheFlags(&flags), S_OK);
    EXPECT_EQ(flags, 0u);

    ComPtr<IHostHelper> identity =
        helper<IHostHelper>(control_.get(), ZELT_HELPER_IDENTITY, IID_IHostHelper);
    ASSERT_TRUE(identity);
    BstrHolder ident, tag, extra;
    EXPECT_EQ(identity->GetClientIdentity(ident.out(), tag.out(), extra.out()), S_OK);
    EXPECT_EQ(text(ident) + u"|" + text(tag) + u"|" + text(extra),
              u"client-ident|client-tag|extra");
    EXPECT_EQ(identity->GetUserIdentity(ident.out(), tag.out()), S_OK);
    EXPECT_EQ(text(ident) + u"|" + text(tag), u"user-ident|user-tag");
    ComPtr<IHostProxyCredentials> credentials;
    ASSERT_EQ(identity.As(IID_IHostProxyCredentials, &credentials), S_OK);
    BstrHolder user, password;
    EXPECT_EQ(credentials->GetProxyUser(user.out()), S_OK);
    EXPECT_EQ(credentials->GetProxyPassword(password.out()), S_OK);
    EXPECT_EQ(text(user) + u"|" + text(password), u"proxy-user|proxy-password");

    ComPtr<IHostCounter> counter =
        helper<IHostCounter>(control_.get(), ZELT_HELPER_COUNTER, IID_IHostCounter);
    ASSERT_TRUE(counter);
    int32_t count = 0;
    EXPECT_EQ(counter->GetCount(&count), S_OK);
    EXPECT_EQ(count, 42);

    // None of these values names a helper. The marker 1 in the pointer shows that a refused call
    // clears its output and does not merely leave it alone.
    for (int32_t kind : {0, 1, 4, 5, 7, -1}) {
        IUnknown* other = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(control_->GetHelper(kind, &other), E_INVALIDARG) << kind;
        EXPECT_EQ(other, nullptr);
    }
}

TEST_F(HostObjects, DiscsEntriesAndTheirViews) {
    // disc-2 has skip flag 1, which differs from the 0 that skip starts with, so an answer that
    // writes nothing would be noticed.
    ComPtr<hostkit::HostDisc> disc = host_.Disc(u"disc-2");
    ASSERT_TRUE(disc);
    BstrHolder key, media, mui;
    int32_t skip = 0;
    EXPECT_EQ(disc->GetDiscKey(key.out()), S_OK);
    EXPECT_EQ(disc->GetMediaId(media.out()), S_OK);
    EXPECT_EQ(disc->GetMui(mui.out()), S_OK);
    ComPtr<IHostDiscStatus> status;
    ASSERT_EQ(ComPtr<IHostDisc>::Retain(disc.get()).As(IID_IHostDiscStatus, &status), S_OK);
    EXPECT_EQ(status->GetSkipFlag(&skip), S_OK);
    EXPECT_EQ(text(key) + u"|" + text(media) + u"|" + text(mui), u"disc-2|media-2|mui-2");
    EXPECT_EQ(skip, 1);
    EXPECT_FALSE(host_.Disc(u"disc-9"));
    EXPECT_FALSE(host_.Disc(u"DISC-1"));  // keys are compared exactly

    ComPtr<ILocalCacheList> list = List(u"disc-1");
    ASSERT_TRUE(list);
    BstrHolder date;
    int32_t count = 0;
    EXPECT_EQ(list->GetDate(date.out()), S_OK);
    EXPECT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(text(date), u"12/01/2026");
    ASSERT_EQ(count, 3);

    ComPtr<ILocalCacheEntry> entry;
    // Entries count from 1, so this is wo-2 in the sample, the one entry whose parameters are
    // empty.
    ASSERT_EQ(list->GetEntry(2, entry.out()), S_OK);
    BstrHolder id, unit, name, version, parameters;
    int32_t priority = 0, lifetime = 0, request_track = 0, key_track = 0;
    EXPECT_EQ(entry->GetWorkOrderId(id.out()), S_OK);
    EXPECT_EQ(entry->GetPriority(&priority), S_OK);
    EXPECT_EQ(entry->GetLifetimeCount(&lifetime), S_OK);
    EXPECT_EQ(entry->GetLifetimeUnit(unit.out()), S_OK);
    ComPtr<IFingerprintRequest> request;
    ComPtr<ICacheEntryKey> entry_key;
    ASSERT_EQ(entry.As(IID_IFingerprintRequest, &request), S_OK);
    ASSERT_EQ(entry.As(IID_ICacheEntryKey, &entry_key), S_OK);
    EXPECT_EQ(request->GetGeneratorName(name.out()), S_OK);
    EXPECT_EQ(request->GetGeneratorVersion(version.out()), S_OK);
    EXPECT_EQ(request->GetTrackNumber(&request_track), S_OK);
    EXPECT_EQ(request->GetParameters(parameters.out()), S_OK);
    EXPECT_EQ(entry_key->GetTrackNumber(&key_track), S_OK);
    EXPECT_EQ(text(id) + u"|" + text(unit) + u"|" + text(name) + u"|" + text(version),
              u"wo-2|DAYS|OtherGen|2.0");
    EXPECT_EQ(priority, 7);
    EXPECT_EQ(lifetime, 3);
    EXPECT_EQ(request_track, 1);
    EXPECT_EQ(key_track, 1);
    EXPECT_NE(parameters.get(), nullptr);  // an empty text is an empty BSTR, not null
    EXPECT_EQ(parameters.length(), 0u);

    // With three entries the valid indexes are 1 to 3; 0 and 4 lie just outside either end.
    for (int32_t index : {0, 4, -1}) {
        ILocalCacheEntry* none = reinterpret_cast<ILocalCacheEntry*>(1);
        EXPECT_EQ(list->GetEntry(index, &none), E_INVALIDARG) << index;
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(HostObjects, HasDiscAndGetListByKey) {
    int32_t held = -1;
    ComPtr<hostkit::HostDisc> with_list = host_.Disc(u"disc-1");
    ComPtr<hostkit::HostDisc> without = host_.Disc(u"disc-2");
    ComPtr<hostkit::HostDisc> unknown = host_.MakeDisc({.key = u"elsewhere"});
    EXPECT_EQ(cache_->HasDisc(with_list.get(), &held), S_OK);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(cache_->HasDisc(without.get(), &held), S_OK);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(cache_->HasDisc(unknown.get(), &held), S_OK);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(cache_->HasDisc(nullptr, &held), E_POINTER);

    ILocalCacheList* list = reinterpret_cast<ILocalCacheList*>(1);
    EXPECT_CODE(cache_->GetList(without.get(), &list), hostkit::kHostKitNotFound);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(cache_->GetList(nullptr, &list), E_POINTER);
    // Looking a disc of ours up costs it no call.
    EXPECT_EQ(host_.calls(hostkit::Op::kDiscGetDiscKey), 0u);
}

// The module's list is a copy: removals change it alone until it is stored back, and what is
// stored is what the list held then.
TEST_F(HostObjects, RemovedEntriesReachTheStateOnlyThroughStoreList) {
    ComPtr<ILocalCacheList> list = List(u"disc-1");
    ASSERT_TRUE(list);
    BstrHolder id(SysAllocString(u"wo-1"));
    EXPECT_CODE(list->RemoveEntry(id.get(), 2), hostkit::kHostKitNotFound);  // wrong track
    EXPECT_CODE(list->RemoveEntry(nullptr, 1), hostkit::kHostKitNotFound);
    EXPECT_EQ(list->RemoveEntry(id.get(), 1), S_OK);
    EXPECT_CODE(list->RemoveEntry(id.get(), 1), hostkit::kHostKitNotFound);  // gone already
    int32_t count = 0;
    EXPECT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(host_.state().FindCache(u"disc-1")->entries.size(), 3u);

    BstrHolder key(SysAllocString(u"disc-1"));
    EXPECT_EQ(cache_->StoreList(key.get(), list.get()), S_OK);
    const hostkit::CacheList* stored = host_.state().FindCache(u"disc-1");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->entries.size(), 2u);
    EXPECT_EQ(stored->entries[0].work_order_id, u"wo-2");
    EXPECT_EQ(stored->date, u"12/01/2026");

    // Under a key the state lacks, the list gets a disc record of its own.
    BstrHolder other(SysAllocString(u"disc-new"));
    EXPECT_EQ(cache_->StoreList(other.get(), list.get()), S_OK);
    ASSERT_NE(host_.state().FindCache(u"disc-new"), nullptr);
    EXPECT_EQ(host_.state().FindCache(u"disc-new")->entries.size(), 2u);

    EXPECT_EQ(cache_->DeleteList(key.get()), S_OK);
    EXPECT_EQ(host_.state().FindCache(u"disc-1"), nullptr);
    EXPECT_NE(host_.state().FindDisc(u"disc-1"), nullptr);  // the disc itself stays
    EXPECT_CODE(cache_->DeleteList(key.get()), hostkit::kHostKitNotFound);

    EXPECT_EQ(cache_->StoreList(nullptr, list.get()), E_INVALIDARG);
    EXPECT_EQ(cache_->StoreList(key.get(), nullptr), E_POINTER);
    EXPECT_EQ(cache_->StoreList(key.get(), reinterpret_cast<ILocalCacheList*>(cache_.get())),
              E_INVALIDARG);  // not a list of ours
    EXPECT_EQ(cache_->DeleteList(nullptr), E_INVALIDARG);
}

TEST_F(HostObjects, SavedStateCarriesWhatTheModuleStored) {
    ComPtr<ILocalCacheList> list = List(u"disc-1");
    BstrHolder id(SysAllocString(u"wo-3"));
    ASSERT_EQ(list->RemoveEntry(id.get(), 2), S_OK);
    BstrHolder key(SysAllocString(u"disc-1"));
    ASSERT_EQ(cache_->StoreList(key.get(), list.get()), S_OK);

    TempDir dir("wom_hostkit_objects");
    const std::string path = dir.file("after.xml");
    ASSERT_EQ(host_.Save(path.c_str()), 0u);
    // Starts without the sample state, so the sample's values can only have come from the file.
    hostkit::Host reloaded;
    ASSERT_EQ(reloaded.Load(path.c_str()), 0u);
    hostkit::HostState expected = sample_state();
    // wo-3 is the last entry of disc-1, so dropping the last one from the sample gives what was
    // stored. Comparing whole states also checks that disc-2 comes back without a list and that
    // the empty parameters survive.
    expected.discs[0].cache->entries.pop_back();
    EXPECT_EQ(reloaded.state(), expected);
}

// A disc object that is not the kit's is asked for its key, and its failure is passed on.
TEST_F(HostObjects, ForeignDiscsAreAskedForTheirKey) {
    // Lives on the stack, so AddRef and Release give fixed numbers and free nothing. With
    // interface queries refused, GetDiscKey is the way to learn which disc it stands for.
    struct ForeignDisc final : IHostDisc {
        HRESULT WOM_STDCALL QueryInterface(const IID&, void** object) override {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG WOM_STDCALL AddRef() override { return 2; }
        ULONG WOM_STDCALL Release() override { return 1; }
        HRESULT WOM_STDCALL GetMediaId(BSTR*) override { return E_NOTIMPL; }
        HRESULT WOM_STDCALL GetMui(BSTR*) override { return E_NOTIMPL; }
        // The key is a new BSTR that the caller owns. On failure the place is left unwritten, so
        // the caller must look at the result before the key.
        HRESULT WOM_STDCALL GetDiscKey(BSTR* key) override {
            ++asked;
            if (FAILED(answer)) {
                return answer;
            }
            *key = SysAllocString(u"disc-1");
            return S_OK;
        }
        HRESULT answer = S_OK;
        int asked = 0;
    } foreign;
    int32_t held = 0;
    // The key it gives is disc-1, which has a list in the state, so a foreign object with a known
    // key is answered like the kit's own.
    EXPECT_EQ(cache_->HasDisc(&foreign, &held), S_OK);
    EXPECT_EQ(held, 1);
    ComPtr<ILocalCacheList> list;
    EXPECT_EQ(cache_->GetList(&foreign, list.out()), S_OK);
    EXPECT_TRUE(list);
    foreign.answer = kDenied;
    EXPECT_EQ(cache_->HasDisc(&foreign, &held), kDenied);
    // Two HasDisc calls and one GetList, each asking once, also the one that failed; the key is
    // not remembered between calls.
    EXPECT_EQ(foreign.asked, 3);
}

}  // namespace
