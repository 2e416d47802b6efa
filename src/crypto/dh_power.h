// base^exponent mod modulus for the key agreement: the dedicated routine of p784.h when the
// modulus is its p and both numbers fit its 98 bytes, LibTomMath's mp_exptmod otherwise.
#pragma once

#include <tommath.h>

#include "platform/checked.h"

WOM_WUR mp_err dh_power(const mp_int* base, const mp_int* exponent, const mp_int* modulus,
                        mp_int* out);
/* All four numbers are initialised by the caller; out may be base or exponent. Returns MP_OKAY,
   or mp_exptmod's error (MP_VAL for a negative exponent or modulus, MP_MEM) on its path. */
