/*
 * Parses 32-bit numbers, draws pseudo-random numbers and classifies characters. One scan collects
 * sign, 64-bit magnitude, overflow flag and end position; the signed and unsigned parsers then
 * each clamp that result to their own range. Seeding and drawing share one state per thread.
 */
#include "platform/numbers.h"

namespace {

int digit_value(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    // Larger than any accepted base, so the digit loop's one comparison also stops at punctuation
    // and the terminator.
    return 99;
}

struct Parsed {
    bool negative = false;
    bool overflow = false;  // magnitude exceeded 0xFFFFFFFF
    uint64_t magnitude = 0;
    const char* end = nullptr;
};

// The shared scan of strtol/strtoul: white space, sign, base prefix, digits.
Parsed scan(const char* text, int base) {
    Parsed p;
    p.end = text;
    if (base < 0 || base == 1 || base > 36) {
        return p;
    }
    const char* s = text;
    while (plat_isspace(static_cast<unsigned char>(*s))) ++s;
    if (*s == '+' || *s == '-') {
        p.negative = (*s == '-');
        ++s;
    }
    // The prefix counts only if a hex digit follows: "0xg" reads as the number 0, with end left at
    // the x.
    if ((base == 0 || base == 16) && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
        digit_value(static_cast<unsigned char>(s[2])) < 16) {
        s += 2;
        base = 16;
    } else if (base == 0) {
        base = (s[0] == '0') ? 8 : 10;
    }
    const char* digits = s;
    for (int d; (d = digit_value(static_cast<unsigned char>(*s))) < base; ++s) {
        // After overflow the digits are still consumed, so end lands past the whole number, while
        // the magnitude stays frozen and cannot wrap 64 bits.
        if (!p.overflow) {
            p.magnitude = p.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);
            if (p.magnitude > 0xFFFFFFFFull)
                p.overflow = true;
        }
    }
    if (s != digits)
        p.end = s;
    return p;
}

}  // namespace

int32_t plat_strtol(const char* text, const char** end, int base) {
    Parsed p = scan(text, base);
    if (end)
        *end = p.end;
    if (p.negative) {
        // The negative side reaches one further: "-2147483648" has magnitude 0x80000000, which is
        // negated in 64 bits because int32_t cannot hold it.
        if (p.overflow || p.magnitude > 0x80000000ull)
            return INT32_MIN;
        return static_cast<int32_t>(-static_cast<int64_t>(p.magnitude));
    }
    if (p.overflow || p.magnitude > 0x7FFFFFFFull)
        return INT32_MAX;
    return static_cast<int32_t>(p.magnitude);
}

uint32_t plat_strtoul(const char* text, const char** end, int base) {
    Parsed p = scan(text, base);
    if (end)
        *end = p.end;
    // Tested before the sign, so an overflowing negative also gives UINT32_MAX; "-1" gives
    // 4294967295 below.
    if (p.overflow)
        return UINT32_MAX;
    auto value = static_cast<uint32_t>(p.magnitude);
    return p.negative ? 0u - value : value;
}

int32_t plat_atol(const char* text) {
    return plat_strtol(text, nullptr, 10);
}
uint32_t plat_atoul(const char* text) {
    return plat_strtoul(text, nullptr, 10);
}

namespace {
// The C run-time's generator keeps its state per thread; so does ours, with the same
// recurrence and the same start value, so a seed gives the same sequence everywhere.
thread_local uint32_t t_rand_state = 1;
}  // namespace

void plat_srand(uint32_t seed) {
    t_rand_state = seed;
}

int plat_rand() {
    // Unsigned arithmetic wraps modulo 2^32. From state 1 the next state is 2745024, whose upper
    // half gives 41.
    t_rand_state = t_rand_state * 214013u + 2531011u;
    return static_cast<int>((t_rand_state >> 16) & 0x7FFF);
}

int plat_isdigit(int c) {
    return c >= '0' && c <= '9';
}
int plat_isxdigit(int c) {
    return plat_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int plat_isalnum(int c) {
    return plat_isdigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
int plat_isspace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
