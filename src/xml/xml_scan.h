// The parser's byte scans: the next byte equal to one, and the end of a run of name bytes.
// Where SSE2 is there (every x86-64 build) sixteen bytes are looked at per step, so a run ends
// on one branch instead of one per byte; near the end of the data, and elsewhere, byte by byte.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define WOM_XML_SCAN_SSE2 1
#else
#define WOM_XML_SCAN_SSE2 0
#endif

#include "xml/xml_byte_class.h"

#if WOM_XML_SCAN_SSE2
// The lowest set bit's index of a non-zero 16-bit mask.
inline int32_t xml_first_of(uint32_t mask) {
    return __builtin_ctz(mask);
}

// Bit i set where byte i of the sixteen at p is ch.
inline uint32_t xml_byte_mask(const char* p, char ch) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(ch))));
}

// Bit i set where byte i of the sixteen at p is no name byte (0-9, a-z, A-Z, _).
inline uint32_t xml_non_name_mask(const char* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes from 0x80 up compare as negative, below every range: none is a name byte.
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(x, _mm_set1_epi8('9' + 1)));
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i underscore = _mm_cmpeq_epi8(x, _mm_set1_epi8('_'));
    const __m128i name = _mm_or_si128(_mm_or_si128(digit, letter), underscore);
    return ~uint32_t(_mm_movemask_epi8(name)) & 0xFFFFu;
}

// Bit i set where byte i of the sixteen at p is no white space (space, \t \n \v \f \r).
inline uint32_t xml_non_space_mask(const char* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('\t' - 1)),
                                          _mm_cmplt_epi8(x, _mm_set1_epi8('\r' + 1)));
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), control);
    return ~uint32_t(_mm_movemask_epi8(space)) & 0xFFFFu;
}
#endif

// The end of a run of white space whose first byte is at from - 1. A single space (between
// attributes) is the commonest run, so the next byte is looked at before sixteen.
inline int32_t xml_space_run_end(const char* data, int32_t from, int32_t size) {
    int32_t i = from;
    if (i < size && !xml_is_space_byte(static_cast<unsigned char>(data[i]))) {
        return i;
    }
#if WOM_XML_SCAN_SSE2
    for (; size - i >= 16; i += 16) {
        const uint32_t mask = xml_non_space_mask(data + i);
        if (mask != 0) {
            return i + xml_first_of(mask);
        }
    }
#endif
    while (i < size && xml_is_space_byte(static_cast<unsigned char>(data[i]))) {
        ++i;
    }
    return i;
}

// Index of the first byte at or after from that is no white space, size when none is. Most
// calls meet no white space at all and cost one lookup, made where the call is.
__attribute__((always_inline)) inline int32_t xml_skip_space(const char* data, int32_t from,
                                                             int32_t size) {
    if (from >= size || !xml_is_space_byte(static_cast<unsigned char>(data[from]))) {
        return from;
    }
    return xml_space_run_end(data, from + 1, size);
}

// Index of the first byte at or after from that equals ch, or -1.
inline int32_t xml_find_byte(const char* data, int32_t from, int32_t size, char ch) {
    int32_t i = from;
#if WOM_XML_SCAN_SSE2
    for (; size - i >= 16; i += 16) {
        const uint32_t mask = xml_byte_mask(data + i, ch);
        if (mask != 0) {
            return i + xml_first_of(mask);
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == ch) {
            return i;
        }
    }
    return -1;
}

// Index of the first byte at or after from that is no name byte, size when all are.
inline int32_t xml_name_end(const char* data, int32_t from, int32_t size) {
    int32_t i = from;
#if WOM_XML_SCAN_SSE2
    for (; size - i >= 16; i += 16) {
        const uint32_t mask = xml_non_name_mask(data + i);
        if (mask != 0) {
            return i + xml_first_of(mask);
        }
    }
#endif
    while (i < size && xml_is_name_byte(static_cast<unsigned char>(data[i]))) {
        ++i;
    }
    return i;
}

// Index of the first byte at or after from that is stop, or -1; *seen tells whether also
// comes before it, so a value or a text is scanned for its end and its references in one pass.
inline int32_t xml_find_either(const char* data, int32_t from, int32_t size, char stop, char also,
                               bool* seen) {
    int32_t i = from;
    bool found = false;
#if WOM_XML_SCAN_SSE2
    for (; size - i >= 16; i += 16) {
        const uint32_t stops = xml_byte_mask(data + i, stop);
        const uint32_t others = xml_byte_mask(data + i, also);
        if (stops != 0) {
            const int32_t at = xml_first_of(stops);
            *seen = found || (others & ((1u << at) - 1)) != 0;
            return i + at;
        }
        found = found || others != 0;
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == stop) {
            *seen = found;
            return i;
        }
        found = found || data[i] == also;
    }
    *seen = found;
    return -1;
}
