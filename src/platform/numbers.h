// Number parsing with C library semantics on 32-bit values (overflow saturates), the C
// library's per-thread pseudo-random generator and the C-locale character classes.
#pragma once

#include <cstdint>

int32_t plat_strtol(const char* text, const char** end, int base);
uint32_t plat_strtoul(const char* text, const char** end, int base);
int32_t plat_atol(const char* text);
uint32_t plat_atoul(const char* text);

// 0 to 32767; the state belongs to the calling thread and starts as if seeded with 1.
int plat_rand();
void plat_srand(uint32_t seed);

int plat_isalnum(int c);
int plat_isdigit(int c);
int plat_isxdigit(int c);
int plat_isspace(int c);
