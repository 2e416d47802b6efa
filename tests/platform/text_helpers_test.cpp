// Strings, bounded formatting, number parsing and the encoders, as tables of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/numbers.h"
#include "platform/strings.h"

// Exact -1, 0 or 1 is required, so a helper that returned a byte difference would fail here. "a"
// against "B" is 1 by byte value (0x61 over 0x42) but -1 once case is folded. "\xff" sorts above
// "a", which holds only if bytes are compared as unsigned.
TEST(Strings, ComparisonsAreExactlyMinusOneZeroOrOne) {
    struct Case {
        const char *a, *b;
        int cmp, icmp;
    } cases[] = {
        {"gzip", "GZIP", 1, 0}, {"a", "B", 1, -1},   {"b", "a", 1, 1},    {"abc", "abd", -1, -1},
        {"", "", 0, 0},         {"abc", "ab", 1, 1}, {"\xff", "a", 1, 1}, {"Zeta", "zeta", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(plat_strcmp(c.a, c.b), c.cmp);
        EXPECT_EQ(plat_stricmp(c.a, c.b), c.icmp);
    }
    // The limit decides whether the differing fourth character is seen: 3 stops before X and Y, 4
    // reaches them. A limit of 0 compares nothing and so gives 0 even for "a" and "b".
    EXPECT_EQ(plat_strncmp("abcX", "abcY", 3), 0);
    EXPECT_EQ(plat_strncmp("abcX", "abcY", 4), -1);
    EXPECT_EQ(plat_strnicmp("ABCx", "abcy", 3), 0);
    EXPECT_EQ(plat_strnicmp("ABCy", "abcx", 4), 1);
    EXPECT_EQ(plat_strncmp("a", "b", 0), 0);
}

TEST(Strings, CopyConcatenateSearch) {
    char buf[8];
    // The filler makes every byte the copy writes visible, including its padding.
    std::memset(buf, 'x', sizeof buf);
    plat_strncpy(buf, "ab", 5);
    // A source shorter than n is padded with zeros up to n: two letters, three zeros, and the
    // bytes from index 5 on untouched.
    EXPECT_EQ(std::memcmp(buf, "ab\0\0\0xxx", 8), 0);
    plat_strncpy(buf, "abcdefgh", 3);  // no terminator when src is as long as n
    // The zeros at indexes 3 and 4 are left over from the call before; this one writes just three
    // bytes.
    EXPECT_EQ(std::memcmp(buf, "abc\0\0xxx", 8), 0);

    char cat[16] = "ab";
    // Here n limits the characters taken from the source, and the terminator is written on top of
    // that, so the destination needs room for n + 1 more bytes.
    plat_strncat(cat, "cdef", 2);
    EXPECT_STREQ(cat, "abcd");
    plat_strncat(cat, "x", 5);
    EXPECT_STREQ(cat, "abcdx");

    const char* s = "hello";
    EXPECT_EQ(plat_strchr(s, 'l'), s + 2);
    // Searching for 0 finds the terminator itself, not null.
    EXPECT_EQ(plat_strchr(s, 0), s + 5);
    EXPECT_EQ(plat_strchr(s, 'z'), nullptr);
    EXPECT_EQ(plat_strstr(s, "lo"), s + 3);
    EXPECT_EQ(plat_strstr(s, ""), s);
    EXPECT_EQ(plat_strstr(s, "low"), nullptr);
    EXPECT_EQ(plat_strlen(s), 5u);
}

TEST(Format, TruncationRules) {
    struct Case {
        uint32_t capacity;
        int32_t result;
        const char* written;  // the bytes expected in the buffer
        size_t written_length;
    } cases[] = {
        {11, 10, "0123456789\0", 11},  // fits with terminator
        {10, 10, "0123456789", 10},    // exactly capacity: no terminator
        {8, -1, "01234567", 8},        // longer: cut, no terminator
        {0, -1, "", 0},
    };
    // The formatted text is ten characters long. The result is that length whenever the characters
    // fit, even without room for a terminator, and -1 once at least one is cut.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(plat_format(buf, c.capacity, "%s%d", "01234", 56789), c.result);
        EXPECT_EQ(std::memcmp(buf, c.written, c.written_length), 0);
        EXPECT_EQ(buf[c.written_length], '#') << "wrote past what it reported";
    }
    char hex[3];
    EXPECT_EQ(plat_format(hex, 3, "%02X", 0x0A), 2);
    EXPECT_STREQ(hex, "0A");
    // Empty text fits a capacity of 0, so the result is 0 rather than -1, and still nothing is
    // written.
    char empty[1] = {'#'};
    EXPECT_EQ(plat_format(empty, 0, "%s", ""), 0);
    EXPECT_EQ(empty[0], '#');
}

TEST(Numbers, ParsingFollowsTheCLibrary) {
    struct Case {
        const char* text;
        int base;
        int64_t value;  // strtol
        uint32_t uvalue;
        int consumed;
    } cases[] = {
        {"  42xyz", 10, 42, 42, 4},
        {"-17", 10, -17, 0u - 17u, 3},
        {"+9", 10, 9, 9, 2},
        {"abc", 10, 0, 0, 0},
        {"", 10, 0, 0, 0},
        {"  -", 10, 0, 0, 0},
        {"ff", 16, 255, 255, 2},
        {"0x1A", 16, 26, 26, 4},
        {"0x1A", 0, 26, 26, 4},
        {"0xg", 16, 0, 0, 1},  // the "0" is the number, the x is left
        {"017", 0, 15, 15, 3},
        {"19", 8, 1, 1, 1},
        {"2147483647", 10, 2147483647, 2147483647u, 10},
        {"2147483648", 10, 2147483647, 2147483648u, 10},
        {"-2147483648", 10, INT32_MIN, 2147483648u, 11},
        {"-2147483649", 10, INT32_MIN, 2147483647u, 11},
        {"4294967295", 10, INT32_MAX, 4294967295u, 10},
        {"4294967296", 10, INT32_MAX, 4294967295u, 10},
        {"99999999999999999999", 10, INT32_MAX, 4294967295u, 20},
        {"-99999999999999999999", 10, INT32_MIN, 4294967295u, 21},
        {"zz", 36, 1295, 1295, 2},
    };
    // Both parsers run on the same text and must stop at the same character. Results are held to
    // 32 bits: "2147483648" is clamped to 2147483647 when signed but kept when unsigned, and
    // "-2147483649" negates modulo 2^32 to 2147483647 when unsigned. Digits beyond the range are
    // still consumed, while text without a number leaves the end at its start.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base));
        const char* end = nullptr;
        EXPECT_EQ(plat_strtol(c.text, &end, c.base), c.value);
        EXPECT_EQ(end - c.text, c.consumed);
        // Cleared again so that the second call cannot pass on the pointer the first one left.
        end = nullptr;
        EXPECT_EQ(plat_strtoul(c.text, &end, c.base), c.uvalue);
        EXPECT_EQ(end - c.text, c.consumed);
    }
    EXPECT_EQ(plat_atol(" -12 "), -12);
    EXPECT_EQ(plat_atoul("0x10"), 0u);  // base 10: stops at the x
    EXPECT_EQ(plat_strtol("5", nullptr, 10), 5);
}

TEST(Numbers, CharacterClassesInTheCLocale) {
    // The range covers -1, the usual end-of-file value, and all byte values. Bytes from 128 up
    // must belong to no class. Results are compared with != 0 because any nonzero value counts as
    // yes.
    for (int c = -1; c < 256; ++c) {
        SCOPED_TRACE(c);
        bool digit = c >= '0' && c <= '9';
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool xdigit = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        EXPECT_EQ(plat_isdigit(c) != 0, digit);
        EXPECT_EQ(plat_isalnum(c) != 0, digit || alpha);
        EXPECT_EQ(plat_isxdigit(c) != 0, xdigit);
        EXPECT_EQ(plat_isspace(c) != 0, space);
    }
}

TEST(Numbers, RandomStatePerThreadWithTheRunTimesSequence) {
    // A thread that never seeded starts where the C run-time's generator starts.
    auto first_five = [] {
        std::vector<int> draws;
        for (int i = 0; i < 5; ++i) draws.push_back(plat_rand());
        return draws;
    };
    std::vector<int> fresh;
    // A new thread is needed because this one may already have been seeded or drawn from. Joining
    // at once makes the vector complete before it is read.
    std::thread([&] { fresh = first_five(); }).join();
    EXPECT_EQ(fresh, (std::vector<int>{41, 18467, 6334, 26500, 19169}));

    // Seeding one thread leaves another's sequence alone.
    plat_srand(12345);
    std::vector<int> seeded = first_five();
    std::vector<int> other;
    // This thread starts after the seeding and must still draw the unseeded sequence: the seed is
    // not inherited.
    std::thread([&] { other = first_five(); }).join();
    EXPECT_EQ(other, fresh);
    plat_srand(12345);
    EXPECT_EQ(first_five(), seeded);
    for (int draw : seeded) {
        EXPECT_GE(draw, 0);
        EXPECT_LE(draw, 32767);
    }
}

// One byte decides the outcome: capacity 4999 cuts the final y and gives -1, capacity 5000 keeps
// it. The vectors are exactly as large as the capacity, so there is no spare room for a
// terminator.
TEST(Format, LongTextWithHugeCapacityKeepsItsLastCharacter) {
    std::string big(5000, 'x');
    big.back() = 'y';
    std::vector<char> out(4999, '#');
    EXPECT_EQ(plat_format(out.data(), 4999, "%s", big.c_str()), -1);
    EXPECT_EQ(out[4997], 'x');
    EXPECT_EQ(out[4998], 'x');
    std::vector<char> exact(5000, '#');
    EXPECT_EQ(plat_format(exact.data(), 5000, "%s", big.c_str()), 5000);
    EXPECT_EQ(exact[4999], 'y');
}

// The cases sit on the edges where the length grows: 0x7FF is the last two-byte value, 0x10000 the
// first of four, 0x200000 the first of five. For 0xE9 the top bits 00011 go into 0xC3 and the low
// six, 101001, into 0xA9. Values above 31 bits give length 0.
TEST(Encoding, Utf8EncodeTable) {
    struct Case {
        uint32_t cp;
        const char* bytes;
        uint32_t length;
    } cases[] = {
        {0x41, "\x41", 1},
        {0xE9, "\xC3\xA9", 2},
        {0x7FF, "\xDF\xBF", 2},
        {0x20AC, "\xE2\x82\xAC", 3},
        {0xD800, "\xED\xA0\x80", 3},  // surrogates are not checked
        {0x10000, "\xF0\x90\x80\x80", 4},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF", 4},
        {0x200000, "\xF8\x88\x80\x80\x80", 5},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF", 6},
        {0x80000000u, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        char out[8];
        std::memset(out, '#', sizeof out);
        // A null output asks for the length alone, and it must agree with the encoding call.
        EXPECT_EQ(plat_utf8_encode(c.cp, nullptr), c.length);
        EXPECT_EQ(plat_utf8_encode(c.cp, out), c.length);
        EXPECT_EQ(std::memcmp(out, c.bytes, c.length), 0);
        // No terminator follows the encoded bytes.
        EXPECT_EQ(out[c.length], '#');
    }
}

TEST(Encoding, HexEncodeAndDecode) {
    const uint8_t data[] = {0x01, 0xAB};
    struct Case {
        uint32_t capacity;
        const char* expect;
    } encode[] = {{4, "01AB#"}, {5, "01AB\0"}, {3, "#####"}};
    for (const auto& c : encode) {
        SCOPED_TRACE(c.capacity);
        char text[5];
        std::memset(text, '#', sizeof text);
        // The return is 0 even when capacity 3 is too small and nothing is written, so it does not
        // tell the caller whether text was produced. Capacity 4 holds the digits alone; 5 adds the
        // terminator.
        EXPECT_EQ(plat_hex_encode(data, 2, text, c.capacity), 0u);
        EXPECT_EQ(std::memcmp(text, c.expect, 5), 0);
    }
    char untouched[4] = {'#', '#', '#', '#'};
    plat_hex_encode(nullptr, 2, untouched, 4);
    EXPECT_EQ(untouched[0], '#');

    struct Decode {
        const char* text;
        uint32_t text_length;
        uint8_t first, second;
    } decode[] = {
        {"01ab", 4, 0x01, 0xAB}, {"01AB", 4, 0x01, 0xAB}, {"01A", 3, 0xEE, 0xEE},
        {"9zx1", 4, 0x09, 0x00},  // invalid pairs keep their valid leading part, or 0
        {" F-1", 4, 0x0F, 0xFF},  // and read a leading space or sign as strtoul reads it
        {"fF:/", 4, 0xFF, 0x00},  // the characters just past 9 and before 0
    };
    for (const auto& c : decode) {
        SCOPED_TRACE(c.text);
        // The 0xEE filler tells an untouched byte from a decoded 0: the odd length of "01A" leaves
        // both bytes as they were, while "x1" stores 0.
        uint8_t out[2] = {0xEE, 0xEE};
        EXPECT_EQ(plat_hex_decode(c.text, c.text_length, out, 2), 0u);
        EXPECT_EQ(out[0], c.first);
        EXPECT_EQ(out[1], c.second);
    }
}
