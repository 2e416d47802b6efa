// Exponentiation in the key-agreement group, p = 2^784 - 1204157, without LibTomMath's general
// path: numbers are 98-byte big-endian strings, nothing is allocated, and the time taken and
// the memory touched depend on neither the base nor the exponent (the service's key lives long).
#pragma once

#include <cstdint>

inline constexpr uint32_t kP784Bits = 784;
inline constexpr uint32_t kP784Bytes = 98;
inline constexpr uint32_t kP784Offset = 1204157;  // p = 2^784 - kP784Offset

bool p784_is_modulus(const uint8_t* prime, uint32_t length);
/* Whether prime (length bytes, big-endian, leading zeros allowed) is this p: the routines
   below serve that modulus only. */

void p784_power(const uint8_t* base, const uint8_t* exponent, uint8_t* out);
/* out = base^exponent mod p, fully reduced. base is any value below 2^784, exponent any value;
   each is kP784Bytes bytes, as is out (which may be one of them). */

void p784_generator_power(const uint8_t* exponent, uint8_t* out);
/* out = g^exponent mod p for the group's generator, using a table of its powers made on first
   use (safe from several threads at once) and kept for the process. */

void p784_power_narrow(const uint8_t* base, const uint8_t* exponent, uint8_t* out);
/* As p784_power on 32-bit limbs. Builds without a 128-bit integer type take this path for the
   functions above; it exists in every build so tests hold both paths against each other. */
void p784_generator_power_narrow(const uint8_t* exponent, uint8_t* out);
/* As p784_generator_power on 32-bit limbs. */
