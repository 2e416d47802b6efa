// Submissions through a real tinyproxy that demands Basic proxy authorisation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "net/net_errors.h"
#include "opaque/opaque.h"
#include "protocol/protocol_errors.h"
#include "service/support/service_fixture.h"
#include "support/codes.h"
#include "support/tinyproxy.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kProxyUser = "wom";
constexpr const char* kProxyPassword = "s3cr3tPw";

class ServiceThroughProxy : public ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        start_service();
        std::string why;
        ASSERT_TRUE(proxy_.start(kProxyUser, kProxyPassword, &why)) << why;
    }
    void TearDown() override {
        // The log goes with the proxy's directory, so it is shown before the stop.
        if (HasFailure()) {
            std::printf("--- tinyproxy log ---\n%s", proxy_.log().c_str());
        }
        proxy_.stop();
        ServiceTest::TearDown();
    }
    Tinyproxy proxy_;
};

TEST_F(ServiceThroughProxy, SubmissionArrivesThroughAnAuthorisingProxy) {
    begin_cycle();
    ASSERT_CODE(QVOSIFSetProxyInfo("127.0.0.1", proxy_.port(), kProxyUser, kProxyPassword), kSvcOk);
    const std::string payload = "<A>proxied &amp; \xC3\xA9l\xC3\xA8ve</A>";
    SubmitOutcome outcome = submit(payload);
    ASSERT_CODE(outcome.code, kSvcOk) << outcome.response_text;
    std::vector<SubmissionRecord> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].payload, payload);
    // Every exchange (key request, REGISTER, HELLO) went through the proxy.
    EXPECT_EQ(exchanges().size(), 3u);
    EXPECT_THAT(proxy_.log(),
                HasSubstr("opening connection to 127.0.0.1:" + std::to_string(service_.port())));
}

TEST_F(ServiceThroughProxy, WrongPasswordIsRefusedByTheProxy) {
    begin_cycle();
    ASSERT_CODE(QVOSIFSetProxyInfo("127.0.0.1", proxy_.port(), kProxyUser, "wrong"), kSvcOk);
    SubmitOutcome outcome = submit("x");
    // The proxy's 407 carries no protocol header.
    EXPECT_CODE(outcome.code, kNetHttpClientError);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(exchanges().empty());
}

}  // namespace
