// URL splitting, request heads and Base64, against tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "net/base64.h"
#include "net/http_client.h"
#include "net/net_errors.h"
#include "platform/memory.h"
#include "platform/plat_ptr.h"
#include "support/codes.h"
#include "support/mem_session.h"

namespace {

struct SplitCase {
    const char* url;
    const char* proxy_host;
    uint32_t proxy_port;
    const char* connect_host;
    uint16_t connect_port;
    const char* host_value;
    const char* target;  // null: the whole URL
};

const SplitCase kSplitCases[] = {
    {"http://media.example:81/a/b", nullptr, 0, "media.example", 81, "media.example:81", "/a/b"},
    {"http://media.example", nullptr, 0, "media.example", 80, "media.example", "/"},
    {"http://media.example/", nullptr, 0, "media.example", 80, "media.example", "/"},
    {"http://media.example:8080", nullptr, 0, "media.example", 8080, "media.example:8080", "/"},
    {"media.example:80/vrsp/1.0", nullptr, 0, "media.example", 80, "media.example:80", "/vrsp/1.0"},
    {"media.example/x?y=1", nullptr, 0, "media.example", 80, "media.example", "/x?y=1"},
    {"https://10.0.0.7:443/p", nullptr, 0, "10.0.0.7", 443, "10.0.0.7:443", "/p"},
    // A colon further on belongs to the path, not to the authority.
    {"http://media.example/p?t=12:30", nullptr, 0, "media.example", 80, "media.example",
     "/p?t=12:30"},
    {"http://media.example:81/a/b", "proxy.example", 3128, "proxy.example", 3128,
     "media.example:81", nullptr},
    {"http://media.example", "proxy.example", 8080, "proxy.example", 8080, "media.example",
     nullptr},
    {"media.example/x", "proxy.example", 70000, "proxy.example", 70000 & 0xFFFF, "media.example",
     nullptr},
    // An empty proxy host means a direct connection.
    {"http://media.example:81/a/b", "", 3128, "media.example", 81, "media.example:81", "/a/b"},
};

std::string build(const char* target, const HttpRequestInfo& info, const char* host) {
    const PlatPtr<char> head(http_build_head(target, &info, host));
    return head ? std::string(head.get()) : "<null>";
}

}  // namespace

class HttpText : public MemSession {};

TEST_F(HttpText, SplitUrl) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(std::string(c.url) + " via " + (c.proxy_host ? c.proxy_host : "(none)"));
        HttpRequestInfo info{};
        info.proxy_host = c.proxy_host;
        info.proxy_port = c.proxy_port;
        char host[kHttpHostRoom];
        char host_value[kHttpHostRoom];
        uint16_t port = 0;
        const char* target = http_split_url(c.url, &info, host, &port, host_value);
        EXPECT_STREQ(host, c.connect_host);
        EXPECT_EQ(port, c.connect_port);
        EXPECT_STREQ(host_value, c.host_value);
        if (c.target == nullptr) {
            EXPECT_EQ(target, c.url) << "through a proxy the target is the URL itself";
        } else {
            EXPECT_STREQ(target, c.target);
        }
    }
}

TEST_F(HttpText, SplitUrlWithoutRequestInfoConnectsDirectly) {
    char host[kHttpHostRoom];
    char host_value[kHttpHostRoom];
    uint16_t port = 0;
    EXPECT_STREQ(http_split_url("http://h:9/x", nullptr, host, &port, host_value), "/x");
    EXPECT_STREQ(host, "h");
    EXPECT_EQ(port, 9);
    EXPECT_STREQ(host_value, "h:9");
}

TEST_F(HttpText, SplitUrlBoundsHostsTo255Characters) {
    const std::string name(400, 'n');
    char host[kHttpHostRoom];
    char host_value[kHttpHostRoom];
    uint16_t port = 0;
    const std::string direct = "http://" + name + "/x";
    EXPECT_STREQ(http_split_url(direct.c_str(), nullptr, host, &port, host_value), "/x");
    EXPECT_EQ(std::string(host), name.substr(0, 255));
    EXPECT_EQ(std::string(host_value), name.substr(0, 255));
    const std::string with_port = "http://" + name + ":81/x";
    http_split_url(with_port.c_str(), nullptr, host, &port, host_value);
    EXPECT_EQ(std::string(host), name.substr(0, 255));
    EXPECT_EQ(std::string(host_value).size(), 255u);
    HttpRequestInfo info{};
    info.proxy_host = name.c_str();
    http_split_url(direct.c_str(), &info, host, &port, host_value);
    EXPECT_EQ(std::string(host), name.substr(0, 255));
    EXPECT_EQ(std::string(host_value), name.substr(0, 255));
}

TEST_F(HttpText, LocationUsability) {
    const std::pair<const char*, bool> cases[] = {
        {"http://h.example/x", true},
        {"http://h.example:1/x", true},
        {"http://h.example:65535/x", true},
        {"http://h.example:00080/x", true},
        {"h.example:8080", true},
        {"/relative/path", true},
        {"http://h.example/p?t=12:30", true},  // the colon is in the path
        {"http://h.example:0/x", false},
        {"http://h.example:65536/x", false},
        {"http://h.example:83737/x", false},
        {"http://h.example:99999999999999999999/x", false},
        {"http://h.example:/x", false},
        {"http://h.example:-1/x", false},
        {"http://h.example:+80/x", false},
        {"http://h.example:80x/x", false},
        {"http://h.example/a b", false},
        {"http://h.example/a\tb", false},
        {"http://h.example/a\rb", false},
        {"http://h.example/a\x1F", false},
        {"http://h.example/a\x7F", false},
        {" http://h.example/", false},
        {nullptr, false},
    };
    for (const auto& [location, usable] : cases) {
        EXPECT_EQ(http_location_usable(location), usable) << (location ? location : "null");
    }
}

TEST_F(HttpText, BuildHead) {
    const struct {
        const char* name;
        HttpRequestInfo info;
        const char* target;
        const char* host;
        const char* head;
    } cases[] = {
        {"plain GET", {}, "/", "h", "GET / HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
        {"empty POST still says 0",
         {kHttpMethodPost, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
         "/in",
         "h:81",
         "POST /in HTTP/1.0\r\nHost: h:81\r\nContent-Length: 0\r\n\r\n"},
        {"everything in order",
         {kHttpMethodPost, reinterpret_cast<const uint8_t*>("12345"), 5, nullptr, 0, nullptr,
          nullptr, "agent/1.0", "application/octet-stream",
          "X-QV-Protocol: 3\r\nX-QV-Compression: qv-zip\r\n"},
         "/vrsp/1.0",
         "svc.example",
         "POST /vrsp/1.0 HTTP/1.0\r\nHost: svc.example\r\nUser-Agent: agent/1.0\r\n"
         "Content-Length: 5\r\nContent-Type: application/octet-stream\r\n"
         "X-QV-Protocol: 3\r\nX-QV-Compression: qv-zip\r\n\r\n"},
        {"empty user agent is still written",
         {kHttpMethodGet, nullptr, 0, nullptr, 0, nullptr, nullptr, "", nullptr, nullptr},
         "/",
         "h",
         "GET / HTTP/1.0\r\nHost: h\r\nUser-Agent: \r\nContent-Length: 0\r\n\r\n"},
        {"no Host line without a Host value",
         {},
         "/",
         "",
         "GET / HTTP/1.0\r\nContent-Length: 0\r\n\r\n"},
        {"proxy user with a password",
         {kHttpMethodGet, nullptr, 0, "proxy", 3128, "user", "password", nullptr, nullptr, nullptr},
         "http://h/",
         "h",
         "GET http://h/ HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n"
         "Proxy-Authorization: Basic dXNlcjpwYXNzd29yZA==\r\n\r\n"},
        {"proxy user without a password ends in a colon",
         {kHttpMethodGet, nullptr, 0, "proxy", 3128, "user", nullptr, nullptr, nullptr, nullptr},
         "http://h/",
         "h",
         "GET http://h/ HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n"
         "Proxy-Authorization: Basic dXNlcjo=\r\n\r\n"},
        {"credentials without a proxy are not sent",
         {kHttpMethodGet, nullptr, 0, nullptr, 0, "user", "password", nullptr, nullptr, nullptr},
         "/",
         "h",
         "GET / HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
        {"a proxy without a user sends no authorisation",
         {kHttpMethodGet, nullptr, 0, "proxy", 3128, "", "password", nullptr, nullptr, nullptr},
         "http://h/",
         "h",
         "GET http://h/ HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
        {"unknown method",
         {2, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
         "/",
         "h",
         "<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build(c.target, c.info, c.host), c.head);
    }
}

TEST_F(HttpText, BuildHeadFitsLongParts) {
    const std::string agent(3000, 'u');
    const std::string extra = "X-Long: " + std::string(3000, 'e') + "\r\n";
    const std::string user(500, 'a');
    const HttpRequestInfo info{.method = kHttpMethodPost,
                               .body_length = 123456789u,
                               .proxy_host = "p",
                               .proxy_port = 1,
                               .proxy_user = user.c_str(),
                               .user_agent = agent.c_str(),
                               .content_type = "t",
                               .extra_headers = extra.c_str()};
    const std::string target = "/" + std::string(2000, 't');
    const std::string head = build(target.c_str(), info, std::string(255, 'h').c_str());
    ASSERT_NE(head, "<null>");
    EXPECT_NE(head.find("User-Agent: " + agent + "\r\n"), std::string::npos);
    EXPECT_NE(head.find(extra + "\r\n"), std::string::npos);
    EXPECT_NE(head.find("Proxy-Authorization: Basic "), std::string::npos);
    EXPECT_NE(head.find("Content-Length: 123456789\r\n"), std::string::npos);
}

#ifdef WOM_TEST_HOOKS
TEST_F(HttpText, BuildHeadUnderAllocationFailure) {
    const HttpRequestInfo info{.method = kHttpMethodGet,
                               .proxy_host = "proxy",
                               .proxy_port = 3128,
                               .proxy_user = "user",
                               .proxy_password = "pw"};
    // The credentials take two blocks and the head one; losing either credential block drops
    // only the authorisation line, losing the head gives nothing.
    for (uint32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        plat_test_fail_allocation(n, false);
        PlatPtr<char> head(http_build_head("/", &info, "h"));
        plat_test_clear_allocation_failure();
        if (head) {
            const std::string text(head.get());
            head.reset();
            EXPECT_EQ(text.rfind("GET / HTTP/1.0\r\nHost: h\r\nContent-Length: 0\r\n", 0), 0u);
            if (n <= 2) {
                EXPECT_EQ(text.find("Proxy-Authorization"), std::string::npos);
            } else {
                EXPECT_NE(text.find("Proxy-Authorization: Basic dXNlcjpwdw=="), std::string::npos);
            }
        } else {
            EXPECT_EQ(n, 3u);
        }
    }
}
#endif

TEST_F(HttpText, Base64KnownAnswers) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
        {std::string("\x00\x00\x00\x00", 4), "AAAAAA=="},
    };
    for (const auto& [plain, encoded] : vectors) {
        for (const bool terminated : {true, false}) {
            SCOPED_TRACE(encoded + (terminated ? " terminated" : " bare"));
            PlatPtr<char> text;
            uint32_t length = 99;
            ASSERT_CODE(
                base64_encode(reinterpret_cast<const uint8_t*>(plain.data()),
                              static_cast<uint32_t>(plain.size()), text.out(), &length, terminated),
                kNetOk);
            ASSERT_NE(text.get(), nullptr);
            EXPECT_EQ(length, encoded.size());
            EXPECT_EQ(std::string(text.get(), length), encoded);
            if (terminated) {
                EXPECT_EQ(text.get()[length], '\0');
            }
        }
    }
}

TEST_F(HttpText, Base64RefusesNullArgumentsAndReportsNoMemory) {
    const uint8_t data[] = {1, 2, 3};
    char* text = nullptr;
    uint32_t length = 0;
    EXPECT_CODE(base64_encode(nullptr, 3, &text, &length, true), kBase64BadArgument);
    EXPECT_CODE(base64_encode(data, 3, nullptr, &length, true), kBase64BadArgument);
    EXPECT_CODE(base64_encode(data, 3, &text, nullptr, true), kBase64BadArgument);
#ifdef WOM_TEST_HOOKS
    plat_test_fail_allocation(1, false);
    EXPECT_CODE(base64_encode(data, 3, &text, &length, true), kBase64NoMemory);
    plat_test_clear_allocation_failure();
    EXPECT_EQ(text, nullptr);
#endif
    // So long that the room would wrap in 32 bits.
    EXPECT_CODE(base64_encode(data, 0xFFFFFFF0u, &text, &length, true), kBase64NoMemory);
}
