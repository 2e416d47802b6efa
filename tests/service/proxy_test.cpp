// Submissions through a real tinyproxy that demands Basic proxy authorisation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "opaque/opaque.h"
#include "platform/os/socket.h"
#include "service_fixture.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kProxyUser = "wom";
constexpr const char* kProxyPassword = "s3cr3tPw";

bool port_accepts(uint16_t port) {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    OsSocket socket = os_socket_open_stream();
    if (socket == kOsInvalidSocket) {
        return false;
    }
    bool ok = os_socket_connect(socket, loopback, port) == 0;
    os_socket_close(socket);
    return ok;
}

class ServiceThroughProxy : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        std::string exe = WOM_TINYPROXY_EXE;
        ASSERT_FALSE(exe.empty() || exe.find("NOTFOUND") != std::string::npos)
            << "tinyproxy is not installed";
        start_service();
        proxy_port_ = free_loopback_port();
        ASSERT_NE(proxy_port_, 0);
        {
            std::ofstream config(dir_.file("tinyproxy.conf"));
            config << "Port " << proxy_port_ << "\n"
                   << "Listen 127.0.0.1\n"
                   << "Timeout 30\n"
                   << "MaxClients 10\n"
                   << "LogFile \"" << dir_.file("tinyproxy.log") << "\"\n"
                   << "LogLevel Info\n"
                   << "BasicAuth " << kProxyUser << " " << kProxyPassword << "\n"
                   << "Allow 127.0.0.1\n"
                   << "DisableViaHeader Yes\n";
        }
        std::string error;
        ASSERT_TRUE(proxy_.start({exe, "-d", "-c", dir_.file("tinyproxy.conf")},
                                 dir_.file("tinyproxy.err"), &error))
            << error;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!port_accepts(proxy_port_)) {
            ASSERT_TRUE(proxy_.running()) << read_file_text(dir_.file("tinyproxy.err"));
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "tinyproxy never listened";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void TearDown() override {
        proxy_.stop();
        if (HasFailure()) {
            std::printf("--- tinyproxy log ---\n%s", proxy_log().c_str());
        }
        ServiceTest::TearDown();
    }
    std::string proxy_log() { return read_file_text(dir_.file("tinyproxy.log")); }

    ChildProcess proxy_;
    uint16_t proxy_port_ = 0;
};

TEST_F(ServiceThroughProxy, SubmissionArrivesThroughAnAuthorisingProxy) {
    begin_cycle();
    ASSERT_EQ(QVOSIFSetProxyInfo("127.0.0.1", proxy_port_, kProxyUser, kProxyPassword), 0u);
    const std::string payload = "<A>proxied &amp; \xC3\xA9l\xC3\xA8ve</A>";
    SubmitOutcome outcome = submit(payload);
    ASSERT_EQ(outcome.code, 0u) << outcome.response_text;
    std::vector<SubmissionRecord> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].payload, payload);
    // Every exchange (key request, REGISTER, HELLO) went through the proxy.
    EXPECT_EQ(exchanges().size(), 3u);
    EXPECT_THAT(proxy_log(),
                HasSubstr("opening connection to 127.0.0.1:" + std::to_string(service_.port())));
}

TEST_F(ServiceThroughProxy, WrongPasswordIsRefusedByTheProxy) {
    begin_cycle();
    ASSERT_EQ(QVOSIFSetProxyInfo("127.0.0.1", proxy_port_, kProxyUser, "wrong"), 0u);
    SubmitOutcome outcome = submit("x");
    // The proxy's 407 carries no protocol header.
    EXPECT_EQ(outcome.code, 0x90080128u);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(exchanges().empty());
}

}  // namespace
