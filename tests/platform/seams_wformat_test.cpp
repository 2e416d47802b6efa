/*
 * Pins down the output of a printf-like formatter that builds UTF-16 text with a stated maximum
 * length. Each test fills a table by calling the formatter while the table is built, then hands it
 * to check(), which compares got with want and names the failing row. The tables cover ordinary
 * conversions, the reading of integers by width, mismatched arguments, and cutting at the maximum.
 * The static assertions cover what no run can show: argument types that have to be rejected by the
 * compiler.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "platform/os/wformat.h"

namespace {

// Only texts and integers are arguments; anything else does not compile.
static_assert(!std::is_constructible_v<WFormatArg, double>);
// bool and char16_t are integral types, so a constructor open to all integers would accept them.
// Plain char stays allowed and prints as a number, as the 'A' row shows.
static_assert(!std::is_constructible_v<WFormatArg, bool>);
static_assert(!std::is_constructible_v<WFormatArg, void*>);
static_assert(!std::is_constructible_v<WFormatArg, char16_t>);

constexpr size_t kLine = 399;  // the log's message bound

// Serves the failure message alone; the comparison itself uses the full UTF-16 text, so a '?' here
// hides nothing from the test.
std::string narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

struct Case {
    const char* what;
    std::u16string got;
    std::u16string want;
};

// Uses EXPECT and not ASSERT, so one bad row does not stop the rows after it from being checked.
void check(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(cases[i].got, cases[i].want)
            << cases[i].what << ": got \"" << narrow(cases[i].got) << "\"";
    }
}

TEST(WFormat, ConversionsFlagsAndWidths) {
    // Typed null pointers keep their text kind, which a bare nullptr does not have. All three
    // forms have to print (null).
    const char16_t* null_wide = nullptr;
    const char* null_narrow = nullptr;
    // Precision cuts text but sets the least number of digits for integers, and it switches zero
    // padding off: %06.3d of 7 is three spaces and 007. The 0x prefix counts towards the width, so
    // %#06x of 255 has room for two zeros, and the value 0 gets no prefix. A width on %% has no
    // effect.
    const Case cases[] = {
        {"wide text", os_wformat(kLine, u"[%ws]", u"ab"), u"[ab]"},
        {"wide width", os_wformat(kLine, u"[%5ws]", u"ab"), u"[   ab]"},
        {"wide left", os_wformat(kLine, u"[%-5ws]", u"ab"), u"[ab   ]"},
        {"wide precision", os_wformat(kLine, u"[%.2ws]", u"abc"), u"[ab]"},
        {"ls is wide", os_wformat(kLine, u"%ls", u"x"), u"x"},
        {"narrow UTF-8", os_wformat(kLine, u"%s", "z\xC3\x9F"), u"z\u00DF"},
        {"narrow bad byte", os_wformat(kLine, u"%s", "a\xFF"), u"a\uFFFD"},
        {"hs is narrow", os_wformat(kLine, u"%hs", "n"), u"n"},
        {"null wide", os_wformat(kLine, u"%ws", null_wide), u"(null)"},
        {"null narrow", os_wformat(kLine, u"%s", null_narrow), u"(null)"},
        {"nullptr", os_wformat(kLine, u"%8ws", nullptr), u"  (null)"},
        {"string objects", os_wformat(kLine, u"%ws %s", std::u16string(u"w"), std::string("n")),
         u"w n"},
        {"d negative", os_wformat(kLine, u"%d", -5), u"-5"},
        {"i", os_wformat(kLine, u"%i", 12), u"12"},
        {"u width", os_wformat(kLine, u"%4u", 7u), u"   7"},
        {"u zero pad", os_wformat(kLine, u"%02u", 3u), u"03"},
        {"u zero pad wider value", os_wformat(kLine, u"%02u", 123u), u"123"},
        {"d left", os_wformat(kLine, u"%-5d|", 42), u"42   |"},
        {"d plus", os_wformat(kLine, u"%+d %+d", 5, -5), u"+5 -5"},
        {"d space", os_wformat(kLine, u"% d", 5), u" 5"},
        {"d zero pad negative", os_wformat(kLine, u"%05d", -42), u"-0042"},
        {"d precision", os_wformat(kLine, u"%.3d", 7), u"007"},
        {"precision beats zero", os_wformat(kLine, u"%06.3d", 7), u"   007"},
        {"precision 0 of 0", os_wformat(kLine, u"[%.0d]", 0), u"[]"},
        {"x zero pad", os_wformat(kLine, u"%08x", 0xBEEFu), u"0000beef"},
        {"X", os_wformat(kLine, u"0x%X", 0xABCDEFu), u"0xABCDEF"},
        {"X of code", os_wformat(kLine, u"(0x%08x)", 0x90170004u), u"(0x90170004)"},
        {"alternate x", os_wformat(kLine, u"%#x %#X %#x", 255u, 255u, 0u), u"0xff 0XFF 0"},
        {"alternate zero pad", os_wformat(kLine, u"%#06x", 255u), u"0x00ff"},
        {"octal", os_wformat(kLine, u"%o %#o", 8u, 8u), u"10 010"},
        {"percent", os_wformat(kLine, u"100%% %5%"), u"100% %"},
        {"monthly name", os_wformat(kLine, u"wom_log_%4u%02u.txt", 2006u, 12u),
         u"wom_log_200612.txt"},
    };
    check(cases, std::size(cases));
}

TEST(WFormat, IntegersAreReadAsTheWindowsFormatterReadsThem) {
    // The conversion's size prefix decides how many bits are read, not the argument's type.
    // 0x100000005 through %d keeps its low 32 bits and prints 5, while %lld and %I64 read all 64.
    // Narrow types are widened by their own sign first, so int8 -1 prints as ffffffff and uint8
    // 255 stays 255.
    const Case cases[] = {
        {"d of unsigned max", os_wformat(kLine, u"%d", 0xFFFFFFFFu), u"-1"},
        {"u of -1", os_wformat(kLine, u"%u", -1), u"4294967295"},
        {"x of int8 -1", os_wformat(kLine, u"%x", int8_t{-1}), u"ffffffff"},
        {"d of int8", os_wformat(kLine, u"%d", int8_t{-3}), u"-3"},
        {"d of uint8", os_wformat(kLine, u"%d", uint8_t{255}), u"255"},
        {"u of uint16", os_wformat(kLine, u"%u", uint16_t{65535}), u"65535"},
        {"d of int16", os_wformat(kLine, u"%d", int16_t{-32768}), u"-32768"},
        {"d of 64-bit keeps 32", os_wformat(kLine, u"%d", int64_t{0x100000005}), u"5"},
        {"d of int32 min", os_wformat(kLine, u"%d", std::numeric_limits<int32_t>::min()),
         u"-2147483648"},
        {"lld", os_wformat(kLine, u"%lld", int64_t{-0x100000005}), u"-4294967301"},
        {"I64u", os_wformat(kLine, u"%I64u", std::numeric_limits<uint64_t>::max()),
         u"18446744073709551615"},
        {"I64d min", os_wformat(kLine, u"%I64d", std::numeric_limits<int64_t>::min()),
         u"-9223372036854775808"},
        {"I64x", os_wformat(kLine, u"%I64X", uint64_t{0x123456789ABCDEF0}), u"123456789ABCDEF0"},
        {"l is still 32", os_wformat(kLine, u"%lu", uint64_t{0x100000001}), u"1"},
        {"char as number", os_wformat(kLine, u"%d", 'A'), u"65"},
    };
    check(cases, std::size(cases));
}

TEST(WFormat, BadUseGivesMarkersNeverGarbage) {
    // An argument of the wrong kind is still used up, so the next conversion gets its own value.
    // An unknown conversion is copied as written and takes no argument, which is why %d after %q
    // and %5.2y still finds the 5. Inserted text is not scanned again, so percent signs in data
    // stay as they are.
    const Case cases[] = {
        {"missing argument", os_wformat(kLine, u"%d and %ws", 1), u"1 and <?>"},
        {"no arguments", os_wformat(kLine, u"%d%s"), u"<?><?>"},
        {"text for d", os_wformat(kLine, u"%d", u"text"), u"<?>"},
        {"number for ws", os_wformat(kLine, u"%ws", 5), u"<?>"},
        {"narrow for ws", os_wformat(kLine, u"%ws", "narrow"), u"<?>"},
        {"wide for s", os_wformat(kLine, u"%s", u"wide"), u"<?>"},
        {"wrong kind still consumed", os_wformat(kLine, u"%d %d", u"x", 7), u"<?> 7"},
        {"surplus ignored", os_wformat(kLine, u"%d", 1, 2, u"three"), u"1"},
        {"unknown conversion", os_wformat(kLine, u"%q %5.2y %d", 5), u"%q %5.2y 5"},
        {"no n", os_wformat(kLine, u"%n%d", 3), u"%n3"},
        {"lone percent at end", os_wformat(kLine, u"50%"), u"50%"},
        {"flags at end", os_wformat(kLine, u"50%-08"), u"50%-08"},
        {"percent in data", os_wformat(kLine, u"%ws|%s", u"100%d%ws", "%s%n"), u"100%d%ws|%s%n"},
        {"null format", os_wformat(kLine, nullptr, 1), u""},
    };
    check(cases, std::size(cases));
}

TEST(WFormat, OutputIsCutAtTheMaximum) {
    const std::u16string long_text(500, u'a');
    // The maximum counts characters without a terminator, so four letters fit exactly in 4.
    // Cutting keeps the front: %08x of 1 in 3 characters is 000, and the digit itself is lost. The
    // last two rows give widths and precisions too large for 32 bits, which must neither wrap
    // round nor make the output exceed the maximum.
    const Case cases[] = {
        {"text cut", os_wformat(5, u"%ws", u"abcdefgh"), u"abcde"},
        {"literal cut", os_wformat(3, u"abcdef"), u"abc"},
        {"padding cut", os_wformat(3, u"%08x", 1u), u"000"},
        {"nothing", os_wformat(0, u"%d", 1), u""},
        {"exact fit", os_wformat(4, u"%ws", u"abcd"), u"abcd"},
        {"log line", os_wformat(kLine, u"%ws!", long_text), std::u16string(399, u'a')},
        {"huge width", os_wformat(10, u"%999999999999d", 1), u"         1"},
        {"huge precision", os_wformat(6, u"%.999999999999999999999d", 1), u"000000"},
    };
    check(cases, std::size(cases));
}

}  // namespace
