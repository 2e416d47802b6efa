// Library start and stop, the error map, connecting, closing and the readiness wait.
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "net/support/net_session.h"
#include "support/codes.h"
#include "support/script_server.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};

// Measured on the steady clock, so a change of the system time cannot upset the limits checked
// below.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A loopback port with nobody behind it.
uint16_t closed_port() {
    // Port 0 lets the system choose a free port, which is reported back here. Once the listener is
    // closed, a connect to that port is refused.
    uint16_t port = 0;
    const OsSocket s = os_socket_listen(kLoopback, 0, &port);
    // Closing a test's own socket has nothing to tell the test.
    (void)os_socket_close(s);
    return port;
}

}  // namespace

TEST(NetLifecycle, SecondStartAndStopWithoutStartAreRefused) {
    EXPECT_CODE(net_stop(), kNetNotStarted);
    ASSERT_CODE(net_start(), kNetOk);
    EXPECT_CODE(net_start(), kNetAlreadyStarted);
    EXPECT_CODE(net_stop(), kNetOk);
    EXPECT_CODE(net_stop(), kNetNotStarted);
    // Started again after a stop, as after a detach and a new attach.
    EXPECT_CODE(net_start(), kNetOk);
    EXPECT_CODE(net_stop(), kNetOk);
}

TEST(NetMapError, EverySocketErrorLandsOnItsCode) {
    const std::pair<int32_t, uint32_t> cases[] = {
        {10004, kNetConnectionFailure},
        {10013, kNetConnectionFailure},
        {10035, kNetConnectionFailure},
        {10040, kNetConnectionFailure},
        {10050, kNetConnectionFailure},
        {10051, kNetConnectionFailure},
        {10052, kNetConnectionFailure},
        {10053, kNetConnectionFailure},
        {10054, kNetConnectionFailure},
        {10057, kNetConnectionFailure},
        {10058, kNetConnectionFailure},
        {10065, kNetConnectionFailure},
        {10014, kNetBadArgument},
        {10022, kNetBadArgument},
        {10038, kNetBadArgument},
        {10041, kNetBadArgument},
        {10036, kNetAlreadyStarted},
        {10037, kNetAlreadyStarted},
        {10056, kNetAlreadyStarted},
        {10024, kNetTooManySockets},
        {10043, kNetNotSupported},
        {10044, kNetNotSupported},
        {10045, kNetNotSupported},
        {10047, kNetNotSupported},
        {10048, kNetAddressInUse},
        {10049, kNetHostNotResolved},
        {10055, kNetNoMemory},
        {10060, kNetTimeout},
        {10061, kNetConnectionRefused},
        {10093, kNetNotStarted},
        // Anything else, near neighbours of listed numbers included.
        {0, kNetSocketFailure},
        {-1, kNetSocketFailure},
        {10000, kNetSocketFailure},
        {10039, kNetSocketFailure},
        {10042, kNetSocketFailure},
        {10046, kNetSocketFailure},
        {10059, kNetSocketFailure},
        {10062, kNetSocketFailure},
        {10064, kNetSocketFailure},
        {10092, kNetSocketFailure},
        {11001, kNetSocketFailure},
        {104, kNetSocketFailure},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_CODE(net_map_error(error), code) << "socket error " << error;
    }
}

TEST(NetMapError, TimeOutKeepsTheLowWordTheJobRetriesOn) {
    EXPECT_EQ(net_map_error(10060) & 0xFFFFu, kNetTimeout & 0xFFFFu);
}

class SocketLayer : public NetSession {};

TEST_F(SocketLayer, ConnectsToALoopbackListener) {
    ScriptServer server({answer("x")});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "127.0.0.1", server.port()), kNetOk);
    EXPECT_NE(s, kOsInvalidSocket);
    EXPECT_CODE(sock_close(&s), kNetOk);
    EXPECT_EQ(s, kOsInvalidSocket);
}

TEST_F(SocketLayer, NamesResolveThroughTheSystemResolver) {
    ScriptServer server({answer("x")});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "localhost", server.port()), kNetOk);
    EXPECT_CODE(sock_close(&s), kNetOk);
}

TEST_F(SocketLayer, RefusedConnectionIsReportedAndLeavesNoSocket) {
    OsSocket s = kOsInvalidSocket;
    EXPECT_CODE(sock_connect(&s, "127.0.0.1", closed_port()), kNetConnectionRefused);
    EXPECT_EQ(s, kOsInvalidSocket);
}

TEST_F(SocketLayer, UnresolvableNameIsReported) {
    OsSocket s = kOsInvalidSocket;
    EXPECT_CODE(sock_connect(&s, "", 80), kNetHostNotResolved);
    EXPECT_CODE(sock_connect(&s, nullptr, 80), kNetHostNotResolved);
    EXPECT_EQ(s, kOsInvalidSocket);
}

TEST_F(SocketLayer, ClosingTwiceIsRefused) {
    ScriptServer server({answer("x")});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "127.0.0.1", server.port()), kNetOk);
    EXPECT_CODE(sock_close(&s), kNetOk);
    EXPECT_CODE(sock_close(&s), kNetSocketClosed);
}

TEST_F(SocketLayer, FailedCloseStillMarksTheHandleClosed) {
    // A descriptor number no process has open.
    OsSocket s = static_cast<OsSocket>(1'000'000);
    EXPECT_CODE(sock_close(&s), kNetBadArgument);
    EXPECT_EQ(s, kOsInvalidSocket);
}

TEST_F(SocketLayer, WaitReturnsAsSoonAsDataArrives) {
    ScriptServer server({{send("hello"), silent_ms(5000)}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "127.0.0.1", server.port()), kNetOk);
    const auto start = Clock::now();
    EXPECT_CODE(sock_wait(s, 5, true), kNetOk);
    EXPECT_LT(seconds_since(start), 2.0);
    char buffer[16];
    uint32_t got = 0;
    EXPECT_CODE(sock_recv(&got, s, buffer, sizeof(buffer)), kNetOk);
    EXPECT_EQ(std::string(buffer, got), "hello");
    EXPECT_CODE(sock_close(&s), kNetOk);
}

TEST_F(SocketLayer, WaitOnASilentPeerTimesOutAfterItsLimitAndOneSlice) {
    ScriptServer server({{silent_ms(10'000)}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "127.0.0.1", server.port()), kNetOk);
    auto start = Clock::now();
    EXPECT_CODE(sock_wait(s, 1, true), kNetTimeout);
    // Five slices of 250 ms: the counted time may reach the limit before giving up.
    const double one = seconds_since(start);
    EXPECT_GE(one, 1.2);
    EXPECT_LT(one, 3.0);
    start = Clock::now();
    EXPECT_CODE(sock_wait(s, 0, true), kNetTimeout);
    const double zero = seconds_since(start);
    EXPECT_GE(zero, 0.2);
    EXPECT_LT(zero, 1.5);
    EXPECT_CODE(sock_close(&s), kNetOk);
}

TEST_F(SocketLayer, WaitForWritingIsReadyAtOnce) {
    ScriptServer server({{silent_ms(5000)}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "127.0.0.1", server.port()), kNetOk);
    const auto start = Clock::now();
    EXPECT_CODE(sock_wait(s, 1, false), kNetOk);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_CODE(sock_close(&s), kNetOk);
}

TEST_F(SocketLayer, ReceiveReportsAnOrderlyCloseAsZeroBytes) {
    ScriptServer server({Script{}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "127.0.0.1", server.port()), kNetOk);
    char buffer[16];
    uint32_t got = 99;
    EXPECT_CODE(sock_recv(&got, s, buffer, sizeof(buffer)), kNetOk);
    EXPECT_EQ(got, 0u);
    EXPECT_CODE(sock_close(&s), kNetOk);
}

TEST_F(SocketLayer, ReceiveAfterAResetIsAConnectionFailure) {
    if (!resets_reach_the_peer())
        GTEST_SKIP() << "this system closes in order instead of resetting";
    // The reset waits for a request: one sent at once could reach the socket before its
    // connect is seen complete, and then the connect fails instead.
    ScriptServer server({{read_request(), reset()}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "127.0.0.1", server.port()), kNetOk);
    const char request[] = "GET / HTTP/1.0\r\n\r\n";
    uint32_t sent = 0;
    ASSERT_CODE(sock_send(&sent, s, request, sizeof(request) - 1), kNetOk);
    char buffer[16];
    uint32_t got = 99;
    EXPECT_CODE(sock_recv(&got, s, buffer, sizeof(buffer)), kNetConnectionFailure);
    EXPECT_EQ(got, 0u);
    EXPECT_CODE(sock_close(&s), kNetOk);
}

#ifdef WOM_TEST_HOOKS
TEST_F(SocketLayer, SendAndReceiveUseTheReadinessLimit) {
    ScriptServer server({{silent_ms(10'000)}});
    ASSERT_TRUE(server.ok());
    OsSocket s = kOsInvalidSocket;
    ASSERT_CODE(sock_connect(&s, "127.0.0.1", server.port()), kNetOk);
    net_test_set_ready_limit(0);
    char buffer[16];
    uint32_t got = 99;
    const auto start = Clock::now();
    EXPECT_CODE(sock_recv(&got, s, buffer, sizeof(buffer)), kNetTimeout);
    EXPECT_LT(seconds_since(start), 2.0);
    EXPECT_EQ(got, 0u);
    uint32_t sent = 99;
    EXPECT_CODE(sock_send(&sent, s, "ab", 2), kNetOk);
    EXPECT_EQ(sent, 2u);
    EXPECT_CODE(sock_close(&s), kNetOk);
}
#endif
