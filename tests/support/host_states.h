// The host state most tests start from: identities for the client and the user, no proxy, and
// one disc whose cache list holds the requests the test gives, for the test plug-in's generator
// unless a request names another. A test changes what it is about on the returned value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/host_state.h"
#include "support/local_clock.h"

inline constexpr char16_t kDiscKey[] = u"disc-1";

// A pending request of the host, valid for two weeks from its list's date.
inline hostkit::CacheEntry test_request(std::u16string work_order_id, int32_t track,
                                        int32_t priority = 5,
                                        std::u16string parameters = u"complete_after=1",
                                        std::u16string generator = u"TestGen",
                                        std::u16string version = u"1.0") {
    hostkit::CacheEntry entry;
    entry.work_order_id = std::move(work_order_id);
    entry.track = track;
    entry.priority = priority;
    entry.lifetime_count = 2;
    entry.lifetime_unit = u"WEEKS";
    entry.generator_name = std::move(generator);
    entry.generator_version = std::move(version);
    entry.parameters = std::move(parameters);
    return entry;
}

// Today by the machine's clock, not the module's (which a test may fix), in a cache list's form
// ("MM/DD/YYYY").
inline std::u16string real_today_cache_date() {
    const std::tm local = real_local_now();
    char text[40];  // room for any int the compiler imagines
    std::snprintf(text, sizeof(text), "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A host with identities, no proxy, and the disc kDiscKey holding these requests (dated today).
inline hostkit::HostState one_disc_state(std::vector<hostkit::CacheEntry> entries) {
    hostkit::HostState state;
    state.client_name = u"Player 11.0";
    state.client_ident = u"1234";
    state.client_tag = u"CLIENT-TAG";
    state.client_extra = u"extra";
    state.user_ident = u"user-1";
    state.user_tag = u"USER-TAG";
    hostkit::Disc disc;
    disc.key = kDiscKey;
    disc.media_id = u"media-1";
    disc.mui = u"mui-1";
    disc.cache = hostkit::CacheList{real_today_cache_date(), std::move(entries)};
    state.discs.push_back(std::move(disc));
    return state;
}
