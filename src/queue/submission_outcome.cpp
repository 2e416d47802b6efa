#include "queue/submission_outcome.h"

#include "submit/track_submit.h"

ZeltSubmissionEvent submission_event(const TrackSubmit& job, const SubmissionOutcome& outcome) {
    ZeltSubmissionEvent event{};
    event.size = sizeof(ZeltSubmissionEvent);
    event.state = outcome.state;
    event.submit_ident = job.submit_ident() != nullptr ? job.submit_ident() : "";
    event.code = outcome.code;
    event.attempt = outcome.attempt;
    event.next_wait_ms = outcome.next_wait_ms;
    if (outcome.with_answer) {
        event.service_code = job.service_code();
        event.service_text = job.service_answer();
    }
    return event;
}
