// Library start and stop, connecting, closing, and connects, sends and receives bounded by the
// readiness limit and by the exchange's deadline. The socket never blocks: connects and receives
// wait for readiness first, a send once the socket has no room, so a peer that stops reading or
// answering costs a limited time only.
#include "net/socket_layer.h"

#include <atomic>

#include "net/net_errors.h"
#include "platform/os/sync.h"

namespace {

// Changed only when the library is attached or detached, with no other thread of ours running.
bool g_started = false;

#ifdef WOM_TEST_HOOKS
constexpr uint32_t kNoOverride = ~0u;
std::atomic<uint32_t> g_ready_limit_override{kNoOverride};
std::atomic<uint32_t> g_exchange_limit_override{kNoOverride};
#endif

uint32_t ready_limit_seconds() {
#ifdef WOM_TEST_HOOKS
    const uint32_t value = g_ready_limit_override.load();
    if (value != kNoOverride)
        return value;
#endif
    return kSockReadyLimitSeconds;
}

uint32_t exchange_limit_ms() {
#ifdef WOM_TEST_HOOKS
    const uint32_t value = g_exchange_limit_override.load();
    if (value != kNoOverride)
        return value;
#endif
    return kSockExchangeLimitSeconds * 1000u;
}

uint32_t last_socket_error() {
    return net_map_error(os_socket_last_error());
}

bool would_block() {
    return os_socket_last_error() == kWsaWouldBlock;
}

bool expired(const SockDeadline* deadline) {
    return deadline != nullptr && os_tick_count_ms() - deadline->start_ms >= deadline->limit_ms;
}

// sock_wait's slices, also ended by the deadline. Unlike sock_wait, a failed poll reports its
// own error: the callers here retry a call that would block, and must not spin on a poll that
// fails at once every time.
uint32_t await(OsSocket socket, bool for_reading, const SockDeadline* deadline) {
    // Counted in 64 bits so a large limit cannot wrap in a 32-bit build.
    const uint64_t limit_ms = static_cast<uint64_t>(ready_limit_seconds()) * 1000u;
    for (uint64_t waited = 0; waited <= limit_ms; waited += kSockWaitSliceMs) {
        if (expired(deadline))
            return kNetTimeout;
        const int32_t r = os_socket_wait(socket, for_reading, kSockWaitSliceMs * 1000u);
        if (r > 0)
            return kNetOk;
        if (r < 0)
            return last_socket_error();
    }
    return kNetTimeout;
}

constexpr uint32_t kIpv4AddressLength = 4;

}  // namespace

#ifdef WOM_TEST_HOOKS
void net_test_set_ready_limit(uint32_t seconds) {
    g_ready_limit_override.store(seconds);
}
void net_test_clear_ready_limit() {
    g_ready_limit_override.store(kNoOverride);
}
void net_test_set_exchange_limit_ms(uint32_t milliseconds) {
    g_exchange_limit_override.store(milliseconds);
}
void net_test_clear_exchange_limit() {
    g_exchange_limit_override.store(kNoOverride);
}
#endif

SockDeadline sock_exchange_deadline() {
    return SockDeadline{os_tick_count_ms(), exchange_limit_ms()};
}

uint32_t net_start() {
    if (g_started)
        return kNetAlreadyStarted;
    if (os_socket_startup() != 0)
        return kNetStartFailed;
    g_started = true;
    return kNetOk;
}

uint32_t net_stop() {
    if (!g_started)
        return kNetNotStarted;
    if (os_socket_cleanup() != 0)
        return kNetStopFailed;
    g_started = false;
    return kNetOk;
}

uint32_t sock_connect(OsSocket* socket, const char* host, uint16_t port) {
    return sock_connect_within(socket, host, port, nullptr);
}

uint32_t sock_connect_within(OsSocket* socket, const char* host, uint16_t port,
                             const SockDeadline* deadline) {
    if (socket == nullptr)
        return kNetBadArgument;
    uint8_t address[16] = {};
    uint32_t length = 0;
    if (!os_socket_resolve(host, address, sizeof(address), &length))
        return kNetHostNotResolved;
    if (length != kIpv4AddressLength)
        return kNetSocketFailure;
    *socket = os_socket_open_nonblocking_stream();
    if (*socket == kOsInvalidSocket)
        return last_socket_error();
    uint32_t code = kNetOk;
    if (os_socket_connect(*socket, address, port) != 0) {
        if (!would_block()) {
            code = last_socket_error();
        } else if ((code = await(*socket, false, deadline)) == kNetOk &&
                   os_socket_connect_result(*socket) != 0) {
            code = last_socket_error();
        }
    }
    if (code != kNetOk) {
        // The connect's code is the one to report; the close cannot add anything useful.
        (void)sock_close(socket);
    }
    return code;
}

uint32_t sock_close(OsSocket* socket) {
    if (socket == nullptr)
        return kNetBadArgument;
    if (*socket == kOsInvalidSocket)
        return kNetSocketClosed;
    const int32_t r = os_socket_close(*socket);
    *socket = kOsInvalidSocket;
    return r != 0 ? last_socket_error() : kNetOk;
}

uint32_t sock_wait(OsSocket socket, uint32_t seconds, bool for_reading) {
    // Counted in 64 bits so a large limit cannot wrap in a 32-bit build.
    const uint64_t limit_ms = static_cast<uint64_t>(seconds) * 1000u;
    for (uint64_t waited = 0; waited <= limit_ms; waited += kSockWaitSliceMs) {
        // A failed poll ends the wait too: the send or receive that follows reports it.
        if (os_socket_wait(socket, for_reading, kSockWaitSliceMs * 1000u) != 0)
            return kNetOk;
    }
    return kNetTimeout;
}

uint32_t sock_send(uint32_t* bytes_sent, OsSocket socket, const void* data, uint32_t length) {
    return sock_send_within(bytes_sent, socket, data, length, nullptr);
}

uint32_t sock_send_within(uint32_t* bytes_sent, OsSocket socket, const void* data, uint32_t length,
                          const SockDeadline* deadline) {
    if (bytes_sent != nullptr)
        *bytes_sent = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    // A send is tried first and waits only when the socket has no room, which a fresh
    // connection's first sends never meet; even an empty send waits for the socket once, as a
    // single blocking send would.
    bool wait = length == 0;
    do {
        if (expired(deadline))
            return kNetTimeout;
        if (wait) {
            const uint32_t waited = await(socket, false, deadline);
            if (waited != kNetOk)
                return waited;
        }
        const int32_t n = os_socket_send_some(socket, bytes + done, length - done);
        if (n < 0) {
            if (!would_block())
                return last_socket_error();
            wait = true;
            continue;
        }
        done += static_cast<uint32_t>(n);
        wait = done < length;
    } while (done < length);
    if (bytes_sent != nullptr)
        *bytes_sent = done;
    return kNetOk;
}

uint32_t sock_recv(uint32_t* bytes_received, OsSocket socket, void* buffer, uint32_t capacity) {
    return sock_recv_within(bytes_received, socket, buffer, capacity, nullptr);
}

namespace {

uint32_t receive(uint32_t* bytes_received, OsSocket socket, void* buffer, uint32_t capacity,
                 const SockDeadline* deadline, bool wait) {
    if (bytes_received != nullptr)
        *bytes_received = 0;
    for (;;) {
        if (wait) {
            const uint32_t waited = await(socket, true, deadline);
            if (waited != kNetOk)
                return waited;
        } else if (expired(deadline)) {
            return kNetTimeout;
        }
        const int32_t n = os_socket_recv(socket, buffer, capacity);
        if (n < 0) {
            if (!would_block())
                return last_socket_error();
            wait = true;
            continue;
        }
        if (bytes_received != nullptr)
            *bytes_received = static_cast<uint32_t>(n);
        return kNetOk;
    }
}

}  // namespace

uint32_t sock_recv_within(uint32_t* bytes_received, OsSocket socket, void* buffer,
                          uint32_t capacity, const SockDeadline* deadline) {
    return receive(bytes_received, socket, buffer, capacity, deadline, true);
}

uint32_t sock_recv_more_within(uint32_t* bytes_received, OsSocket socket, void* buffer,
                               uint32_t capacity, const SockDeadline* deadline) {
    return receive(bytes_received, socket, buffer, capacity, deadline, false);
}
