// Splitting a URL into where to connect, what to send as Host, and the request target.
#include "net/http_client.h"
#include "platform/format.h"
#include "platform/numbers.h"
#include "platform/strings.h"

namespace {

constexpr char kRootTarget[] = "/";
constexpr uint32_t kPlainHttpPort = 80;

// Copies at most room - 1 characters and always terminates.
void copy_bounded(char* out, const char* from, uint32_t count) {
    const uint32_t n = count < kHttpHostRoom - 1 ? count : kHttpHostRoom - 1;
    for (uint32_t i = 0; i < n; ++i) out[i] = from[i];
    out[n] = '\0';
}

uint32_t span_to_slash(const char* s) {
    const char* slash = plat_strchr(s, '/');
    return slash != nullptr ? static_cast<uint32_t>(slash - s) : plat_strlen(s);
}

bool has_text(const char* s) {
    return s != nullptr && s[0] != '\0';
}

}  // namespace

const char* http_split_url(const char* url, const HttpRequestInfo* info, char* connect_host,
                           uint16_t* connect_port, char* host_value) {
    const char* scheme_end = plat_strstr(url, "://");
    const char* rest = scheme_end != nullptr ? scheme_end + 3 : url;
    const uint32_t authority = span_to_slash(rest);

    if (info != nullptr && has_text(info->proxy_host)) {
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
