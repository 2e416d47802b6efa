// base^exponent mod p for the key agreement, on 98-byte big-endian values: the dedicated
// routines of p784.h when the group's prime is their p (the shipped setting), which neither
// allocate nor take a time that depends on the values; LibTomMath's general path for any other
// prime a build may be given.
#pragma once

#include <cstdint>

#include "crypto/group.h"
#include "platform/checked.h"

WOM_WUR uint32_t dh_power(const uint8_t base[kDhPrimeLength],
                          const uint8_t exponent[kDhPrimeLength], uint8_t out[kDhPrimeLength]);
/* out = base^exponent mod p, fully reduced; base is any value below p, exponent any value, out
   may be either. kDhMathFailure (the general path only: LibTomMath ran out of memory), else
   kCryptOk. */

WOM_WUR uint32_t dh_generator_power(const uint8_t exponent[kDhPrimeLength],
                                    uint8_t out[kDhPrimeLength]);
/* out = g^exponent mod p for the group's generator; the codes of dh_power. */

WOM_WUR uint32_t dh_power_general(const uint8_t base[kDhPrimeLength],
                                  const uint8_t exponent[kDhPrimeLength],
                                  uint8_t out[kDhPrimeLength]);
/* dh_power on LibTomMath's general path whatever the prime, so tests can hold the dedicated
   routines against it. The codes of dh_power. */

bool dh_group_is_dedicated();
/* Whether the group's prime is the one the dedicated routines serve. */
