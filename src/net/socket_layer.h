// The socket layer: library start and stop, one IPv4 TCP connection per transaction, sends and
// receives that give up after a fixed readiness limit, and the transaction that cuts a response
// into header lines and body pieces for the HTTP client.
#pragma once

#include <cstdint>

#include "platform/os/socket.h"

// How long a send or receive waits for the socket to become ready.
inline constexpr uint32_t kSockReadyLimitSeconds = 30;
// One readiness poll; the wait counts these slices against its limit.
inline constexpr uint32_t kSockWaitSliceMs = 250;
// Holds the request head, then each received chunk; no header line may outgrow it.
inline constexpr uint32_t kSockTransactBufferSize = 1024;

inline constexpr uint32_t kSockLineHeader = 0;
inline constexpr uint32_t kSockLineBody = 1;

// kind kSockLineHeader: one header line without its CR LF, zero-terminated in place (the empty
// line ends the headers); kSockLineBody: a piece of body, the last one of count 0. A non-zero
// result stops the transaction with that result.
using SockLineHandler = uint32_t (*)(void* state, uint32_t kind, char* bytes, uint32_t count);

uint32_t net_start();
uint32_t net_stop();
uint32_t net_map_error(int32_t socket_error);

uint32_t sock_connect(OsSocket* socket, const char* host, uint16_t port);
uint32_t sock_close(OsSocket* socket);
uint32_t sock_wait(OsSocket socket, uint32_t seconds, bool for_reading);
uint32_t sock_send(uint32_t* bytes_sent, OsSocket socket, const void* data, uint32_t length);
uint32_t sock_recv(uint32_t* bytes_received, OsSocket socket, void* buffer, uint32_t capacity);
uint32_t sock_transact(const char* host, uint16_t port, const char* head, const void* body,
                       uint32_t body_length, SockLineHandler handler, void* state);

#ifdef WOM_TEST_HOOKS
// Replaces the readiness limit of sock_send and sock_recv (so of every transaction) until
// cleared, so a silent peer can be shown without waiting the full limit.
void net_test_set_ready_limit(uint32_t seconds);
void net_test_clear_ready_limit();
#endif
