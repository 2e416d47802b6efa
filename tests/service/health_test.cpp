// What a proxy and an operator see of a service besides the protocol: /healthz and /readyz,
// an orderly stop on SIGTERM, the client's address from a trusted proxy only, the seal on the
// key set and the shipped systemd unit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "client_address.h"
#include "key_seal.h"
#include "service/support/service_fixture.h"
#include "support/command.h"
#include "support/files.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kRegisterDocument =
    "<REQUESTS><REQUEST CMD=\"REGISTER\" IDENT=\"r1\"><CLIENT><IDENT>1234</IDENT>"
    "<IDENT_TAG>t</IDENT_TAG><APP_VER>1</APP_VER></CLIENT></REQUEST></REQUESTS>";

httplib::Result post_register(uint16_t port, const httplib::Headers& extra = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    httplib::Headers headers = {{"X-QV-Protocol", "vrsp; version=2"}};
    headers.insert(extra.begin(), extra.end());
    return client.Post("/vrsp/1.0", headers, kRegisterDocument, "text/xml");
}

class ServiceHealth : public ServiceTest {};

TEST_F(ServiceHealth, HealthAndReadinessAnswerAndWriteNoJournalRows) {
    start_service();
    httplib::Client client("127.0.0.1", service_.port());
    for (int i = 0; i < 3; ++i) {
        httplib::Result alive = client.Get("/healthz");
        ASSERT_TRUE(alive);
        EXPECT_EQ(alive->status, 200);
        httplib::Result ready = client.Get("/readyz");
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->status, 200);
        EXPECT_EQ(ready->body, "ready\n");
    }
    EXPECT_TRUE(exchanges().empty());
    EXPECT_THAT(service_.log(), ::testing::Not(HasSubstr("healthz")));
}

// SIGTERM while a request is under way: it is answered in full, no new connection is taken,
// and the process exits 0. With a drain, /readyz says 503 first while requests still go in.
TEST_F(ServiceHealth, SigtermFinishesTheRequestUnderWay) {
    start_service({"--delay-ms", "1500", "--drain-seconds", "1"});
    int slow_status = -1;
    std::thread under_way([&] {
        httplib::Result slow = post_register(service_.port());
        slow_status = slow ? slow->status : -1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(service_.pid(), SIGTERM), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    httplib::Client client("127.0.0.1", service_.port());
    httplib::Result draining = client.Get("/readyz");
    ASSERT_TRUE(draining);
    EXPECT_EQ(draining->status, 503);
    EXPECT_EQ(draining->body, "not ready: stopping\n");
    under_way.join();
    EXPECT_EQ(slow_status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(client.Get("/healthz")) << "the listener is closed once the drain is over";
    EXPECT_EQ(service_.stop(), 0);
    EXPECT_THAT(service_.log(), HasSubstr("stopped"));
}

// A request still under way when the bound runs out does not keep the process: it exits 0.
TEST_F(ServiceHealth, SigtermGivesUpOnARequestPastTheBound) {
    start_service({"--delay-ms", "5000", "--stop-timeout", "1"});
    std::thread stuck([&] { (void)post_register(service_.port()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(service_.pid(), SIGTERM), 0);
    EXPECT_EQ(service_.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_THAT(service_.log(), HasSubstr("connections still open"));
    stuck.join();
}

// X-Forwarded-For names the client in the journal only when a trusted proxy sent it.
TEST_F(ServiceHealth, ForwardedForIsBelievedFromTrustedProxiesOnly) {
    struct Case {
        std::vector<std::string> switches;
        const char* forwarded;
        const char* journal;
    };
    const Case cases[] = {
        {{}, "203.0.113.7", "127.0.0.1"},
        {{"--trusted-proxy", "127.0.0.1"}, "203.0.113.7", "203.0.113.7"},
        {{"--trusted-proxy", "127.0.0.0/8"}, "198.51.100.1, 203.0.113.7", "203.0.113.7"},
        {{"--trusted-proxy", "10.0.0.1"}, "203.0.113.7", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forwarded);
        TempDir dir("wom-service");
        ServiceProcess service;
        std::string error;
        ASSERT_TRUE(service.start(dir, c.switches, &error)) << error;
        httplib::Result answer = post_register(service.port(), {{"X-Forwarded-For", c.forwarded}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        std::unique_ptr<Store> store = Store::open({.db = service.db_path()}, &error);
        ASSERT_TRUE(store) << error;
        std::vector<ExchangeRecord> rows = all_exchanges(*store);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].remote, c.journal);
        EXPECT_EQ(service.stop(), 0);
    }
}

TEST(ClientAddress, TheTrustedChainIsReadFromTheRight) {
    ServiceOptions options;
    options.trusted_proxies = {{0x7F000001, 32}, {0x0A000000, 8}};  // 127.0.0.1, 10.0.0.0/8
    struct Case {
        const char* peer;
        const char* forwarded;
        const char* client;
    };
    const Case cases[] = {
        {"127.0.0.1", "", "127.0.0.1"},
        {"192.0.2.1", "203.0.113.7", "192.0.2.1"},              // not a proxy of ours
        {"127.0.0.1", "203.0.113.7", "203.0.113.7"},            // one hop
        {"127.0.0.1", "203.0.113.7, 10.1.2.3", "203.0.113.7"},  // two trusted hops
        {"127.0.0.1", "6.6.6.6, 203.0.113.7", "203.0.113.7"},   // the client's own claim ignored
        {"127.0.0.1", "10.0.0.9", "10.0.0.9"},                  // only proxies: the farthest
        {"127.0.0.1", "203.0.113.7, bad\nline", "127.0.0.1"},   // garbage from the proxy side
        {"127.0.0.1", "2001:db8::1", "2001:db8::1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client_address(options, c.peer, c.forwarded), c.client) << c.forwarded;
    }
}

// The seal opens with its own key and generation only, and a key file others may read is
// refused.
TEST(KeySeal, OpensOnlyWhatItSealedForThatGeneration) {
    TempDir dir("wom-seal");
    std::string error;
    ASSERT_TRUE(SealKey::make_file(dir.file("a.key"), &error)) << error;
    ASSERT_TRUE(SealKey::make_file(dir.file("b.key"), &error)) << error;
    EXPECT_FALSE(SealKey::make_file(dir.file("a.key"), &error)) << "never overwritten";
    struct stat info {};
    ASSERT_EQ(stat(dir.file("a.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::unique_ptr<SealKey> a = SealKey::load(dir.file("a.key"), &error);
    std::unique_ptr<SealKey> b = SealKey::load(dir.file("b.key"), &error);
    ASSERT_TRUE(a && b) << error;

    std::string sealed;
    ASSERT_TRUE(a->seal(7, "private halves", &sealed, &error)) << error;
    EXPECT_THAT(sealed, ::testing::Not(HasSubstr("private")));
    std::string plain;
    ASSERT_TRUE(a->open(7, sealed, &plain, &error)) << error;
    EXPECT_EQ(plain, "private halves");
    EXPECT_FALSE(b->open(7, sealed, &plain, &error));
    EXPECT_THAT(error, HasSubstr("sealed with another"));
    EXPECT_FALSE(a->open(8, sealed, &plain, &error)) << "bound to its generation";
    std::string altered = sealed;
    altered[altered.size() / 2] ^= 1;
    EXPECT_FALSE(a->open(7, altered, &plain, &error));
    EXPECT_FALSE(a->open(7, sealed.substr(0, 20), &plain, &error));

    struct Bad {
        const char* text;
        unsigned mode;
        const char* says;
    };
    const Bad bad[] = {
        {"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n", 0604, "other users"},
        {"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n", 0620, "other users"},
        {"0011\n", 0600, "64 hex digits"},
        {"zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff\n", 0600,
         "64 hex digits"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.text);
        const std::string path = dir.write("bad.key", c.text);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        error.clear();
        EXPECT_FALSE(SealKey::load(path, &error));
        EXPECT_THAT(error, HasSubstr(c.says));
        std::filesystem::remove(path);
    }
    const std::string good = dir.write(
        "good.key", "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff\r\n");
    ASSERT_EQ(chmod(good.c_str(), 0640), 0);
    EXPECT_TRUE(SealKey::load(good, &error)) << "group read is the service group's: " << error;
}

// A SQLite service with no --key-file makes DB.key beside its file, the owner's alone, and a
// second start opens the key set with it; a database sealed under another key is refused.
TEST_F(ServiceHealth, TheSqliteKeyFileIsMadeBesideTheDatabase) {
    start_service();
    EXPECT_EQ(service_.stop(), 0);
    struct stat info {};
    ASSERT_EQ(stat((service_.db_path() + ".key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    start_service();
    EXPECT_EQ(service_.stop(), 0);
    std::filesystem::remove(service_.db_path() + ".key");
    ServiceProcess again;
    std::string error;
    EXPECT_FALSE(again.start(dir_, {}, &error));
    EXPECT_THAT(error, HasSubstr("sealed with another"));
}

TEST(DeployedUnit, VerifiesWithSystemd) {
    int status = -1;
    run_command("command -v systemd-analyze >/dev/null", &status);
    if (status != 0) {
        GTEST_SKIP() << "no systemd-analyze on this machine";
    }
    TempDir dir("wom-unit");
    // The unit names the installed program; the one this tree built stands in for it.
    std::string unit = read_file(WOM_SYSTEMD_UNIT);
    const std::string installed = "/usr/local/bin/wom-service";
    ASSERT_NE(unit.find(installed), std::string::npos);
    unit.replace(unit.find(installed), installed.size(), WOM_SERVICE_EXE);
    const std::string path = dir.write("wom-service.service", unit);
    const std::string out = run_command("systemd-analyze verify " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
}

}  // namespace
