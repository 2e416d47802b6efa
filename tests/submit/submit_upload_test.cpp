// Submit against the real wom-service: what arrives, every log line of a cycle, the service's
// refusal with its answer, time-outs retried within the budget, local failures that still end
// the cycle, and the way through an authenticating proxy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "opaque/opaque.h"
#include "platform/memory.h"
#include "protocol/protocol_errors.h"
#include "submit/upload_streams.h"
#include "support/codes.h"
#include "support/freed_secrets.h"
#include "support/regex_matchers.h"
#include "support/tinyproxy.h"
#include "support/upload_fixture.h"

namespace {

using submittest::UploadTest;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class Upload : public UploadTest {
  protected:
    // The lines written from this point on.
    void MarkLog() { mark_ = LogLines().size(); }
    std::vector<std::string> NewLines() const {
        std::vector<std::string> all = LogLines();
        return std::vector<std::string>(all.begin() + static_cast<long>(mark_), all.end());
    }

    size_t mark_ = 0;
};

TEST_F(Upload, DeliversTheRenderedDocumentAndLogsEveryStep) {
    StartService();
    const std::string url = ServiceUrl();
    // Neither form of "no proxy host" may reach the proxy setter.
    for (const char16_t* host : {static_cast<const char16_t*>(nullptr), u""}) {
        SCOPED_TRACE(host == nullptr ? "null host" : "empty host");
        auto job = MakeJob("sub-7", url, " &amp; &lt;b&gt;\xC3\xA9 \"q\"");
        ASSERT_EQ(job->SetProxyInfo(host, 3128, u"alice", u"pw"), kSubmitOk);
        const std::string rendered = Render(*job);
        MarkLog();
        ASSERT_EQ(job->Submit(0), kSubmitOk);
        EXPECT_CODE(job->upload_error(), kSvcOk);
        EXPECT_THAT(
            NewLines(),
            ElementsAre(
                "INFO - ******", "INFO - Submitting track submit sub-7.",
                "INFO - Initializing opaque submit.", "INFO - Setting validation info.",
                "ERROR - Missing user validation info for opaque submit!",
                "INFO - Rendering the submit.",
                "INFO - Submitting " + std::to_string(rendered.size()) + " bytes (sub-7).",
                "INFO - Using override URL: " + url + ".",
                FullyMatches("INFO - Successfully, opaquely submitted data in [0-9]+ ms\\."),
                "INFO - Shutting down opaque submit."));

        std::vector<SubmissionRecord> stored = Stored();
        ASSERT_FALSE(stored.empty());
        const SubmissionRecord& s = stored.back();
        EXPECT_EQ(s.payload, rendered);
        EXPECT_EQ(s.data_type, "TRACK_SUBMIT");
        EXPECT_EQ(s.subtype, "");
        EXPECT_EQ(s.submit_ident, "sub-7");
        EXPECT_EQ(s.encoding, "PREDEF-ENTITY");
        EXPECT_EQ(s.client_ident, "1234");
    }
    EXPECT_EQ(Stored().size(), 2u);
    // No user was given, so each cycle registered one: nothing survived from the first cycle.
    EXPECT_THAT(ExchangeKinds(),
                ElementsAre("key", "document", "document", "key", "document", "document"));
}

#ifdef WOM_TEST_HOOKS
// Streams lent to one upload after another are set up once: from the second upload on, no
// deflate stream's blocks are made again (a cycle that registers compresses twice, and each
// fresh deflate stream costs five blocks), and every upload still arrives.
TEST_F(Upload, KeptStreamsSetZlibUpOnlyOnce) {
    StartService();
    const std::string url = ServiceUrl();
    auto allocations_of = [&](UploadStreams* streams) {
        auto job = MakeJob("sub-k", url);
        plat_test_reset_allocation_count();
        EXPECT_EQ(job->Submit(0, streams), kSubmitOk);
        return plat_test_allocation_count();
    };
    const uint32_t fresh = allocations_of(nullptr);
    UploadStreams streams;
    ASSERT_NE(streams.get(), nullptr);
    (void)allocations_of(&streams);  // sets zlib up
    for (int upload = 0; upload < 2; ++upload) {
        EXPECT_LE(allocations_of(&streams) + 2 * 5, fresh) << upload;
    }
    EXPECT_EQ(Stored().size(), 4u);
}
#endif

TEST_F(Upload, WithoutDocumentNothingHappens) {
    TrackSubmit job(log_.get());
    ASSERT_EQ(job.SetSubmitIdent(u"sub-1"), kSubmitOk);
    MarkLog();
    EXPECT_EQ(job.Submit(3), kSubmitWrongState);
    EXPECT_THAT(NewLines(), IsEmpty());
}

TEST_F(Upload, RefusedSubmitLogsTheFailureWithTheAnswer) {
    StartService({"--answer-code", "SUBMIT=30001"});
    auto job = MakeJob("sub-9", ServiceUrl());
    ASSERT_EQ(job->SetUserValidation(u"", u"utag"), kSubmitOk);
    MarkLog();
    ASSERT_EQ(job->Submit(2), kSubmitUploadFailed);
    EXPECT_CODE(job->upload_error(), kSvcCommandFailed30001);

    std::vector<std::string> lines = NewLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 1], "INFO - Shutting down opaque submit.");
    // The result line's message holds the answer's lines; the log keeps its first 399 units.
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr(" ERROR - Error (0x90170547) from QVOSIFSubmit.\n"));
    EXPECT_THAT(log, HasMatchFor(" WARNING - Failed upload took [0-9]+ ms\\.\n"));
    EXPECT_THAT(log, HasSubstr(" ERROR - Opaque submit result code: 0x00000008. response XML:\n"
                               "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<RESPONSES>\n"));
    EXPECT_THAT(log, HasSubstr("CODE=\"30001\""));
    // An answer is not a time-out: one attempt whatever the budget.
    EXPECT_EQ(CountLines("Retrying"), 0);
    EXPECT_EQ(CountLines("Missing user validation info"), 1) << "an empty ident counts as none";
    EXPECT_THAT(Stored(), IsEmpty());
}

#ifdef WOM_TEST_HOOKS
// The service answers each request 2 s late and the readiness limit is 1 s, so every attempt
// ends in the socket layer's time-out.
TEST_F(Upload, TimeOutsAreRetriedAtOnceWithinTheBudget) {
    StartService({"--delay-ms", "2000"});
    net_test_set_ready_limit(1);
    const struct {
        uint32_t budget;
        int attempts;
    } cases[] = {{2, 3}, {0, 1}};
    int requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        auto job = MakeJob("sub-t", ServiceUrl());
        MarkLog();
        EXPECT_EQ(job->Submit(c.budget), kSubmitUploadFailed);
        EXPECT_CODE(job->upload_error(), kNetTimeout);
        requests += c.attempts;
        EXPECT_EQ(ExchangeKinds().size(), static_cast<size_t>(requests)) << "one request each";

        int warnings = 0;
        for (const std::string& line : NewLines()) {
            if (line.rfind("WARNING - Retrying", 0) == 0) {
                EXPECT_THAT(line, FullyMatches("WARNING - Retrying after failing \\(0x90080127\\) "
                                               "to upload the track submit in [0-9]+ ms\\."));
                ++warnings;
            }
        }
        EXPECT_EQ(warnings, c.attempts - 1);
        EXPECT_EQ(CountLines("Error (0x90080127) from QVOSIFSubmit."), c.budget == 2 ? 1 : 2);
    }
}

// Allocation n fails, for each n up to the first that lets the cycle reach the service: each
// local failure has its lines and result, and the cycle ends with nothing left allocated, the
// proxy copies of a failed validation step included.
TEST_F(Upload, LocalFailuresStillEndTheCycle) {
    StartService();
    auto job = MakeJob("sub-a", ServiceUrl());
    ASSERT_EQ(job->SetProxyInfo(u"127.0.0.1", service_.port(), u"alice", u"pw"), kSubmitOk);
    ASSERT_EQ(job->SetUserValidation(u"u", u"t"), kSubmitOk);
    std::vector<std::string> seen;
    for (uint32_t n = 1; n < 100; ++n) {
        SCOPED_TRACE(n);
        const int32_t live = plat_test_live_blocks();
        MarkLog();
        plat_test_fail_allocation(n, false);
        const int32_t result = job->Submit(0);
        plat_test_clear_allocation_failure();
        EXPECT_EQ(plat_test_live_blocks(), live);
        std::vector<std::string> lines = NewLines();
        ASSERT_FALSE(lines.empty());
        if (lines.size() > 6 && lines[6].rfind("INFO - Submitting ", 0) == 0) {
            break;  // the cycle reached the service: the local steps are all walked
        }
        EXPECT_EQ(lines.back() == "INFO - Shutting down opaque submit.", result == kSubmitMissing)
            << "only the rendering failure reaches the last step";
        if (result == kSubmitMissing) {
            EXPECT_THAT(lines, ElementsAre(HasSubstr("******"), HasSubstr("Submitting track"),
                                           HasSubstr("Initializing"), HasSubstr("Setting proxy"),
                                           HasSubstr("Setting validation"), HasSubstr("Rendering"),
                                           "ERROR - TrackSubmit's uXMLRenderToStr failed.",
                                           "INFO - Shutting down opaque submit."));
            seen.push_back("render");
            continue;
        }
        ASSERT_EQ(result, kSubmitUploadFailed);
        const std::string port = std::to_string(service_.port());
        if (lines.back() ==
            "ERROR - Error (0x1) from QVOSIFSetProxyInfo(127.0.0.1, " + port + ").") {
            EXPECT_CODE(job->upload_error(), 1u);
            seen.push_back("proxy");
        } else if (lines.back() == "ERROR - Error (0x90170001) from QVOSIFSetValidationInfo.") {
            EXPECT_CODE(job->upload_error(), kSvcNoMemory);
            seen.push_back("validation");
        } else {
            ADD_FAILURE() << "unexpected last line " << lines.back();
        }
    }
    // Three proxy copies, five identity copies, then the rendering.
    ASSERT_GE(seen.size(), 9u);
    EXPECT_THAT(std::vector<std::string>(seen.begin(), seen.begin() + 9),
                ElementsAre("proxy", "proxy", "proxy", "validation", "validation", "validation",
                            "validation", "validation", "render"));
    EXPECT_THAT(std::vector<std::string>(seen.begin() + 9, seen.end()), Each("render"));
    EXPECT_EQ(LogText().find("pw"), std::string::npos) << "the password stays out of the log";
}
#endif

TEST_F(Upload, ThroughAnAuthenticatingProxy) {
    Tinyproxy proxy;
    std::string why;
    ASSERT_TRUE(proxy.start("alice", "s3cr3t-pw", &why)) << why;
    StartService();
    auto job = MakeJob("sub-p", ServiceUrl());
    ASSERT_EQ(job->SetProxyInfo(u"127.0.0.1", proxy.port(), u"alice", u"s3cr3t-pw"), kSubmitOk);
    MarkLog();
    ASSERT_EQ(job->Submit(0), kSubmitOk) << LogText();
    EXPECT_THAT(NewLines(), Contains("INFO - Setting proxy info."));
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].payload, Render(*job));
    EXPECT_THAT(proxy.log(), HasSubstr(std::to_string(service_.port())));
    EXPECT_THAT(LogText(), HasSubstr("INFO - Setting proxy info: 127.0.0.1:" +
                                     std::to_string(proxy.port()) + ":alice\n"));
    EXPECT_THAT(LogText(), Not(HasSubstr("s3cr3t")));
}

#ifdef WOM_TEST_HOOKS
// The password and its Base64 form pass through copies in the submission, the opaque client,
// the HTTP client's head and the socket layer's buffer; none of them may be left in a block
// the memory layer gets back, from the upload to the job's end.
TEST_F(Upload, TheProxyPasswordIsWipedWhereverItWent) {
    Tinyproxy proxy;
    std::string why;
    ASSERT_TRUE(proxy.start("alice", "s3cr3t-pw", &why)) << why;
    StartService();
    // "YWxpY2U6czNjcjN0LXB3" is the Base64 text of "alice:s3cr3t-pw".
    FreedSecrets watch({"s3cr3t-pw", "YWxpY2U6czNjcjN0LXB3"});
    auto job = MakeJob("sub-w", ServiceUrl());
    ASSERT_EQ(job->SetProxyInfo(u"127.0.0.1", proxy.port(), u"alice", u"s3cr3t-pw"), kSubmitOk);
    ASSERT_EQ(job->Submit(0), kSubmitOk) << LogText();
    ASSERT_EQ(Stored().size(), 1u) << "the proxy took the credentials";
    job.reset();
    EXPECT_GT(watch.blocks_seen(), 100u);
    EXPECT_THAT(watch.found(), IsEmpty());
}
#endif

}  // namespace
