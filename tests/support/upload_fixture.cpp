/*
 * Runs TrackSubmit jobs against a live service process and lets a test observe the outcome from
 * two sides: the job's log file and the service's store. SetUp brings up the base fixture before
 * the network, and TearDown undoes this in reverse. A test starts the service first, since the URL
 * given to MakeJob needs its port.
 */
#include "support/upload_fixture.h"

#include <chrono>
#include <thread>

#include "net/net_errors.h"
#include "net/socket_layer.h"
#include "support/codes.h"

namespace submittest {

void UploadTest::SetUp() {
    SubmitTest::SetUp();
    ASSERT_CODE(net_start(), kNetOk);
    // TempDir reports a failure without throwing; with an empty path the database would become
    // "/service.db".
    ASSERT_FALSE(service_dir_.path().empty());
}

void UploadTest::TearDown() {
#ifdef WOM_TEST_HOOKS
    net_test_clear_ready_limit();
#endif
    service_.stop();
    if (HasFailure()) {
        std::printf("--- job log ---\n%s--- service log ---\n%s---\n", LogText().c_str(),
                    service_.log().c_str());
    }
    (void)net_stop();  // answers "not started" when the test never reached the network
    // Last, because it deletes the log file that LogText reads above.
    SubmitTest::TearDown();
}

void UploadTest::StartService(const std::vector<std::string>& switches) {
    std::string error;
    // A fatal failure returns only from this function, so the calling test runs on unless it
    // checks HasFatalFailure.
    ASSERT_TRUE(service_.start(service_dir_, switches, &error)) << error;
}

std::unique_ptr<TrackSubmit> UploadTest::MakeJob(const std::string& ident, const std::string& url,
                                                 const std::string& extra) {
    // The job gets a bare pointer to a log that TearDown destroys, so it should not outlive the
    // test body.
    auto job = std::make_unique<TrackSubmit>(log_.get());
    EXPECT_EQ(job->Create("1.0"), kSubmitOk);
    EXPECT_EQ(job->SetClientInfo(kClientIdent, kClientTag, u"Test Player : WOM", u"2.5.1"),
              kSubmitOk);
    EXPECT_EQ(job->AddMediaIdentifiers(nullptr, nullptr, u"4D0F2E13"), kSubmitOk);
    // extra is inserted unescaped: "xy" gives "AQAAE0mUxy" before the GENERATOR element.
    const std::string fingerprint = "<FINGERPRINT ALGORITHM=\"chroma\">AQAAE0mU" + extra +
                                    "<GENERATOR NAME=\"zeltchromaprint\"/></FINGERPRINT>";
    EXPECT_EQ(AddFingerprints(*job, 3, fingerprint), kSubmitOk);
    // Widens byte by byte, which is right only for ASCII.
    std::u16string wide_ident(ident.begin(), ident.end());
    EXPECT_EQ(job->SetSubmitIdent(wide_ident.c_str()), kSubmitOk);
    EXPECT_EQ(job->SetOverrideUrl(url.c_str()), kSubmitOk);
    return job;
}

std::vector<SubmissionRecord> UploadTest::Stored() {
    return service_.submissions();
}

std::vector<std::string> UploadTest::ExchangeKinds() {
    return service_.exchange_kinds();
}

int UploadTest::CountLines(const std::string& text) const {
    int count = 0;
    for (const std::string& line : LogLines()) {
        // Adds 0 or 1, so a line containing the text twice counts once.
        count += line.find(text) != std::string::npos;
    }
    return count;
}

bool UploadTest::AwaitLines(const std::string& text, int count, int timeout_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Counting comes before the deadline check, so even a zero timeout succeeds when the lines are
    // already there.
    while (CountLines(text) < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace submittest
