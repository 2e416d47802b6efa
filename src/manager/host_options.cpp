// The host's options (the local-cache switch) and the current disc's cache list: loading it
// with expiry, and storing it back once entries have gone.
#include "log/diagnostics_log.h"
#include "manager/date_expiry.h"
#include "manager/host_calls.h"
#include "manager/work_order_manager.h"
#include "platform/strings.h"

void CWorkOrderManager::ReadOptions() {
    ComPtr<IHostOptions> options;
    HRESULT hr = host_get_options(host_.get(), &options);
    if (FAILED(hr)) {
        log_->Write(kLogError, u"Failed to get options (0x%X).", static_cast<uint32_t>(hr));
        return;
    }
    uint32_t flags = 0;
    hr = options->GetLocalCacheFlags(&flags);
    if (FAILED(hr)) {
        log_->Write(kLogError, u"Failed to get local cache flags (0x%X).",
                    static_cast<uint32_t>(hr));
        return;
    }
    offline_ = (flags & ZELT_LOCAL_CACHE_OFFLINE) != 0;
}

bool CWorkOrderManager::LoadCacheList(IHostDisc* disc, bool expire) {
    // A changed list has been stored back before another is loaded; a flag left from a list
    // that was dropped must not make the new one look changed.
    cache_list_.reset();
    cache_changed_ = false;
    current_disc_key_.reset();
    if (!local_cache_ || disc == nullptr) {
        return false;
    }
    int32_t held = 0;
    if (FAILED(local_cache_->HasDisc(disc, &held)) || held == 0) {
        return false;
    }
    ComPtr<ILocalCacheList> list;
    if (FAILED(local_cache_->GetList(disc, list.out())) || !list) {
        return false;
    }
    int32_t count = 0;
    // A list whose count cannot be read is treated as empty.
    if (FAILED(list->GetCount(&count)) || count <= 0) {
        return false;
    }
    cache_list_ = std::move(list);
    if (expire) {
        ExpireEntries(&count);
        if (FAILED(cache_list_->GetCount(&count)) || count <= 0) {
            // Every entry ran out: the disc has no work. The entries are gone from the host's
            // list already; what is left of it is not held.
            cache_list_.reset();
            return false;
        }
    }
    if (FAILED(disc->GetDiscKey(current_disc_key_.out())) ||
        !plat_has_text(bstr_chars(current_disc_key_.get()))) {
        // Held without a key it could never be stored back, and the next work order would
        // take it for any disc.
        cache_list_.reset();
        current_disc_key_.reset();
        return false;
    }
    return true;
}

void CWorkOrderManager::ExpireEntries(int32_t* count) {
    BstrHolder date;
    if (FAILED(cache_list_->GetDate(date.out())) || !plat_has_text(bstr_chars(date.get()))) {
        return;
    }
    for (int32_t index = 1; index <= *count; ++index) {
        ComPtr<ILocalCacheEntry> entry;
        if (FAILED(cache_list_->GetEntry(index, entry.out())) || !entry) {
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
        if (SUCCEEDED(cache_list_->RemoveEntry(work_order_id.get(), track))) {
            // The next entry has moved into this place.
            --*count;
            --index;
            cache_changed_ = true;
        }
    }
}

void CWorkOrderManager::StoreCacheListBack() {
    if (!cache_list_) {
        return;
    }
    int32_t count = 0;
    HRESULT hr = cache_list_->GetCount(&count);
    if (local_cache_ && SUCCEEDED(hr)) {
        // What the host does with a refused store is its own; the manager has nothing to redo.
        if (count == 0) {
            (void)local_cache_->DeleteList(current_disc_key_.get());
        } else {
            (void)local_cache_->StoreList(current_disc_key_.get(), cache_list_.get());
        }
    }
    cache_list_.reset();
}
