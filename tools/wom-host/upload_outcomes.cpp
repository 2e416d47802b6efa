#include "upload_outcomes.h"

#include "codes/code_names.h"

namespace {

// The numbers of the event on the submission it is of; allocates nothing.
void apply_numbers(const ZeltSubmissionEvent& event, Submission* submission) {
    submission->state = event.state;
    submission->attempt = event.attempt;
    submission->code = event.code;
    submission->service_code = event.service_code;
    if (event.state == ZELT_SUBMISSION_QUEUED) {
        submission->queued = true;
    }
    if (event.state == ZELT_SUBMISSION_RETRYING) {
        submission->unanswered = event.attempt;
    }
}

const char* ident_of(const ZeltSubmissionEvent& event) {
    return event.submit_ident != nullptr ? event.submit_ident : "";
}

}  // namespace

void ZELT_CALL UploadOutcomes::Observe(void* context, const ZeltSubmissionEvent* event) noexcept {
    // Fields added to the event later are not read; a shorter one is not one this host knows.
    if (context == nullptr || event == nullptr || event->size < sizeof(ZeltSubmissionEvent)) {
        return;
    }
    auto* self = static_cast<UploadOutcomes*>(context);
    // The module calls from its own code, on its upload thread too: an exception must not
    // unwind through it.
    try {
        self->Take(*event);
    } catch (...) {
        self->KeepLost(*event);
    }
}

void UploadOutcomes::FeedingTrack(int32_t track) {
    std::lock_guard<std::mutex> guard(lock_);
    if (static_cast<size_t>(track) >= lost_.size()) {
        lost_.resize(static_cast<size_t>(track) + 1, 0);
    }
    feeding_track_ = track;
    feeding_thread_ = std::this_thread::get_id();
}

Submission* UploadOutcomes::Latest(const char* ident) {
    for (auto it = submissions_.rbegin(); it != submissions_.rend(); ++it) {
        if (it->submit_ident == ident && !it->final()) {
            return &*it;
        }
    }
    return nullptr;
}

bool UploadOutcomes::StartsSubmission(const ZeltSubmissionEvent& event) const {
    // The module makes a submission's first event inside the feeding call that made it.
    return (event.state == ZELT_SUBMISSION_QUEUED || event.state == ZELT_SUBMISSION_FAILED) &&
           feeding_track_ != 0 && feeding_thread_ == std::this_thread::get_id();
}

void UploadOutcomes::Take(const ZeltSubmissionEvent& event) {
    // Everything that allocates comes before anything is changed.
    std::string text = event.service_text != nullptr ? event.service_text : "";
    std::lock_guard<std::mutex> guard(lock_);
    Submission* submission = Latest(ident_of(event));
    if (submission == nullptr) {
        if (!StartsSubmission(event)) {
            return;  // of a submission whose first event could not be kept
        }
        Submission made;
        made.submit_ident = ident_of(event);
        made.track = feeding_track_;
        submissions_.push_back(std::move(made));
        submission = &submissions_.back();
    }
    if (event.state == ZELT_SUBMISSION_RETRYING) {
        notices_.push_back(RetryNotice{submission->track, event.attempt, event.next_wait_ms});
    }
    apply_numbers(event, submission);
    submission->service_text = std::move(text);
}

void UploadOutcomes::KeepLost(const ZeltSubmissionEvent& event) noexcept {
    try {
        std::lock_guard<std::mutex> guard(lock_);
        if (Submission* submission = Latest(ident_of(event))) {
            apply_numbers(event, submission);
            submission->service_text.clear();
            submission->whole = false;
        } else if (StartsSubmission(event) && static_cast<size_t>(feeding_track_) < lost_.size()) {
            lost_[static_cast<size_t>(feeding_track_)] = 1;
        }
    } catch (...) {
        // Only the lock can throw here, and without it nothing can be marked.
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

bool UploadOutcomes::Lost(int32_t track) const {
    std::lock_guard<std::mutex> guard(lock_);
    return track >= 0 && static_cast<size_t>(track) < lost_.size() &&
           lost_[static_cast<size_t>(track)] != 0;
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

namespace {

std::string describe_whole(const Submission& submission) {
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

}  // namespace

std::string describe_submission(const Submission& submission) {
    std::string words = describe_whole(submission);
    return submission.whole ? words : words + kNotWholeText;
}
