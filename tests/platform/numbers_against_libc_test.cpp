// plat_strtol and plat_strtoul against the C library's own parsers on generated texts: the
// C library's 64-bit result held to 32 bits must be ours, and so must the end position.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/numbers.h"

namespace {

// What a C library with 32-bit long answers, worked out from the 64-bit parsers.
int32_t reference_strtol(const char* text, const char** end, int base) {
    char* stop = nullptr;
    long long value = std::strtoll(text, &stop, base);
    *end = stop;
    // An overflow inside strtoll needs no errno check here: it returns LLONG_MAX or LLONG_MIN,
    // which these two comparisons bring to the 32-bit limits like other values out of range.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t reference_strtoul(const char* text, const char** end, int base) {
    char* stop = nullptr;
    // A successful call leaves errno as it was, so an ERANGE from an earlier text would be taken
    // for this one's without the reset.
    errno = 0;
    unsigned long long value = std::strtoull(text, &stop, base);
    *end = stop;
    // Past 64 bits strtoull returns ULLONG_MAX whatever the sign, so this has to be settled before
    // a minus is undone below.
    if (errno == ERANGE)
        return UINT32_MAX;
    // The parser does not report the sign, so the text is scanned again past the same white space
    // it skips: the blank and the codes from tab to carriage return.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    // strtoull has already negated a minus-signed magnitude; undo that to see its size.
    unsigned long long magnitude = negative ? 0ull - value : value;
    // The limit applies to the magnitude, before the sign. "-4294967295" fits and becomes 0 -
    // 4294967295 = 1 in 32 bits, while "-4294967296" is one too large and gives UINT32_MAX.
    if (magnitude > UINT32_MAX)
        return UINT32_MAX;
    auto low = static_cast<uint32_t>(magnitude);
    return negative ? 0u - low : low;
}

// The Windows run-time parses nothing from a "0x" with no hex digit after it, where the C
// standard (and ours) takes the "0"; such texts have no reference there.
bool reference_departs_from_the_standard(const std::string& text, int base) {
#ifdef _WIN32
    if (base != 0 && base != 16)
        return false;
    size_t p = text.find_first_not_of(" \t\n\v\f\r");
    if (p == std::string::npos)
        return false;
    if (text[p] == '+' || text[p] == '-')
        ++p;
    if (p + 1 >= text.size() || text[p] != '0' || (text[p + 1] != 'x' && text[p + 1] != 'X'))
        return false;
    // True for "0x" at the end of the text and for "0xg". The cast is needed because isxdigit is
    // undefined for negative char values, and the alphabet holds bytes above 0x7F.
    return p + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[p + 2]));
#else
    (void)text;
    (void)base;
    return false;
#endif
}

std::string generated_text(std::mt19937& rng) {
    // Random characters seldom land on a limit, so these do: "1z141z3" is 4294967295 in base 36,
    // and "18446744073709551616" is 2^64, which overflows even the 64-bit parser.
    static const char* const kNearLimits[] = {
        "2147483647",  "2147483648",   "-2147483648",
        "-2147483649", "4294967295",   "4294967296",
        "-4294967295", "-4294967296",  "0x7fffffff",
        "0x80000000",  "-0x80000000",  "0xFFFFFFFF",
        "0x100000000", "037777777777", "040000000000",
        "1z141z3",     "1z141z4",      "18446744073709551616",
        "0x",          "-0x",          "0xg",
        "  +0X1f",     "\t-077",       "0b101",
    };
    static const char kAlphabet[] = " \t\n\v\f\r+-0xX123456789abcdefzZF.\x80\xff";
    std::string text;
    if (rng() % 3 == 0) {
        text.assign(std::string(rng() % 3, ' '));
        text += kNearLimits[rng() % std::size(kNearLimits)];
        // Half of these get one more character, which may lengthen the number or end it. The - 1
        // keeps the array's terminator from being drawn.
        if (rng() % 2)
            text.push_back(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
    } else {
        for (int n = static_cast<int>(rng() % 14); n > 0; --n) {
            text.push_back(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
        }
    }
    return text;
}

TEST(NumbersAgainstLibc, GeneratedTextsParseAsTheCLibraryWith32BitValues) {
    static const int kBases[] = {0, 2, 8, 10, 16, 36, 3, 7, 35};
    // The seed is fixed and the draws are plain remainders, so a failing text comes up again on
    // the next run.
    std::mt19937 rng(20240611);
    int reported = 0;
    for (int i = 0; i < 100000 && reported < 10; ++i) {
        const std::string text = generated_text(rng);
        const int base = kBases[rng() % std::size(kBases)];
        // Skipped only after both draws, so the sequence of texts and bases is the same on every
        // platform.
        if (reference_departs_from_the_standard(text, base))
            continue;
        const char* t = text.c_str();
        const char* want_end = nullptr;
        const char* got_end = nullptr;
        int32_t want_l = reference_strtol(t, &want_end, base);
        // Both parsers get the same pointer, which makes their end positions comparable.
        int32_t got_l = plat_strtol(t, &got_end, base);
        if (got_l != want_l || got_end != want_end) {
            ++reported;
            ADD_FAILURE() << "strtol \"" << text << "\" base " << base << ": " << got_l << " end "
                          << got_end - t << ", want " << want_l << " end " << want_end - t;
        }
        uint32_t want_ul = reference_strtoul(t, &want_end, base);
        uint32_t got_ul = plat_strtoul(t, &got_end, base);
        if (got_ul != want_ul || got_end != want_end) {
            ++reported;
            ADD_FAILURE() << "strtoul \"" << text << "\" base " << base << ": " << got_ul << " end "
                          << got_end - t << ", want " << want_ul << " end " << want_end - t;
        }
    }
}

TEST(NumbersAgainstLibc, BasesOutsideTheRangeParseNothing) {
    // 1 and 37 lie just outside the valid bases, which are 0 and 2 to 36. The end must be the very
    // start of the text, not the place after the blank.
    for (int base : {-1, 1, 37, 100}) {
        const char* text = " 123";
        const char* end = nullptr;
        EXPECT_EQ(plat_strtol(text, &end, base), 0) << base;
        EXPECT_EQ(end, text) << base;
        EXPECT_EQ(plat_strtoul(text, &end, base), 0u) << base;
        EXPECT_EQ(end, text) << base;
    }
}

}  // namespace
