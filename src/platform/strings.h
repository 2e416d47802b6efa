// Narrow (8-bit) string helpers. Comparisons return exactly -1, 0 or +1.
#pragma once

#include <cstdint>

uint32_t plat_strlen(const char* s);
int16_t plat_strcmp(const char* a, const char* b);
int16_t plat_strncmp(const char* a, const char* b, uint32_t n);
int16_t plat_stricmp(const char* a, const char* b);
int16_t plat_strnicmp(const char* a, const char* b, uint32_t n);
// Zero-fills the rest of n; leaves dst unterminated when src has n or more characters.
char* plat_strncpy(char* dst, const char* src, uint32_t n);
// Always terminates: dst needs room for strlen(dst) + n + 1.
char* plat_strncat(char* dst, const char* src, uint32_t n);
char* plat_strchr(const char* s, int c);
char* plat_strstr(const char* s, const char* t);
// A copy from plat_alloc, freed with plat_free; null for a null s or when allocation fails.
char* plat_strdup(const char* s);
