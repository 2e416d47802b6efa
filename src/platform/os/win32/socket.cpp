// Winsock, asked for version 1.1. Errors are Winsock's own numbers already, kept per thread by
// the library; the seam's own refusals are filed there too.
#include "platform/os/socket.h"

#include <windows.h>
#include <winsock2.h>

#include <cstring>

namespace {

bool valid_socket(OsSocket socket) {
    if (socket == kOsInvalidSocket) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    return true;
}

SOCKET handle_of(OsSocket socket) {
    return static_cast<SOCKET>(socket);
}

int32_t fail() {
    return -1;
}

}  // namespace

int32_t os_socket_startup() {
    WSADATA data;
    const int r = WSAStartup(MAKEWORD(1, 1), &data);
    return r == 0 ? 0 : r;
}

int32_t os_socket_cleanup() {
    return WSACleanup() == 0 ? 0 : WSAGetLastError();
}

bool os_socket_resolve(const char* host, uint8_t* address, uint32_t capacity, uint32_t* length) {
    // Winsock answers an empty name with this machine's own address; an empty host names no
    // peer, so it must not quietly become the local machine.
    if (host == nullptr || host[0] == 0) {
        return false;
    }
    // Dotted text resolves here too, without asking a name server.
    const hostent* found = gethostbyname(host);
    if (found == nullptr || found->h_addrtype != AF_INET || found->h_addr_list == nullptr ||
        found->h_addr_list[0] == nullptr || found->h_length <= 0) {
        return false;
    }
    const auto size = static_cast<uint32_t>(found->h_length);
    std::memcpy(address, found->h_addr_list[0], size < capacity ? size : capacity);
    if (length != nullptr) {
        *length = size;
    }
    return true;
}

OsSocket os_socket_open_stream() {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return kOsInvalidSocket;
    }
    // Not inherited, so a program the host starts never holds a live connection.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<OsSocket>(s);
}

OsSocket os_socket_open_nonblocking_stream() {
    const OsSocket s = os_socket_open_stream();
    u_long on = 1;
    if (s != kOsInvalidSocket && ioctlsocket(handle_of(s), FIONBIO, &on) != 0) {
        const int error = WSAGetLastError();
        closesocket(handle_of(s));
        WSASetLastError(error);
        return kOsInvalidSocket;
    }
    return s;
}

int32_t os_socket_set_nonblocking(OsSocket socket) {
    if (!valid_socket(socket)) {
        return fail();
    }
    u_long on = 1;
    return ioctlsocket(handle_of(socket), FIONBIO, &on) == 0 ? 0 : fail();
}

int32_t os_socket_connect(OsSocket socket, const uint8_t address[4], uint16_t port) {
    if (!valid_socket(socket)) {
        return fail();
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr, address, 4);
    if (::connect(handle_of(socket), reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        return fail();
    }
    return 0;
}

int32_t os_socket_connect_result(OsSocket socket) {
    if (!valid_socket(socket)) {
        return fail();
    }
    int pending = 0;
    int size = sizeof(pending);
    if (::getsockopt(handle_of(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending),
                     &size) != 0) {
        return fail();
    }
    if (pending != 0) {
        WSASetLastError(pending);
        return fail();
    }
    return 0;
}

int32_t os_socket_close(OsSocket socket) {
    if (!valid_socket(socket)) {
        return fail();
    }
    return closesocket(handle_of(socket)) == 0 ? 0 : fail();
}

int32_t os_socket_wait(OsSocket socket, bool for_reading, uint32_t microseconds) {
    if (!valid_socket(socket)) {
        return fail();
    }
    // One socket per set: an fd_set here is a list, not a bitmap, so no handle value can
    // overrun it.
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(handle_of(socket), &ready);
    // A connect that failed is reported in the exception set, never as writable; waiting for
    // writing watches both, so the failure ends the wait and the connect's result tells it.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(handle_of(socket), &failed);
    timeval limit{static_cast<long>(microseconds / 1000000),
                  static_cast<long>(microseconds % 1000000)};
    const int r = ::select(0, for_reading ? &ready : nullptr, for_reading ? nullptr : &ready,
                           for_reading ? nullptr : &failed, &limit);
    if (r == SOCKET_ERROR) {
        return fail();
    }
    return r > 0 ? 1 : 0;
}

int32_t os_socket_send(OsSocket socket, const void* data, uint32_t length) {
    if (!valid_socket(socket)) {
        return fail();
    }
    const auto* bytes = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < length) {
        const int n = ::send(handle_of(socket), bytes + done, static_cast<int>(length - done), 0);
        if (n == SOCKET_ERROR) {
            return fail();
        }
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t os_socket_send_some(OsSocket socket, const void* data, uint32_t length) {
    if (!valid_socket(socket)) {
        return fail();
    }
    // Winsock raises no signal for a closed peer; the send just fails.
    const int n =
        ::send(handle_of(socket), static_cast<const char*>(data), static_cast<int>(length), 0);
    return n == SOCKET_ERROR ? fail() : n;
}

int32_t os_socket_recv(OsSocket socket, void* buffer, uint32_t capacity) {
    if (!valid_socket(socket)) {
        return fail();
    }
    const int n =
        ::recv(handle_of(socket), static_cast<char*>(buffer), static_cast<int>(capacity), 0);
    return n == SOCKET_ERROR ? fail() : n;
}

int32_t os_socket_last_error() {
    return WSAGetLastError();
}

OsSocket os_socket_listen(const uint8_t address[4], uint16_t port, uint16_t* bound_port) {
    const OsSocket s = os_socket_open_stream();
    if (s == kOsInvalidSocket) {
        return s;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    std::memcpy(&at.sin_addr, address, 4);
    int size = sizeof(at);
    if (::bind(handle_of(s), reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0 ||
        ::listen(handle_of(s), 16) != 0 ||
        ::getsockname(handle_of(s), reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        const int error = WSAGetLastError();
        closesocket(handle_of(s));
        WSASetLastError(error);
        return kOsInvalidSocket;
    }
    if (bound_port != nullptr) {
        *bound_port = ntohs(at.sin_port);
    }
    return s;
}

OsSocket os_socket_accept(OsSocket listener) {
    if (!valid_socket(listener)) {
        return kOsInvalidSocket;
    }
    const SOCKET s = ::accept(handle_of(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        return kOsInvalidSocket;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<OsSocket>(s);
}

OsSocket os_socket_accept_nonblocking_peer(OsSocket listener, uint8_t peer_address[4],
                                           uint16_t* peer_port) {
    std::memset(peer_address, 0, 4);
    *peer_port = 0;
    if (!valid_socket(listener)) {
        return kOsInvalidSocket;
    }
    sockaddr_in from{};
    int size = sizeof(from);
    const SOCKET s = ::accept(handle_of(listener), reinterpret_cast<sockaddr*>(&from), &size);
    if (s == INVALID_SOCKET) {
        return kOsInvalidSocket;
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    if (os_socket_set_nonblocking(static_cast<OsSocket>(s)) != 0) {
        const int32_t error = os_socket_last_error();
        ::closesocket(s);
        WSASetLastError(error);
        return kOsInvalidSocket;
    }
    if (from.sin_family == AF_INET) {
        std::memcpy(peer_address, &from.sin_addr, 4);
        *peer_port = ntohs(from.sin_port);
    }
    return static_cast<OsSocket>(s);
}

int32_t os_socket_set_reuse_address(OsSocket socket) {
    if (!valid_socket(socket)) {
        return fail();
    }
    // Winsock binds beside connections winding down without being asked; its SO_REUSEADDR
    // would instead let another program bind the same port and take the connections.
    return 0;
}

int32_t os_socket_set_backlog(OsSocket listener, int32_t backlog) {
    if (!valid_socket(listener)) {
        return fail();
    }
    return ::listen(handle_of(listener), backlog) == 0 ? 0 : fail();
}

int32_t os_socket_set_abortive_close(OsSocket socket) {
    if (!valid_socket(socket)) {
        return fail();
    }
    linger now{};
    now.l_onoff = 1;
    now.l_linger = 0;
    if (::setsockopt(handle_of(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now),
                     sizeof(now)) != 0) {
        return fail();
    }
    return 0;
}

int32_t os_socket_pair(OsSocket* first, OsSocket* second) {
    if (first == nullptr || second == nullptr) {
        WSASetLastError(WSAEINVAL);
        return fail();
    }
    *first = kOsInvalidSocket;
    *second = kOsInvalidSocket;
    // Winsock has no local pairs: a loopback listener meets its own connection once.
    const uint8_t loopback[4] = {127, 0, 0, 1};
    uint16_t port = 0;
    const OsSocket listener = os_socket_listen(loopback, 0, &port);
    if (listener == kOsInvalidSocket) {
        return fail();
    }
    const OsSocket connecting = os_socket_open_stream();
    OsSocket accepted = kOsInvalidSocket;
    if (connecting != kOsInvalidSocket && os_socket_connect(connecting, loopback, port) == 0) {
        accepted = os_socket_accept(listener);
    }
    const int error = WSAGetLastError();
    closesocket(handle_of(listener));
    if (accepted == kOsInvalidSocket) {
        if (connecting != kOsInvalidSocket) {
            closesocket(handle_of(connecting));
        }
        WSASetLastError(error);
        return fail();
    }
    *first = connecting;
    *second = accepted;
    return 0;
}

int32_t os_socket_shutdown_send(OsSocket socket) {
    if (!valid_socket(socket)) {
        return fail();
    }
    return ::shutdown(handle_of(socket), SD_SEND) == 0 ? 0 : fail();
}
