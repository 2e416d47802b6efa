// The one entry point of the service protocol: a transfer whose body is collected in a growing
// block and whose head comes back as text.
#include "net/http_client.h"
#include "net/net_errors.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

constexpr uint32_t kBodyFirstRoom = 4096;
constexpr uint32_t kBodyGrowth = 4096;
constexpr uint32_t kCollectorRefuses = 1;

struct BodyCollector {
    uint8_t* data;
    uint32_t capacity;
    uint32_t used;
    HttpObserver observer;
    void* observer_state;
    bool complete;  // the last answer's body ended: its head was whole
};

uint32_t collect(void* state, uint32_t kind, const void* data, uint32_t count) {
    BodyCollector& c = *static_cast<BodyCollector*>(state);
    if (c.observer != nullptr)
        c.observer(c.observer_state, kind, data, count);
    if (kind == kHttpEventContentLength) {
        // The announced length sizes the block up front, so a lie must not size it.
        if (count > kHttpMaxBodyBytes)
            return kCollectorRefuses;
        // A redirecting answer may have announced its own length already.
        plat_free(c.data);
        c.capacity = count != 0 ? count : kBodyFirstRoom;
        c.used = 0;
        c.data = static_cast<uint8_t*>(plat_alloc(c.capacity));
        if (c.data == nullptr) {
            c.capacity = 0;
            return kCollectorRefuses;
        }
    } else if (kind == kHttpEventBody && count == 0) {
        // The transaction hands an empty last piece only once head and body are through.
        c.complete = true;
    } else if (kind == kHttpEventBody) {
        if (count > kHttpMaxBodyBytes - c.used)
            return kCollectorRefuses;
        if (c.used + count > c.capacity) {
            const uint32_t room = c.used + count + kBodyGrowth;
            auto* grown = static_cast<uint8_t*>(plat_realloc(c.data, room));
            if (grown == nullptr)
                return kCollectorRefuses;
            c.data = grown;
            c.capacity = room;
        }
        plat_mem_copy(c.data + c.used, data, count);
        c.used += count;
    }
    return 0;
}

// Keeps the status line and header lines, each with its CR LF, and drops the empty line.
void cut_after_headers(char* text) {
    char* end = plat_strstr(text, "\r\n\r\n");
    if (end != nullptr)
        end[2] = '\0';
}

// The outs of one fetch, set empty at the start and filled at the end.
struct FetchOuts {
    uint8_t** body;
    uint32_t* body_length;
    char** header_text;
};

void clear_outs(const FetchOuts& outs) {
    if (outs.body != nullptr)
        *outs.body = nullptr;
    if (outs.body_length != nullptr)
        *outs.body_length = 0;
    if (outs.header_text != nullptr)
        *outs.header_text = nullptr;
}

char* new_header_text() {
    char* header = static_cast<char*>(plat_alloc(kHttpHeaderTextRoom));
    if (header != nullptr)
        plat_mem_fill(header, 0, kHttpHeaderTextRoom);
    return header;
}

// Hands over what the transfer left, or frees it all on a failure; the fetch's result.
uint32_t finish(uint32_t result, BodyCollector& collector, char* header, uint32_t delivered,
                const FetchOuts& outs) {
    // The caller judges the status line of a whole answer itself. A head cut short (the socket
    // layer's use of the 5xx code) is no answer at all and stays a failure, so that it is told
    // from an answer whose status line alone came through.
    if (result == kNetHttpClientError || (result == kNetHttpServerError && collector.complete))
        result = kNetOk;
    if (result != kNetOk) {
        plat_free(collector.data);
        plat_free(header);
        return result;
    }
    if (outs.body != nullptr) {
        *outs.body = collector.data;
    } else {
        plat_free(collector.data);
    }
    if (outs.body_length != nullptr)
        *outs.body_length = delivered;
    if (outs.header_text != nullptr) {
        cut_after_headers(header);
        *outs.header_text = header;
    } else {
        plat_free(header);
    }
    return kNetOk;
}

// One fetch: read(header, collector, delivered) runs the transfer into a fresh head buffer and
// body collector, whose results are then handed over or freed.
template <typename Read>
uint32_t fetch_with(const FetchOuts& outs, HttpObserver observer, void* observer_state, Read read) {
    clear_outs(outs);
    char* header = new_header_text();
    if (header == nullptr)
        return kNetNoMemory;
    BodyCollector collector{nullptr, 0, 0, observer, observer_state, false};
    uint32_t delivered = 0;
    const uint32_t result = read(header, &collector, &delivered);
    return finish(result, collector, header, delivered, outs);
}

}  // namespace

uint32_t http_fetch(const HttpRequestInfo* info, const char* url, uint8_t** body,
                    uint32_t* body_length, HttpObserver observer, void* observer_state,
                    char** header_text) {
    return fetch_with({body, body_length, header_text}, observer, observer_state,
                      [&](char* header, BodyCollector* collector, uint32_t* delivered) {
                          return http_transfer(info, url, header, kHttpHeaderTextRoom, delivered,
                                               collect, collector, nullptr);
                      });
}

uint32_t http_fetch_answer(OsSocket socket, const SockDeadline& deadline, uint8_t** body,
                           uint32_t* body_length, char** header_text) {
    return fetch_with({body, body_length, header_text}, nullptr, nullptr,
                      [&](char* header, BodyCollector* collector, uint32_t* delivered) {
                          return http_read_answer(socket, deadline, header, kHttpHeaderTextRoom,
                                                  collect, collector, delivered, nullptr, nullptr);
                      });
}
