// http_fetch through a real tinyproxy that insists on Basic proxy authorisation.
#include <gtest/gtest.h>

#include <string>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "net/support/net_session.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "support/codes.h"
#include "support/script_server.h"
#include "support/tinyproxy.h"

using namespace nettest;

namespace {

constexpr char kUser[] = "uploader";
constexpr char kPassword[] = "s3cret-pass";

// Deriving from NetSession puts the memory and network layers up before the proxy is started, and
// each test gets a proxy process and port of its own.
class ThroughTinyproxy : public NetSession {
  protected:
    // A fatal failure here makes gtest skip the test body but still call TearDown, so stop() also
    // runs after a start that failed.
    void SetUp() override {
        NetSession::SetUp();
        std::string why;
        ASSERT_TRUE(proxy_.start(kUser, kPassword, &why)) << why;
    }
    // Taken down in the reverse order of SetUp: the proxy goes first, while the network layer is
    // still up.
    void TearDown() override {
        proxy_.stop();
        NetSession::TearDown();
    }

    // Fetches url through the proxy with the given credentials (null user: none).
    uint32_t fetch(const std::string& url, const char* user, const char* password,
                   std::string* header, std::string* body) {
        HttpRequestInfo info{};
        info.proxy_host = "127.0.0.1";
        info.proxy_port = proxy_.port();
        info.proxy_user = user;
        info.proxy_password = password;
        info.user_agent = "wom-test";
        // Both results belong to their PlatPtr and are released when fetch returns, so the texts
        // are copied out first. A result left null leaves the caller's string as it was.
        PlatPtr<uint8_t> body_bytes;
        uint32_t body_length = 0;
        PlatPtr<char> header_text;
        const uint32_t result = http_fetch(&info, url.c_str(), body_bytes.out(), &body_length,
                                           nullptr, nullptr, header_text.out());
        if (header_text)
            *header = header_text.get();
        // The body is raw bytes and is copied by its length, while the header text is read up to
        // its terminating zero.
        if (body_bytes)
            body->assign(reinterpret_cast<char*>(body_bytes.get()), body_length);
        return result;
    }

    Tinyproxy proxy_;
};

// Without a line end find gives npos and substr returns the whole text, so an empty header gives
// an empty status line.
std::string status_line(const std::string& header) {
    return header.substr(0, header.find("\r\n"));
}

}  // namespace

TEST_F(ThroughTinyproxy, RightCredentialsReachTheServer) {
    ScriptServer server(
        {answer("HTTP/1.0 200 OK\r\nContent-Length: 12\r\nX-QV-Protocol: 3\r\n\r\nfrom service")});
    ASSERT_TRUE(server.ok());
    std::string header, body;
    ASSERT_CODE(fetch(server.url("/vrsp/1.0?x=1"), kUser, kPassword, &header, &body), kNetOk)
        << proxy_.log();
    EXPECT_EQ(status_line(header), "HTTP/1.0 200 OK");
    EXPECT_NE(header.find("X-QV-Protocol: 3\r\n"), std::string::npos);
    EXPECT_EQ(body, "from service");
    // The proxy could only find the server from the full URL on our request line.
    ASSERT_EQ(server.requests().size(), 1u) << proxy_.log();
    const std::string request = server.requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /vrsp/1.0?x=1 HTTP/1.0");
    EXPECT_NE(request.find("User-Agent: wom-test\r\n"), std::string::npos);
}

TEST_F(ThroughTinyproxy, PostBodyTravelsThroughTheProxy) {
    ScriptServer server({answer("HTTP/1.0 200 OK\r\n\r\ngot it")});
    ASSERT_TRUE(server.ok());
    HttpRequestInfo info{};
    info.method = kHttpMethodPost;
    const std::string payload(3000, 'q');
    info.body = reinterpret_cast<const uint8_t*>(payload.data());
    info.body_length = static_cast<uint32_t>(payload.size());
    info.proxy_host = "127.0.0.1";
    info.proxy_port = proxy_.port();
    info.proxy_user = kUser;
    info.proxy_password = kPassword;
    PlatPtr<uint8_t> body;
    uint32_t length = 0;
    ASSERT_CODE(http_fetch(&info, server.url("/in").c_str(), body.out(), &length, nullptr, nullptr,
                           nullptr),
                kNetOk)
        << proxy_.log();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body.get()), length), "got it");
    body.reset();
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /in HTTP/1.0");
    EXPECT_EQ(request.substr(request.size() - payload.size()), payload);
}

TEST_F(ThroughTinyproxy, RefusalsComeBackInTheHeaderText) {
    ScriptServer server({answer("HTTP/1.0 200 OK\r\n\r\nshould not be reached")});
    ASSERT_TRUE(server.ok());
    const struct {
        const char* name;
        const char* user;
        const char* password;
        const char* status;
    } cases[] = {
        {"no credentials", nullptr, nullptr, "HTTP/1.0 407 Proxy Authentication Required"},
        {"wrong password", kUser, "wrong", "HTTP/1.0 401 Unauthorized"},
        {"unknown user", "intruder", kPassword, "HTTP/1.0 401 Unauthorized"},
        {"no password", kUser, nullptr, "HTTP/1.0 401 Unauthorized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string header, body;
        // A 4xx is not the fetch's failure: the caller reads the status line.
        EXPECT_CODE(fetch(server.url("/x"), c.user, c.password, &header, &body), kNetOk);
        EXPECT_EQ(status_line(header), c.status);
    }
    EXPECT_EQ(server.connections(), 0);
}
