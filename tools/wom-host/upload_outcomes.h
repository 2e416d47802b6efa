// What became of each submission, as the module reports it to its observer: recorded per track
// for wom-host's report, with the waits for an answer kept for saying so while wom-host waits.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zelt/module.h"

struct Submission {
    std::string submit_ident;
    int32_t track = 0;
    int32_t state = ZELT_SUBMISSION_QUEUED;  // the latest event's
    bool queued = false;                     // the queue took it
    int32_t unanswered = 0;                  // attempts that got no answer
    int32_t attempt = 0;
    uint32_t code = 0;
    int32_t service_code = 0;
    std::string service_text;
    bool final() const {
        return state != ZELT_SUBMISSION_QUEUED && state != ZELT_SUBMISSION_RETRYING;
    }
};

// An attempt that got no answer, for a line while waiting.
struct RetryNotice {
    int32_t track = 0;
    int32_t attempt = 0;
    int32_t next_wait_ms = 0;
};

class UploadOutcomes {
  public:
    // The module's observer: context is the UploadOutcomes. Called on the host thread inside
    // the feeding calls and on the upload thread; returns at once.
    static void ZELT_CALL Observe(void* context, const ZeltSubmissionEvent* event);

    // The track whose feeding calls are being made (0: none): submissions that first show up
    // now are that track's.
    void FeedingTrack(int32_t track);

    // The submissions of one track, in the order they first showed up.
    std::vector<Submission> ForTrack(int32_t track) const;
    // The waits noted since the last call, oldest first.
    std::vector<RetryNotice> TakeRetryNotices();

  private:
    void Take(const ZeltSubmissionEvent& event);

    mutable std::mutex lock_;
    int32_t feeding_track_ = 0;
    std::vector<Submission> submissions_;
    std::vector<RetryNotice> notices_;
};

// The submission in words: "uploaded", "refused by the service: ... (code 5)", "no answer from
// the service after 3 attempts", ...
std::string describe_submission(const Submission& submission);
// One word for scripts: "uploaded", "refused", "no answer", "failed", "not queued", "dropped",
// "queued", "retrying".
const char* submission_result(const Submission& submission);
