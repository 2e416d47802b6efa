// Library start and stop, connecting, closing, and sends and receives bounded by the readiness
// limit. Everything blocks on the caller's thread.
#include "net/socket_layer.h"

#include <atomic>

#include "net/net_errors.h"

namespace {

// Changed only when the library is attached or detached, with no other thread of ours running.
bool g_started = false;

#ifdef WOM_TEST_HOOKS
constexpr uint32_t kNoOverride = ~0u;
std::atomic<uint32_t> g_ready_limit_override{kNoOverride};
#endif

uint32_t ready_limit_seconds() {
#ifdef WOM_TEST_HOOKS
    const uint32_t value = g_ready_limit_override.load();
    if (value != kNoOverride)
        return value;
#endif
    return kSockReadyLimitSeconds;
}

uint32_t last_socket_error() {
    return net_map_error(os_socket_last_error());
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
#endif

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
    if (socket == nullptr)
        return kNetBadArgument;
    uint8_t address[16] = {};
    uint32_t length = 0;
    if (!os_socket_resolve(host, address, sizeof(address), &length))
        return kNetHostNotResolved;
    if (length != kIpv4AddressLength)
        return kNetSocketFailure;
    *socket = os_socket_open_stream();
    if (*socket == kOsInvalidSocket)
        return last_socket_error();
    if (os_socket_connect(*socket, address, port) != 0) {
        const uint32_t code = last_socket_error();
        sock_close(socket);
        return code;
    }
    return kNetOk;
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
    if (bytes_sent != nullptr)
        *bytes_sent = 0;
    const uint32_t waited = sock_wait(socket, ready_limit_seconds(), false);
    if (waited != kNetOk)
        return waited;
    const int32_t n = os_socket_send(socket, data, length);
    if (n < 0)
        return last_socket_error();
    if (bytes_sent != nullptr)
        *bytes_sent = static_cast<uint32_t>(n);
    return kNetOk;
}

uint32_t sock_recv(uint32_t* bytes_received, OsSocket socket, void* buffer, uint32_t capacity) {
    if (bytes_received != nullptr)
        *bytes_received = 0;
    const uint32_t waited = sock_wait(socket, ready_limit_seconds(), true);
    if (waited != kNetOk)
        return waited;
    const int32_t n = os_socket_recv(socket, buffer, capacity);
    if (n < 0)
        return last_socket_error();
    if (bytes_received != nullptr)
        *bytes_received = static_cast<uint32_t>(n);
    return kNetOk;
}
