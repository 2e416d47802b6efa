// wom-host's record of what became of each submission, fed events as the module sends them, with
// memory running out at each allocation the recording makes in turn: the observer is called
// from the module's own code, so nothing may be thrown back into it, and the report must say
// what could not be kept rather than guess.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "run_report.h"
#include "support/failing_allocations.h"
#include "upload_outcomes.h"

namespace {

// Long enough that no copy of it fits in a string's own room.
const std::string kIdent = "woid_disc-0123abcd-1:0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const std::string kOtherIdent = "woid_disc-0123abcd-2:8796a5b4c3d2e1f00f1e2d3c4b5a6978";
const std::string kRefusal =
    "the service has no room for submissions of this kind today, "
    "try again once the operators have looked at it";

ZeltSubmissionEvent event(int32_t state, const std::string& ident, int32_t attempt = 1,
                          const char* service_text = nullptr) {
    ZeltSubmissionEvent e{};
    e.size = sizeof(ZeltSubmissionEvent);
    e.state = state;
    e.submit_ident = ident.c_str();
    e.service_code = state == ZELT_SUBMISSION_REFUSED ? 5 : 0;
    e.service_text = service_text;
    e.attempt = attempt;
    e.next_wait_ms = state == ZELT_SUBMISSION_RETRYING ? 2000 : 0;
    return e;
}

// Track 1 fed, its submission queued, tried once without an answer and refused at the second
// attempt, with the nth allocation made while the events are recorded failing (0: none):
// whether that allocation came.
bool refused_after_a_retry(UploadOutcomes* outcomes, uint32_t nth) {
    outcomes->FeedingTrack(1);
    ZeltSubmissionEvent queued = event(ZELT_SUBMISSION_QUEUED, kIdent);
    ZeltSubmissionEvent retrying = event(ZELT_SUBMISSION_RETRYING, kIdent);
    ZeltSubmissionEvent refused = event(ZELT_SUBMISSION_REFUSED, kIdent, 2, kRefusal.c_str());
    // Observe is noexcept: anything thrown out of it ends the test program.
    FailingAllocations failing(nth);
    UploadOutcomes::Observe(outcomes, &queued);
    outcomes->FeedingTrack(0);  // allocates nothing for a track it has seen
    UploadOutcomes::Observe(outcomes, &retrying);
    UploadOutcomes::Observe(outcomes, &refused);
    return failing.failed();
}

// Track 1's result as the report settles it.
TrackResult settled(const UploadOutcomes& outcomes) {
    TrackResult track;
    track.track = 1;
    track.outcome = "fed";
    track.submissions = outcomes.ForTrack(1);
    track.submission_lost = outcomes.Lost(1);
    track.generators.assign(track.submissions.size(), "");
    settle_outcome(&track);
    return track;
}

TEST(UploadOutcomes, MemoryRunningOutWhileRecordingIsSaidAndNeverThrown) {
    {
        UploadOutcomes outcomes;
        ASSERT_FALSE(refused_after_a_retry(&outcomes, 0));
        const TrackResult whole = settled(outcomes);
        EXPECT_EQ(whole.outcome, "refused");
        EXPECT_EQ(whole.detail, "refused by the service (code 5: " + kRefusal + ")");
    }
    bool every_allocation_failed_once = false;
    for (uint32_t nth = 1; nth < 100 && !every_allocation_failed_once; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
        UploadOutcomes outcomes;
        if (!refused_after_a_retry(&outcomes, nth)) {
            every_allocation_failed_once = true;
            continue;
        }
        const TrackResult track = settled(outcomes);
        EXPECT_FALSE(track_uploaded(track));
        const bool said = track.detail.find(kNotWholeText) != std::string::npos ||
                          track.detail.find(kLostText) != std::string::npos;
        EXPECT_TRUE(said) << track.detail;
        if (!outcomes.Lost(1)) {
            // The submission was recorded: its latest state is right even without its text.
            ASSERT_EQ(track.submissions.size(), 1u);
            EXPECT_EQ(track.submissions[0].state, ZELT_SUBMISSION_REFUSED);
            EXPECT_EQ(track.outcome, "refused");
        } else {
            EXPECT_TRUE(track.submissions.empty());
            EXPECT_EQ(track.outcome, "unknown");
            EXPECT_EQ(track.detail, kLostText);
        }
    }
    EXPECT_TRUE(every_allocation_failed_once);
}

// The later events of a submission that could not be recorded at all are not taken for a new
// one of the track being fed when they come.
TEST(UploadOutcomes, ALostSubmissionsLaterEventsStayOffOtherTracks) {
    UploadOutcomes outcomes;
    outcomes.FeedingTrack(1);
    ZeltSubmissionEvent queued = event(ZELT_SUBMISSION_QUEUED, kIdent);
    {
        FailingAllocations failing(1);
        UploadOutcomes::Observe(&outcomes, &queued);
        ASSERT_TRUE(failing.failed());
    }
    outcomes.FeedingTrack(2);
    std::thread upload([&outcomes] {
        ZeltSubmissionEvent uploaded = event(ZELT_SUBMISSION_UPLOADED, kIdent);
        UploadOutcomes::Observe(&outcomes, &uploaded);
    });
    upload.join();
    ZeltSubmissionEvent second = event(ZELT_SUBMISSION_QUEUED, kOtherIdent);
    UploadOutcomes::Observe(&outcomes, &second);
    outcomes.FeedingTrack(0);

    EXPECT_TRUE(outcomes.Lost(1));
    EXPECT_FALSE(outcomes.Lost(2));
    EXPECT_TRUE(outcomes.ForTrack(1).empty());
    const std::vector<Submission> fed = outcomes.ForTrack(2);
    ASSERT_EQ(fed.size(), 1u);
    EXPECT_EQ(fed[0].submit_ident, kOtherIdent);
    EXPECT_EQ(fed[0].state, ZELT_SUBMISSION_QUEUED);

    const TrackResult lost = settled(outcomes);
    EXPECT_EQ(lost.outcome, "unknown");
    EXPECT_FALSE(track_uploaded(lost));
}

}  // namespace
