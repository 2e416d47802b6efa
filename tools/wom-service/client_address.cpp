#include "client_address.h"

#include <vector>

namespace {

std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Whether text is an address the journal may hold: IPv4 or IPv6 characters only, short.
bool looks_like_address(const std::string& text) {
    constexpr size_t kLongestAddress = 45;
    if (text.empty() || text.size() > kLongestAddress) {
        return false;
    }
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '.' && c != ':') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string client_address(const ServiceOptions& options, const std::string& peer,
                           const std::string& forwarded_for) {
    if (forwarded_for.empty() || !is_trusted_proxy(options, peer)) {
        return peer;
    }
    std::vector<std::string> hops;
    size_t start = 0;
    for (;;) {
        const size_t comma = forwarded_for.find(',', start);
        hops.push_back(trimmed(forwarded_for.substr(start, comma - start)));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    std::string client = peer;
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        if (!looks_like_address(*hop)) {
            break;
        }
        client = *hop;
        if (!is_trusted_proxy(options, *hop)) {
            break;
        }
    }
    return client;
}
