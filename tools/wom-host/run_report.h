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
    std::vector<Submission> submissions;
    std::vector<std::string> generators;  // per submission, its generator ("" when unknown)
};

// Fills outcome and detail of a fed track from its submissions.
void settle_outcome(TrackResult* track);

// True when the track's every fingerprint reached the service, and it had at least one.
bool track_uploaded(const TrackResult& track);

// "12.3 s".
std::string seconds_text(double seconds);
// The file's name without its folder, as the report names it.
std::string file_name_of(const std::string& path);

void print_text(const std::vector<TrackResult>& tracks, const std::string& log_path);
void print_json(const std::vector<TrackResult>& tracks, const std::string& log_path,
                bool all_uploaded);
