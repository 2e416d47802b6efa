/*
 * Compares, copies, joins, searches and duplicates zero-terminated byte strings. The four
 * comparisons share one loop and differ only in their bound and in whether ASCII case is folded.
 * Searches and length go to the C library, while the bounded copy and append are written out here.
 * Only the duplicate allocates, and it is also the only one that accepts a null string.
 */
#include "platform/strings.h"

#include <cstring>

#include "platform/memory.h"

namespace {

int16_t sign_of(int v) {
    return static_cast<int16_t>((v > 0) - (v < 0));
}

unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

int16_t compare_bounded(const char* a, const char* b, uint32_t n, bool fold) {
    // Bytes are compared unsigned so that 0xE9 sorts after 'z' even where char is signed.
    auto ua = reinterpret_cast<const unsigned char*>(a);
    auto ub = reinterpret_cast<const unsigned char*>(b);
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char ca = fold ? ascii_lower(ua[i]) : ua[i];
        unsigned char cb = fold ? ascii_lower(ub[i]) : ub[i];
        if (ca != cb) {
            return sign_of(int(ca) - int(cb));
        }
        // Both bytes are equal here, so a zero means both strings ended together; going on would
        // read past them. A shorter string has already lost above, its zero being the smaller
        // byte.
        if (ca == 0) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

uint32_t plat_strlen(const char* s) {
    return static_cast<uint32_t>(std::strlen(s));
}

int16_t plat_strcmp(const char* a, const char* b) {
    // UINT32_MAX stands for "no bound"; the terminator is what ends the loop.
    return compare_bounded(a, b, UINT32_MAX, false);
}

int16_t plat_strncmp(const char* a, const char* b, uint32_t n) {
    return compare_bounded(a, b, n, false);
}

int16_t plat_stricmp(const char* a, const char* b) {
    return compare_bounded(a, b, UINT32_MAX, true);
}

int16_t plat_strnicmp(const char* a, const char* b, uint32_t n) {
    return compare_bounded(a, b, n, true);
}

char* plat_strncpy(char* dst, const char* src, uint32_t n) {
    uint32_t i = 0;
    for (; i < n && src[i] != '\0'; ++i) {
        dst[i] = src[i];
    }
    for (; i < n; ++i) {
        dst[i] = '\0';
    }
    return dst;
}

char* plat_strncat(char* dst, const char* src, uint32_t n) {
    // The end is found once, before its terminator is overwritten. With "ab", "cdef" and n of 2
    // the result is "abcd", and src must not overlap dst.
    char* end = dst + std::strlen(dst);
    uint32_t i = 0;
    for (; i < n && src[i] != '\0'; ++i) {
        end[i] = src[i];
    }
    end[i] = '\0';
    return dst;
}

char* plat_strchr(const char* s, int c) {
    return const_cast<char*>(std::strchr(s, c));
}

char* plat_strstr(const char* s, const char* t) {
    return const_cast<char*>(std::strstr(s, t));
}

char* plat_strdup(const char* s) {
    if (!s) {
        return nullptr;
    }
    // The extra byte makes the copy below bring the terminator along.
    uint32_t size = plat_strlen(s) + 1;
    auto copy = static_cast<char*>(plat_alloc(size));
    if (copy) {
        plat_mem_copy(copy, s, size);
    }
    return copy;
}
