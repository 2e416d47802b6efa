// The generator's fingerprint XML: one FINGERPRINT element whose text is the compressed
// fingerprint, e.g.
//   <FINGERPRINT ALGORITHM="1" DURATION="120" SAMPLES="1323000">AQAAT0...</FINGERPRINT>
// ALGORITHM is the library's number for the algorithm, the one the compressed form itself
// records (CHROMAPRINT_ALGORITHM_DEFAULT is 1); SAMPLES counts the mono samples, at the
// fingerprinter's rate, the fingerprint was computed from; DURATION is those samples in whole
// seconds (rounded down).
#pragma once

#include <cstdint>
#include <string>

std::string fingerprint_xml(int32_t algorithm, int64_t samples, int32_t rate,
                            const std::string& fingerprint);
/* The element as text, no declaration. fingerprint is the library's base64 text, which holds
   only characters that need no escaping and is written as it is; the counts must not be
   negative and rate must be positive (DURATION divides by it). Throws std::bad_alloc when
   memory runs out. */
