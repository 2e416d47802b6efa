// Widths and precisions are held to the line's bound, however small the bound and however
// long the digit run: a run the bound cannot hold must never turn into a giant pad.
#include <string>

#include <gtest/gtest.h>

#include "platform/wformat.h"

namespace {

TEST(WFormatBound, HugeWidthUnderASmallBoundIsCutNotPadded) {
    const std::u16string nines(19, u'9');  // fits 64 bits, far beyond any string's size
    const struct {
        const char* what;
        std::u16string format;
        size_t bound;
        std::u16string want;
    } cases[] = {
        {"width, bound 5", u"%" + nines + u"d|", 5, u"     "},
        {"width, bound 0", u"%" + nines + u"d", 0, u""},
        {"precision, bound 6", u"%." + nines + u"d", 6, u"000000"},
        {"text width, bound 3", u"%" + nines + u"ws", 3, u"   "},
        {"left width, bound 4", u"%-" + nines + u"d", 4, u"42  "},
        // A single digit above the bound pads as written and is then cut.
        {"one digit above the bound", u"%7d", 5, u"     "},
    };
    for (const auto& c : cases) {
        std::u16string got = c.format.find(u"ws") != std::u16string::npos
                                 ? plat_wformat(c.bound, c.format.c_str(), u"ab")
                                 : plat_wformat(c.bound, c.format.c_str(), 42);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(WFormatBound, WidthsInsideTheBoundStillApply) {
    EXPECT_EQ(plat_wformat(9, u"%8d|", 42), u"      42|");
    EXPECT_EQ(plat_wformat(9, u"%08x", 0xABu), u"000000ab");
    EXPECT_EQ(plat_wformat(3, u"%2d", 7), u" 7");
}

}  // namespace
