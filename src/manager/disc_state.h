// The disc the manager works on: its key, the cache list held for it, whether requests have
// gone from that list since it was loaded, and the track of the last work order made for it.
// Selection, production, the end of a work order and shut-down change it only through the calls
// below. Host's thread only.
#pragma once

#include <cstdint>

#include "platform/com/bstr_holder.h"
#include "platform/com/com_ptr.h"
#include "zelt/host.h"

class DiscState {
  public:
    DiscState() = default;
    DiscState(const DiscState&) = delete;
    DiscState& operator=(const DiscState&) = delete;

    bool Load(ILocalCache* cache, IHostDisc* disc, bool expire);
    /* Forgets the list held, its key and its changed mark, then holds the disc's list from
       cache with the disc's key; with expire, entries whose lifetime ran out are taken off it
       first (marking it changed). False, with nothing held, when cache or disc is null, the
       host has no list for the disc or an empty one, every entry expired, or the disc gives no
       key. */
    void LeaveOtherDisc(ILocalCache* cache, BSTR disc_key);
    /* Before a work order for the disc with disc_key: a list held for another disc is stored
       back when it changed, and otherwise dropped. The current key stays. */
    bool Repeats(BSTR disc_key, int32_t track) const;
    /* True when a disc is current, disc_key names it, and track is the track of the last work
       order made for it: the host asks again for what it was given. */
    ILocalCacheList* Hold(ILocalCache* cache, IHostDisc* disc);
    /* The list held, loaded with expiry when none is; null when the disc has no work. The list
       stays DiscState's. */
    // The track a work order was made for; 0 forgets it, so the next work order for the same
    // track selects its requests again.
    void MarkTrack(int32_t track) { last_track_ = track; }
    void RemoveServed(BSTR work_order_id, int32_t track);
    /* Takes the request of a queued submission off the list held (if any), marking it
       changed when the list lets it go. */
    void StoreBack(ILocalCache* cache);
    /* Stores the list held under the current key (deleting the host's list when it is empty)
       and releases it; the key and the changed mark stay. Nothing without a list. */
    void Close(ILocalCache* cache);
    /* At shut-down: stores back a changed list that has its key, then releases list and key. */

    // For tests.
    bool holds_list() const { return static_cast<bool>(list_); }
    bool changed() const { return changed_; }
    BSTR disc_key() const { return key_.get(); }
    int32_t last_track() const { return last_track_; }

  private:
    void ExpireEntries(int32_t* count);
    /* Removes the expired entries of the list held, lowering *count for each. */

    BstrHolder key_;
    ComPtr<ILocalCacheList> list_;
    bool changed_ = false;
    int32_t last_track_ = 0;
};
