// What a server sends back, read by the HTTP client over a real socket pair: the input is the
// whole byte stream of one answer, written to one end and closed; the other end is read by the
// socket layer's response reader through the HTTP client's head interpretation and body
// collection (http_fetch_answer), and once more with a handler of our own that checks the
// events (http_read_answer). Whatever the bytes, a call hands back either a whole answer or a
// code and nothing, and every block comes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "platform/memory.h"
#include "platform/os/socket.h"
#include "platform/strings.h"

namespace {

// A pair's own buffer takes this much without a reader.
constexpr size_t kMaxInput = 1 << 16;

struct EventCheck {
    uint32_t status_events = 0;
    uint64_t body_bytes = 0;
    bool ended = false;  // the last, empty body piece came
};

uint32_t check_event(void* state, uint32_t kind, const void* data, uint32_t count) {
    auto& check = *static_cast<EventCheck*>(state);
    if (check.ended) {
        std::abort();  // nothing after the end of the body
    }
    if (kind == kHttpEventStatus) {
        ++check.status_events;
        if (data == nullptr) {
            std::abort();
        }
    } else if (kind == kHttpEventHeaderLine) {
        if (data == nullptr || plat_strlen(static_cast<const char*>(data)) > count) {
            std::abort();
        }
    } else if (kind == kHttpEventBody) {
        check.body_bytes += count;
        check.ended = count == 0;
    } else if (kind != kHttpEventContentLength) {
        std::abort();
    }
    return 0;
}

// The reading end of a pair the input was written to and closed behind.
OsSocket answered_with(const uint8_t* data, size_t size) {
    OsSocket reader = kOsInvalidSocket;
    OsSocket writer = kOsInvalidSocket;
    if (os_socket_pair(&reader, &writer) != 0) {
        std::abort();
    }
    if (size != 0 &&
        os_socket_send(writer, data, static_cast<uint32_t>(size)) != static_cast<int32_t>(size)) {
        std::abort();
    }
    if (os_socket_close(writer) != 0) {
        std::abort();
    }
    return reader;
}

void fetch(const uint8_t* data, size_t size) {
    OsSocket reader = answered_with(data, size);
    uint8_t* body = reinterpret_cast<uint8_t*>(1);
    uint32_t body_length = 7;
    char* header = reinterpret_cast<char*>(1);
    const uint32_t rc =
        http_fetch_answer(reader, sock_exchange_deadline(), &body, &body_length, &header);
    if (rc != kNetOk) {
        if (body != nullptr || body_length != 0 || header != nullptr) {
            std::abort();
        }
    } else {
        if (header == nullptr || body_length > size || (body == nullptr && body_length != 0)) {
            std::abort();
        }
        // The head as recorded ends with a line end, or is empty (a NUL inside a line, which
        // the lines carry as they came, cuts the text short for a reader of C strings).
        const uint32_t length = plat_strlen(header);
        if (std::memchr(data, 0, size) == nullptr && length != 0 &&
            (length < 2 || header[length - 1] != '\n')) {
            std::abort();
        }
        if (body != nullptr && body_length != 0 &&
            std::memcmp(body, data + size - body_length, body_length) != 0) {
            std::abort();  // the body is the stream's last bytes, unchanged
        }
    }
    plat_free(body == reinterpret_cast<uint8_t*>(1) ? nullptr : body);
    plat_free(header == reinterpret_cast<char*>(1) ? nullptr : header);
    (void)os_socket_close(reader);  // nothing to learn from the close of a read-out pair
}

void read_with_events(const uint8_t* data, size_t size) {
    OsSocket reader = answered_with(data, size);
    char header[kHttpHeaderTextRoom];
    EventCheck check;
    uint32_t total = 0;
    char* status = nullptr;
    char* location = nullptr;
    const uint32_t rc = http_read_answer(reader, sock_exchange_deadline(), header, sizeof header,
                                         check_event, &check, &total, &status, &location);
    if (plat_strlen(header) >= sizeof header) {
        std::abort();
    }
    if (rc == kNetOk || rc == kNetHttpClientError || (rc == kNetHttpServerError && check.ended)) {
        // A whole answer: its body ended (a redirecting one's body is dropped unseen).
        if (location == nullptr && (!check.ended || check.body_bytes != total)) {
            std::abort();
        }
    }
    if (total > size || check.body_bytes > size) {
        std::abort();
    }
    plat_free(status);
    plat_free(location);
    (void)os_socket_close(reader);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Started once per process; the results only say whether they already were.
    (void)plat_mem_init();
    (void)net_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return 0;
    }
    const int32_t live = plat_test_live_blocks();
    fetch(data, size);
    read_with_events(data, size);
    if (plat_test_live_blocks() != live) {
        std::abort();
    }
    return 0;
}
