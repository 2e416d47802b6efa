// Number parsing with C library semantics on 32-bit values (overflow saturates), the C
// library's per-thread pseudo-random generator and the C-locale character classes.
#pragma once

#include <cstdint>

int32_t plat_strtol(const char* text, const char** end, int base);
/* Reads a signed number from text (not null) as strtol does: leading white space, a sign, for
   base 16 or 0 a "0x" prefix, for base 0 a leading 0 meaning octal, then digits of base (2 to
   36, or 0). A value past the 32-bit range saturates at INT32_MIN or INT32_MAX. *end, when end
   is given, points after the last digit read, or at text when there was none or base is out of
   range (the result is then 0). Nothing is allocated; there is no error code. */
uint32_t plat_strtoul(const char* text, const char** end, int base);
/* As plat_strtol for an unsigned number: a minus sign negates it modulo 2^32, as strtoul
   does, and a magnitude past 0xFFFFFFFF saturates at UINT32_MAX. */
int32_t plat_atol(const char* text);
/* plat_strtol(text, nullptr, 10). */
uint32_t plat_atoul(const char* text);
/* plat_strtoul(text, nullptr, 10). */

int plat_rand();
/* The next of the calling thread's pseudo-random numbers, 0 to 32767; each thread's sequence
   starts as if seeded with 1. Not for keys: the cipher code has its own source. */
void plat_srand(uint32_t seed);
/* Restarts the calling thread's sequence from seed. */

int plat_isalnum(int c);
/* The C-locale classes, whatever the process locale: non-zero for an ASCII letter or digit, */
int plat_isdigit(int c);
/* '0' to '9', */
int plat_isxdigit(int c);
/* a hex digit of either case, */
int plat_isspace(int c);
/* or space, \t, \n, \v, \f, \r; 0 for anything else, bytes over 0x7F included. */
