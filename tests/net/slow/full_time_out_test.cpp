// A server that accepts and never answers, with the real readiness limit in force.
#include <gtest/gtest.h>

#include <chrono>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "net/support/net_session.h"
#include "net/support/recorder.h"
#include "support/codes.h"
#include "support/script_server.h"

using namespace nettest;

class SlowTimeOut : public NetSession {};

TEST_F(SlowTimeOut, SilentServerEndsTheTransactionAfterThirtyAndAQuarterSeconds) {
    ScriptServer server({{read_request(), silent_ms(60'000)}});
    ASSERT_TRUE(server.ok());
    LineRecorder r;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_CODE(sock_transact("127.0.0.1", server.port(), "GET / HTTP/1.0\r\n\r\n", nullptr, 0,
                              LineRecorder::handle, &r),
                kNetTimeout);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 121 polls of 250 ms.
    EXPECT_GE(took, 30.2);
    EXPECT_LT(took, 33.0);
    EXPECT_TRUE(r.calls.empty());
}
