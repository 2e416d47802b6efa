// The socket layer: library start and stop, one IPv4 TCP connection per transaction, connects,
// sends and receives that give up after a fixed readiness limit, an overall limit on one
// exchange, and the transaction that cuts a response into header lines and body pieces for the
// HTTP client.
#pragma once

#include <cstdint>

#include "platform/checked.h"
#include "platform/os/socket.h"

// How long a connect, send or receive waits for the socket to become ready.
inline constexpr uint32_t kSockReadyLimitSeconds = 30;
// How long one exchange may take, from connect to its last byte, however the peer paces it.
inline constexpr uint32_t kSockExchangeLimitSeconds = 300;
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

// The end of an exchange on the steady millisecond tick: limit_ms after start_ms. Counted as
// the time since the start, so the tick may wrap in between.
struct SockDeadline {
    uint32_t start_ms;
    uint32_t limit_ms;
};

// A deadline kSockExchangeLimitSeconds from now (shorter under a test override).
SockDeadline sock_exchange_deadline();

// Socket library start (kNetAlreadyStarted when started, kNetStartFailed) and stop
// (kNetNotStarted when not started, kNetStopFailed); 0 on success.
WOM_WUR uint32_t net_start();
WOM_WUR uint32_t net_stop();
// A Winsock error number as the network area's code; kNetSocketFailure for any not listed.
WOM_WUR uint32_t net_map_error(int32_t socket_error);

// Resolves host and connects to port, waiting at most the readiness limit for the connection
// (and never past deadline, when one is given). On success *socket is the caller's to close with
// sock_close. kNetBadArgument for a null socket, kNetHostNotResolved, kNetSocketFailure for an
// address that is not IPv4, kNetTimeout, or the mapped socket error; *socket is then closed.
WOM_WUR uint32_t sock_connect(OsSocket* socket, const char* host, uint16_t port);
WOM_WUR uint32_t sock_connect_within(OsSocket* socket, const char* host, uint16_t port,
                                     const SockDeadline* deadline);
// Closes and marks the handle closed in either case: kNetSocketClosed when it was already
// closed, kNetBadArgument for null, the mapped error when the close fails.
WOM_WUR uint32_t sock_close(OsSocket* socket);
// Up to seconds (counted in slices of kSockWaitSliceMs) for readability or writability: 0 when
// ready or when the poll itself failed (the next call then reports it), kNetTimeout otherwise.
WOM_WUR uint32_t sock_wait(OsSocket socket, uint32_t seconds, bool for_reading);
// All length bytes, in as many pieces as the socket takes, each awaited for at most the
// readiness limit (and never past deadline). *bytes_sent gets length on success, 0 on failure.
// kNetTimeout, or the mapped socket error.
WOM_WUR uint32_t sock_send(uint32_t* bytes_sent, OsSocket socket, const void* data,
                           uint32_t length);
WOM_WUR uint32_t sock_send_within(uint32_t* bytes_sent, OsSocket socket, const void* data,
                                  uint32_t length, const SockDeadline* deadline);
// One receive of at most capacity bytes after at most the readiness limit (and never past
// deadline); 0 bytes means the peer closed. kNetTimeout, or the mapped socket error (0 bytes).
WOM_WUR uint32_t sock_recv(uint32_t* bytes_received, OsSocket socket, void* buffer,
                           uint32_t capacity);
WOM_WUR uint32_t sock_recv_within(uint32_t* bytes_received, OsSocket socket, void* buffer,
                                  uint32_t capacity, const SockDeadline* deadline);
// One request and its response on a connection of its own, within a fresh exchange deadline
// (sock_transact) or the one given. kNetBadArgument for a null handler, kNetNoMemory for a head
// that is missing or does not fit the buffer, kNetHttpServerError for a malformed or cut-short
// head, a handler's non-zero result, or the connect, send and receive codes above.
WOM_WUR uint32_t sock_transact(const char* host, uint16_t port, const char* head, const void* body,
                               uint32_t body_length, SockLineHandler handler, void* state);
WOM_WUR uint32_t sock_transact_within(const char* host, uint16_t port, const char* head,
                                      const void* body, uint32_t body_length,
                                      SockLineHandler handler, void* state,
                                      const SockDeadline& deadline);

#ifdef WOM_TEST_HOOKS
// Replace the readiness limit (seconds) and the exchange limit (milliseconds) until cleared, so
// a silent or dripping peer can be shown without waiting the full limits.
void net_test_set_ready_limit(uint32_t seconds);
void net_test_clear_ready_limit();
void net_test_set_exchange_limit_ms(uint32_t milliseconds);
void net_test_clear_exchange_limit();
#endif
