// One request and its response on a connection of its own. The response head is cut into
// lines in place, in a fixed buffer on the stack; the body is handed on piece by piece. Every
// step, from the connect to the last byte, runs within the exchange's deadline.
#include <cstring>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

struct HeaderScan {
    char* buffer;
    uint32_t line_start;  // start of the line not yet complete
    bool ended;           // the empty line has been seen
};

// Hands every complete line in buffer[from, filled) to the handler. A line feed counts only
// right after its own line's carriage return; anything else is a malformed head.
uint32_t scan_lines(HeaderScan& scan, uint32_t from, uint32_t filled, SockLineHandler handler,
                    void* state) {
    for (uint32_t i = from; i < filled && !scan.ended; ++i) {
        if (scan.buffer[i] != '\n')
            continue;
        if (i == scan.line_start || scan.buffer[i - 1] != '\r')
            return kNetHttpServerError;
        char* line = scan.buffer + scan.line_start;
        const uint32_t length = i - 1 - scan.line_start;
        line[length] = '\0';
        const uint32_t answer = handler(state, kSockLineHeader, line, length);
        if (answer != kNetOk)
            return answer;
        scan.line_start = i + 1;
        if (length == 0)
            scan.ended = true;
    }
    return kNetOk;
}

uint32_t read_head(OsSocket socket, char* buffer, SockLineHandler handler, void* state,
                   const SockDeadline& deadline) {
    HeaderScan scan{buffer, 0, false};
    uint32_t kept = 0;  // unconsumed bytes at the front of the buffer
    bool answered = false;
    while (!scan.ended) {
        // One line filling the whole buffer can never end; give up without waiting on it.
        if (kept == kSockTransactBufferSize)
            return kNetHttpServerError;
        uint32_t got = 0;
        // The first receive waits for the answer; what follows it is mostly there already.
        const uint32_t received = (answered ? sock_recv_more_within : sock_recv_within)(
            &got, socket, buffer + kept, kSockTransactBufferSize - kept, &deadline);
        answered = true;
        if (received != kNetOk)
            return received;
        if (got == 0)
            return kNetHttpServerError;
        const uint32_t filled = kept + got;
        const uint32_t scanned = scan_lines(scan, kept, filled, handler, state);
        if (scanned != kNetOk)
            return scanned;
        kept = filled - scan.line_start;
        if (scan.ended) {
            // Body bytes that came with the blank line go out before anything else is read.
            if (kept == 0)
                return kNetOk;
            return handler(state, kSockLineBody, buffer + scan.line_start, kept);
        }
        std::memmove(buffer, buffer + scan.line_start, kept);
        scan.line_start = 0;
    }
    return kNetOk;
}

uint32_t read_body(OsSocket socket, char* buffer, SockLineHandler handler, void* state,
                   const SockDeadline& deadline) {
    for (;;) {
        uint32_t got = 0;
        const uint32_t received =
            sock_recv_more_within(&got, socket, buffer, kSockTransactBufferSize, &deadline);
        if (received != kNetOk)
            return received;
        // The last call, with count 0, tells the handler the body is complete.
        const uint32_t answer = handler(state, kSockLineBody, buffer, got);
        if (answer != kNetOk)
            return answer;
        if (got == 0)
            return kNetOk;
    }
}

// The head line by line, then the body to the peer's close.
uint32_t read_response(OsSocket socket, char* buffer, SockLineHandler handler, void* state,
                       const SockDeadline& deadline) {
    const uint32_t result = read_head(socket, buffer, handler, state, deadline);
    if (result != kNetOk)
        return result;
    return read_body(socket, buffer, handler, state, deadline);
}

uint32_t exchange(OsSocket socket, char* buffer, const char* head, const void* body,
                  uint32_t body_length, SockLineHandler handler, void* state,
                  const SockDeadline& deadline) {
    // A missing head is as unsendable as one too long for the buffer.
    if (head == nullptr)
        return kNetNoMemory;
    // A head exactly as long as the buffer still fits: no terminator is needed to send it.
    const uint32_t head_length = plat_strlen(head);
    if (head_length == 0 || head_length > kSockTransactBufferSize)
        return kNetNoMemory;
    std::memcpy(buffer, head, head_length);
    uint32_t sent = 0;
    uint32_t result = kNetOk;
    const bool has_body = body != nullptr && body_length != 0;
    if (has_body && body_length <= kSockJoinedSendLimit) {
        // Head and body in one send: one segment and one acknowledgement fewer on the way,
        // and the peer wakes once for the request. Without the block the two go apart.
        const uint32_t joined_length = head_length + body_length;
        if (char* joined = static_cast<char*>(plat_alloc(joined_length))) {
            std::memcpy(joined, buffer, head_length);
            std::memcpy(joined + head_length, body, body_length);
            result = sock_send_within(&sent, socket, joined, joined_length, &deadline);
            // The head may hold a proxy's credentials.
            plat_mem_wipe(joined, head_length);
            (void)plat_free(joined);  // fails only once the memory layer has stopped
            if (result != kNetOk)
                return result;
            return read_response(socket, buffer, handler, state, deadline);
        }
    }
    result = sock_send_within(&sent, socket, buffer, static_cast<uint32_t>(head_length), &deadline);
    if (result != kNetOk)
        return result;
    if (has_body) {
        result = sock_send_within(&sent, socket, body, body_length, &deadline);
        if (result != kNetOk)
            return result;
    }
    return read_response(socket, buffer, handler, state, deadline);
}

}  // namespace

uint32_t sock_read_response(OsSocket socket, SockLineHandler handler, void* state,
                            const SockDeadline& deadline) {
    if (handler == nullptr)
        return kNetBadArgument;
    char buffer[kSockTransactBufferSize];
    return read_response(socket, buffer, handler, state, deadline);
}

uint32_t sock_transact(const char* host, uint16_t port, const char* head, const void* body,
                       uint32_t body_length, SockLineHandler handler, void* state) {
    return sock_transact_within(host, port, head, body, body_length, handler, state,
                                sock_exchange_deadline());
}

uint32_t sock_transact_within(const char* host, uint16_t port, const char* head, const void* body,
                              uint32_t body_length, SockLineHandler handler, void* state,
                              const SockDeadline& deadline) {
    if (handler == nullptr)
        return kNetBadArgument;
    OsSocket socket = kOsInvalidSocket;
    const uint32_t connected = sock_connect_within(&socket, host, port, &deadline);
    if (connected != kNetOk)
        return connected;
    char buffer[kSockTransactBufferSize];
    const uint32_t result =
        exchange(socket, buffer, head, body, body_length, handler, state, deadline);
    // The exchange's own result is what counts; the connection is gone either way.
    (void)sock_close(&socket);
    // The head went through this buffer, with a proxy's credentials if any.
    plat_mem_wipe(buffer, sizeof(buffer));
    return result;
}
