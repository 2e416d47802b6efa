// Shared pieces of the host kit's tests: a state with a little of everything, and reading
// texts the objects hand out.
#pragma once

#include <string>

#include "hostkit/host_kit.h"
#include "platform/com/bstr_holder.h"

namespace hostkit_test {

// Two discs, the first with a list of three requests; every other field set.
inline hostkit::HostState sample_state() {
    hostkit::HostState state;
    state.client_name = u"Player 11.0";
    state.client_ident = u"client-ident";
    state.client_tag = u"client-tag";
    state.client_extra = u"extra";
    state.user_ident = u"user-ident";
    state.user_tag = u"user-tag";
    state.proxy_host = u"proxy.local";
    state.proxy_port = 3128;
    state.proxy_user = u"proxy-user";
    state.proxy_password = u"proxy-password";
    state.local_cache_flags = 0x5;
    state.counter = 42;
    hostkit::CacheList list{u"12/01/2026",
                            {{u"wo-1", 1, 5, 2, u"WEEKS", u"TestGen", u"1.0", u"complete_after=3"},
                             {u"wo-2", 1, 7, 3, u"DAYS", u"OtherGen", u"2.0", u""},
                             {u"wo-3", 2, 5, 1, u"DAYS", u"TestGen", u"1.0", u"p=1"}}};
    state.discs.push_back({u"disc-1", u"media-1", u"mui-1", 0, list});
    state.discs.push_back({u"disc-2", u"media-2", u"mui-2", 1, std::nullopt});
    return state;
}

// The held BSTR's text, its recorded length; empty for none.
inline std::u16string text(const BstrHolder& holder) {
    return std::u16string(holder.get() != nullptr ? bstr_chars(holder.get()) : u"",
                          holder.length());
}

}  // namespace hostkit_test
