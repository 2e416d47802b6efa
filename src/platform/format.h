// Bounded printf. Returns the length when text and terminator fit; capacity (no terminator)
// when the text is exactly capacity long; -1 (first capacity characters, no terminator) when
// it is longer.
#pragma once

#include <cstdarg>
#include <cstdint>

int32_t plat_format(char* buffer, uint32_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int32_t plat_vformat(char* buffer, uint32_t capacity, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
