// What wom-host run says at the end: for every track one line, or one JSON object, saying what
// became of it: uploaded, refused and why, no answer after so many attempts, dropped at
// shut-down, not fingerprinted, no work requested, unreadable, interrupted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "upload_outcomes.h"

struct TrackResult {
    int32_t track = 0;
    std::string file;
    // "fed" while the run goes on; at the end the submissions' result for a fed track, else
    // "unreadable", "no work", "interrupted" or "not fed".
    std::string outcome;
    std::string detail;
    double stated_seconds = 0;  // the file's length as it states it
    double fed_seconds = 0;
    bool generator_failed = false;  // a generator gave up while the track was fed
    bool submission_lost = false;   // a submission could not be recorded (UploadOutcomes::Lost)
    std::vector<Submission> submissions;
    std::vector<std::string> generators;  // per submission, its generator ("" when unknown)
};

void settle_outcome(TrackResult* track);
/* Fills outcome and detail of a fed track from its submissions (generators must hold one
   entry per submission); a track whose outcome is not "fed" is left alone. None: "not
   fingerprinted". All uploaded: "uploaded". Otherwise the first submission that was not
   uploaded gives the outcome (submission_result), and the detail describes every submission,
   "; " between them, each named by its generator when there are several. A track with
   submission_lost is never "uploaded": its detail ends with kLostText, and its outcome is
   "unknown" when every submission that was recorded was uploaded. */

bool track_uploaded(const TrackResult& track);
/* True when the track's every fingerprint reached the service, and it had at least one; never
   with submission_lost. */

std::string seconds_text(double seconds);
/* One decimal and the unit: "12.3 s". */
std::string file_name_of(const std::string& path);
/* The file's name without its folder, as the report names it. */

void print_text(const std::vector<TrackResult>& tracks, const std::string& log_path);
/* One line per settled track on standard output (its number, file name, outcome in words and
   each submission's generator and submit ident), then "module log: " and log_path. Each
   track's generators hold one entry per submission. */
void print_json(const std::vector<TrackResult>& tracks, const std::string& log_path,
                bool all_uploaded);
/* The same as one JSON document on standard output, valid whatever bytes the names hold: the
   tracks with their submissions, the log's path and all_uploaded as "all_submitted". */
