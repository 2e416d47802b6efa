// chromaprint's own command-line tool, run on a file as a user would, for an independent
// fingerprint of the same audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FpcalcOutput {
    // The wait status (0: exited with 0), -1 when it could not be started.
    int status = -1;
    // The FINGERPRINT= value: base64 text, or comma-separated integers with raw.
    std::string fingerprint;
};

// fpcalc -length length_seconds [-raw] path; its error output is dropped.
FpcalcOutput run_fpcalc(const std::string& path, int32_t length_seconds, bool raw);

// The exit code 1.5.1 gives a file that ends before the length: its reader takes the decoder's
// end of file for a read error, yet the fingerprint it prints is complete.
inline constexpr int kFpcalcEndedEarlyStatus = 3 << 8;

// "1,2,3" as numbers; an item that is not a number ends the list.
std::vector<uint32_t> parse_raw_fingerprint(const std::string& text);
