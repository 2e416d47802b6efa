// Conversions between a narrow code page and UTF-16, shaped like the system converters
// (MultiByteToWideChar / WideCharToMultiByte without flags) so that a Windows build can pass
// straight through. On POSIX every ANSI code page is UTF-8.
#pragma once

#include <cstdint>

#include "platform/checked.h"

inline constexpr uint32_t kCodePageAnsi = 0;        // the process ANSI code page
inline constexpr uint32_t kCodePageThreadAnsi = 3;  // the calling thread's ANSI code page
inline constexpr uint32_t kCodePageUtf8 = 65001;

WOM_WUR int32_t os_multibyte_to_wide(uint32_t code_page, const char* text, int32_t length,
                                     char16_t* output, int32_t capacity);
/* length -1 converts through the terminator (which is then counted); otherwise exactly length
   units. A null output or a capacity of 0 only measures. Returns the units written (or
   needed); 0 on failure: an unknown code page, an empty or null input, or an output too small
   (nothing is written past capacity). Invalid byte sequences decode to U+FFFD. */

WOM_WUR int32_t os_wide_to_multibyte(uint32_t code_page, const char16_t* text, int32_t length,
                                     char* output, int32_t capacity, bool* used_default);
/* As above in the other direction. A unit the code page cannot express (an unpaired
   surrogate) becomes '?', and used_default (when given) tells whether that happened. */
