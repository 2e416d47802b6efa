// Exponentiation in the key-agreement group, p = 2^784 - 1204157, without LibTomMath's general
// path: numbers are 98-byte big-endian strings, nothing is allocated, and the time taken and
// the memory touched depend on neither the base nor the exponent (the service's key lives long).
#pragma once

#include <cstdint>

inline constexpr uint32_t kP784Bits = 784;
inline constexpr uint32_t kP784Bytes = 98;
inline constexpr uint32_t kP784Offset = 1204157;  // p = 2^784 - kP784Offset

// The ways the routines can do their arithmetic. p784_power and p784_generator_power take the
// fastest this processor has; every path stays built so tests and fuzzers can hold each one
// against the others.
enum class P784Path : uint8_t {
    kNarrow,    // 32-bit limbs, plain C++: what builds without a 128-bit integer type run
    kPortable,  // 64-bit limbs, plain C++
    kX64,       // 64-bit limbs with x86-64 multiply-accumulate
    kAdx,       // kX64 with MULX/ADCX/ADOX products and reduction
};

bool p784_is_modulus(const uint8_t* prime, uint32_t length);
/* Whether prime (length bytes, big-endian, leading zeros allowed) is this p: the routines
   below serve that modulus only. */

void p784_power(const uint8_t* base, const uint8_t* exponent, uint8_t* out);
/* out = base^exponent mod p, fully reduced. base is any value below 2^784, exponent any value;
   each is kP784Bytes bytes, as is out (which may be one of them). */

void p784_generator_power(const uint8_t* exponent, uint8_t* out);
/* out = g^exponent mod p for the group's generator, using tables of its powers made on first
   use (safe from several threads at once) and kept for the process. */

bool p784_path_available(P784Path path);
/* Whether this build and processor can run path. */
P784Path p784_best_path();
/* The path p784_power and p784_generator_power take. */
void p784_power_on(P784Path path, const uint8_t* base, const uint8_t* exponent, uint8_t* out);
/* As p784_power on the given path; a path that is not available runs as kPortable. */
void p784_generator_power_on(P784Path path, const uint8_t* exponent, uint8_t* out);
/* As p784_generator_power on the given path, with that path's own tables. */
