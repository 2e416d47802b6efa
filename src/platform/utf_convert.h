// Exact UTF-16 <-> UTF-8 for names handed to and taken from the system; no system call, so the
// seams and the formatter share it. The module's own conversions (code-page rules, limits) live
// in text.h.
#pragma once

#include <cstddef>
#include <string>

bool plat_utf16_to_utf8(const char16_t* text, std::string* out) noexcept;
/* False for a null text, a lone surrogate or no memory. */
bool plat_utf8_to_utf16(const char* text, size_t length, std::u16string* out) noexcept;
/* False for malformed UTF-8 (overlong, surrogate, beyond U+10FFFF, truncated) or no memory. */
bool plat_utf8_append_lossy(const char* text, std::u16string* out) noexcept;
/* Appends the text, each malformed byte becoming U+FFFD; false only when memory runs out. */
