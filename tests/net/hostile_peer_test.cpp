// Peers that would hold the client for ever: a listener whose queue is full, a server that
// accepts and never reads, one that drips its answer a byte at a time, and a chain of slow
// redirects. Each ends within the readiness limit or the exchange limit, with the time-out code.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "net/support/net_session.h"
#include "net/support/recorder.h"
#include "platform/memory.h"
#include "support/codes.h"
#include "support/script_server.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
// Far more than the loopback socket buffers of both ends hold together.
constexpr uint32_t kUnsendableBody = 16u * 1024 * 1024;

class HostilePeer : public NetSession {};

#ifdef WOM_TEST_HOOKS

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(HostilePeer, ConnectToAListenerThatNeverTakesItTimesOut) {
    uint16_t port = 0;
    const OsSocket listener = os_socket_listen(kLoopback, 0, &port);
    ASSERT_NE(listener, kOsInvalidSocket);
    // A queue of one, filled: the system answers no further connection attempt.
    ASSERT_EQ(os_socket_set_backlog(listener, 0), 0);
    const OsSocket queued = os_socket_open_stream();
    ASSERT_EQ(os_socket_connect(queued, kLoopback, port), 0);

    net_test_set_ready_limit(1);
    OsSocket s = kOsInvalidSocket;
    const auto start = Clock::now();
    EXPECT_CODE(sock_connect(&s, "127.0.0.1", port), kNetTimeout);
    const double took = seconds_since(start);
    EXPECT_GE(took, 1.0);
    EXPECT_LT(took, 4.0);
    EXPECT_EQ(s, kOsInvalidSocket);
    // Closing a test's own socket has nothing to tell the test.
    (void)os_socket_close(queued);
    (void)os_socket_close(listener);
}

// A server that accepts and never reads: the body cannot all be sent, and whichever limit comes
// first, the readiness limit of one piece or the exchange's own, ends the send.
TEST_F(HostilePeer, BodyToAServerThatNeverReadsTimesOut) {
    struct Case {
        const char* what;
        uint32_t ready_limit_s;      // 0: the real limit
        uint32_t exchange_limit_ms;  // 0: the real limit
    } cases[] = {
        {"readiness limit of one piece", 1, 0},
        {"exchange limit during a piece", 0, 1500},
    };
    const std::string body(kUnsendableBody, 'b');
    for (const Case& c : cases) {
        ScriptServer server({{silent_ms(15'000)}});
        ASSERT_TRUE(server.ok());
        if (c.ready_limit_s != 0)
            net_test_set_ready_limit(c.ready_limit_s);
        if (c.exchange_limit_ms != 0)
            net_test_set_exchange_limit_ms(c.exchange_limit_ms);
        LineRecorder r;
        const auto start = Clock::now();
        EXPECT_CODE(sock_transact("127.0.0.1", server.port(), "POST / HTTP/1.0\r\n\r\n",
                                  body.data(), kUnsendableBody, LineRecorder::handle, &r),
                    kNetTimeout)
            << c.what;
        const double took = seconds_since(start);
        EXPECT_GE(took, 1.0) << c.what;
        EXPECT_LT(took, 4.0) << c.what;
        EXPECT_TRUE(r.calls.empty()) << c.what;
        net_test_clear_ready_limit();
        net_test_clear_exchange_limit();
    }
}

// A byte every 100 ms restarts the readiness wait each time; only the exchange limit ends it.
TEST_F(HostilePeer, DrippingServerIsCutAtTheExchangeLimit) {
    struct Case {
        const char* what;
        std::string opening;  // sent at once, before the drip
        std::string drop;     // sent every 100 ms
    } cases[] = {
        {"head", "HTTP/1.0 200 OK\r\n", "X-Drip: 1\r\n"},
        {"body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", "x"},
    };
    for (const Case& c : cases) {
        Script drip{read_request(), send(c.opening)};
        // Eight seconds of drops, far past the limit set below.
        for (int i = 0; i < 80; ++i) {
            drip.push_back(pause_ms(100));
            drip.push_back(send(c.drop));
        }
        ScriptServer server({drip});
        ASSERT_TRUE(server.ok());
        net_test_set_exchange_limit_ms(1000);
        LineRecorder r;
        const auto start = Clock::now();
        EXPECT_CODE(sock_transact("127.0.0.1", server.port(), "GET / HTTP/1.0\r\n\r\n", nullptr, 0,
                                  LineRecorder::handle, &r),
                    kNetTimeout)
            << c.what;
        const double took = seconds_since(start);
        EXPECT_GE(took, 0.9) << c.what;
        EXPECT_LT(took, 3.0) << c.what;
        EXPECT_FALSE(r.calls.empty()) << c.what;  // the drops did arrive, one by one
        net_test_clear_exchange_limit();
    }
}

// Each hop is quick enough on its own; the chain as a whole is not.
TEST_F(HostilePeer, RedirectChainSharesOneExchangeLimit) {
    ScriptServer server({{read_request(), pause_ms(300),
                          send("HTTP/1.0 302 Found\r\nLocation: "
                               "http://127.0.0.1:{port}/again\r\n\r\n")}});
    ASSERT_TRUE(server.ok());
    net_test_set_exchange_limit_ms(1000);
    uint8_t* body = nullptr;
    uint32_t length = 0;
    const auto start = Clock::now();
    EXPECT_CODE(
        http_fetch(nullptr, server.url().c_str(), &body, &length, nullptr, nullptr, nullptr),
        kNetTimeout);
    const double took = seconds_since(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 3.0);
    EXPECT_LE(server.connections(), 5);
    EXPECT_EQ(body, nullptr);
}

#endif

}  // namespace
