// IPv4 stream sockets behind one seam, shaped after Winsock 1.1 so that either system can fill
// it. Failures leave a Winsock-numbered error for os_socket_last_error on the calling thread, so
// the network area maps one set of numbers whatever the system underneath.
#pragma once

#include <cstdint>

#include "platform/checked.h"

// Wide enough for a Winsock SOCKET; all bits set marks a closed or failed handle, as there.
using OsSocket = uintptr_t;
inline constexpr OsSocket kOsInvalidSocket = ~OsSocket{0};

// Winsock error numbers as the seam reports them.
inline constexpr int32_t kWsaInterrupted = 10004;
inline constexpr int32_t kWsaBadHandle = 10009;
inline constexpr int32_t kWsaAccess = 10013;
inline constexpr int32_t kWsaFault = 10014;
inline constexpr int32_t kWsaInvalid = 10022;
inline constexpr int32_t kWsaTooManyOpen = 10024;
inline constexpr int32_t kWsaWouldBlock = 10035;
inline constexpr int32_t kWsaInProgress = 10036;
inline constexpr int32_t kWsaAlready = 10037;
inline constexpr int32_t kWsaNotSocket = 10038;
inline constexpr int32_t kWsaDestinationRequired = 10039;
inline constexpr int32_t kWsaMessageSize = 10040;
inline constexpr int32_t kWsaWrongProtocolType = 10041;
inline constexpr int32_t kWsaBadProtocolOption = 10042;
inline constexpr int32_t kWsaProtocolNotSupported = 10043;
inline constexpr int32_t kWsaSocketTypeNotSupported = 10044;
inline constexpr int32_t kWsaOperationNotSupported = 10045;
inline constexpr int32_t kWsaProtocolFamilyNotSupported = 10046;
inline constexpr int32_t kWsaAddressFamilyNotSupported = 10047;
inline constexpr int32_t kWsaAddressInUse = 10048;
inline constexpr int32_t kWsaAddressNotAvailable = 10049;
inline constexpr int32_t kWsaNetworkDown = 10050;
inline constexpr int32_t kWsaNetworkUnreachable = 10051;
inline constexpr int32_t kWsaNetworkReset = 10052;
inline constexpr int32_t kWsaConnectionAborted = 10053;
inline constexpr int32_t kWsaConnectionReset = 10054;
inline constexpr int32_t kWsaNoBufferSpace = 10055;
inline constexpr int32_t kWsaIsConnected = 10056;
inline constexpr int32_t kWsaNotConnected = 10057;
inline constexpr int32_t kWsaShutDown = 10058;
inline constexpr int32_t kWsaTimedOut = 10060;
inline constexpr int32_t kWsaConnectionRefused = 10061;
inline constexpr int32_t kWsaNameTooLong = 10063;
inline constexpr int32_t kWsaHostDown = 10064;
inline constexpr int32_t kWsaHostUnreachable = 10065;
inline constexpr int32_t kWsaNotInitialised = 10093;

WOM_WUR int32_t os_socket_startup();
/* Starts the library (version 1.1 is asked for); 0 or a Winsock error number. */
WOM_WUR int32_t os_socket_cleanup();
/* Stops the library once for each start; 0 or a Winsock error number. */

bool os_socket_resolve(const char* host, uint8_t* address, uint32_t capacity, uint32_t* length);
/* First IPv4 address of a host name or dotted text. False when the name gives no address (an
   empty name gives none, on either system);
   otherwise up to capacity bytes of it are copied and its full length is handed back. */

OsSocket os_socket_open_stream();
/* A blocking TCP stream socket, the caller's to close with os_socket_close; kOsInvalidSocket on
   failure. */
OsSocket os_socket_open_nonblocking_stream();
/* os_socket_open_stream's socket already set as os_socket_set_nonblocking sets it, made in one
   step where the system can; kOsInvalidSocket (nothing left open) on failure. */
WOM_WUR int32_t os_socket_set_nonblocking(OsSocket socket);
/* From here on no call on the socket blocks: a connect still under way, a send with no room and
   a receive with nothing waiting fail at once with kWsaWouldBlock, as Winsock reports them.
   0, or -1 with the error left behind. */
WOM_WUR int32_t os_socket_connect(OsSocket socket, const uint8_t address[4], uint16_t port);
/* Address in network order, port in host order. 0, or -1 with the error left behind; on a
   non-blocking socket kWsaWouldBlock means the connection is still being made. */
WOM_WUR int32_t os_socket_connect_result(OsSocket socket);
/* How a non-blocking connect ended, asked once the socket is writable: 0 when connected, or -1
   with the connect's own error left behind. */
WOM_WUR int32_t os_socket_close(OsSocket socket);
/* Closes the socket: 0, or -1 with the error left behind. */

WOM_WUR int32_t os_socket_wait(OsSocket socket, bool for_reading, uint32_t microseconds);
/* Waits at most the given microseconds for the one socket to become readable (for_reading) or
   writable: > 0 ready, 0 nothing within the limit, < 0 failure. */

WOM_WUR int32_t os_socket_send(OsSocket socket, const void* data, uint32_t length);
/* The whole buffer, blocking; never raises a signal for a closed peer. Bytes sent, or -1. */
WOM_WUR int32_t os_socket_send_some(OsSocket socket, const void* data, uint32_t length);
/* One send of what the socket takes now, possibly less than length; never raises a signal.
   Bytes taken, or -1 (kWsaWouldBlock: a non-blocking socket has no room at the moment). */
WOM_WUR int32_t os_socket_recv(OsSocket socket, void* buffer, uint32_t capacity);
/* At most capacity bytes; 0 when the peer has closed. Bytes received, or -1. */

int32_t os_socket_last_error();
/* The Winsock error number the calling thread's last failed call left. */

OsSocket os_socket_listen(const uint8_t address[4], uint16_t port, uint16_t* bound_port);
/* The listening side, for loopback peers in tests and tools: bound to address and port (0 picks a
   free one, handed back in bound_port), backlog of a few connections; the caller's to close,
   kOsInvalidSocket on failure. */
OsSocket os_socket_accept(OsSocket listener);
/* The next connection on a listening socket, the caller's to close; kOsInvalidSocket on failure. */
OsSocket os_socket_accept_nonblocking_peer(OsSocket listener, uint8_t peer_address[4],
                                           uint16_t* peer_port);
/* As os_socket_accept, the connection already set as os_socket_set_nonblocking sets it (in one
   step where the system can), and the peer's IPv4 address (network order) and port (host order)
   into the caller's peer_address and *peer_port (zeros for a peer of another family). */
WOM_WUR int32_t os_socket_set_reuse_address(OsSocket socket);
/* Lets a socket about to be bound take a local address that connections of an earlier process
   still wind down on. 0, or -1 with the error left behind. */
WOM_WUR int32_t os_socket_set_backlog(OsSocket listener, int32_t backlog);
/* How many connections a listening socket holds for accept; may be called again on a socket
   that listens already. 0, or -1 with the error left behind. */
WOM_WUR int32_t os_socket_set_abortive_close(OsSocket socket);
/* Makes the next close reset the connection instead of ending it in order. 0, or -1 with the error
   left behind. */
WOM_WUR int32_t os_socket_pair(OsSocket* first, OsSocket* second);
/* Two stream sockets connected to each other in this process, each the caller's to close: what
   one sends the other receives. A local socket pair on POSIX, a loopback connection on Windows.
   0, or -1 with the error left behind (both then kOsInvalidSocket). */
WOM_WUR int32_t os_socket_shutdown_send(OsSocket socket);
/* Ends the sending direction only; the peer sees the end of the stream. 0, or -1 with the error
   left behind. */
