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
    static void ZELT_CALL Observe(void* context, const ZeltSubmissionEvent* event);
    /* The module's observer: context is the UploadOutcomes. Called on the host thread inside
       the feeding calls and on the upload thread; records the event and returns at once. A
       null context or event, or an event smaller than this host knows, is ignored. */

    void FeedingTrack(int32_t track);
    /* The track whose feeding calls are being made (0: none): submissions that first show up
       now are that track's. */

    std::vector<Submission> ForTrack(int32_t track) const;
    /* Copies of the submissions of one track, in the order they first showed up. */
    std::vector<RetryNotice> TakeRetryNotices();
    /* The waits noted since the last call, oldest first; they are forgotten here. */

  private:
    void Take(const ZeltSubmissionEvent& event);
    /* Records event on the latest submission of its submit ident that is not final, else on a
       new one of the feeding track; a RETRYING event is also noted as a wait. */

    mutable std::mutex lock_;
    int32_t feeding_track_ = 0;
    std::vector<Submission> submissions_;
    std::vector<RetryNotice> notices_;
};

std::string describe_submission(const Submission& submission);
/* The submission in words for the report: "uploaded", "refused by the service (code 5: ...)"
   with the service's words on one line when they are not a document, "no answer from the
   service after 3 attempts", "dropped at shut-down ...", "not queued for upload: ...", "the
   upload failed in the module: " and its code in words for another failure, "still queued",
   or "state N" for a state this host does not know. */
const char* submission_result(const Submission& submission);
/* One word for scripts: "uploaded", "refused", "no answer", "failed", "not queued", "dropped",
   "queued", "retrying"; "unknown" for a state this host does not know. The text is static. */
