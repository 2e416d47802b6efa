// The process-wide random source every key, iv and private exponent is drawn from. Output comes
// from the operating system's generator combined with an MD5 pool; stirring adds to the pool but
// cannot decide what is drawn. Safe to call from several threads at once.
#pragma once

#include <cstdint>

#include "platform/checked.h"

WOM_WUR uint32_t rand_stir(const uint8_t* data, uint32_t length);
/* Mixes length bytes of data into the pool. kRandBadArgument for null data or length 0. */
WOM_WUR uint32_t rand_bytes(uint8_t* out, uint32_t count);
/* Fills count bytes. kRandBadArgument for a null out or count 0 (nothing written);
   kRandSystemFailure, with all count bytes zeroed, when the system generator fails. */
