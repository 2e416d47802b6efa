// What the queue tells the host's observer about one submission: the event of the SDK's
// upload-outcome table, made from the job and the step it reached.
#pragma once

#include <cstdint>

#include "zelt/module.h"

class TrackSubmit;

// The parts of an event that are not the job's own.
struct SubmissionOutcome {
    int32_t state = 0;  // ZELT_SUBMISSION_*
    int32_t attempt = 0;
    uint32_t code = 0;
    int32_t next_wait_ms = 0;
    bool with_answer = false;  // service code and text from the job's last failed upload
};

ZeltSubmissionEvent submission_event(const TrackSubmit& job, const SubmissionOutcome& outcome);
/* The event for job: its submit ident ("" without one) and, with_answer, the service's code and
   answer it kept; the texts point into the job and live as long as it does unchanged. */
