/*
 * Turns the results of a run into the report on standard output, as text or as JSON.
 * settle_outcome comes first: it replaces the interim outcome "fed" with a final one worked out
 * from the track's submissions, and writes the detail that goes with it. print_text and print_json
 * only read those fields, so a track that was not settled would be reported as it stands. Nothing
 * is kept between calls.
 */
#include "run_report.h"

#include <cstdio>
#include <filesystem>

#include "json_text.h"

std::string seconds_text(double seconds) {
    // snprintf cuts a number too long for the buffer and still ends the text, so an absurd length
    // cannot overrun it.
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f s", seconds);
    return text;
}

std::string file_name_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

namespace {

// The sentence of a settled track, as the text line says it.
std::string sentence(const TrackResult& track) {
    if (track.outcome == "uploaded") {
        return "uploaded";
    }
    if (track.outcome == "no work") {
        return "no work requested" + (track.detail.empty() ? "" : " (" + track.detail + ")");
    }
    // The detail of such a track already describes its submissions or the loss, so putting the
    // outcome in front would say it twice.
    if (!track.submissions.empty() || track.submission_lost) {
        return track.detail;
    }
    return track.outcome + (track.detail.empty() ? "" : " (" + track.detail + ")");
}

}  // namespace

void settle_outcome(TrackResult* track) {
    if (track->outcome != "fed") {
        return;
    }
    // A lost submission means a fingerprint was made, so such a track must not end as "not
    // fingerprinted" even with an empty list.
    if (track->submissions.empty() && !track->submission_lost) {
        track->outcome = "not fingerprinted";
        track->detail =
            track->generator_failed
                ? "a generator failed after " + seconds_text(track->fed_seconds)
                : "no fingerprint was made of the " + seconds_text(track->fed_seconds) + " fed";
        return;
    }
    if (track_uploaded(*track)) {
        track->outcome = "uploaded";
        track->detail.clear();
        return;
    }
    // The first submission that did not get there says what the track's outcome is; with
    // several generators each is named.
    const bool several = track->submissions.size() > 1;
    // The separators below depend on whether detail is still empty, so old text has to go first.
    track->detail.clear();
    // For example, generator A uploaded and B refused with service code 5 gives outcome "refused"
    // and detail "A: uploaded; B: refused by the service (code 5)".
    for (size_t i = 0; i < track->submissions.size(); ++i) {
        const Submission& submission = track->submissions[i];
        // "fed" doubles as the mark that no failure was found yet. submission_result never returns
        // "fed", so the first failure sticks and later ones add only to the detail.
        if (track->outcome == "fed" && submission.state != ZELT_SUBMISSION_UPLOADED) {
            track->outcome = submission_result(submission);
        }
        if (!track->detail.empty()) {
            track->detail += "; ";
        }
        const std::string& generator = track->generators[i];
        if (several) {
            track->detail += (generator.empty() ? "a generator" : generator) + ": ";
        }
        track->detail += describe_submission(submission);
    }
    if (track->submission_lost) {
        // Still "fed" here means that no recorded submission fell short, or none was recorded; the
        // lost one's fate cannot be told.
        if (track->outcome == "fed") {
            track->outcome = "unknown";
        }
        track->detail += (track->detail.empty() ? "" : "; ") + std::string(kLostText);
    }
}

bool track_uploaded(const TrackResult& track) {
    if (track.submission_lost) {
        return false;
    }
    for (const Submission& submission : track.submissions) {
        if (submission.state != ZELT_SUBMISSION_UPLOADED) {
            return false;
        }
    }
    // The loop also passes when there is nothing to check, so an empty list has to be turned down
    // here.
    return !track.submissions.empty();
}

void print_text(const std::vector<TrackResult>& tracks, const std::string& log_path) {
    for (const TrackResult& track : tracks) {
        std::printf("track %d  %s  %s", track.track, file_name_of(track.file).c_str(),
                    sentence(track).c_str());
        if (!track.submissions.empty()) {
            std::printf("  [");
            for (size_t i = 0; i < track.submissions.size(); ++i) {
                // An unknown generator is empty and takes its space with it, leaving the ident
                // alone between the commas.
                std::printf("%s%s%s%s", i ? ", " : "", track.generators[i].c_str(),
                            track.generators[i].empty() ? "" : " ",
                            track.submissions[i].submit_ident.c_str());
            }
            std::printf("]");
        }
        std::printf("\n");
    }
    std::printf("module log: %s\n", log_path.c_str());
}

void print_json(const std::vector<TrackResult>& tracks, const std::string& log_path,
                bool all_uploaded) {
    std::printf("{\"tracks\": [");
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TrackResult& track = tracks[i];
        std::printf("%s\n  {\"track\": %d, \"file\": %s, ", i ? "," : "", track.track,
                    json_quote(track.file).c_str());
        // An extra member, present only for a name that is not UTF-8; a reader of the JSON must
        // not count on finding it.
        if (!is_utf8(track.file)) {
            std::printf("\"file_hex\": \"%s\", ", hex_bytes(track.file).c_str());
        }
        std::printf(
            "\"seconds\": %.2f, \"fed_seconds\": %.2f, \"outcome\": %s, \"detail\": %s, "
            "\"submissions\": [",
            track.stated_seconds, track.fed_seconds, json_quote(track.outcome).c_str(),
            json_quote(track.detail).c_str());
        for (size_t j = 0; j < track.submissions.size(); ++j) {
            const Submission& submission = track.submissions[j];
            // Result and detail come from the same two functions settle_outcome uses, so they
            // agree with the track's own outcome and detail.
            std::printf(
                "%s{\"generator\": %s, \"submit_ident\": %s, \"result\": %s, \"detail\": %s, "
                "\"attempts\": %d, \"service_code\": %d, \"service_text\": %s, \"code\": %u}",
                j ? ", " : "", json_quote(track.generators[j]).c_str(),
                json_quote(submission.submit_ident).c_str(),
                json_quote(submission_result(submission)).c_str(),
                json_quote(describe_submission(submission)).c_str(), submission.attempt,
                submission.service_code, json_quote(submission.service_text).c_str(),
                submission.code);
        }
        std::printf("]}");
    }
    // all_uploaded is printed as the caller passed it; it is not checked against the tracks.
    std::printf("\n], \"log\": %s, \"all_submitted\": %s}\n", json_quote(log_path).c_str(),
                all_uploaded ? "true" : "false");
}
