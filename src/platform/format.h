// Bounded printf into a caller's buffer of capacity bytes, with the C library's conversions.
#pragma once

#include <cstdarg>
#include <cstdint>

int32_t plat_format(char* buffer, uint32_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/* The length when text and terminator fit; capacity (no terminator) when the text is exactly
   capacity long; -1 (the first capacity characters, no terminator) when it is longer, or when
   the format cannot be formatted. Nothing is allocated that outlives the call. */
int32_t plat_vformat(char* buffer, uint32_t capacity, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
/* As plat_format with the arguments in args. */
