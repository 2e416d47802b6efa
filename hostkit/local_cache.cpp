// The local cache: the state's cache lists, looked up by disc key and written back by the
// module's StoreList and DeleteList.
#include "hostkit/host_core.h"
#include "hostkit/hostkit_errors.h"
#include "hostkit/objects.h"
#include "hostkit/unknown_methods.h"
#include "platform/com/bstr_holder.h"
#include "platform/com/guid.h"

namespace hostkit {

namespace {

// The key of any disc object: read directly from one of ours, asked of any other. A released
// disc of ours is a misuse.
WOM_WUR HRESULT key_of(IHostDisc* disc, std::u16string* key) {
    // On failure *key stays as the caller passed it, which is empty in both callers here.
    if (disc == nullptr) {
        return E_POINTER;
    }
    // A kit disc is read through its concrete class, so no GetDiscKey call is made or counted. The
    // kind test must come before the static_cast, which checks nothing itself.
    KitObject* kit = kit_object_of(disc);
    if (kit != nullptr && kit->kind() == Kind::kDisc) {
        if (kit->refs() == 0) {
            return E_UNEXPECTED;
        }
        *key = static_cast<HostDisc*>(kit)->key();
        return S_OK;
    }
    BstrHolder text;
    const HRESULT asked = disc->GetDiscKey(text.out());
    if (FAILED(asked)) {
        return asked;
    }
    *key = text_of(text.get());
    return S_OK;
}

}  // namespace

LocalCache::LocalCache(std::shared_ptr<HostCore> core)
    : KitObject(std::move(core), Kind::kLocalCache) {}

HOSTKIT_UNKNOWN_METHODS(LocalCache)

void* LocalCache::FindInterface(const IID& iid, Op* query) {
    if (iid == IID_ILocalCache) {
        *query = Op::kQueryLocalCache;
        // The cast picks the ILocalCache part before the pointer becomes void*; with two base
        // classes, a bare this could be a different address.
        return static_cast<ILocalCache*>(this);
    }
    return nullptr;
}

HRESULT LocalCache::HasDisc(IHostDisc* disc, int32_t* held) {
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    try {
        std::u16string key;
        // The key is fetched before Decide because rules may match on it. The result is tested
        // only afterwards, so a call with a bad disc still reaches Decide, with an empty key.
        const HRESULT found = key_of(disc, &key);
        const Decision decision = Decide(Op::kCacheHasDisc, key);
        if (FAILED(found)) {
            return found;
        }
        if (held == nullptr) {
            return E_POINTER;
        }
        const int32_t answer = core().state.FindCache(key) != nullptr ? 1 : 0;
        // A failing rule with fill_output still writes the real answer, so a failure code can come
        // with a filled held. A rule that does not fail but has empty_output gives 0 even for a
        // disc with a list.
        if (decision.failed()) {
            if (decision.fill_output) {
                *held = answer;
            }
            return decision.result;
        }
        *held = decision.empty_output ? 0 : answer;
        return decision.result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LocalCache::GetList(IHostDisc* disc, ILocalCacheList** list) {
    if (list != nullptr) {
        *list = nullptr;
    }
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    try {
        std::u16string key;
        const HRESULT found = key_of(disc, &key);
        const Decision decision = Decide(Op::kCacheGetList, key);
        if (FAILED(found)) {
            return found;
        }
        if (list == nullptr) {
            return E_POINTER;
        }
        // With empty_output, *list stays the null set at the top, so a rule that does not fail can
        // still leave the caller without a list.
        if (decision.failed() || decision.empty_output) {
            return decision.result;
        }
        const CacheList* cache = core().state.FindCache(key);
        if (cache == nullptr) {
            return kHostKitNotFound;
        }
        HostCacheList* made = make_object<HostCacheList>(core_ptr(), key, *cache);
        if (made == nullptr) {
            return E_OUTOFMEMORY;
        }
        *list = made;
        return decision.result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LocalCache::DeleteList(BSTR disc_key) {
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    try {
        const std::u16string key = text_of(disc_key);
        const Decision decision = Decide(Op::kCacheDeleteList, key);
        if (decision.failed()) {
            return decision.result;
        }
        if (key.empty()) {
            return E_INVALIDARG;
        }
        Disc* held = core().state.FindDisc(key);
        if (held == nullptr || !held->cache) {
            return kHostKitNotFound;
        }
        // The list alone goes. The disc record stays in the state, so a second DeleteList for the
        // key finds it without a cache and gives kHostKitNotFound.
        held->cache.reset();
        return decision.result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LocalCache::StoreList(BSTR disc_key, ILocalCacheList* list) {
    if (!Usable()) {
        return E_UNEXPECTED;
    }
    try {
        const std::u16string key = text_of(disc_key);
        const Decision decision = Decide(Op::kCacheStoreList, key);
        if (decision.failed()) {
            return decision.result;
        }
        if (list == nullptr) {
            return E_POINTER;
        }
        KitObject* kit = kit_object_of(list);
        if (key.empty() || kit == nullptr || kit->kind() != Kind::kCacheList) {
            return E_INVALIDARG;
        }
        if (kit->refs() == 0) {
            return E_UNEXPECTED;
        }
        // Copied before the state is touched, so running out of memory here leaves the disc's
        // earlier list in place. Later RemoveEntry calls on the caller's object do not reach the
        // stored copy.
        CacheList copy = static_cast<HostCacheList*>(kit)->list();
        HostState& state = core().state;
        Disc* held = state.FindDisc(key);
        // A new record carries just the key; held is taken from back() after the push, once the
        // Disc is in its place.
        if (held == nullptr) {
            state.discs.push_back(Disc{.key = key});
            held = &state.discs.back();
        }
        held->cache = std::move(copy);
        return decision.result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace hostkit
