// Splitting a URL into where to connect, what to send as Host, and the request target.
#include "net/http_client.h"
#include "platform/format.h"
#include "platform/numbers.h"
#include "platform/strings.h"

namespace {

constexpr char kRootTarget[] = "/";
constexpr uint32_t kPlainHttpPort = 80;
constexpr uint32_t kHighestPort = 65535;

// Copies at most room - 1 characters and always terminates.
void copy_bounded(char* out, const char* from, uint32_t count) {
    // The limit leaves index 255 for the terminator, so a 300-character host is silently cut to
    // its first 255 characters.
    const uint32_t n = count < kHttpHostRoom - 1 ? count : kHttpHostRoom - 1;
    for (uint32_t i = 0; i < n; ++i) out[i] = from[i];
    out[n] = '\0';
}

// With no slash the whole remainder counts as authority: "example.com:8080/a" and
// "example.com:8080" both give 16.
uint32_t span_to_slash(const char* s) {
    const char* slash = plat_strchr(s, '/');
    return slash != nullptr ? static_cast<uint32_t>(slash - s) : plat_strlen(s);
}

// Space, the C0 controls and DEL: none of them may reach the request line.
bool is_space_or_control(unsigned char c) {
    // The unsigned parameter keeps bytes from 0x80 up above the space; as negative chars they
    // would be refused as controls.
    return c <= ' ' || c == 0x7F;
}

// Decimal digits only, 1..65535; counting stops once the value is out of range.
bool port_in_range(const char* digits, uint32_t count) {
    if (count == 0)
        return false;
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10u + static_cast<uint32_t>(digits[i] - '0');
        // Checking after every digit keeps value at 65535 or less before the next multiplication,
        // so a long run of digits cannot wrap back into range.
        if (value > kHighestPort)
            return false;
    }
    // Leading zeros pass, so "0080" is 80, while "0" and "000" are refused.
    return value != 0;
}

}  // namespace

bool http_location_usable(const char* location) {
    if (location == nullptr)
        return false;
    // The whole value is scanned, path included, because http_split_url hands the path, or with a
    // proxy the entire URL, to the request line.
    for (const char* p = location; *p != '\0'; ++p) {
        if (is_space_or_control(static_cast<unsigned char>(*p)))
            return false;
    }
    const char* scheme_end = plat_strstr(location, "://");
    const char* rest = scheme_end != nullptr ? scheme_end + 3 : location;
    const uint32_t authority = span_to_slash(rest);
    const char* colon = plat_strchr(rest, ':');
    if (colon == nullptr || static_cast<uint32_t>(colon - rest) >= authority)
        return true;
    // For "host:8080/x" the authority is 9 and the colon sits at 4, leaving 4 digits; "host:/"
    // leaves none and is refused.
    const uint32_t port_digits = authority - static_cast<uint32_t>(colon + 1 - rest);
    return port_in_range(colon + 1, port_digits);
}

const char* http_split_url(const char* url, const HttpRequestInfo* info, char* connect_host,
                           uint16_t* connect_port, char* host_value) {
    const char* scheme_end = plat_strstr(url, "://");
    const char* rest = scheme_end != nullptr ? scheme_end + 3 : url;
    const uint32_t authority = span_to_slash(rest);

    if (info != nullptr && plat_has_text(info->proxy_host)) {
        copy_bounded(connect_host, info->proxy_host, plat_strlen(info->proxy_host));
        *connect_port = static_cast<uint16_t>(info->proxy_port);
        copy_bounded(host_value, rest, authority);
        return url;
    }

    // Only a colon inside the authority names a port; one further on belongs to the path.
    const char* colon = plat_strchr(rest, ':');
    if (colon != nullptr && static_cast<uint32_t>(colon - rest) < authority) {
        const uint32_t host_length = static_cast<uint32_t>(colon - rest);
        copy_bounded(connect_host, rest, host_length);
        const int32_t port = plat_atol(colon + 1);
        *connect_port = static_cast<uint16_t>(port);
        char host_part[kHttpHostRoom];
        copy_bounded(host_part, rest, host_length);
        const int32_t n = plat_format(host_value, kHttpHostRoom, "%s:%d", host_part, port);
        if (n < 0 || n >= static_cast<int32_t>(kHttpHostRoom))
            host_value[kHttpHostRoom - 1] = '\0';
    } else {
        copy_bounded(connect_host, rest, authority);
        *connect_port = static_cast<uint16_t>(kPlainHttpPort);
        copy_bounded(host_value, rest, authority);
    }
    const char* target = rest + authority;
    return target[0] != '\0' ? target : kRootTarget;
}
