// What a request's parameter text asks of a chromaprint generator.
#pragma once

#include <cstdint>

#include "checked.h"

inline constexpr int32_t kParametersOk = 0;
inline constexpr int32_t kParametersBad = 1;

// How much audio a fingerprint covers unless the request says otherwise, and the least and most
// a request may ask for: the library makes its first fingerprint item from about 2.7 s of
// audio, and a CD holds at most 80 minutes.
inline constexpr int32_t kDefaultLengthSeconds = 120;
inline constexpr int32_t kMinLengthSeconds = 3;
inline constexpr int32_t kMaxLengthSeconds = 80 * 60;

struct GeneratorParameters {
    int32_t length_seconds = kDefaultLengthSeconds;
};

WOM_WUR int32_t parse_generator_parameters(const char* text, GeneratorParameters* out);
/* Reads text, a list of "key=value" items separated by ';' (null or empty: the defaults). The
   one key is "length", whole seconds from kMinLengthSeconds to kMaxLengthSeconds in decimal
   digits, given at most once. kParametersOk with *out filled; kParametersBad for a null out or
   anything else (an unknown or repeated key, an empty item, a trailing ';', a missing, signed,
   non-decimal or out-of-range value), *out then unchanged. */
