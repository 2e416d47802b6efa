// BSD sockets in the shape of Winsock 1.1: errno becomes the Winsock number the network area
// maps, sends never raise SIGPIPE in the host's process, names resolve through getaddrinfo.
#include "platform/os/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// Winsock keeps its error per thread, as errno does; failures not from errno land here too.
thread_local int32_t t_last_error = 0;

struct ErrnoMapping {
    int errno_value;
    int32_t wsa_error;
};

constexpr ErrnoMapping kErrnoMap[] = {
    {EINTR, kWsaInterrupted},
    {EBADF, kWsaNotSocket},
    {EACCES, kWsaAccess},
    {EPERM, kWsaAccess},
    {EFAULT, kWsaFault},
    {EINVAL, kWsaInvalid},
    {EMFILE, kWsaTooManyOpen},
    {ENFILE, kWsaTooManyOpen},
    {EAGAIN, kWsaWouldBlock},
    {EINPROGRESS, kWsaInProgress},
    {EALREADY, kWsaAlready},
    {ENOTSOCK, kWsaNotSocket},
    {EDESTADDRREQ, kWsaDestinationRequired},
    {EMSGSIZE, kWsaMessageSize},
    {EPROTOTYPE, kWsaWrongProtocolType},
    {ENOPROTOOPT, kWsaBadProtocolOption},
    {EPROTONOSUPPORT, kWsaProtocolNotSupported},
    {ESOCKTNOSUPPORT, kWsaSocketTypeNotSupported},
    {EOPNOTSUPP, kWsaOperationNotSupported},
    {EPFNOSUPPORT, kWsaProtocolFamilyNotSupported},
    {EAFNOSUPPORT, kWsaAddressFamilyNotSupported},
    {EADDRINUSE, kWsaAddressInUse},
    {EADDRNOTAVAIL, kWsaAddressNotAvailable},
    {ENETDOWN, kWsaNetworkDown},
    {ENETUNREACH, kWsaNetworkUnreachable},
    {ENETRESET, kWsaNetworkReset},
    {ECONNABORTED, kWsaConnectionAborted},
    {ECONNRESET, kWsaConnectionReset},
    // A write to a connection the peer has torn down; Winsock calls that a reset.
    {EPIPE, kWsaConnectionReset},
    {ENOBUFS, kWsaNoBufferSpace},
    {ENOMEM, kWsaNoBufferSpace},
    {EISCONN, kWsaIsConnected},
    {ENOTCONN, kWsaNotConnected},
    {ESHUTDOWN, kWsaShutDown},
    {ETIMEDOUT, kWsaTimedOut},
    {ECONNREFUSED, kWsaConnectionRefused},
    {ENAMETOOLONG, kWsaNameTooLong},
    {EHOSTDOWN, kWsaHostDown},
    {EHOSTUNREACH, kWsaHostUnreachable},
};

// Unknown errno values pass through; they lie far below the Winsock range, so the network
// area files them under "any other failure".
int32_t wsa_from_errno(int value) {
    for (const ErrnoMapping& m : kErrnoMap) {
        if (m.errno_value == value)
            return m.wsa_error;
    }
    return value;
}

int32_t fail_from_errno() {
    t_last_error = wsa_from_errno(errno);
    return -1;
}

bool valid_descriptor(OsSocket socket) {
    if (socket == kOsInvalidSocket || socket > static_cast<OsSocket>(INT32_MAX)) {
        t_last_error = kWsaNotSocket;
        return false;
    }
    return true;
}

int fd_of(OsSocket socket) {
    return static_cast<int>(socket);
}

}  // namespace

// POSIX sockets need no library start; the started state is the network area's own flag.
int32_t os_socket_startup() {
    return 0;
}
int32_t os_socket_cleanup() {
    return 0;
}

bool os_socket_resolve(const char* host, uint8_t* address, uint32_t capacity, uint32_t* length) {
    if (host == nullptr)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    bool ok = false;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        const uint32_t size = sizeof(in->sin_addr);
        std::memcpy(address, &in->sin_addr, size < capacity ? size : capacity);
        if (length != nullptr)
            *length = size;
        ok = true;
        break;
    }
    freeaddrinfo(found);
    return ok;
}

OsSocket os_socket_open_stream() {
    // Close-on-exec so a program the host starts never inherits a live connection.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail_from_errno();
        return kOsInvalidSocket;
    }
    return static_cast<OsSocket>(fd);
}

OsSocket os_socket_open_nonblocking_stream() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        fail_from_errno();
        return kOsInvalidSocket;
    }
    return static_cast<OsSocket>(fd);
}

int32_t os_socket_set_nonblocking(OsSocket socket) {
    if (!valid_descriptor(socket))
        return -1;
    const int flags = ::fcntl(fd_of(socket), F_GETFL);
    if (flags < 0 || ::fcntl(fd_of(socket), F_SETFL, flags | O_NONBLOCK) != 0)
        return fail_from_errno();
    return 0;
}

int32_t os_socket_connect(OsSocket socket, const uint8_t address[4], uint16_t port) {
    if (!valid_descriptor(socket))
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr, address, 4);
    if (::connect(fd_of(socket), reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        // Winsock says "would block" for a connection still being made; so do we.
        if (errno == EINPROGRESS) {
            t_last_error = kWsaWouldBlock;
            return -1;
        }
        return fail_from_errno();
    }
    return 0;
}

int32_t os_socket_connect_result(OsSocket socket) {
    if (!valid_descriptor(socket))
        return -1;
    int pending = 0;
    socklen_t size = sizeof(pending);
    if (::getsockopt(fd_of(socket), SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
        return fail_from_errno();
    if (pending != 0) {
        t_last_error = wsa_from_errno(pending);
        return -1;
    }
    return 0;
}

int32_t os_socket_close(OsSocket socket) {
    if (!valid_descriptor(socket))
        return -1;
    // The descriptor is gone even when close reports EINTR; closing again could hit another.
    if (::close(fd_of(socket)) != 0 && errno != EINTR)
        return fail_from_errno();
    return 0;
}

// poll rather than select: a descriptor above FD_SETSIZE must not overrun an fd_set in a host
// process that has many files open.
int32_t os_socket_wait(OsSocket socket, bool for_reading, uint32_t microseconds) {
    if (!valid_descriptor(socket))
        return -1;
    pollfd one{};
    one.fd = fd_of(socket);
    one.events = for_reading ? POLLIN : POLLOUT;
    const int r = ::poll(&one, 1, static_cast<int>((microseconds + 999) / 1000));
    if (r < 0) {
        // A signal ended the slice early; that is "nothing yet", as select would say.
        if (errno == EINTR)
            return 0;
        return fail_from_errno();
    }
    return r;
}

int32_t os_socket_send(OsSocket socket, const void* data, uint32_t length) {
    if (!valid_descriptor(socket))
        return -1;
    // A blocking Winsock send hands over the whole buffer; a POSIX one may stop early after a
    // signal, so carry on until all of it is gone.
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::send(fd_of(socket), bytes + done, length - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail_from_errno();
        }
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t os_socket_send_some(OsSocket socket, const void* data, uint32_t length) {
    if (!valid_descriptor(socket))
        return -1;
    for (;;) {
        const ssize_t n = ::send(fd_of(socket), data, length, MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<int32_t>(n);
        if (errno != EINTR)
            return fail_from_errno();
    }
}

int32_t os_socket_recv(OsSocket socket, void* buffer, uint32_t capacity) {
    if (!valid_descriptor(socket))
        return -1;
    for (;;) {
        const ssize_t n = ::recv(fd_of(socket), buffer, capacity, 0);
        if (n >= 0)
            return static_cast<int32_t>(n);
        if (errno != EINTR)
            return fail_from_errno();
    }
}

int32_t os_socket_last_error() {
    return t_last_error;
}

OsSocket os_socket_listen(const uint8_t address[4], uint16_t port, uint16_t* bound_port) {
    const OsSocket s = os_socket_open_stream();
    if (s == kOsInvalidSocket)
        return s;
    const int fd = fd_of(s);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    std::memcpy(&at.sin_addr, address, 4);
    socklen_t size = sizeof(at);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0 ||
        ::listen(fd, 16) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        fail_from_errno();
        ::close(fd);
        return kOsInvalidSocket;
    }
    if (bound_port != nullptr)
        *bound_port = ntohs(at.sin_port);
    return s;
}

OsSocket os_socket_accept(OsSocket listener) {
    if (!valid_descriptor(listener))
        return kOsInvalidSocket;
    for (;;) {
        const int fd = ::accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return static_cast<OsSocket>(fd);
        if (errno != EINTR) {
            fail_from_errno();
            return kOsInvalidSocket;
        }
    }
}

OsSocket os_socket_accept_nonblocking_peer(OsSocket listener, uint8_t peer_address[4],
                                           uint16_t* peer_port) {
    std::memset(peer_address, 0, 4);
    *peer_port = 0;
    if (!valid_descriptor(listener))
        return kOsInvalidSocket;
    for (;;) {
        sockaddr_storage from{};
        socklen_t size = sizeof(from);
        const int fd = ::accept4(fd_of(listener), reinterpret_cast<sockaddr*>(&from), &size,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            if (from.ss_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(&from);
                std::memcpy(peer_address, &in->sin_addr, 4);
                *peer_port = ntohs(in->sin_port);
            }
            return static_cast<OsSocket>(fd);
        }
        if (errno != EINTR) {
            fail_from_errno();
            return kOsInvalidSocket;
        }
    }
}

int32_t os_socket_set_reuse_address(OsSocket socket) {
    if (!valid_descriptor(socket))
        return -1;
    const int on = 1;
    if (::setsockopt(fd_of(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
        return fail_from_errno();
    return 0;
}

int32_t os_socket_set_backlog(OsSocket listener, int32_t backlog) {
    if (!valid_descriptor(listener))
        return -1;
    if (::listen(fd_of(listener), backlog) != 0)
        return fail_from_errno();
    return 0;
}

int32_t os_socket_set_abortive_close(OsSocket socket) {
    if (!valid_descriptor(socket))
        return -1;
    linger now{};
    now.l_onoff = 1;
    now.l_linger = 0;
    if (::setsockopt(fd_of(socket), SOL_SOCKET, SO_LINGER, &now, sizeof(now)) != 0) {
        return fail_from_errno();
    }
    return 0;
}

int32_t os_socket_pair(OsSocket* first, OsSocket* second) {
    if (first == nullptr || second == nullptr) {
        errno = EINVAL;
        return fail_from_errno();
    }
    *first = kOsInvalidSocket;
    *second = kOsInvalidSocket;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return fail_from_errno();
    }
    *first = static_cast<OsSocket>(fds[0]);
    *second = static_cast<OsSocket>(fds[1]);
    return 0;
}

int32_t os_socket_shutdown_send(OsSocket socket) {
    if (!valid_descriptor(socket))
        return -1;
    if (::shutdown(fd_of(socket), SHUT_WR) != 0)
        return fail_from_errno();
    return 0;
}
