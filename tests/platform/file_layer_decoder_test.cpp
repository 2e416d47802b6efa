// The path decoder: one- to three-byte forms only, one unit per character, exact room checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_layer.h"
#include "platform/file_layer_internal.h"
#include "support/codes.h"

TEST(Utf8ToUtf16, DecodingTable) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t result;
        std::u16string units;  // without the terminator
    } cases[] = {
        {"empty", "", kPlatOk, u""},
        {"ascii", "Az~", kPlatOk, u"Az~"},
        {"two-byte", "\xC3\xA9", kPlatOk, u"\u00E9"},
        {"three-byte", "\xE2\x82\xAC", kPlatOk, u"\u20AC"},
        {"mixed",
         "a\xC3\xA9\xE2\x82\xAC"
         "b",
         kPlatOk, u"a\u00E9\u20ACb"},
        {"zero byte inside the length", std::string("a\0b", 3), kPlatOk,
         std::u16string(u"a\0b", 3)},
        {"over-long form kept", "\xC0\xAF", kPlatOk, u"/"},
        {"surrogate value kept", "\xED\xA0\x80", kPlatOk, std::u16string(1, char16_t(0xD800))},
        {"highest three-byte", "\xEF\xBF\xBF", kPlatOk, std::u16string(1, char16_t(0xFFFF))},
        {"continuation as lead", "\x80", kFileBadArgument, u""},
        {"invalid lead F8", "a\xF8", kFileBadArgument, u""},
        {"invalid lead FF", "\xFF", kFileBadArgument, u""},
        {"four-byte form refused", "\xF0\x9F\x98\x80", kFileBadArgument, u""},
        {"bad continuation", "\xC3(", kFileBadArgument, u""},
        {"bad second continuation", "\xE2\x82(", kFileBadArgument, u""},
        {"truncated two-byte", "a\xC3", kFileBadArgument, u""},
        {"truncated three-byte", "\xE2\x82", kFileBadArgument, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto length = static_cast<uint32_t>(c.bytes.size());
        uint32_t measured = 0xDEAD;
        EXPECT_CODE(utf8_to_utf16(c.bytes.data(), length, nullptr, 0, &measured), c.result);
        std::vector<char16_t> out(64, u'#');
        uint32_t produced = 0xDEAD;
        EXPECT_CODE(utf8_to_utf16(c.bytes.data(), length, out.data(), 128, &produced), c.result);
        if (c.result == kPlatOk) {
            const uint32_t expected = 2 * static_cast<uint32_t>(c.units.size() + 1);
            EXPECT_EQ(measured, expected);
            EXPECT_EQ(produced, expected);
            EXPECT_EQ(std::u16string(out.data(), c.units.size()), c.units);
            EXPECT_EQ(out[c.units.size()], 0);
        }
    }
}

TEST(Utf8ToUtf16, DecodesExactlyLengthBytes) {
    char16_t out[8];
    uint32_t produced = 0;
    EXPECT_CODE(utf8_to_utf16("abcdef", 3, out, sizeof out, &produced), kPlatOk);
    EXPECT_EQ(produced, 8u);
    EXPECT_EQ(std::u16string(out), u"abc");
    // A sequence cut by the length is truncated even though more bytes follow in memory.
    EXPECT_CODE(utf8_to_utf16("\xC3\xA9", 1, out, sizeof out, &produced), kFileBadArgument);
}

TEST(Utf8ToUtf16, RoomMustHoldEveryUnitAndTheTerminator) {
    struct Case {
        uint32_t room;
        uint32_t result;
    } cases[] = {{8, kPlatOk},      {9, kPlatOk},      {7, kFileNoSpace}, {6, kFileNoSpace},
                 {2, kFileNoSpace}, {1, kFileNoSpace}, {0, kFileNoSpace}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        char16_t out[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
        uint32_t produced = 0;
        EXPECT_CODE(utf8_to_utf16("a\xC3\xA9z", 4, out, c.room, &produced), c.result);
        for (uint32_t i = c.room / 2; i < 8; ++i) {
            EXPECT_EQ(out[i], u'#') << "written past the room at " << i;
        }
    }
    // Measuring ignores the room.
    uint32_t produced = 0;
    EXPECT_CODE(utf8_to_utf16("abc", 3, nullptr, 0, &produced), kPlatOk);
    EXPECT_EQ(produced, 8u);
}
