#include "support/loopback_port.h"

#include "platform/os/socket.h"

uint16_t free_loopback_port() {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    uint16_t port = 0;
    OsSocket listener = os_socket_listen(loopback, 0, &port);
    if (listener == kOsInvalidSocket) {
        return 0;
    }
    // Only the port was wanted; closing the probe has nothing to tell.
    (void)os_socket_close(listener);
    return port;
}
