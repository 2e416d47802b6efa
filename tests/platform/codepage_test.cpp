// The code-page seam: exact UTF-8 <-> UTF-16 with surrogate pairs, replacement of invalid
// input the way the system converters do it, measuring, and bounded output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/codepage.h"

namespace {

std::u16string decode(const std::string& bytes, uint32_t code_page = kCodePageUtf8) {
    const auto length = static_cast<int32_t>(bytes.size());
    int32_t n = os_multibyte_to_wide(code_page, bytes.data(), length, nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'#');
    if (n > 0) {
        EXPECT_EQ(os_multibyte_to_wide(code_page, bytes.data(), length, out.data(), n), n);
    }
    return out;
}

std::string encode(const std::u16string& units, bool* used_default = nullptr) {
    const auto length = static_cast<int32_t>(units.size());
    int32_t n = os_wide_to_multibyte(kCodePageUtf8, units.data(), length, nullptr, 0, nullptr);
    std::string out(static_cast<size_t>(n), '#');
    if (n > 0) {
        EXPECT_EQ(
            os_wide_to_multibyte(kCodePageUtf8, units.data(), length, out.data(), n, used_default),
            n);
    }
    return out;
}

}  // namespace

TEST(CodePage, ExactRoundTrips) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"plain", u"plain"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xEF\xBF\xBD", u"\uFFFD"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"a\xF0\x9F\x98\x80z\xC3\xA9", u"a\U0001F600z\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(decode(c.utf8), c.utf16);
        bool used_default = true;
        EXPECT_EQ(encode(c.utf16, &used_default), c.utf8);
        EXPECT_FALSE(used_default);
    }
#ifdef _WIN32
    // The ANSI code pages are the system's (1252 in the test prefix), not UTF-8.
    EXPECT_EQ(decode("caf\xE9 \x80", kCodePageAnsi), u"caf\u00E9 \u20AC");
    EXPECT_EQ(decode("caf\xE9 \x80", kCodePageThreadAnsi), u"caf\u00E9 \u20AC");
    char narrow[16] = {};
    bool used_default = true;
    EXPECT_EQ(os_wide_to_multibyte(kCodePageAnsi, u"caf\u00E9", -1, narrow, 16, &used_default), 5);
    EXPECT_STREQ(narrow, "caf\xE9");
    EXPECT_FALSE(used_default);
    // A character the page lacks: its default character, and the report of it.
    EXPECT_EQ(os_wide_to_multibyte(kCodePageAnsi, u"\u00E9\u4E2D", -1, narrow, 16, &used_default),
              3);
    EXPECT_STREQ(narrow, "\xE9?");
    EXPECT_TRUE(used_default);
#else
    // Every ANSI code page is UTF-8 here.
    EXPECT_EQ(decode("\xE2\x82\xAC", kCodePageAnsi), u"\u20AC");
    EXPECT_EQ(decode("\xE2\x82\xAC", kCodePageThreadAnsi), u"\u20AC");
#endif
}

TEST(CodePage, InvalidUtf8BecomesReplacementCharacters) {
    const std::u16string r = u"\uFFFD";
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"lone continuation", "a\x80z", u"a" + r + u"z"},
        {"invalid lead", "\xFF\xFE", r + r},
        {"truncated at the end", "a\xE2\x82", u"a" + r},
        {"truncated before ascii", "\xF0\x9F\x98z", r + u"z"},
        {"over-long slash", "\xC0\xAF", r + r},
        {"over-long three-byte", "\xE0\x80\xAF", r + r + r},
        {"encoded surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"five-byte lead", "\xF8\x88\x80\x80\x80", r + r + r + r + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        // The system's converter decides how many replacements a bad run gives (its releases
        // and wine differ); what it must do is replace, and keep the good characters.
        auto without_replacements = [](std::u16string text) {
            std::erase(text, u'\uFFFD');
            return text;
        };
        const std::u16string got = decode(c.bytes);
        EXPECT_NE(got.find(u'\uFFFD'), std::u16string::npos);
        EXPECT_EQ(without_replacements(got), without_replacements(c.units));
#else
        EXPECT_EQ(decode(c.bytes), c.units);
#endif
    }
}

TEST(CodePage, UnpairedSurrogatesAreReplacedAndReported) {
    struct Case {
        std::u16string units;
        std::string bytes;
    } cases[] = {
        {std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
        {std::u16string(u"a") + char16_t(0xDC00), "a?"},
        {std::u16string(1, char16_t(0xDE00)) + char16_t(0xD83D), "??"},  // wrong order
    };
    for (const auto& c : cases) {
        bool used_default = false;
        EXPECT_EQ(encode(c.units, &used_default), c.bytes);
        EXPECT_TRUE(used_default);
    }
}

TEST(CodePage, TerminatorMeasuringAndBoundedOutput) {
    // Length -1 converts through the terminator and counts it.
    EXPECT_EQ(os_multibyte_to_wide(kCodePageUtf8, "\xC3\xA9", -1, nullptr, 0), 2);
    EXPECT_EQ(os_wide_to_multibyte(kCodePageUtf8, u"\u20AC", -1, nullptr, 0, nullptr), 4);
    char16_t wide[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(os_multibyte_to_wide(kCodePageUtf8, "ab", -1, wide, 4), 3);
    EXPECT_EQ(std::u16string(wide), u"ab");

    // Too little room fails and writes nothing past it.
    char16_t small[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(os_multibyte_to_wide(kCodePageUtf8, "abc", -1, small, 3), 0);
    EXPECT_EQ(small[3], u'#');
    char narrow[6] = "#####";
    EXPECT_EQ(os_wide_to_multibyte(kCodePageUtf8, u"\U0001F600", -1, narrow, 4, nullptr), 0);
    EXPECT_EQ(narrow[4], '#');
    EXPECT_EQ(os_wide_to_multibyte(kCodePageUtf8, u"\U0001F600", -1, narrow, 5, nullptr), 5);
    EXPECT_STREQ(narrow, "\xF0\x9F\x98\x80");

    // Refusals: empty or null input, unknown code page.
    EXPECT_EQ(os_multibyte_to_wide(kCodePageUtf8, "", 0, nullptr, 0), 0);
    EXPECT_EQ(os_multibyte_to_wide(kCodePageUtf8, nullptr, -1, nullptr, 0), 0);
    EXPECT_EQ(os_multibyte_to_wide(1252, "a", -1, nullptr, 0), 0);
    EXPECT_EQ(os_wide_to_multibyte(1252, u"a", -1, nullptr, 0, nullptr), 0);
    EXPECT_EQ(os_wide_to_multibyte(kCodePageUtf8, u"", 0, nullptr, 0, nullptr), 0);
}
