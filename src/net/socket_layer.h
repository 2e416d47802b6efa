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
// A request body up to this size goes out in one send with its head, through a copy of both.
inline constexpr uint32_t kSockJoinedSendLimit = 64u * 1024u;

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

SockDeadline sock_exchange_deadline();
/* A deadline kSockExchangeLimitSeconds from now (shorter under a test override). */

WOM_WUR uint32_t net_start();
/* Starts the socket library. kNetAlreadyStarted when started, kNetStartFailed, else 0. */
WOM_WUR uint32_t net_stop();
/* Stops the socket library. kNetNotStarted when not started, kNetStopFailed, else 0. */
WOM_WUR uint32_t net_map_error(int32_t socket_error);
/* A Winsock error number as the network area's code; kNetSocketFailure for any not listed. */

WOM_WUR uint32_t sock_connect(OsSocket* socket, const char* host, uint16_t port);
/* Resolves host and connects to port, waiting at most the readiness limit for the connection.
   On success *socket is the caller's to close with sock_close. kNetBadArgument for a null
   socket, kNetHostNotResolved, kNetSocketFailure for an address that is not IPv4, kNetTimeout,
   or the mapped socket error; *socket is then closed. */
WOM_WUR uint32_t sock_connect_within(OsSocket* socket, const char* host, uint16_t port,
                                     const SockDeadline* deadline);
/* As sock_connect, never waiting past deadline when one is given. */
WOM_WUR uint32_t sock_close(OsSocket* socket);
/* Closes *socket and marks it closed whatever the outcome. kNetBadArgument for null,
   kNetSocketClosed when it was already closed, the mapped error when the close fails, else
   0. */
WOM_WUR uint32_t sock_wait(OsSocket socket, uint32_t seconds, bool for_reading);
/* Waits up to seconds (counted in slices of kSockWaitSliceMs) for readability or
   writability. 0 when ready or when the poll itself failed (the next call then reports it),
   kNetTimeout otherwise. */
WOM_WUR uint32_t sock_send(uint32_t* bytes_sent, OsSocket socket, const void* data,
                           uint32_t length);
/* Sends all length bytes of data, in as many pieces as the socket takes, each awaited for at
   most the readiness limit. *bytes_sent gets length on success, 0 on failure. kNetTimeout, the
   mapped socket error, else 0. */
WOM_WUR uint32_t sock_send_within(uint32_t* bytes_sent, OsSocket socket, const void* data,
                                  uint32_t length, const SockDeadline* deadline);
/* As sock_send, never waiting past deadline when one is given. */
WOM_WUR uint32_t sock_recv(uint32_t* bytes_received, OsSocket socket, void* buffer,
                           uint32_t capacity);
/* One receive of at most capacity bytes into the caller's buffer after at most the readiness
   limit; *bytes_received 0 means the peer closed. kNetTimeout, or the mapped socket error
   (*bytes_received 0), else 0. */
WOM_WUR uint32_t sock_recv_within(uint32_t* bytes_received, OsSocket socket, void* buffer,
                                  uint32_t capacity, const SockDeadline* deadline);
/* As sock_recv, never waiting past deadline when one is given. */
WOM_WUR uint32_t sock_recv_more_within(uint32_t* bytes_received, OsSocket socket, void* buffer,
                                       uint32_t capacity, const SockDeadline* deadline);
/* As sock_recv_within for a receive that follows one that brought bytes: the rest of an answer
   or its end is mostly there already, so the receive is tried before any wait. The same
   results. */
WOM_WUR uint32_t sock_transact(const char* host, uint16_t port, const char* head, const void* body,
                               uint32_t body_length, SockLineHandler handler, void* state);
/* One request (head, then body_length bytes of body) and its response on a connection of its
   own, within a fresh exchange deadline; the response goes to handler line by line and piece by
   piece, with state passed through. The layer owns the connection and the buffer; the pieces
   are valid only during the handler's call. kNetBadArgument for a null handler, kNetNoMemory
   for a head that is missing or does not fit the buffer, kNetHttpServerError for a malformed
   or cut-short head, a handler's non-zero result, or the connect, send and receive codes
   above; else 0. */
WOM_WUR uint32_t sock_transact_within(const char* host, uint16_t port, const char* head,
                                      const void* body, uint32_t body_length,
                                      SockLineHandler handler, void* state,
                                      const SockDeadline& deadline);
/* As sock_transact within the deadline given. */
WOM_WUR uint32_t sock_read_response(OsSocket socket, SockLineHandler handler, void* state,
                                    const SockDeadline& deadline);
/* The response half of a transaction on a socket the caller connected and keeps: the head to
   handler line by line, then the body piece by piece to the peer's close, in a buffer of the
   layer's own. kNetBadArgument for a null handler, then the codes of sock_transact after its
   send. */

#ifdef WOM_TEST_HOOKS
// Overrides of the limits, so a silent or dripping peer can be shown without waiting them out.
void net_test_set_ready_limit(uint32_t seconds);
/* The readiness limit becomes seconds until cleared. */
void net_test_clear_ready_limit();
/* Back to kSockReadyLimitSeconds. */
void net_test_set_exchange_limit_ms(uint32_t milliseconds);
/* The exchange limit becomes milliseconds until cleared. */
void net_test_clear_exchange_limit();
/* Back to kSockExchangeLimitSeconds. */
#endif
