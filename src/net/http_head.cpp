// The request line and headers of one HTTP/1.0 request. There is no Connection header: the
// server ends each response by closing.
#include <cstdarg>

#include "net/base64.h"
#include "net/http_client.h"
#include "platform/format.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

constexpr const char* kMethodNames[] = {"GET", "POST"};
constexpr uint32_t kMethodCount = sizeof(kMethodNames) / sizeof(kMethodNames[0]);
constexpr char kLineEnd[] = "\r\n";
// Room for the fixed words, numbers and line ends around the variable parts.
constexpr uint32_t kFixedRoom = 256;

uint32_t length_of(const char* s) {
    return s != nullptr ? plat_strlen(s) : 0;
}

struct HeadWriter {
    char* text;
    uint32_t capacity;
    uint32_t used;
    bool failed;
};

// Every piece is sized in advance; a piece that still does not fit marks the head as failed.
__attribute__((format(printf, 2, 3))) void put(HeadWriter& w, const char* format, ...) {
    if (w.failed)
        return;
    va_list args;
    va_start(args, format);
    const int32_t written = plat_vformat(w.text + w.used, w.capacity - w.used, format, args);
    va_end(args);
    if (written < 0 || static_cast<uint32_t>(written) >= w.capacity - w.used) {
        w.failed = true;
        return;
    }
    w.used += static_cast<uint32_t>(written);
}

// A piece without formatting: most of the head is texts copied as they are.
void put_text(HeadWriter& w, const char* text) {
    if (w.failed)
        return;
    const uint32_t length = plat_strlen(text);
    if (length >= w.capacity - w.used) {
        w.failed = true;
        return;
    }
    plat_mem_copy(w.text + w.used, text, length + 1);
    w.used += length;
}

// "name: value" and a line end.
void put_header(HeadWriter& w, const char* name, const char* value) {
    put_text(w, name);
    put_text(w, ": ");
    put_text(w, value);
    put_text(w, kLineEnd);
}

// The Base64 text of "user:password" (password part empty when there is none); null on failure.
char* proxy_credentials(const HttpRequestInfo& info) {
    const uint32_t user = plat_strlen(info.proxy_user);
    const uint32_t password = length_of(info.proxy_password);
    const uint64_t joined_room = uint64_t{user} + password + 2u;
    if (joined_room > UINT32_MAX)
        return nullptr;
    char* joined = static_cast<char*>(plat_alloc(static_cast<uint32_t>(joined_room)));
    if (joined == nullptr)
        return nullptr;
    plat_format(joined, static_cast<uint32_t>(joined_room), "%s:%s", info.proxy_user,
                info.proxy_password != nullptr ? info.proxy_password : "");
    char* encoded = nullptr;
    uint32_t encoded_length = 0;
    const uint32_t result = base64_encode(reinterpret_cast<const uint8_t*>(joined),
                                          user + password + 1u, &encoded, &encoded_length, true);
    plat_free_secret(joined);
    return result == 0 ? encoded : nullptr;
}

}  // namespace

char* http_build_head(const char* target, const HttpRequestInfo* info, const char* host_value) {
    if (target == nullptr || info == nullptr || info->method >= kMethodCount)
        return nullptr;
    const char* method = kMethodNames[info->method];

    char* credentials = nullptr;
    if (plat_has_text(info->proxy_host) && plat_has_text(info->proxy_user)) {
        // Left out when it cannot be made; the proxy will then say what it thinks of us.
        credentials = proxy_credentials(*info);
    }

    const uint64_t room = uint64_t{plat_strlen(method)} + plat_strlen(target) +
                          length_of(host_value) + length_of(info->user_agent) +
                          length_of(info->content_type) + length_of(credentials) +
                          length_of(info->extra_headers) + kFixedRoom;
    char* text =
        room <= UINT32_MAX ? static_cast<char*>(plat_alloc(static_cast<uint32_t>(room))) : nullptr;
    if (text == nullptr) {
        plat_free_secret(credentials);
        return nullptr;
    }
    HeadWriter w{text, static_cast<uint32_t>(room), 0, false};
    put(w, "%s %s HTTP/%d.%d%s", method, target, 1, 0, kLineEnd);
    if (plat_has_text(host_value))
        put_header(w, "Host", host_value);
    if (info->user_agent != nullptr) {
        put_header(w, "User-Agent", info->user_agent);
    }
    if (info->body_length != 0) {
        put(w, "%s: %ld%s", "Content-Length",
            static_cast<long>(static_cast<int32_t>(info->body_length)), kLineEnd);
    } else {
        put(w, "%s: 0%s", "Content-Length", kLineEnd);
    }
    if (info->content_type != nullptr) {
        put_header(w, "Content-Type", info->content_type);
    }
    if (credentials != nullptr) {
        put_text(w, "Proxy-Authorization: Basic ");
        put_text(w, credentials);
        put_text(w, kLineEnd);
    }
    if (info->extra_headers != nullptr)
        put_text(w, info->extra_headers);
    put_text(w, kLineEnd);
    plat_free_secret(credentials);
    if (w.failed) {
        // What was written may hold the credentials, and a failed piece no terminator.
        plat_mem_wipe(text, static_cast<uint32_t>(room));
        plat_free(text);
        return nullptr;
    }
    return text;
}
