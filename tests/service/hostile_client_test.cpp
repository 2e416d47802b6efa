// The service process against clients that try to exhaust or stall it: a compressed body that
// announces far more than it may, a chunked body past --max-body, and hundreds of idle or
// dripping connections. Memory is the service's own peak, read from /proc.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/socket_layer.h"
#include "platform/memory.h"
#include "platform/os/socket.h"
#include "platform/plat_ptr.h"
#include "protocol/protocol_errors.h"
#include "protocol/qvzip.h"
#include "server.h"
#include "service/support/service_fixture.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/scoped_env.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
constexpr uint64_t kMiB = 1024 * 1024;

constexpr const char* kRegister =
    "<REQUESTS><REQUEST CMD=\"REGISTER\" IDENT=\"r1\"><CLIENT><IDENT>1234</IDENT>"
    "<IDENT_TAG>t</IDENT_TAG><APP_VER>1</APP_VER></CLIENT></REQUEST></REQUESTS>";

// A figure of the process's /proc status in bytes (VmHWM: the peak so far, VmRSS: resident
// now); 0 when it cannot be read.
uint64_t status_bytes(pid_t pid, const char* field) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find(field);
    return at == std::string::npos
               ? 0
               : std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 10) * 1024;
}

uint64_t peak_bytes(pid_t pid) {
    return status_bytes(pid, "VmHWM:");
}

std::string zipped(const std::string& plain) {
    PlatPtr<uint8_t> encoded;
    uint32_t length = 0;
    EXPECT_CODE(qvzip_compress(kQvZipName, reinterpret_cast<const uint8_t*>(plain.data()),
                               static_cast<uint32_t>(plain.size()), encoded.out(), &length),
                kSvcOk);
    return std::string(reinterpret_cast<char*>(encoded.get()), length);
}

// The document an answer carries, compressed but not enciphered (no key was announced).
XmlTree answer_tree(const httplib::Result& answer) {
    XmlTree tree;
    if (!answer) {
        ADD_FAILURE() << "no answer";
        return tree;
    }
    PlatPtr<uint8_t> plain;
    uint32_t length = 0;
    if (qvzip_decompress(kQvZipName, reinterpret_cast<const uint8_t*>(answer->body.data()),
                         static_cast<uint32_t>(answer->body.size()), plain.out(), &length) != 0) {
        ADD_FAILURE() << "answer does not decompress: HTTP " << answer->status << " "
                      << answer->body.substr(0, 80);
        return tree;
    }
    EXPECT_CODE(uXMLParseBuf(reinterpret_cast<char*>(plain.get()), length, tree.out()), kXmlOk);
    return tree;
}

class ServiceUnderAttack : public ServiceTest {
  protected:
    void start(const std::vector<std::string>& switches = {}) {
        ASSERT_NO_FATAL_FAILURE(start_service(switches));
        client_ = std::make_unique<httplib::Client>("127.0.0.1", service_.port());
        client_->set_read_timeout(30);
        client_->set_write_timeout(30);
    }

    httplib::Result post(const std::string& body, bool compressed) {
        httplib::Headers headers = {{"X-QV-Protocol", "vrsp; version=2"}};
        if (compressed) {
            headers.emplace("X-QV-Compression", "qv-zip");
        }
        return client_->Post(kServicePath, headers, body, "application/x-qv-message");
    }

    // A document that submits payload for a freshly registered user.
    std::string submission(const std::string& payload) {
        XmlTree answer = answer_tree(post(kRegister, false));
        const char* user = uXMLGetTextByPath(answer.get(), "RESPONSE/USER/IDENT");
        const char* tag = uXMLGetTextByPath(answer.get(), "RESPONSE/USER/IDENT_TAG");
        EXPECT_TRUE(user && tag);
        return std::string("<REQUESTS><REQUEST CMD=\"SUBMIT\" IDENT=\"s1\"><DATA TYPE=\"T\">") +
               payload +
               "</DATA></REQUEST><REQUEST CMD=\"HELLO\" IDENT=\"h1\"><CLIENT><IDENT>1234</IDENT>"
               "</CLIENT><USER><IDENT>" +
               (user ? user : "") + "</IDENT><IDENT_TAG>" + (tag ? tag : "") +
               "</IDENT_TAG></USER></REQUEST></REQUESTS>";
    }

    std::unique_ptr<httplib::Client> client_;
};

// A body of well under a megabyte whose prefix announces 64 MiB of plain text: once inflated
// and copied five times over (and stored whole), now refused before anything is inflated.
TEST_F(ServiceUnderAttack, CompressionBombIsRefusedBeforeInflating) {
    ASSERT_NO_FATAL_FAILURE(start());
    const uint64_t announced = 64 * kMiB;
    std::string body = zipped(submission(std::string(announced, 'A')));
    ASSERT_LT(body.size(), announced / 100);
    // Room enough for the length check of the format; zlib stops at the end of its stream.
    body.resize(announced / 100 + 1024, '\0');

    const uint64_t before = peak_bytes(service_.pid());
    httplib::Result answer = post(body, true);
    const uint64_t after = peak_bytes(service_.pid());
    std::printf("service peak %.1f MiB before the bomb, %.1f MiB after\n",
                static_cast<double>(before) / kMiB, static_cast<double>(after) / kMiB);

    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    XmlTree tree = answer_tree(answer);
    EXPECT_STREQ(uXMLGetName(tree.get()), "ERROR");
    EXPECT_STREQ(uXMLGetTextByPath(tree.get(), "CODE"), "50002");
    ASSERT_GT(before, 0u);
    EXPECT_LT(after - before, 16 * kMiB);
    EXPECT_TRUE(stored().empty());
}

// Within the limit the plain text is stored, and held at most twice at once: inflated, then in
// the parsed tree (the store reads it from there). It was held five times over.
TEST_F(ServiceUnderAttack, PlainTextWithinTheLimitIsNotCopiedAgainAndAgain) {
    // Freed blocks must go back at once for the peak to show what was held together.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ScopedEnv no_quarantine("ASAN_OPTIONS", std::string(asan ? asan : "") +
                                                ":quarantine_size_mb=0:thread_local_quarantine_"
                                                "size_kb=0");
    ASSERT_NO_FATAL_FAILURE(start());
    const uint64_t plain = 12 * kMiB;
    // Numbered lines: compressible, but not past the format's hundredfold bound.
    std::string payload;
    payload.reserve(plain + 16);
    char line[16];
    for (uint32_t i = 0; payload.size() < plain; ++i) {
        std::snprintf(line, sizeof line, "%08u\n", i);
        payload += line;
    }
    payload.resize(plain);
    const std::string body = zipped(submission(payload));
    ASSERT_LT(body.size(), 4 * kMiB);

    const uint64_t before = peak_bytes(service_.pid());
    httplib::Result answer = post(body, true);
    const uint64_t after = peak_bytes(service_.pid());
    std::printf("service peak %.1f MiB before a 12 MiB submission, %.1f MiB after\n",
                static_cast<double>(before) / kMiB, static_cast<double>(after) / kMiB);

    XmlTree tree = answer_tree(answer);
    EXPECT_STREQ(uXMLGetName(tree.get()), "RESPONSES");
    std::vector<SubmissionRecord> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].payload.size(), plain);
    ASSERT_GT(before, 0u);
    EXPECT_LT(after - before, plain * 3);
}

// Sends a chunked body of up to total bytes on a raw connection and hands back what the
// service answered before it closed.
std::string post_chunked(uint16_t port, uint64_t total) {
    OsSocket s = os_socket_open_stream();
    if (s == kOsInvalidSocket || os_socket_connect(s, kLoopback, port) != 0) {
        // Closing a test's own socket has nothing to tell the test.
        (void)os_socket_close(s);
        return {};
    }
    const std::string head =
        "POST /vrsp/1.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-QV-Protocol: vrsp; version=2\r\n"
        "Transfer-Encoding: chunked\r\n\r\n";
    // The service may hang up at any byte; what it answers is what the case checks.
    (void)os_socket_send(s, head.data(), static_cast<uint32_t>(head.size()));
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
    bool cut_short = false;
    for (uint64_t sent = 0; sent < total && !cut_short; sent += 0x10000) {
        // Answered already, or the service hung up.
        cut_short = os_socket_wait(s, true, 0) > 0 ||
                    os_socket_send(s, chunk.data(), static_cast<uint32_t>(chunk.size())) < 0;
    }
    if (!cut_short) {
        // The service may hang up at any byte; what it answers is what the case checks.
        (void)os_socket_send(s, "0\r\n\r\n", 5);
    }
    std::string answer;
    char buffer[4096];
    while (os_socket_wait(s, true, 20'000'000) > 0) {
        const int32_t got = os_socket_recv(s, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        answer.append(buffer, static_cast<size_t>(got));
    }
    // Closing a test's own socket has nothing to tell the test.
    (void)os_socket_close(s);
    return answer;
}

// The library bounds a body by its Content-Length only; one sent in chunks was read whole.
TEST_F(ServiceUnderAttack, ChunkedBodyIsHeldToTheBodyBound) {
    ASSERT_NO_FATAL_FAILURE(start({"--max-body", "65536"}));
    const uint64_t before = peak_bytes(service_.pid());
    const std::string answer = post_chunked(service_.port(), 48 * kMiB);
    const uint64_t after = peak_bytes(service_.pid());
    std::printf("service peak %.1f MiB before a chunked 48 MiB body, %.1f MiB after\n",
                static_cast<double>(before) / kMiB, static_cast<double>(after) / kMiB);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 60);
    ASSERT_GT(before, 0u);
    EXPECT_LT(after - before, 16 * kMiB);
    EXPECT_THAT(service_.log(), HasSubstr("refused: HTTP 413"));

    // The next client is served as usual.
    httplib::Result next = post(kRegister, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// Connections that send nothing, or a header line every few seconds, each take a thread of
// their own; a good client is served at once all the same.
TEST_F(ServiceUnderAttack, IdleAndDrippingConnectionsDoNotStarveAGoodClient) {
    struct Case {
        const char* what;
        int idle;
        int dripping;
    } cases[] = {{"500 idle", 500, 0}, {"300 dripping", 0, 300}};
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : cases) {
        std::vector<OsSocket> idle, dripping;
        for (int i = 0; i < c.idle + c.dripping; ++i) {
            OsSocket s = os_socket_open_stream();
            ASSERT_NE(s, kOsInvalidSocket);
            ASSERT_EQ(os_socket_connect(s, kLoopback, service_.port()), 0) << i;
            (i < c.idle ? idle : dripping).push_back(s);
        }
        const std::string opening = "POST /vrsp/1.0 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (OsSocket s : dripping) {
            // The service may hang up at any byte; what it answers is what the case checks.
            (void)os_socket_send(s, opening.data(), static_cast<uint32_t>(opening.size()));
        }
        std::atomic<bool> done{false};
        std::thread drip([&] {
            for (auto next = Clock::now(); !done;
                 std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
                if (Clock::now() < next) {
                    continue;
                }
                next += std::chrono::seconds(4);
                for (OsSocket s : dripping) {
                    // The service may hang up at any byte; what it answers is what the case checks.
                    (void)os_socket_send(s, "X-Drip: 1\r\n", 11);
                }
            }
        });

        // A client that gives up after three seconds without an answer, where the real one
        // would wait thirty.
        net_test_set_ready_limit(3);
        const auto start = Clock::now();
        begin_cycle();
        SubmitOutcome outcome = submit("<good>client</good>");
        end_cycle();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        net_test_clear_ready_limit();
        done = true;
        drip.join();
        // Closing the test's own sockets has nothing to tell the test.
        for (OsSocket s : idle) (void)os_socket_close(s);
        for (OsSocket s : dripping) (void)os_socket_close(s);

        std::printf("%s: the good client took %.2f s, code 0x%08x\n", c.what, took, outcome.code);
        EXPECT_EQ(outcome.code, 0u) << c.what;
        EXPECT_LT(took, 3.0) << c.what;
    }
    EXPECT_EQ(stored().size(), 2u);
}

// A connection to the service that sends opening and then one more line of drip every half
// second; the seconds until the service hung up, or -1 after limit_s.
double seconds_until_cut(uint16_t port, const std::string& opening, const std::string& drip,
                         double limit_s) {
    OsSocket s = os_socket_open_stream();
    if (s == kOsInvalidSocket || os_socket_connect(s, kLoopback, port) != 0) {
        (void)os_socket_close(s);  // a test's own socket has nothing to tell
        return -1;
    }
    const auto start = Clock::now();
    // The service may hang up at any byte; when it does is what the case measures.
    (void)os_socket_send(s, opening.data(), static_cast<uint32_t>(opening.size()));
    double cut = -1;
    auto next_drip = start + std::chrono::milliseconds(500);
    while (cut < 0) {
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        if (now > limit_s) {
            break;
        }
        if (os_socket_wait(s, true, 50'000) > 0) {
            char buffer[512];
            if (os_socket_recv(s, buffer, sizeof buffer) <= 0) {
                cut = now;
            }
            continue;  // an answer first, then the close
        }
        if (Clock::now() >= next_drip) {
            next_drip += std::chrono::milliseconds(500);
            if (os_socket_send(s, drip.data(), static_cast<uint32_t>(drip.size())) < 0) {
                cut = now;
            }
        }
    }
    (void)os_socket_close(s);  // a test's own socket has nothing to tell
    return cut;
}

// A head or a body that drips a line every half second never runs into the read time-out; it
// was served for as long as it dripped. Its part's deadline cuts it now, and a good client is
// served meanwhile.
TEST_F(ServiceUnderAttack, AHeadOrABodyThatDripsIsCutAtItsDeadline) {
    ASSERT_NO_FATAL_FAILURE(start({"--head-timeout", "2", "--body-timeout", "2"}));
    struct Case {
        const char* what;
        std::string opening;
        std::string drip;
    };
    const Case cases[] = {
        {"head", "POST /vrsp/1.0 HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-Drip: 1\r\n"},
        {"body",
         "POST /vrsp/1.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-QV-Protocol: vrsp; version=2\r\n"
         "Content-Length: 100000\r\n\r\n",
         "<drip/>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double cut = seconds_until_cut(service_.port(), c.opening, c.drip, 8);
        std::printf("a dripping %s was cut after %.2f s\n", c.what, cut);
        EXPECT_GE(cut, 1.5);
        EXPECT_LE(cut, 3.0);
    }
    httplib::Result next = post(kRegister, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// Past --max-connections a connection is answered 503 at once and closed, not queued; once
// the others are gone the service takes connections again.
TEST_F(ServiceUnderAttack, ConnectionsPastTheBoundAreAnswered503AtOnce) {
    ASSERT_NO_FATAL_FAILURE(start({"--max-connections", "3"}));
    std::vector<OsSocket> held;
    for (int i = 0; i < 3; ++i) {
        OsSocket s = os_socket_open_stream();
        ASSERT_NE(s, kOsInvalidSocket);
        ASSERT_EQ(os_socket_connect(s, kLoopback, service_.port()), 0);
        held.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    httplib::Result refused = post(kRegister, false);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_LT(took, 1.0);
    EXPECT_THAT(service_.log(), HasSubstr("refused: HTTP 503 (3 connections served already)"));
    for (OsSocket s : held) {
        (void)os_socket_close(s);  // the test's own sockets have nothing to tell
    }
    int status = 0;
    for (int i = 0; i < 50 && status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        httplib::Result again = post(kRegister, false);
        status = again ? again->status : 0;
    }
    EXPECT_EQ(status, 200);
}

// Sixty-four requests at once, each announcing 15 MiB of plain text: the plain-text budget
// lets a few at a time in (the rest get 503 after a wait), and once the burst is over and the
// connection threads have ended, the service's resident size is back near its idle size.
TEST_F(ServiceUnderAttack, SlowMemoryComesBackAfterABurst) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory on purpose";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's allocator keeps freed memory on purpose";
#endif
#endif
    ASSERT_NO_FATAL_FAILURE(
        start({"--max-body", std::to_string(8 * kMiB), "--thread-idle-timeout", "1"}));
    constexpr int kRequests = 64;
    const uint64_t plain = 15 * kMiB;
    // Two letters drawn at random: about eight to one, within the format's hundredfold bound.
    std::string text = "<REQUESTS><REQUEST CMD=\"PAD\" IDENT=\"p\"><DATA TYPE=\"T\">";
    uint32_t state = 12345;
    while (text.size() < plain - 64) {
        state = state * 1103515245u + 12345u;
        text.push_back((state >> 16) & 1 ? 'A' : 'B');
    }
    text += "</DATA></REQUEST></REQUESTS>";
    const std::string body = zipped(text);
    text.clear();
    text.shrink_to_fit();
    ASSERT_LT(body.size(), 8 * kMiB);
    ASSERT_EQ(post(kRegister, false)->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const uint64_t before = status_bytes(service_.pid(), "VmRSS:");

    std::atomic<bool> sampling{true};
    std::atomic<uint64_t> during{0};
    std::thread sampler([&] {
        while (sampling) {
            during = std::max<uint64_t>(during, status_bytes(service_.pid(), "VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::vector<int> statuses(kRequests, 0);
    std::vector<std::thread> senders;
    for (int i = 0; i < kRequests; ++i) {
        senders.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", service_.port());
            client.set_read_timeout(60);
            client.set_write_timeout(60);
            httplib::Result answer =
                client.Post(kServicePath,
                            {{"X-QV-Protocol", "vrsp; version=2"}, {"X-QV-Compression", "qv-zip"}},
                            body, "application/x-qv-message");
            statuses[i] = answer ? answer->status : -1;
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    sampling = false;
    sampler.join();
    // The connection threads end after a second with nothing to do.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const uint64_t after = status_bytes(service_.pid(), "VmRSS:");
    const int answered = static_cast<int>(std::count(statuses.begin(), statuses.end(), 200));
    const int busy = static_cast<int>(std::count(statuses.begin(), statuses.end(), 503));
    std::printf(
        "resident: %.1f MiB idle before, %.1f MiB at the peak of %d requests of 15 MiB "
        "(%d answered, %d told to come back), %.1f MiB after\n",
        static_cast<double>(before) / kMiB, static_cast<double>(during) / kMiB, kRequests, answered,
        busy, static_cast<double>(after) / kMiB);
    EXPECT_EQ(answered + busy, kRequests);
    EXPECT_GT(answered, 0);
    EXPECT_LT(during.load(), 1024 * kMiB) << "the budget holds the plain text under way";
    ASSERT_GT(before, 0u);
    EXPECT_LE(after, 2 * before);
    EXPECT_TRUE(stored().empty());
}

}  // namespace
