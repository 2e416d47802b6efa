// One HTTP exchange per connection: the response head is recorded and interpreted line by line,
// the body handed on, a Location answer followed with the same request.
#include <utility>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "platform/memory.h"
#include "platform/numbers.h"
#include "platform/strings.h"

namespace {

constexpr HttpRequestInfo kPlainGet{};
constexpr uint32_t kMethodCount = 2;
constexpr char kStatusWord[] = "HTTP";
constexpr char kLocationName[] = "Location";
constexpr char kContentLengthName[] = "Content-Length";
constexpr uint32_t kStatusRefuses = 1;

// What one response leaves behind.
struct Transfer {
    HttpHandler handler;
    void* handler_state;
    char* header;
    uint32_t capacity;
    uint32_t fill;
    int32_t status_code;
    char* status_text;
    char* location;
    uint32_t announced_length;
    uint32_t body_count;
};

bool starts_with(const char* line, const char* name) {
    return plat_strnicmp(line, name, plat_strlen(name)) == 0;
}

const char* skip_space(const char* p) {
    while (*p != '\0' && plat_isspace(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Lines that would leave no byte spare are not recorded, but still interpreted.
void record(Transfer& t, const char* line, uint32_t length) {
    if (static_cast<uint64_t>(t.fill) + length + 2u >= t.capacity)
        return;
    plat_mem_copy(t.header + t.fill, line, length);
    t.fill += length;
    t.header[t.fill++] = '\r';
    t.header[t.fill++] = '\n';
    t.header[t.fill] = '\0';
}

// A copy replacing an earlier one, so a repeated line cannot leak the first.
bool replace_copy(char*& slot, const char* text) {
    char* copy = plat_strdup(text);
    if (copy == nullptr)
        return false;
    plat_free(slot);
    slot = copy;
    return true;
}

// Optional white space may follow a field value; it is no part of the address.
void trim_trailing_space(char* text) {
    uint32_t length = plat_strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
    text[length] = '\0';
}

uint32_t on_header_line(Transfer& t, const char* line, uint32_t length) {
    record(t, line, length);
    if (starts_with(line, kStatusWord)) {
        const char* p = line;
        while (*p != '\0' && !plat_isspace(static_cast<unsigned char>(*p))) ++p;
        p = skip_space(p);
        t.status_code = plat_atol(p);
        if (!replace_copy(t.status_text, p))
            return kNetNoMemory;
        if (t.handler(t.handler_state, kHttpEventStatus, t.status_text,
                      static_cast<uint32_t>(t.status_code)) == kStatusRefuses) {
            return kNetHandlerRefused;
        }
    } else if (starts_with(line, kLocationName) && plat_strchr(line, ':') != nullptr) {
        if (!replace_copy(t.location, skip_space(plat_strchr(line, ':') + 1)))
            return kNetNoMemory;
        trim_trailing_space(t.location);
    } else if (starts_with(line, kContentLengthName) && plat_strchr(line, ':') != nullptr) {
        // Unsigned: a negative or overlong number reads as a huge length the collector refuses.
        t.announced_length = plat_strtoul(plat_strchr(line, ':') + 1, nullptr, 10);
        if (t.handler(t.handler_state, kHttpEventContentLength, nullptr, t.announced_length) != 0) {
            return kNetHandlerRefused;
        }
    }
    if (t.handler(t.handler_state, kHttpEventHeaderLine, line, length) != 0) {
        return kNetHandlerRefused;
    }
    return kNetOk;
}

uint32_t on_body_piece(Transfer& t, const char* bytes, uint32_t count) {
    // A redirecting answer's body is of no interest; the next hop brings the real one.
    if (t.location != nullptr)
        return kNetOk;
    if (count > UINT32_MAX - t.body_count)
        return kNetHandlerRefused;
    t.body_count += count;
    if (t.handler(t.handler_state, kHttpEventBody, bytes, count) != 0)
        return kNetHandlerRefused;
    return kNetOk;
}

uint32_t on_line(void* state, uint32_t kind, char* bytes, uint32_t count) {
    Transfer& t = *static_cast<Transfer*>(state);
    return kind == kSockLineHeader ? on_header_line(t, bytes, count)
                                   : on_body_piece(t, bytes, count);
}

void release(Transfer& t) {
    plat_free(t.status_text);
    plat_free(t.location);
    t.status_text = nullptr;
    t.location = nullptr;
}

uint32_t transfer_once(const HttpRequestInfo& info, const char* url, Transfer& t,
                       const SockDeadline& deadline) {
    char connect_host[kHttpHostRoom];
    char host_value[kHttpHostRoom];
    uint16_t port = 0;
    const char* target = http_split_url(url, &info, connect_host, &port, host_value);
    char* head = http_build_head(target, &info, host_value);
    if (head == nullptr)
        return kNetNoMemory;
    // Each answer's head is recorded from the start of the buffer.
    t.fill = 0;
    t.header[0] = '\0';
    const uint32_t result = sock_transact_within(connect_host, port, head, info.body,
                                                 info.body_length, on_line, &t, deadline);
    plat_free_secret(head);  // a proxy's credentials ride in it
    return result;
}

uint32_t status_class_result(int32_t status_code) {
    switch (status_code / 100) {
        case 4:
            return kNetHttpClientError;
        case 5:
            return kNetHttpServerError;
        default:
            return kNetOk;
    }
}

}  // namespace

uint32_t http_read_answer(OsSocket socket, const SockDeadline& deadline, char* header_buffer,
                          uint32_t header_capacity, HttpHandler handler, void* handler_state,
                          uint32_t* body_total, char** status_text, char** location) {
    if (body_total != nullptr)
        *body_total = 0;
    if (status_text != nullptr)
        *status_text = nullptr;
    if (location != nullptr)
        *location = nullptr;
    if (header_buffer == nullptr || header_capacity == 0 || handler == nullptr)
        return kNetBadArgument;
    Transfer t{handler, handler_state, header_buffer, header_capacity, 0, 0, nullptr, nullptr, 0,
               0};
    header_buffer[0] = '\0';
    uint32_t result = sock_read_response(socket, on_line, &t, deadline);
    if (body_total != nullptr)
        *body_total = t.body_count;
    if (status_text != nullptr)
        std::swap(*status_text, t.status_text);
    if (location != nullptr)
        std::swap(*location, t.location);
    if (result == kNetOk)
        result = status_class_result(t.status_code);
    release(t);
    return result;
}

uint32_t http_transfer(const HttpRequestInfo* info, const char* url, char* header_buffer,
                       uint32_t header_capacity, uint32_t* body_total, HttpHandler handler,
                       void* handler_state, char** status_text) {
    if (body_total != nullptr)
        *body_total = 0;
    if (status_text != nullptr)
        *status_text = nullptr;
    if (url == nullptr || url[0] == '\0' || header_buffer == nullptr || header_capacity == 0 ||
        handler == nullptr) {
        return kNetBadArgument;
    }
    const HttpRequestInfo& request = info != nullptr ? *info : kPlainGet;
    if (request.method >= kMethodCount)
        return kNetBadArgument;

    char* followed = nullptr;  // the Location being fetched now, owned here
    const char* current = url;
    uint32_t result = kNetOk;
    // One deadline for the whole chain, so redirects cannot stretch the time the caller waits.
    const SockDeadline deadline = sock_exchange_deadline();
    for (uint32_t hop = 0;; ++hop) {
        Transfer t{
            handler, handler_state, header_buffer, header_capacity, 0, 0, nullptr, nullptr, 0, 0};
        result =
            current[0] == '\0' ? kNetBadArgument : transfer_once(request, current, t, deadline);
        if (result == kNetOk && t.location != nullptr) {
            // A loop of Location answers must not keep us fetching for ever.
            if (hop == kHttpMaxRedirects) {
                release(t);
                result = kNetTooManyRedirects;
                break;
            }
            // Neither cut to a wrong port nor copied into our request line.
            if (t.location[0] != '\0' && !http_location_usable(t.location)) {
                release(t);
                result = kNetBadLocation;
                break;
            }
            plat_free(followed);
            followed = t.location;
            t.location = nullptr;
            current = followed;
            release(t);
            continue;
        }
        if (body_total != nullptr)
            *body_total = t.body_count;
        if (status_text != nullptr) {
            *status_text = t.status_text;
            t.status_text = nullptr;
        }
        if (result == kNetOk)
            result = status_class_result(t.status_code);
        release(t);
        break;
    }
    plat_free(followed);
    return result;
}
