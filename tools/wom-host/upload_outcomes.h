// What became of each submission, as the module reports it to its observer: recorded per track
// for wom-host's report, with the waits for an answer kept for saying so while wom-host waits.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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
    bool whole = true;  // false: memory ran out while an event of it was recorded
    bool final() const {
        return state != ZELT_SUBMISSION_QUEUED && state != ZELT_SUBMISSION_RETRYING;
    }
};

// What the report adds for a submission or track whose outcome could not all be recorded.
inline constexpr char kNotWholeText[] =
    " (wom-host ran out of memory: not all the module said of it could be kept)";
inline constexpr char kLostText[] =
    "what became of a submission could not be kept: wom-host ran out of memory";

// An attempt that got no answer, for a line while waiting.
struct RetryNotice {
    int32_t track = 0;
    int32_t attempt = 0;
    int32_t next_wait_ms = 0;
};

class UploadOutcomes {
  public:
    static void ZELT_CALL Observe(void* context, const ZeltSubmissionEvent* event) noexcept;
    /* The module's observer: context is the UploadOutcomes. Called on the host thread inside
       the feeding calls and on the upload thread; records the event and returns at once. A
       null context or event, or an event smaller than this host knows, is ignored. Nothing
       is thrown into the module: when memory runs out, what cannot be recorded is marked (a
       submission not whole, or the track's Lost) instead. */

    void FeedingTrack(int32_t track);
    /* The track (not negative) whose feeding calls are being made on this thread (0: none):
       submissions that first show up now are that track's. Throws std::bad_alloc when memory
       runs out. */

    std::vector<Submission> ForTrack(int32_t track) const;
    /* Copies of the submissions of one track, in the order they first showed up. */
    bool Lost(int32_t track) const;
    /* True when a submission of the track could not be recorded at all (memory ran out at its
       first event), so what became of it is not known. */
    std::vector<RetryNotice> TakeRetryNotices();
    /* The waits noted since the last call, oldest first; they are forgotten here. */

  private:
    void Take(const ZeltSubmissionEvent& event);
    /* Records event on the latest submission of its submit ident that is not final, else, for
       a submission's first event (QUEUED, or FAILED when the queue had no room) made inside a
       feeding call, on a new one of the feeding track; any other event of an ident not known
       is one of a submission that could not be recorded, and is dropped. A RETRYING event is
       also noted as a wait. Throws std::bad_alloc, or std::system_error from the lock, with
       nothing changed. */
    void KeepLost(const ZeltSubmissionEvent& event) noexcept;
    /* What Take could not record, kept without allocating: the event's numbers on its
       submission, which is marked not whole, or, for a first event, the feeding track marked
       Lost. */
    Submission* Latest(const char* ident);
    /* The latest submission of ident that is not final, or null; lock_ is held. */
    bool StartsSubmission(const ZeltSubmissionEvent& event) const;
    /* Whether the event can be a submission's first one; lock_ is held. */

    mutable std::mutex lock_;
    int32_t feeding_track_ = 0;
    std::thread::id feeding_thread_;
    std::vector<Submission> submissions_;
    std::vector<RetryNotice> notices_;
    std::vector<char> lost_;  // by track, sized by FeedingTrack so marking allocates nothing
};

std::string describe_submission(const Submission& submission);
/* The submission in words for the report: "uploaded", "refused by the service (code 5: ...)"
   with the service's words on one line when they are not a document, "no answer from the
   service after 3 attempts", "dropped at shut-down ...", "not queued for upload: ...", "the
   upload failed in the module: " and its code in words for another failure, "still queued",
   or "state N" for a state this host does not know; for a submission not whole, followed by
   kNotWholeText. */
const char* submission_result(const Submission& submission);
/* One word for scripts: "uploaded", "refused", "no answer", "failed", "not queued", "dropped",
   "queued", "retrying"; "unknown" for a state this host does not know. The text is static. */
