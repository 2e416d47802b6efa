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

// The process's peak resident memory so far, in bytes; 0 when it cannot be read.
uint64_t peak_bytes(pid_t pid) {
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 6, nullptr, 10) * 1024;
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

}  // namespace
