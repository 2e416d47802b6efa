/*
 * Calls plat_wformat with a format, arguments and a length bound, and compares the result with the
 * exact UTF-16 text expected. Each test builds a table whose rows already hold the finished
 * output, then hands it to one checking loop that reports a mismatch under the row's label and
 * goes on. The tables cover conversions, integer sizes, misuse and truncation. The tests share no
 * changing state, so they can run in any order, and the static assertions settle at compile time
 * which argument types are accepted.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "platform/wformat.h"

namespace {

// Only texts and integers are arguments; anything else does not compile.
static_assert(!std::is_constructible_v<WFormatArg, double>);
// A bool converts to int implicitly, so an ordinary int constructor would take it; this holds only
// while the argument type refuses it on purpose.
static_assert(!std::is_constructible_v<WFormatArg, bool>);
static_assert(!std::is_constructible_v<WFormatArg, void*>);
// A char16_t would likewise turn into its code number. A plain char is accepted that way: the
// table below expects 65 for 'A' under %d.
static_assert(!std::is_constructible_v<WFormatArg, char16_t>);

constexpr size_t kLine = 399;  // the log's message bound

std::string narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

// Both texts are owned strings, so the comparison is by content and includes the length. got is
// computed while the table is being initialised, before check runs.
struct Case {
    const char* what;
    std::u16string got;
    std::u16string want;
};

void check(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // A non-fatal check, so one bad row does not hide the rows after it.
        EXPECT_EQ(cases[i].got, cases[i].want)
            << cases[i].what << ": got \"" << narrow(cases[i].got) << "\"";
    }
}

TEST(WFormat, ConversionsFlagsAndWidths) {
    // Typed nulls, because the pointer's type is what marks the argument as wide or narrow; a bare
    // nullptr has a row of its own.
    const char16_t* null_wide = nullptr;
    const char* null_narrow = nullptr;
    // Padding rules worth tracing: %05d of -42 puts the sign before the zeros, "-0042"; %06.3d of
    // 7 first makes "007" and then pads with spaces, since a precision cancels the zero flag;
    // %#06x of 255 counts the prefix in the width, "0x00ff". Zero gets no prefix under %#x and no
    // digits at all under %.0d.
    const Case cases[] = {
        {"wide text", plat_wformat(kLine, u"[%ws]", u"ab"), u"[ab]"},
        {"wide width", plat_wformat(kLine, u"[%5ws]", u"ab"), u"[   ab]"},
        {"wide left", plat_wformat(kLine, u"[%-5ws]", u"ab"), u"[ab   ]"},
        {"wide precision", plat_wformat(kLine, u"[%.2ws]", u"abc"), u"[ab]"},
        {"ls is wide", plat_wformat(kLine, u"%ls", u"x"), u"x"},
        {"narrow UTF-8", plat_wformat(kLine, u"%s", "z\xC3\x9F"), u"z\u00DF"},
        {"narrow bad byte", plat_wformat(kLine, u"%s", "a\xFF"), u"a\uFFFD"},
        {"hs is narrow", plat_wformat(kLine, u"%hs", "n"), u"n"},
        {"null wide", plat_wformat(kLine, u"%ws", null_wide), u"(null)"},
        {"null narrow", plat_wformat(kLine, u"%s", null_narrow), u"(null)"},
        {"nullptr", plat_wformat(kLine, u"%8ws", nullptr), u"  (null)"},
        {"string objects", plat_wformat(kLine, u"%ws %s", std::u16string(u"w"), std::string("n")),
         u"w n"},
        {"d negative", plat_wformat(kLine, u"%d", -5), u"-5"},
        {"i", plat_wformat(kLine, u"%i", 12), u"12"},
        {"u width", plat_wformat(kLine, u"%4u", 7u), u"   7"},
        {"u zero pad", plat_wformat(kLine, u"%02u", 3u), u"03"},
        {"u zero pad wider value", plat_wformat(kLine, u"%02u", 123u), u"123"},
        {"d left", plat_wformat(kLine, u"%-5d|", 42), u"42   |"},
        {"d plus", plat_wformat(kLine, u"%+d %+d", 5, -5), u"+5 -5"},
        {"d space", plat_wformat(kLine, u"% d", 5), u" 5"},
        {"d zero pad negative", plat_wformat(kLine, u"%05d", -42), u"-0042"},
        {"d precision", plat_wformat(kLine, u"%.3d", 7), u"007"},
        {"precision beats zero", plat_wformat(kLine, u"%06.3d", 7), u"   007"},
        {"precision 0 of 0", plat_wformat(kLine, u"[%.0d]", 0), u"[]"},
        {"x zero pad", plat_wformat(kLine, u"%08x", 0xBEEFu), u"0000beef"},
        {"X", plat_wformat(kLine, u"0x%X", 0xABCDEFu), u"0xABCDEF"},
        {"X of code", plat_wformat(kLine, u"(0x%08x)", 0x90170004u), u"(0x90170004)"},
        {"alternate x", plat_wformat(kLine, u"%#x %#X %#x", 255u, 255u, 0u), u"0xff 0XFF 0"},
        {"alternate zero pad", plat_wformat(kLine, u"%#06x", 255u), u"0x00ff"},
        {"octal", plat_wformat(kLine, u"%o %#o", 8u, 8u), u"10 010"},
        {"percent", plat_wformat(kLine, u"100%% %5%"), u"100% %"},
        {"monthly name", plat_wformat(kLine, u"wom_log_%4u%02u.txt", 2006u, 12u),
         u"wom_log_200612.txt"},
    };
    check(cases, std::size(cases));
}

// The conversion, not the argument's type, decides how many bits are read. %d, %u, %x and the l
// forms keep the low 32, as long has 32 bits on Windows, so 0x100000005 prints as 5; ll and I64
// read all 64.
TEST(WFormat, IntegersAreReadAsTheWindowsFormatterReadsThem) {
    // Small types are widened by their own sign first: int8_t -1 gives ffffffff, while uint8_t 255
    // stays 255. The two minimum values matter because their magnitude does not fit the signed
    // type, so a plain negation would overflow.
    const Case cases[] = {
        {"d of unsigned max", plat_wformat(kLine, u"%d", 0xFFFFFFFFu), u"-1"},
        {"u of -1", plat_wformat(kLine, u"%u", -1), u"4294967295"},
        {"x of int8 -1", plat_wformat(kLine, u"%x", int8_t{-1}), u"ffffffff"},
        {"d of int8", plat_wformat(kLine, u"%d", int8_t{-3}), u"-3"},
        {"d of uint8", plat_wformat(kLine, u"%d", uint8_t{255}), u"255"},
        {"u of uint16", plat_wformat(kLine, u"%u", uint16_t{65535}), u"65535"},
        {"d of int16", plat_wformat(kLine, u"%d", int16_t{-32768}), u"-32768"},
        {"d of 64-bit keeps 32", plat_wformat(kLine, u"%d", int64_t{0x100000005}), u"5"},
        {"d of int32 min", plat_wformat(kLine, u"%d", std::numeric_limits<int32_t>::min()),
         u"-2147483648"},
        {"lld", plat_wformat(kLine, u"%lld", int64_t{-0x100000005}), u"-4294967301"},
        {"I64u", plat_wformat(kLine, u"%I64u", std::numeric_limits<uint64_t>::max()),
         u"18446744073709551615"},
        {"I64d min", plat_wformat(kLine, u"%I64d", std::numeric_limits<int64_t>::min()),
         u"-9223372036854775808"},
        {"I64x", plat_wformat(kLine, u"%I64X", uint64_t{0x123456789ABCDEF0}), u"123456789ABCDEF0"},
        {"l is still 32", plat_wformat(kLine, u"%lu", uint64_t{0x100000001}), u"1"},
        {"char as number", plat_wformat(kLine, u"%d", 'A'), u"65"},
    };
    check(cases, std::size(cases));
}

// A missing argument or one of the wrong kind prints <?>, and a wrong one is still used up, so
// u"x", 7 under "%d %d" gives "<?> 7". An unknown conversion is copied as written and uses up
// nothing, which leaves 5 for the %d after %q and %5.2y.
TEST(WFormat, BadUseGivesMarkersNeverGarbage) {
    // Inserted text is not scanned again, so percent signs in the data come out as they are. %n
    // counts as unknown and is simply copied.
    const Case cases[] = {
        {"missing argument", plat_wformat(kLine, u"%d and %ws", 1), u"1 and <?>"},
        {"no arguments", plat_wformat(kLine, u"%d%s"), u"<?><?>"},
        {"text for d", plat_wformat(kLine, u"%d", u"text"), u"<?>"},
        {"number for ws", plat_wformat(kLine, u"%ws", 5), u"<?>"},
        {"narrow for ws", plat_wformat(kLine, u"%ws", "narrow"), u"<?>"},
        {"wide for s", plat_wformat(kLine, u"%s", u"wide"), u"<?>"},
        {"wrong kind still consumed", plat_wformat(kLine, u"%d %d", u"x", 7), u"<?> 7"},
        {"surplus ignored", plat_wformat(kLine, u"%d", 1, 2, u"three"), u"1"},
        {"unknown conversion", plat_wformat(kLine, u"%q %5.2y %d", 5), u"%q %5.2y 5"},
        {"no n", plat_wformat(kLine, u"%n%d", 3), u"%n3"},
        {"lone percent at end", plat_wformat(kLine, u"50%"), u"50%"},
        {"flags at end", plat_wformat(kLine, u"50%-08"), u"50%-08"},
        {"percent in data", plat_wformat(kLine, u"%ws|%s", u"100%d%ws", "%s%n"), u"100%d%ws|%s%n"},
        {"null format", plat_wformat(kLine, nullptr, 1), u""},
    };
    check(cases, std::size(cases));
}

TEST(WFormat, OutputIsCutAtTheMaximum) {
    // Longer than kLine, so 399 letters remain and the "!" after them is lost. Padding is cut the
    // same way: %08x of 1 under a bound of 3 leaves "000", without the digit.
    const std::u16string long_text(500, u'a');
    const Case cases[] = {
        {"text cut", plat_wformat(5, u"%ws", u"abcdefgh"), u"abcde"},
        {"literal cut", plat_wformat(3, u"abcdef"), u"abc"},
        {"padding cut", plat_wformat(3, u"%08x", 1u), u"000"},
        {"nothing", plat_wformat(0, u"%d", 1), u""},
        {"exact fit", plat_wformat(4, u"%ws", u"abcd"), u"abcd"},
        {"log line", plat_wformat(kLine, u"%ws!", long_text), std::u16string(399, u'a')},
        {"huge width", plat_wformat(10, u"%999999999999d", 1), u"         1"},
        {"huge precision", plat_wformat(6, u"%.999999999999999999999d", 1), u"000000"},
    };
    check(cases, std::size(cases));
}

}  // namespace
