// What a host knows: its options, the client's and the user's identities, the counter, its
// discs and the pending fingerprint requests (cache lists) kept per disc key. Plain values; the
// host objects read them and the local cache's StoreList and DeleteList change them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostkit {

// One pending fingerprint request.
struct CacheEntry {
    std::u16string work_order_id{};
    int32_t track = 0;
    int32_t priority = 0;
    int32_t lifetime_count = 0;
    std::u16string lifetime_unit{};  // "DAYS", "WEEKS", or anything else (expired)
    std::u16string generator_name{};
    std::u16string generator_version{};
    std::u16string parameters{};

    bool operator==(const CacheEntry&) const = default;
};

// The requests of one disc and the date their lifetimes count from ("MM/DD/YYYY").
struct CacheList {
    std::u16string date{};
    std::vector<CacheEntry> entries{};

    bool operator==(const CacheList&) const = default;
};

struct Disc {
    std::u16string key{};  // empty: no work for this disc
    std::u16string media_id{};
    std::u16string mui{};
    int32_t skip = 0;  // nonzero: no work for this disc
    std::optional<CacheList> cache{};

    bool operator==(const Disc&) const = default;
};

struct HostState {
    std::u16string client_name{};
    std::u16string client_ident{};
    std::u16string client_tag{};
    std::u16string client_extra{};
    std::u16string user_ident{};
    std::u16string user_tag{};

    std::u16string proxy_host{};  // empty: no proxy
    int32_t proxy_port = 0;
    std::u16string proxy_user{};
    std::u16string proxy_password{};
    uint32_t local_cache_flags = 0;

    int32_t counter = 0;

    std::vector<Disc> discs{};

    Disc* FindDisc(std::u16string_view key);
    /* The first disc with that key (an empty key finds a disc without one), or null. The
       pointer is the state's, valid until discs changes. */
    const Disc* FindDisc(std::u16string_view key) const;
    /* The same, read-only. */
    const CacheList* FindCache(std::u16string_view key) const;
    /* The cache list of FindDisc(key); null without that disc or when it has no list. */

    bool operator==(const HostState&) const = default;
};

std::u16string cache_date(int32_t month, int32_t day, int32_t year);
/* "MM/DD/YYYY" as cache lists carry it: month and day with at least two digits, the year with
   at least four, each zero-padded. The values are not checked: a negative one is written with
   its sign, a wider one whole. */
std::u16string cache_date_after(int32_t month, int32_t day, int32_t year, int32_t days);
/* The date days after the given one (before it, for a negative count) in the Gregorian
   calendar, in cache_date's form. */
std::u16string cache_date_from_today(int32_t days);
/* cache_date_after from today's local date. */

}  // namespace hostkit
