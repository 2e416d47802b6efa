#include "upload_outcomes.h"

#include "codes/code_names.h"

void ZELT_CALL UploadOutcomes::Observe(void* context, const ZeltSubmissionEvent* event) {
    // Fields added to the event later are not read; a shorter one is not one this host knows.
    if (context == nullptr || event == nullptr || event->size < sizeof(ZeltSubmissionEvent)) {
        return;
    }
    static_cast<UploadOutcomes*>(context)->Take(*event);
}

void UploadOutcomes::FeedingTrack(int32_t track) {
    std::lock_guard<std::mutex> guard(lock_);
    feeding_track_ = track;
}

void UploadOutcomes::Take(const ZeltSubmissionEvent& event) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string ident = event.submit_ident != nullptr ? event.submit_ident : "";
    Submission* submission = nullptr;
    for (auto it = submissions_.rbegin(); it != submissions_.rend(); ++it) {
        if (it->submit_ident == ident && !it->final()) {
            submission = &*it;
            break;
        }
    }
    if (submission == nullptr) {
        // First seen inside a feeding call: QUEUED, or FAILED when the queue had no room.
        submissions_.push_back(Submission{});
        submission = &submissions_.back();
        submission->submit_ident = ident;
        submission->track = feeding_track_;
    }
    submission->state = event.state;
    submission->attempt = event.attempt;
    submission->code = event.code;
    submission->service_code = event.service_code;
    submission->service_text = event.service_text != nullptr ? event.service_text : "";
    if (event.state == ZELT_SUBMISSION_QUEUED) {
        submission->queued = true;
    }
    if (event.state == ZELT_SUBMISSION_RETRYING) {
        submission->unanswered = event.attempt;
        notices_.push_back(RetryNotice{submission->track, event.attempt, event.next_wait_ms});
    }
}

std::vector<Submission> UploadOutcomes::ForTrack(int32_t track) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Submission> found;
    for (const Submission& submission : submissions_) {
        if (submission.track == track) {
            found.push_back(submission);
        }
    }
    return found;
}

std::vector<RetryNotice> UploadOutcomes::TakeRetryNotices() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<RetryNotice> taken;
    taken.swap(notices_);
    return taken;
}

namespace {

// The service's words for a line of the report: its whitespace runs as single spaces, cut
// short; an answer document says no more than its code does, so it is left out.
std::string one_line(const std::string& text) {
    constexpr size_t kMostChars = 160;
    std::string line;
    for (char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (space && (line.empty() || line.back() == ' ')) {
            continue;
        }
        line += space ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    if (!line.empty() && line.front() == '<') {
        return {};
    }
    return line.size() > kMostChars ? line.substr(0, kMostChars) + "..." : line;
}

std::string attempts_text(int32_t attempts) {
    return std::to_string(attempts) + (attempts == 1 ? " attempt" : " attempts");
}

// A FAILED that came after attempts without an answer is the last of them getting none too.
bool failed_unanswered(const Submission& submission) {
    return submission.state == ZELT_SUBMISSION_FAILED && submission.queued &&
           submission.unanswered > 0 && submission.attempt > submission.unanswered;
}

}  // namespace

const char* submission_result(const Submission& submission) {
    switch (submission.state) {
        case ZELT_SUBMISSION_QUEUED:
            return "queued";
        case ZELT_SUBMISSION_RETRYING:
            return "retrying";
        case ZELT_SUBMISSION_UPLOADED:
            return "uploaded";
        case ZELT_SUBMISSION_REFUSED:
            return "refused";
        case ZELT_SUBMISSION_DROPPED:
            return "dropped";
        case ZELT_SUBMISSION_FAILED:
            if (!submission.queued) {
                return "not queued";
            }
            return failed_unanswered(submission) ? "no answer" : "failed";
    }
    return "unknown";
}

std::string describe_submission(const Submission& submission) {
    switch (submission.state) {
        case ZELT_SUBMISSION_QUEUED:
            return "still queued";
        case ZELT_SUBMISSION_RETRYING:
            return "no answer from the service after " + attempts_text(submission.unanswered) +
                   "; still waiting to be tried again";
        case ZELT_SUBMISSION_UPLOADED:
            return "uploaded";
        case ZELT_SUBMISSION_REFUSED: {
            const std::string said = one_line(submission.service_text);
            return "refused by the service (code " + std::to_string(submission.service_code) +
                   (said.empty() ? "" : ": " + said) + ")";
        }
        case ZELT_SUBMISSION_DROPPED:
            return submission.unanswered > 0
                       ? "dropped at shut-down, after " + attempts_text(submission.unanswered) +
                             " without an answer"
                       : "dropped at shut-down before it was uploaded";
        case ZELT_SUBMISSION_FAILED:
            if (!submission.queued) {
                return "not queued for upload: the module's upload queue was full";
            }
            if (failed_unanswered(submission)) {
                return "no answer from the service after " + attempts_text(submission.attempt);
            }
            return std::string("the upload failed in the module: ") +
                   code_text(submission.code).text;
    }
    return "state " + std::to_string(submission.state);
}
