// One request and response through sock_transact against scripted loopback servers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "net/support/net_session.h"
#include "net/support/recorder.h"
#include "support/codes.h"
#include "support/script_server.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

// Drives sock_transact against a local server that plays a fixed script, then compares the handler
// calls collected in a LineRecorder with the expected list. A recorded call pairs 0 with a header
// line, stripped of its CR LF, or 1 with a piece of the body. The blank line therefore shows up as
// {0, ""} and the close after the body as {1, ""}. A result of 0 means the response ran to its
// close; other results come from the transaction or, unchanged, from a handler that stopped it.
const char kHead[] = "GET / HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
const std::string kResponse =
    "HTTP/1.0 200 OK\r\nServer: scripted\r\nContent-Length: 11\r\n\r\nhello world";
const std::vector<LineCall> kResponseHeaders = {
    {0, "HTTP/1.0 200 OK"}, {0, "Server: scripted"}, {0, "Content-Length: 11"}, {0, ""}};

class Transaction : public NetSession {
  protected:
    // The recorder travels as the handler's context pointer, which lets the static
    // LineRecorder::handle append to the test's own object.
    uint32_t transact(const ScriptServer& server, LineRecorder& r, const char* head = kHead,
                      const char* body = nullptr, uint32_t body_length = 0) {
        return sock_transact("127.0.0.1", server.port(), head, body, body_length,
                             LineRecorder::handle, &r);
    }
};

}  // namespace

TEST_F(Transaction, SendsHeadAndBodyAndCutsTheResponse) {
    ScriptServer server({answer(kResponse)});
    ASSERT_TRUE(server.ok());
    LineRecorder r;
    const char head[] = "POST /x HTTP/1.0\r\nContent-Length: 4\r\n\r\n";
    ASSERT_CODE(transact(server, r, head, "abcd", 4), kNetOk);
    EXPECT_EQ(r.headers(), kResponseHeaders);
    EXPECT_EQ(r.body(), "hello world");
    // The close after the body still reaches the handler, as an empty last piece.
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.back(), (LineCall{1, ""}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], std::string(head) + "abcd");
}

TEST_F(Transaction, HeadInManyReceivesGivesTheSameLines) {
    // Cuts inside the status line, between CR and LF, and right before the blank line's LF.
    ScriptServer server({answer_in_pieces({"HTTP/1.0 2", "00 OK\r", "\nServer: scr", "ipted\r\nCon",
                                           "tent-Length: 11\r\n\r", "\nhello", " world"})});
    ASSERT_TRUE(server.ok());
    LineRecorder r;
    ASSERT_CODE(transact(server, r), kNetOk);
    EXPECT_EQ(r.headers(), kResponseHeaders);
    EXPECT_EQ(r.body(), "hello world");
    EXPECT_EQ(r.calls.back(), (LineCall{1, ""}));
}

TEST_F(Transaction, BodyBytesThatCameWithTheBlankLineGoOutFirst) {
    ScriptServer server(
        {{read_request(), send("HTTP/1.0 200 OK\r\n\r\nfirst"), pause_ms(150), send("second")}});
    ASSERT_TRUE(server.ok());
    LineRecorder r;
    ASSERT_CODE(transact(server, r), kNetOk);
    const std::vector<LineCall> expected = {
        {0, "HTTP/1.0 200 OK"}, {0, ""}, {1, "first"}, {1, "second"}, {1, ""}};
    EXPECT_EQ(r.calls, expected);
}

#ifdef WOM_TEST_HOOKS
TEST_F(Transaction, FirstBodyBytesNeedNoFurtherReceive) {
    // The server goes quiet after the first bytes: a transaction that received again before
    // handing them on would time out instead of seeing the handler stop it.
    ScriptServer server(
        {{read_request(), send("HTTP/1.0 200 OK\r\n\r\nfirst"), silent_ms(10'000)}});
    ASSERT_TRUE(server.ok());
    net_test_set_ready_limit(0);
    LineRecorder r;
    r.stop_at_call = 2;
    r.stop_code = 0x12345678;
    EXPECT_CODE(transact(server, r), 0x12345678u);
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[2], (LineCall{1, "first"}));
}

TEST_F(Transaction, SilentServerTimesOut) {
    ScriptServer server({{read_request(), silent_ms(10'000)}});
    ASSERT_TRUE(server.ok());
    net_test_set_ready_limit(0);
    LineRecorder r;
    EXPECT_CODE(transact(server, r), kNetTimeout);
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(Transaction, ServerFallingSilentInTheBodyTimesOut) {
    ScriptServer server({{read_request(), send("HTTP/1.0 200 OK\r\n\r\nabc"), silent_ms(10'000)}});
    ASSERT_TRUE(server.ok());
    net_test_set_ready_limit(0);
    LineRecorder r;
    EXPECT_CODE(transact(server, r), kNetTimeout);
    EXPECT_EQ(r.body(), "abc");
}
#endif

TEST_F(Transaction, MalformedOrCutShortHeadsEndWithTheHeaderCode) {
    const struct {
        const char* name;
        Script script;
        std::vector<LineCall> lines_before;
    } cases[] = {
        {"bare line feed after text", answer("HTTP/1.0 200 OK\nServer: x\r\n\r\n"), {}},
        {"bare line feed on its own", answer("HTTP/1.0 200 OK\r\n\n"), {{0, "HTTP/1.0 200 OK"}}},
        {"bare line feed in a later receive",
         answer_in_pieces({"HTTP/1.0 200 OK\r\nServer: x", "\n\r\n"}),
         {{0, "HTTP/1.0 200 OK"}}},
        {"close inside a header line", answer("HTTP/1.0 200 OK\r\nServ"), {{0, "HTTP/1.0 200 OK"}}},
        {"close before the blank line", answer("HTTP/1.0 200 OK\r\n"), {{0, "HTTP/1.0 200 OK"}}},
        {"close after a lone carriage return", answer("HTTP/1.0 200 OK\r"), {}},
        {"close before any byte", {read_request()}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server({c.script});
        ASSERT_TRUE(server.ok());
        LineRecorder r;
        EXPECT_CODE(transact(server, r), kNetHttpServerError);
        EXPECT_EQ(r.calls, c.lines_before);
    }
}

TEST_F(Transaction, HeaderLineMustFitTheBuffer) {
    const std::string status = "HTTP/1.0 200 OK\r\n";
    // 1022 characters and CR LF fill the buffer exactly and still make a line.
    const std::string longest = "X-Fill: " + std::string(1022 - 8, 'a');
    {
        ScriptServer server({answer(status + longest + "\r\n\r\nbody")});
        ASSERT_TRUE(server.ok());
        LineRecorder r;
        ASSERT_CODE(transact(server, r), kNetOk);
        ASSERT_EQ(r.headers().size(), 3u);
        EXPECT_EQ(r.headers()[1].bytes, longest);
        EXPECT_EQ(r.body(), "body");
    }
    for (const size_t length : {1023u, 1024u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string line = "X-Fill: " + std::string(length - 8, 'a');
        ScriptServer server({answer(status + line + "\r\n\r\n")});
        ASSERT_TRUE(server.ok());
        LineRecorder r;
        const auto start = Clock::now();
        EXPECT_CODE(transact(server, r), kNetHttpServerError);
        // Refused on the spot, without waiting for bytes that could never fit.
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);
        EXPECT_EQ(r.headers(), (std::vector<LineCall>{{0, "HTTP/1.0 200 OK"}}));
    }
}

TEST_F(Transaction, ResponseWithoutBodyEndsWithOneEmptyPiece) {
    ScriptServer server({answer("HTTP/1.0 204 No Content\r\n\r\n")});
    ASSERT_TRUE(server.ok());
    LineRecorder r;
    ASSERT_CODE(transact(server, r), kNetOk);
    const std::vector<LineCall> expected = {{0, "HTTP/1.0 204 No Content"}, {0, ""}, {1, ""}};
    EXPECT_EQ(r.calls, expected);
}

TEST_F(Transaction, LongBodyArrivesWholeInBufferSizedPieces) {
    std::string body;
    for (int i = 0; i < 5000; ++i) body += static_cast<char>('a' + i % 26);
    ScriptServer server({answer("HTTP/1.0 200 OK\r\n\r\n" + body)});
    ASSERT_TRUE(server.ok());
    LineRecorder r;
    ASSERT_CODE(transact(server, r), kNetOk);
    EXPECT_EQ(r.body(), body);
    for (const LineCall& c : r.calls) EXPECT_LE(c.bytes.size(), kSockTransactBufferSize);
}

TEST_F(Transaction, HandlerCanStopAtAHeaderOrABodyPiece) {
    // Not a code of the network area: the handler's own code comes back as it is.
    constexpr uint32_t kHandlersOwnCode = 0x90170042;
    for (const size_t at : {0u, 1u, 3u, 4u}) {
        SCOPED_TRACE(at);
        ScriptServer server({answer(kResponse)});
        ASSERT_TRUE(server.ok());
        LineRecorder r;
        r.stop_at_call = at;
        r.stop_code = kHandlersOwnCode;
        EXPECT_CODE(transact(server, r), kHandlersOwnCode);
        EXPECT_EQ(r.calls.size(), at + 1);
    }
}

TEST_F(Transaction, ResetInTheBodyIsAConnectionFailure) {
    if (!resets_reach_the_peer())
        GTEST_SKIP() << "this system closes in order instead of resetting";
    ScriptServer server(
        {{read_request(), send("HTTP/1.0 200 OK\r\n\r\nabc"), pause_ms(100), reset()}});
    ASSERT_TRUE(server.ok());
    LineRecorder r;
    EXPECT_CODE(transact(server, r), kNetConnectionFailure);
}

TEST_F(Transaction, HeadMustBePresentAndFitTheBuffer) {
    ScriptServer server({answer(kResponse)});
    ASSERT_TRUE(server.ok());
    LineRecorder r;
    EXPECT_CODE(transact(server, r, ""), kNetNoMemory);
    EXPECT_CODE(transact(server, r, nullptr), kNetNoMemory);
    const std::string too_long = "GET /" + std::string(1025, 'p');
    EXPECT_CODE(transact(server, r, too_long.c_str()), kNetNoMemory);
    EXPECT_TRUE(r.calls.empty());
    // Exactly the buffer's size still goes out whole.
    const std::string tail = " HTTP/1.0\r\n\r\n";
    const std::string exact = "GET /" + std::string(1024 - 5 - tail.size(), 'p') + tail;
    ASSERT_EQ(exact.size(), 1024u);
    ASSERT_CODE(transact(server, r, exact.c_str()), kNetOk);
    EXPECT_EQ(r.body(), "hello world");
    EXPECT_EQ(server.requests().back(), exact);
}

TEST_F(Transaction, ConnectFailuresComeBackUnchanged) {
    uint16_t port = 0;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    // Closing a test's own socket has nothing to tell the test.
    (void)os_socket_close(os_socket_listen(loopback, 0, &port));
    LineRecorder r;
    EXPECT_CODE(sock_transact("127.0.0.1", port, kHead, nullptr, 0, LineRecorder::handle, &r),
                kNetConnectionRefused);
    EXPECT_CODE(sock_transact("", 80, kHead, nullptr, 0, LineRecorder::handle, &r),
                kNetHostNotResolved);
    EXPECT_CODE(sock_transact("127.0.0.1", port, kHead, nullptr, 0, nullptr, nullptr),
                kNetBadArgument);
}
