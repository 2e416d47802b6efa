/*
 * Makes service requests by hand and talks to the service over plain HTTP posts or a bare socket.
 * A sealed body depends on two steps in order: offered_key takes the public key out of the answer
 * to an empty post, then sealed_body compresses the text through zipped_body and enciphers the
 * compressed bytes under that key. raw_exchange stands apart from these and sends whatever bytes
 * it is given. The key and body helpers record failures as non-fatal expectations, so the calling
 * test carries on after one.
 */
#include "service/support/raw_requests.h"

#include <gtest/gtest.h>

#include "crypto/crypt.h"
#include "crypto/crypto_errors.h"
#include "platform/os/socket.h"
#include "platform/plat_ptr.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"
#include "support/codes.h"

std::string offered_key(httplib::Client& client) {
    httplib::Result answer = client.Post(
        "/vrsp/1.0", {{"X-QV-Protocol", kProtocolHeader}, {"X-QV-Encryption", "qv-crypt-3"}}, "",
        "application/x-qv-message");
    EXPECT_TRUE(answer);
    std::string accept = answer ? answer->get_header_value("X-QV-Encryption-Accept") : "";
    size_t at = accept.find("key=");
    EXPECT_NE(at, std::string::npos) << "no key offered";
    // Skips the four characters of "key=" and takes at most kPublicKeyTextLength characters, so
    // whatever follows the key in the header is left out.
    return at == std::string::npos ? "" : accept.substr(at + 4, kPublicKeyTextLength);
}

std::string zipped_body(const std::string& plain) {
    PlatPtr<uint8_t> zipped;
    uint32_t zipped_length = 0;
    EXPECT_CODE(qvzip_compress("qv-zip", reinterpret_cast<const uint8_t*>(plain.data()),
                               static_cast<uint32_t>(plain.size()), zipped.out(), &zipped_length),
                kSvcOk);
    return std::string(reinterpret_cast<const char*>(zipped.get()), zipped_length);
}

std::string sealed_body(const std::string& key, const std::string& plain) {
    const std::string zipped = zipped_body(plain);
    PlatPtr<uint8_t> sealed;
    uint32_t sealed_length = 0;
    EXPECT_CODE(
        crypt_encipher("qv-crypt-3", key.c_str(), reinterpret_cast<const uint8_t*>(zipped.data()),
                       static_cast<uint32_t>(zipped.size()), sealed.out(), &sealed_length),
        kCryptOk);
    return std::string(reinterpret_cast<const char*>(sealed.get()), sealed_length);
}

bool raw_exchange(uint16_t port, const std::string& bytes, std::string* answer) {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    OsSocket socket = os_socket_open_stream();
    if (socket == kOsInvalidSocket || os_socket_connect(socket, loopback, port)) {
        // Closing a test's own socket has nothing to tell the test.
        (void)os_socket_close(socket);
        return false;
    }
    // The service may hang up at any byte; what it answers is what the caller checks.
    (void)os_socket_send(socket, bytes.data(), static_cast<uint32_t>(bytes.size()));
    (void)os_socket_shutdown_send(socket);
    // Stays false when a wait runs out, which tells a silent service from one that hung up.
    bool closed = false;
    char buffer[4096];
    // The limit is in microseconds and starts anew with each piece received, so a slow answer may
    // take longer than 10 s in all.
    while (os_socket_wait(socket, true, 10'000'000) > 0) {
        int32_t got = os_socket_recv(socket, buffer, sizeof buffer);
        if (got <= 0) {
            closed = true;
            break;
        }
        answer->append(buffer, static_cast<size_t>(got));
    }
    // Closing a test's own socket has nothing to tell the test.
    (void)os_socket_close(socket);
    return closed;
}
