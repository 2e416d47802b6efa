#include "manager/disc_state.h"

#include <utility>

#include "manager/date_expiry.h"
#include "platform/strings.h"

bool DiscState::Load(ILocalCache* cache, IHostDisc* disc, bool expire) {
    // A changed list has been stored back before another is loaded; a flag left from a list
    // that was dropped must not make the new one look changed.
    list_.reset();
    changed_ = false;
    key_.reset();
    if (cache == nullptr || disc == nullptr) {
        return false;
    }
    int32_t held = 0;
    if (FAILED(cache->HasDisc(disc, &held)) || held == 0) {
        return false;
    }
    ComPtr<ILocalCacheList> list;
    if (FAILED(cache->GetList(disc, list.out())) || !list) {
        return false;
    }
    int32_t count = 0;
    // A list whose count cannot be read is treated as empty.
    if (FAILED(list->GetCount(&count)) || count <= 0) {
        return false;
    }
    list_ = std::move(list);
    if (expire) {
        ExpireEntries(&count);
        if (FAILED(list_->GetCount(&count)) || count <= 0) {
            // Every entry ran out: the disc has no work. The entries are gone from the host's
            // list already; what is left of it is not held.
            list_.reset();
            return false;
        }
    }
    if (FAILED(disc->GetDiscKey(key_.out())) || !plat_has_text(bstr_chars(key_.get()))) {
        // Held without a key it could never be stored back, and the next work order would
        // take it for any disc.
        list_.reset();
        key_.reset();
        return false;
    }
    return true;
}

void DiscState::ExpireEntries(int32_t* count) {
    BstrHolder date;
    if (FAILED(list_->GetDate(date.out())) || !plat_has_text(bstr_chars(date.get()))) {
        return;
    }
    for (int32_t index = 1; index <= *count; ++index) {
        ComPtr<ILocalCacheEntry> entry;
        if (FAILED(list_->GetEntry(index, entry.out())) || !entry) {
            continue;
        }
        int32_t lifetime = 0;
        BstrHolder unit;
        // Unread values leave a lifetime of 0 and no unit, which has expired; a count from a
        // failed call is not the host's.
        if (FAILED(entry->GetLifetimeCount(&lifetime))) {
            lifetime = 0;
        }
        (void)entry->GetLifetimeUnit(unit.out());
        if (!cache_entry_expired(bstr_chars(date.get()), lifetime, bstr_chars(unit.get()))) {
            continue;
        }
        BstrHolder work_order_id;
        int32_t track = 0;
        ComPtr<ICacheEntryKey> key;
        if (FAILED(entry->GetWorkOrderId(work_order_id.out())) ||
            FAILED(entry.As(IID_ICacheEntryKey, &key)) || FAILED(key->GetTrackNumber(&track))) {
            continue;
        }
        if (SUCCEEDED(list_->RemoveEntry(work_order_id.get(), track))) {
            // The next entry has moved into this place.
            --*count;
            --index;
            changed_ = true;
        }
    }
}

void DiscState::LeaveOtherDisc(ILocalCache* cache, BSTR disc_key) {
    const bool same_disc = VarBstrCmp(key_.get(), disc_key, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
    if (!list_ || !plat_has_text(bstr_chars(key_.get())) || same_disc) {
        return;
    }
    if (changed_) {
        StoreBack(cache);
    } else {
        // Another disc's list, unchanged: it has nothing to say about this disc.
        list_.reset();
    }
}

bool DiscState::Repeats(BSTR disc_key, int32_t track) const {
    return plat_has_text(bstr_chars(key_.get())) &&
           VarBstrCmp(key_.get(), disc_key, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ &&
           last_track_ == track;
}

ILocalCacheList* DiscState::Hold(ILocalCache* cache, IHostDisc* disc) {
    if (!list_ && !Load(cache, disc, true)) {
        return nullptr;
    }
    return list_.get();
}

void DiscState::RemoveServed(BSTR work_order_id, int32_t track) {
    if (list_ && SUCCEEDED(list_->RemoveEntry(work_order_id, track))) {
        changed_ = true;
    }
}

void DiscState::StoreBack(ILocalCache* cache) {
    if (!list_) {
        return;
    }
    int32_t count = 0;
    HRESULT hr = list_->GetCount(&count);
    if (cache != nullptr && SUCCEEDED(hr)) {
        // What the host does with a refused store is its own; the manager has nothing to redo.
        if (count == 0) {
            (void)cache->DeleteList(key_.get());
        } else {
            (void)cache->StoreList(key_.get(), list_.get());
        }
    }
    list_.reset();
}

void DiscState::Close(ILocalCache* cache) {
    if (list_ && changed_ && plat_has_text(bstr_chars(key_.get()))) {
        StoreBack(cache);
    }
    list_.reset();
    key_.reset();
}
