// The field's product and reduction with MULX, ADCX and ADOX, for x86-64 processors that have
// them (chosen at run time: p784.cpp asks p784_adx_supported). Two carry chains run through one
// pass, so each partial product costs three instructions; like the rest of the field code,
// nothing here branches on or indexes by a value. Elsewhere only p784_adx_supported exists and
// says no.
#pragma once

#include <cstdint>

inline constexpr uint32_t kP784AdxLimbs = 13;  // 64-bit limbs of a residue

bool p784_adx_supported();
/* Whether this build has the routines below and this processor the instructions they use. */

#if defined(__GNUC__) && defined(__x86_64__)
#define WOM_P784_HAS_ADX 1

void p784_adx_product(const uint64_t a[kP784AdxLimbs], const uint64_t b[kP784AdxLimbs],
                      uint64_t t[2 * kP784AdxLimbs]);
/* t = a * b in full; a and b below 2^784 + 2^44, least significant limb first. Only when
   p784_adx_supported(). */

void p784_adx_square(const uint64_t a[kP784AdxLimbs], uint64_t t[2 * kP784AdxLimbs]);
/* t = a * a in full, each cross product made once; a below 2^784 + 2^44. Only when
   p784_adx_supported(). */

void p784_adx_fold(const uint64_t t[2 * kP784AdxLimbs], uint64_t r[kP784AdxLimbs]);
/* r congruent to t modulo p and below 2^784 + 2^44 (one conditional subtraction of p short of
   fully reduced), for t below 2^1569: a product of two such values. Only when
   p784_adx_supported(). */
#else
#define WOM_P784_HAS_ADX 0
#endif
