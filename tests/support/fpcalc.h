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

FpcalcOutput run_fpcalc(const std::string& path, int32_t length_seconds, bool raw);
/* fpcalc -length length_seconds [-raw] path (a path without a single quote), run to its end;
   its error output is dropped. The fingerprint is empty when it printed no FINGERPRINT= line,
   the last one when it printed several. */

// The exit code 1.5.1 gives a file that ends before the length: its reader takes the decoder's
// end of file for a read error, yet the fingerprint it prints is complete.
inline constexpr int kFpcalcEndedEarlyStatus = 3 << 8;

std::vector<uint32_t> parse_raw_fingerprint(const std::string& text);
/* "1,2,3" as numbers; an empty item or one that is not wholly a decimal number ends the list.
   Values are cut to 32 bits. */
