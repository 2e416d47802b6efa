// What the service has acknowledged stays stored when the process is killed outright: no
// orderly stop, no checkpoint, only what the database file and its log hold at that moment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "service/support/service_fixture.h"

namespace {

using ::testing::HasSubstr;

std::string payload_for(int number) {
    return "<TRACK_SUBMIT><N>" + std::to_string(number) + "</N></TRACK_SUBMIT>";
}

class ServiceCrash : public ServiceTest {
  protected:
    void kill_service() {
        ASSERT_GT(service_.pid(), 0);
        ASSERT_EQ(kill(service_.pid(), SIGKILL), 0);
        // Reaps it; a killed process has no exit status.
        EXPECT_EQ(service_.stop(), -1);
    }
};

TEST_F(ServiceCrash, AcknowledgedSubmissionsSurviveKill9) {
    start_service();
    begin_cycle();
    constexpr int kSubmissions = 5;
    for (int i = 0; i < kSubmissions; ++i) {
        std::string ident = "crash-" + std::to_string(i);
        SubmitOutcome outcome = submit(payload_for(i), ident.c_str());
        ASSERT_EQ(outcome.code, 0u) << outcome.response_text;
        ASSERT_EQ(outcome.result_kind, 0u);
    }
    // Killed straight after the last answer arrived.
    kill_service();

    std::vector<SubmissionRecord> rows = stored();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kSubmissions));
    for (int i = 0; i < kSubmissions; ++i) {
        EXPECT_EQ(rows[i].submit_ident, "crash-" + std::to_string(i));
        EXPECT_EQ(rows[i].payload, payload_for(i));
    }

    // A service started over what the killed one left knows its user and keeps storing.
    start_service();
    SubmitOutcome after = submit(payload_for(kSubmissions), "after-restart");
    ASSERT_EQ(after.code, 0u) << after.response_text;
    EXPECT_THAT(after.response_text, HasSubstr("CODE=\"10000\""));
    rows = stored();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kSubmissions + 1));
    EXPECT_EQ(rows.back().submit_ident, "after-restart");
    EXPECT_EQ(rows.back().user_ident, rows.front().user_ident);
}

}  // namespace
