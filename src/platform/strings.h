// Narrow (8-bit) string helpers. Comparisons return exactly -1, 0 or +1.
#pragma once

#include <cstdint>

// Whether s holds at least one character: a null text and an empty one both count as none, as
// every optional field of a record or a host's answer is read.
inline bool plat_has_text(const char* s) {
    return s != nullptr && s[0] != '\0';
}
// The same for a wide (UTF-16) text.
inline bool plat_has_text(const char16_t* s) {
    return s != nullptr && s[0] != 0;
}

uint32_t plat_strlen(const char* s);
/* strlen of s, which must not be null. */
int16_t plat_strcmp(const char* a, const char* b);
/* strcmp of a and b (neither null) by unsigned bytes. */
int16_t plat_strncmp(const char* a, const char* b, uint32_t n);
/* As plat_strcmp over at most n bytes. */
int16_t plat_stricmp(const char* a, const char* b);
/* As plat_strcmp with ASCII letters folded to lower case; other bytes compare as they are. */
int16_t plat_strnicmp(const char* a, const char* b, uint32_t n);
/* As plat_stricmp over at most n bytes. */
char* plat_strncpy(char* dst, const char* src, uint32_t n);
/* Copies src into the caller's dst of n bytes and zero-fills the rest of n; dst is left
   unterminated when src has n or more characters. Returns dst. */
char* plat_strncat(char* dst, const char* src, uint32_t n);
/* Appends at most n characters of src to dst and always terminates: dst needs room for
   strlen(dst) + n + 1. Returns dst. */
char* plat_strchr(const char* s, int c);
/* strchr: the first c in s (its terminator when c is 0), pointing into s; null when absent. */
char* plat_strstr(const char* s, const char* t);
/* strstr: the first t in s, pointing into s; s itself for an empty t; null when absent. */
char* plat_strdup(const char* s);
/* A copy of s from plat_alloc, the caller's to free with plat_free; null for a null s or
   when allocation fails. */
