// Library start and stop, the error map, connecting, closing and the readiness wait.
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "net/support/net_session.h"
#include "support/script_server.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A loopback port with nobody behind it.
uint16_t closed_port() {
    uint16_t port = 0;
    const OsSocket s = os_socket_listen(kLoopback, 0, &port);
    // Closing a test's own socket has nothing to tell the test.
    (void)os_socket_close(s);
    return port;
}

}  // namespace

TEST(NetLifecycle, SecondStartAndStopWithoutStartAreRefused) {
    EXPECT_EQ(net_stop(), 0x90080006u);
    ASSERT_EQ(net_start(), 0u);
    EXPECT_EQ(net_start(), 0x90080005u);
    EXPECT_EQ(net_stop(), 0u);
    EXPECT_EQ(net_stop(), 0x90080006u);
    // Started again after a stop, as after a detach and a new attach.
    EXPECT_EQ(net_start(), 0u);
    EXPECT_EQ(net_stop(), 0u);
}

TEST(NetMapError, EverySocketErrorLandsOnItsCode) {
    const std::pair<int32_t, uint32_t> cases[] = {
        {10004, 0x90080003},
        {10013, 0x90080003},
        {10035, 0x90080003},
        {10040, 0x90080003},
        {10050, 0x90080003},
        {10051, 0x90080003},
        {10052, 0x90080003},
        {10053, 0x90080003},
        {10054, 0x90080003},
        {10057, 0x90080003},
        {10058, 0x90080003},
        {10065, 0x90080003},
        {10014, 0x90080004},
        {10022, 0x90080004},
        {10038, 0x90080004},
        {10041, 0x90080004},
        {10036, 0x90080005},
        {10037, 0x90080005},
        {10056, 0x90080005},
        {10024, 0x90080123},
        {10043, 0x90080126},
        {10044, 0x90080126},
        {10045, 0x90080126},
        {10047, 0x90080126},
        {10048, 0x90080125},
        {10049, 0x90080124},
        {10055, 0x90080001},
        {10060, 0x90080127},
        {10061, 0x9008012B},
        {10093, 0x90080006},
        // Anything else, near neighbours of listed numbers included.
        {0, 0x90080009},
        {-1, 0x90080009},
        {10000, 0x90080009},
        {10039, 0x90080009},
        {10042, 0x90080009},
        {10046, 0x90080009},
        {10059, 0x90080009},
        {10062, 0x90080009},
        {10064, 0x90080009},
        {10092, 0x90080009},
        {11001, 0x90080009},
        {104, 0x90080009},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(net_map_error(error), code) << "socket error " << error;
    }
}

TEST(NetMapError, TimeOutKeepsTheLowWordTheJobRetriesOn) {
    EXPECT_EQ(net_map_error(10060) & 0xFFFFu, 0x0127u);
}

class SocketLayer : public NetSession {};

TEST_F(SocketLayer, ConnectsToALoopbackListener) {
    ScriptServer server({answer("x")});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "127.0.0.1", server.port()), 0u);
    EXPECT_NE(s, kOsInvalidSocket);
    EXPECT_EQ(sock_close(&s), 0u);
    EXPECT_EQ(s, kOsInvalidSocket);
}

TEST_F(SocketLayer, NamesResolveThroughTheSystemResolver) {
    ScriptServer server({answer("x")});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "localhost", server.port()), 0u);
    EXPECT_EQ(sock_close(&s), 0u);
}

TEST_F(SocketLayer, RefusedConnectionIsReportedAndLeavesNoSocket) {
    OsSocket s = kOsInvalidSocket;
    EXPECT_EQ(sock_connect(&s, "127.0.0.1", closed_port()), 0x9008012Bu);
    EXPECT_EQ(s, kOsInvalidSocket);
}

TEST_F(SocketLayer, UnresolvableNameIsReported) {
    OsSocket s = kOsInvalidSocket;
    EXPECT_EQ(sock_connect(&s, "", 80), 0x90080124u);
    EXPECT_EQ(sock_connect(&s, nullptr, 80), 0x90080124u);
    EXPECT_EQ(s, kOsInvalidSocket);
}

TEST_F(SocketLayer, ClosingTwiceIsRefused) {
    ScriptServer server({answer("x")});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "127.0.0.1", server.port()), 0u);
    EXPECT_EQ(sock_close(&s), 0u);
    EXPECT_EQ(sock_close(&s), 0x90080125u);
}

TEST_F(SocketLayer, FailedCloseStillMarksTheHandleClosed) {
    // A descriptor number no process has open.
    OsSocket s = static_cast<OsSocket>(1'000'000);
    EXPECT_EQ(sock_close(&s), 0x90080004u);
    EXPECT_EQ(s, kOsInvalidSocket);
}

TEST_F(SocketLayer, WaitReturnsAsSoonAsDataArrives) {
    ScriptServer server({{send("hello"), silent_ms(5000)}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "127.0.0.1", server.port()), 0u);
    const auto start = Clock::now();
    EXPECT_EQ(sock_wait(s, 5, true), 0u);
    EXPECT_LT(seconds_since(start), 2.0);
    char buffer[16];
    uint32_t got = 0;
    EXPECT_EQ(sock_recv(&got, s, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(std::string(buffer, got), "hello");
    EXPECT_EQ(sock_close(&s), 0u);
}

TEST_F(SocketLayer, WaitOnASilentPeerTimesOutAfterItsLimitAndOneSlice) {
    ScriptServer server({{silent_ms(10'000)}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "127.0.0.1", server.port()), 0u);
    auto start = Clock::now();
    EXPECT_EQ(sock_wait(s, 1, true), 0x90080127u);
    // Five slices of 250 ms: the counted time may reach the limit before giving up.
    const double one = seconds_since(start);
    EXPECT_GE(one, 1.2);
    EXPECT_LT(one, 3.0);
    start = Clock::now();
    EXPECT_EQ(sock_wait(s, 0, true), 0x90080127u);
    const double zero = seconds_since(start);
    EXPECT_GE(zero, 0.2);
    EXPECT_LT(zero, 1.5);
    EXPECT_EQ(sock_close(&s), 0u);
}

TEST_F(SocketLayer, WaitForWritingIsReadyAtOnce) {
    ScriptServer server({{silent_ms(5000)}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "127.0.0.1", server.port()), 0u);
    const auto start = Clock::now();
    EXPECT_EQ(sock_wait(s, 1, false), 0u);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_EQ(sock_close(&s), 0u);
}

TEST_F(SocketLayer, ReceiveReportsAnOrderlyCloseAsZeroBytes) {
    ScriptServer server({Script{}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "127.0.0.1", server.port()), 0u);
    char buffer[16];
    uint32_t got = 99;
    EXPECT_EQ(sock_recv(&got, s, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(sock_close(&s), 0u);
}

TEST_F(SocketLayer, ReceiveAfterAResetIsAConnectionFailure) {
    if (!resets_reach_the_peer())
        GTEST_SKIP() << "this system closes in order instead of resetting";
    // The reset waits for a request: one sent at once could reach the socket before its
    // connect is seen complete, and then the connect fails instead.
    ScriptServer server({{read_request(), reset()}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "127.0.0.1", server.port()), 0u);
    const char request[] = "GET / HTTP/1.0\r\n\r\n";
    uint32_t sent = 0;
    ASSERT_EQ(sock_send(&sent, s, request, sizeof(request) - 1), 0u);
    char buffer[16];
    uint32_t got = 99;
    EXPECT_EQ(sock_recv(&got, s, buffer, sizeof(buffer)), 0x90080003u);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(sock_close(&s), 0u);
}

#ifdef WOM_TEST_HOOKS
TEST_F(SocketLayer, SendAndReceiveUseTheReadinessLimit) {
    ScriptServer server({{silent_ms(10'000)}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_EQ(sock_connect(&s, "127.0.0.1", server.port()), 0u);
    net_test_set_ready_limit(0);
    char buffer[16];
    uint32_t got = 99;
    const auto start = Clock::now();
    EXPECT_EQ(sock_recv(&got, s, buffer, sizeof(buffer)), 0x90080127u);
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_EQ(got, 0u);
    uint32_t sent = 99;
    EXPECT_EQ(sock_send(&sent, s, "ab", 2), 0u);
    EXPECT_EQ(sent, 2u);
    EXPECT_EQ(sock_close(&s), 0u);
}
#endif
