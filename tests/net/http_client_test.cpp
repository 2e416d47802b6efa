// http_transfer and http_fetch against scripted loopback servers: status classes, Location
// chains, the recorded head, body collection and its bound, and what goes to a proxy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "net/support/net_session.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "support/codes.h"
#include "support/script_server.h"

using namespace nettest;

namespace {

// What http_fetch handed back, copied out and freed.
struct Fetched {
    uint32_t result = 0;
    bool has_body = false;
    std::string body;
    uint32_t body_length = 0;
    bool has_header = false;
    std::string header;
};

Fetched fetch(const std::string& url, const HttpRequestInfo* info = nullptr,
              HttpObserver observer = nullptr, void* observer_state = nullptr) {
    Fetched f;
    uint8_t* body = reinterpret_cast<uint8_t*>(1);
    char* header = reinterpret_cast<char*>(1);
    f.body_length = 77;
    f.result =
        http_fetch(info, url.c_str(), &body, &f.body_length, observer, observer_state, &header);
    // Owned only once the call has replaced the marks.
    const PlatPtr<uint8_t> body_block(body);
    const PlatPtr<char> header_block(header);
    f.has_body = body != nullptr;
    if (body != nullptr)
        f.body.assign(reinterpret_cast<char*>(body), f.body_length);
    f.has_header = header != nullptr;
    if (header != nullptr)
        f.header = header;
    return f;
}

struct Event {
    uint32_t kind;
    std::string data;
    uint32_t count;
};

struct EventLog {
    std::vector<Event> events;
    static void observe(void* state, uint32_t kind, const void* data, uint32_t count) {
        auto& log = *static_cast<EventLog*>(state);
        std::string text;
        if (kind == kHttpEventBody)
            text.assign(static_cast<const char*>(data), count);
        if (kind == kHttpEventHeaderLine || kind == kHttpEventStatus) {
            text = static_cast<const char*>(data);
        }
        log.events.push_back({kind, text, count});
    }
    std::vector<uint32_t> kinds() const {
        std::vector<uint32_t> out;
        for (const Event& e : events) out.push_back(e.kind);
        return out;
    }
};

// A handler for http_transfer that refuses one kind of event with a given answer.
struct Refuser {
    uint32_t kind = 0;
    uint32_t answer = 0;
    static uint32_t handle(void* state, uint32_t kind, const void*, uint32_t) {
        auto& r = *static_cast<Refuser*>(state);
        return kind == r.kind ? r.answer : 0;
    }
};

uint32_t transfer(const std::string& url, Refuser& refuser, char** status_text = nullptr,
                  uint32_t* total = nullptr) {
    char header[kHttpHeaderTextRoom] = {};
    return http_transfer(nullptr, url.c_str(), header, sizeof(header), total, Refuser::handle,
                         &refuser, status_text);
}

std::string redirect_to(const std::string& url, const std::string& status = "302 Found") {
    return "HTTP/1.0 " + status + "\r\nLocation: " + url + "\r\nContent-Length: 9\r\n\r\nredirect!";
}

std::string request_line(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

class HttpClient : public NetSession {};

}  // namespace

TEST_F(HttpClient, FetchHandsBackBodyAndHeadLines) {
    ScriptServer server(
        {answer("HTTP/1.0 200 OK\r\nContent-Length: 5\r\nX-QV-Protocol: 3\r\n\r\nhello")});
    ASSERT_TRUE(server.ok());
    const Fetched f = fetch(server.url("/vrsp/1.0"));
    ASSERT_CODE(f.result, kNetOk);
    EXPECT_EQ(f.body, "hello");
    EXPECT_EQ(f.body_length, 5u);
    EXPECT_EQ(f.header, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nX-QV-Protocol: 3\r\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "GET /vrsp/1.0 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(HttpClient, FetchPostsTheBodyWithItsHeaders) {
    ScriptServer server({answer("HTTP/1.0 200 OK\r\n\r\nok")});
    ASSERT_TRUE(server.ok());
    const std::string payload("\x01\x00\x02zip", 6);
    const HttpRequestInfo info{.method = kHttpMethodPost,
                               .body = reinterpret_cast<const uint8_t*>(payload.data()),
                               .body_length = 6,
                               .user_agent = "agent",
                               .content_type = "application/x-qv",
                               .extra_headers = "X-QV-Protocol: 3\r\n"};
    const Fetched f = fetch(server.url("/in"), &info);
    ASSERT_CODE(f.result, kNetOk);
    EXPECT_EQ(f.body, "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0],
              "POST /in HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nUser-Agent: agent\r\nContent-Length: 6\r\nContent-Type: application/x-qv\r\n"
                  "X-QV-Protocol: 3\r\n\r\n" +
                  payload);
}

TEST_F(HttpClient, StatusClassesMapInTransferAndPassInFetch) {
    const struct {
        const char* status;
        uint32_t transfer_result;
    } cases[] = {
        {"200 OK", 0},
        {"204 No Content", 0},
        {"301 Moved", 0},
        {"100 Continue", 0},
        {"400 Bad Request", kNetHttpClientError},
        {"404 Not Found", kNetHttpClientError},
        {"499 Odd", kNetHttpClientError},
        {"500 Internal Error", kNetHttpServerError},
        {"503 Busy", kNetHttpServerError},
        {"600 Strange", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string response = std::string("HTTP/1.0 ") + c.status + "\r\n\r\nbody";
        ScriptServer server({answer(response)});
        ASSERT_TRUE(server.ok());
        Refuser none;
        PlatPtr<char> status_text;
        uint32_t total = 0;
        EXPECT_EQ(transfer(server.url(), none, status_text.out(), &total), c.transfer_result);
        ASSERT_NE(status_text.get(), nullptr);
        EXPECT_STREQ(status_text.get(), c.status);
        EXPECT_EQ(total, 4u);
        status_text.reset();
        const Fetched f = fetch(server.url());
        EXPECT_CODE(f.result, kNetOk);
        EXPECT_EQ(f.header, std::string("HTTP/1.0 ") + c.status + "\r\n");
        EXPECT_EQ(f.body, "body");
    }
}

TEST_F(HttpClient, StatusWordIsReadWithoutRegardToCase) {
    ScriptServer server({answer("http/1.1   404 Gone Away\r\n\r\n")});
    ASSERT_TRUE(server.ok());
    Refuser none;
    PlatPtr<char> status_text;
    EXPECT_CODE(transfer(server.url(), none, status_text.out()), kNetHttpClientError);
    EXPECT_STREQ(status_text.get(), "404 Gone Away");
}

TEST_F(HttpClient, RedirectIsFollowedAndItsBodyDropped) {
    ScriptServer target({answer("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nfinal")});
    ASSERT_TRUE(target.ok());
    ScriptServer first({answer(redirect_to(target.url("/next?x=1")))});
    ASSERT_TRUE(first.ok());
    EventLog log;
    const Fetched f = fetch(first.url("/start"), nullptr, EventLog::observe, &log);
    ASSERT_CODE(f.result, kNetOk);
    EXPECT_EQ(f.body, "final");
    EXPECT_EQ(f.body_length, 5u);
    EXPECT_EQ(f.header, "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n");
    for (const Event& e : log.events) {
        if (e.kind == kHttpEventBody) {
            EXPECT_EQ(e.data.find("redirect!"), std::string::npos);
        }
    }
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(request_line(target.requests()[0]), "GET /next?x=1 HTTP/1.0");
}

TEST_F(HttpClient, LocationWithStatus200IsFollowedToo) {
    ScriptServer target({answer("HTTP/1.0 404 Not Here\r\n\r\nmissing")});
    ASSERT_TRUE(target.ok());
    ScriptServer first({answer(redirect_to(target.url("/b"), "200 OK"))});
    ASSERT_TRUE(first.ok());
    Refuser none;
    // The final answer decides, not the redirecting one.
    EXPECT_CODE(transfer(first.url("/a"), none), kNetHttpClientError);
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(request_line(target.requests()[0]), "GET /b HTTP/1.0");
}

TEST_F(HttpClient, RedirectKeepsMethodAndBody) {
    ScriptServer target({answer("HTTP/1.0 200 OK\r\n\r\ndone")});
    ASSERT_TRUE(target.ok());
    ScriptServer first({answer(redirect_to(target.url("/b")))});
    ASSERT_TRUE(first.ok());
    const HttpRequestInfo info{.method = kHttpMethodPost,
                               .body = reinterpret_cast<const uint8_t*>("data"),
                               .body_length = 4};
    const Fetched f = fetch(first.url("/a"), &info);
    ASSERT_CODE(f.result, kNetOk);
    ASSERT_EQ(target.requests().size(), 1u);
    const std::string request = target.requests()[0];
    EXPECT_EQ(request_line(request), "POST /b HTTP/1.0");
    EXPECT_EQ(request.substr(request.size() - 8), "\r\n\r\ndata");
}

TEST_F(HttpClient, TenRedirectsAreFollowedTheEleventhIsRefused) {
    const Script hop = answer(redirect_to("http://127.0.0.1:{port}/again"));
    {
        std::vector<Script> scripts(10, hop);
        scripts.push_back(answer("HTTP/1.0 200 OK\r\n\r\nlanded"));
        ScriptServer server(scripts);
        ASSERT_TRUE(server.ok());
        const Fetched f = fetch(server.url("/first"));
        EXPECT_CODE(f.result, kNetOk);
        EXPECT_EQ(f.body, "landed");
        EXPECT_EQ(server.connections(), 11);
    }
    {
        ScriptServer server({hop});
        ASSERT_TRUE(server.ok());
        const Fetched f = fetch(server.url("/first"));
        EXPECT_CODE(f.result, kNetTooManyRedirects);
        EXPECT_FALSE(f.has_body);
        EXPECT_FALSE(f.has_header);
        EXPECT_EQ(server.connections(), 11);
    }
}

// A port past 65535 would be cut to another one, and a space or control character would go
// into our request line as it stands; such a Location is refused, not followed.
TEST_F(HttpClient, UnusableLocationIsRefusedNotFollowed) {
    const std::string bad[] = {
        "http://127.0.0.1:83737/x",        // 83737 & 0xFFFF is 18201
        "http://127.0.0.1:0/x",            //
        "http://127.0.0.1:/x",             // no digits
        "http://127.0.0.1:{port}x/y",      // not digits only
        "http://127.0.0.1:{port}/a b",     //
        "http://127.0.0.1:{port}/a\tb",    //
        "http://127.0.0.1:{port}/a\x01b",  //
        "http://127.0.0.1:{port}/a\x7F"
        "b",  //
    };
    for (const std::string& location : bad) {
        ScriptServer server({answer("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n")});
        ASSERT_TRUE(server.ok());
        const Fetched f = fetch(server.url());
        EXPECT_CODE(f.result, kNetBadLocation) << location;
        EXPECT_EQ(server.connections(), 1) << location;
        EXPECT_FALSE(f.has_body) << location;
    }
}

TEST_F(HttpClient, LocationWithTrailingSpaceOrAColonInItsPathIsFollowed) {
    for (const std::string& location : {std::string("http://127.0.0.1:{port}/landed \t"),
                                        std::string("http://127.0.0.1:{port}/at?t=12:30")}) {
        ScriptServer server({answer(redirect_to(location)), answer("HTTP/1.0 200 OK\r\n\r\nok")});
        ASSERT_TRUE(server.ok());
        const Fetched f = fetch(server.url());
        EXPECT_CODE(f.result, kNetOk) << location;
        EXPECT_EQ(f.body, "ok") << location;
        ASSERT_EQ(server.requests().size(), 2u) << location;
        const std::string target = location.substr(location.find('/', 7));
        EXPECT_EQ(request_line(server.requests()[1]),
                  "GET " + target.substr(0, target.find(' ')) + " HTTP/1.0")
            << location;
    }
}

TEST_F(HttpClient, EmptyLocationEndsTheChainAsABadArgument) {
    ScriptServer server({answer("HTTP/1.0 302 Found\r\nLocation:\r\n\r\n")});
    ASSERT_TRUE(server.ok());
    EXPECT_CODE(fetch(server.url()).result, kNetBadArgument);
}

TEST_F(HttpClient, HeadLinesBeyondTheTextRoomAreInterpretedButNotRecorded) {
    std::string response = "HTTP/1.0 200 OK\r\n";
    // Four lines of 1015 characters leave too little room for the length line after them.
    for (int i = 0; i < 4; ++i)
        response += "X-Pad-" + std::to_string(i) + ": " + std::string(1006, 'p') + "\r\n";
    response += "Content-Length: 3\r\n\r\nabc";
    ScriptServer server({answer(response)});
    ASSERT_TRUE(server.ok());
    EventLog log;
    const Fetched f = fetch(server.url(), nullptr, EventLog::observe, &log);
    ASSERT_CODE(f.result, kNetOk);
    EXPECT_EQ(f.body, "abc");
    EXPECT_LT(f.header.size(), kHttpHeaderTextRoom);
    EXPECT_EQ(f.header.find("Content-Length"), std::string::npos);
    EXPECT_NE(f.header.find("X-Pad-3"), std::string::npos);
    bool announced = false;
    for (const Event& e : log.events)
        announced |= e.kind == kHttpEventContentLength && e.count == 3;
    EXPECT_TRUE(announced);
}

TEST_F(HttpClient, EventsArriveInOrder) {
    ScriptServer server({answer("HTTP/1.0 201 Made\r\nContent-Length: 2\r\n\r\nok")});
    ASSERT_TRUE(server.ok());
    EventLog log;
    ASSERT_CODE(fetch(server.url(), nullptr, EventLog::observe, &log).result, kNetOk);
    const std::vector<uint32_t> kinds = {
        kHttpEventStatus,     kHttpEventHeaderLine, kHttpEventContentLength, kHttpEventHeaderLine,
        kHttpEventHeaderLine, kHttpEventBody,       kHttpEventBody};
    EXPECT_EQ(log.kinds(), kinds);
    EXPECT_EQ(log.events[0].data, "201 Made");
    EXPECT_EQ(log.events[0].count, 201u);
    EXPECT_EQ(log.events[5].data, "ok");
    EXPECT_EQ(log.events[6].count, 0u);
}

TEST_F(HttpClient, BodyWithoutLengthIsCollectedWhole) {
    std::string body;
    for (int i = 0; i < 20000; ++i) body += static_cast<char>(i * 7);
    ScriptServer server({answer_in_pieces(
        {"HTTP/1.0 200 OK\r\n\r\n", body.substr(0, 7000), body.substr(7000)}, 20)});
    ASSERT_TRUE(server.ok());
    const Fetched f = fetch(server.url());
    ASSERT_CODE(f.result, kNetOk);
    EXPECT_EQ(f.body_length, body.size());
    EXPECT_EQ(f.body, body);
}

TEST_F(HttpClient, LyingContentLengthNeitherEndsNorSizesTheBody) {
    const struct {
        const char* length;
        std::string body;
    } cases[] = {{"3", "longer than announced"}, {"0", std::string(9000, 'z')}, {"50000", "short"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ScriptServer server({answer(std::string("HTTP/1.0 200 OK\r\nContent-Length: ") + c.length +
                                    "\r\n\r\n" + c.body)});
        ASSERT_TRUE(server.ok());
        const Fetched f = fetch(server.url());
        ASSERT_CODE(f.result, kNetOk);
        EXPECT_EQ(f.body, c.body);
    }
}

TEST_F(HttpClient, ResponseWithoutBodyHandsBackNoBody) {
    ScriptServer server({answer("HTTP/1.0 204 No Content\r\n\r\n")});
    ASSERT_TRUE(server.ok());
    const Fetched f = fetch(server.url());
    ASSERT_CODE(f.result, kNetOk);
    EXPECT_FALSE(f.has_body);
    EXPECT_EQ(f.body_length, 0u);
    EXPECT_EQ(f.header, "HTTP/1.0 204 No Content\r\n");
}

TEST_F(HttpClient, BodyBeyond64MiBIsRefused) {
    const struct {
        const char* name;
        Script script;
    } cases[] = {
        {"announced one byte too many",
         answer("HTTP/1.0 200 OK\r\nContent-Length: 67108865\r\n\r\nabc")},
        {"announced far too many",
         answer("HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\n")},
        {"announced negative", answer("HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nabc")},
        {"sent one byte more than the bound",
         {read_request(), send("HTTP/1.0 200 OK\r\nContent-Length: 67108864\r\n\r\n"),
          send_repeated('b', 64ull * 1024 * 1024 + 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server({c.script});
        ASSERT_TRUE(server.ok());
        const Fetched f = fetch(server.url());
        EXPECT_CODE(f.result, kNetHandlerRefused);
        EXPECT_FALSE(f.has_body);
        EXPECT_FALSE(f.has_header);
    }
}

TEST_F(HttpClient, HeadCutShortIsNoAnswerAndHandsNothingBack) {
    // Whatever status line or protocol header came first, a head that never ended is not an
    // answer to judge: it fails like the connection it is.
    const std::string cases[] = {
        "HTTP/1.0 200 OK\r\nX-QV-Protocol: 3\r\nServ",
        "HTTP/1.0 503 Busy\r\n",
        "HTTP/1.0 200 OK\nX-QV-Protocol: 3\r\n\r\n",
        "",
    };
    for (const std::string& response : cases) {
        SCOPED_TRACE(response);
        ScriptServer server({answer(response)});
        ASSERT_TRUE(server.ok());
        const Fetched f = fetch(server.url());
        EXPECT_CODE(f.result, kNetHttpServerError);
        EXPECT_FALSE(f.has_header);
        EXPECT_FALSE(f.has_body);
    }
}

TEST_F(HttpClient, HeadCutShortAfterARedirectIsNoAnswerEither) {
    // The first answer was whole; the one it led to was not.
    ScriptServer server({answer(redirect_to("http://127.0.0.1:{port}/next")),
                         answer("HTTP/1.0 500 Oops\r\nX-QV-Prot")});
    ASSERT_TRUE(server.ok());
    const Fetched f = fetch(server.url());
    EXPECT_CODE(f.result, kNetHttpServerError);
    EXPECT_EQ(server.connections(), 2);
}

// The same reading on a connection made elsewhere: an answer written into one end of a socket
// pair and closed behind comes out of the other as http_fetch would hand it back.
TEST_F(HttpClient, AnAnswerOnASocketPairComesBackAsAFetchWouldHandIt) {
    const struct {
        const char* what;
        std::string stream;
        uint32_t result;
        std::string header;
        std::string body;
    } cases[] = {
        {"whole answer", "HTTP/1.0 200 OK\r\nX-QV-Protocol: 3\r\n\r\nhello", kNetOk,
         "HTTP/1.0 200 OK\r\nX-QV-Protocol: 3\r\n", "hello"},
        {"5xx, whole", "HTTP/1.0 503 Busy\r\n\r\nlater", kNetOk, "HTTP/1.0 503 Busy\r\n", "later"},
        {"redirect, not followed", redirect_to("http://127.0.0.1:1/x"), kNetOk,
         "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 9\r\n", ""},
        {"head cut short", "HTTP/1.0 200 OK\r\nX-QV-Pro", kNetHttpServerError, "", ""},
        {"nothing at all", "", kNetHttpServerError, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OsSocket reader = kOsInvalidSocket;
        OsSocket writer = kOsInvalidSocket;
        ASSERT_EQ(os_socket_pair(&reader, &writer), 0);
        ASSERT_EQ(os_socket_send(writer, c.stream.data(), static_cast<uint32_t>(c.stream.size())),
                  static_cast<int32_t>(c.stream.size()));
        ASSERT_EQ(os_socket_close(writer), 0);
        PlatPtr<uint8_t> body;
        uint32_t body_length = 99;
        PlatPtr<char> header;
        EXPECT_CODE(http_fetch_answer(reader, sock_exchange_deadline(), body.out(), &body_length,
                                      header.out()),
                    c.result);
        EXPECT_EQ(header ? std::string(header.get()) : std::string(), c.header);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(body.get()), body ? body_length : 0),
                  c.body);
        EXPECT_EQ(os_socket_close(reader), 0);
    }
}

TEST_F(HttpClient, TransportFailuresPassThroughAndHandNothingBack) {
    uint16_t port = 0;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    // Closing a test's own socket has nothing to tell the test.
    (void)os_socket_close(os_socket_listen(loopback, 0, &port));
    const Fetched refused = fetch("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_CODE(refused.result, kNetConnectionRefused);
    EXPECT_FALSE(refused.has_body);
    EXPECT_FALSE(refused.has_header);
    EXPECT_EQ(refused.body_length, 0u);
    EXPECT_CODE(fetch("http://:80/").result, kNetHostNotResolved);
    if (!resets_reach_the_peer())
        GTEST_SKIP() << "this system closes in order instead of resetting";
    ScriptServer server(
        {{read_request(), send("HTTP/1.0 200 OK\r\n\r\npartial"), pause_ms(50), reset()}});
    ASSERT_TRUE(server.ok());
    const Fetched reset_mid_body = fetch(server.url());
    EXPECT_CODE(reset_mid_body.result, kNetConnectionFailure);
    EXPECT_FALSE(reset_mid_body.has_body);
}

#ifdef WOM_TEST_HOOKS
TEST_F(HttpClient, SilentServerTimesOutThroughFetch) {
    ScriptServer server({{read_request(), silent_ms(10'000)}});
    ASSERT_TRUE(server.ok());
    net_test_set_ready_limit(0);
    const Fetched f = fetch(server.url());
    EXPECT_CODE(f.result, kNetTimeout);
    EXPECT_FALSE(f.has_header);
}
#endif

TEST_F(HttpClient, TransferRefusesMissingArguments) {
    Refuser none;
    char header[16];
    uint32_t total = 5;
    char* status = reinterpret_cast<char*>(1);
    EXPECT_CODE(
        http_transfer(nullptr, nullptr, header, 16, &total, Refuser::handle, &none, &status),
        kNetBadArgument);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(status, nullptr);
    EXPECT_CODE(http_transfer(nullptr, "", header, 16, &total, Refuser::handle, &none, nullptr),
                kNetBadArgument);
    EXPECT_CODE(
        http_transfer(nullptr, "http://h/", nullptr, 16, &total, Refuser::handle, &none, nullptr),
        kNetBadArgument);
    EXPECT_CODE(
        http_transfer(nullptr, "http://h/", header, 0, &total, Refuser::handle, &none, nullptr),
        kNetBadArgument);
    EXPECT_CODE(http_transfer(nullptr, "http://h/", header, 16, &total, nullptr, &none, nullptr),
                kNetBadArgument);
    HttpRequestInfo odd{};
    odd.method = 7;
    EXPECT_CODE(
        http_transfer(&odd, "http://h/", header, 16, &total, Refuser::handle, &none, nullptr),
        kNetBadArgument);
    EXPECT_CODE(fetch("").result, kNetBadArgument);
}

TEST_F(HttpClient, HandlerRefusalsEndTheTransfer) {
    const struct {
        uint32_t kind;
        uint32_t answer;
        uint32_t result;
    } cases[] = {
        {kHttpEventStatus, 1, kNetHandlerRefused},
        // Only exactly 1 refuses a status line.
        {kHttpEventStatus, 2, 0},
        {kHttpEventContentLength, 5, kNetHandlerRefused},
        {kHttpEventHeaderLine, 1, kNetHandlerRefused},
        {kHttpEventBody, 3, kNetHandlerRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.answer);
        ScriptServer server({answer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")});
        ASSERT_TRUE(server.ok());
        Refuser refuser{c.kind, c.answer};
        EXPECT_EQ(transfer(server.url(), refuser), c.result);
    }
}

TEST_F(HttpClient, RequestThroughAProxyCarriesTheFullUrlAndCredentials) {
    ScriptServer proxy({answer("HTTP/1.0 200 OK\r\n\r\nvia proxy")});
    ASSERT_TRUE(proxy.ok());
    HttpRequestInfo info{};
    info.proxy_host = "127.0.0.1";
    info.proxy_port = proxy.port();
    info.proxy_user = "user";
    info.proxy_password = "password";
    const Fetched f = fetch("http://svc.example:81/vrsp/1.0", &info);
    ASSERT_CODE(f.result, kNetOk);
    EXPECT_EQ(f.body, "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0],
              "GET http://svc.example:81/vrsp/1.0 HTTP/1.0\r\nHost: svc.example:81\r\n"
              "Content-Length: 0\r\nProxy-Authorization: Basic dXNlcjpwYXNzd29yZA==\r\n\r\n");
}

#ifdef WOM_TEST_HOOKS
TEST_F(HttpClient, EveryAllocationFailureIsReportedAndLeavesNothingBehind) {
    const Script hop = answer(
        "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:{port}/b\r\nContent-Length: "
        "4\r\n\r\nskip");
    const Script final_answer =
        answer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n" + std::string(6000, 'x'));
    const int32_t live_before = plat_test_live_blocks();
    // Enough rounds to reach past the last allocation a successful fetch makes.
    bool succeeded = false;
    for (uint32_t n = 1; n <= 40 && !succeeded; ++n) {
        SCOPED_TRACE(n);
        ScriptServer server({hop, final_answer});
        ASSERT_TRUE(server.ok());
        plat_test_fail_allocation(n, false);
        const Fetched f = fetch(server.url("/a"));
        plat_test_clear_allocation_failure();
        if (f.result == 0) {
            succeeded = true;
            EXPECT_EQ(f.body, std::string(6000, 'x'));
        } else {
            EXPECT_TRUE(f.result == kNetNoMemory || f.result == kNetHandlerRefused)
                << code_text(f.result).text;
            EXPECT_FALSE(f.has_body);
            EXPECT_FALSE(f.has_header);
        }
        EXPECT_EQ(plat_test_live_blocks(), live_before);
    }
    EXPECT_TRUE(succeeded);
}
#endif
