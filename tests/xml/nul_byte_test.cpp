// Zero bytes inside the given length. In a text or a quoted value a zero is an ordinary byte
// of the run, but stored strings end at their first zero: a run that starts with one leaves no
// text (or no value, which removes the attribute), and one later in the run cuts it there.
// Where a token has to begin, a zero is a byte no token starts with.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/plat_ptr.h"
#include "support/codes.h"
#include "support/mem_session.h"
#include "xml/xml.h"
#include "xml/xml_errors.h"
#include "xml/xml_tree_holder.h"

namespace {

class XmlNulByte : public MemSession {};

struct NulCase {
    std::string doc;
    uint32_t code;
    const char* text;    // the root's text when parsed; null: none
    const char* attr_k;  // the root's attribute "k"; null: none
    uint32_t children;
};

TEST_F(XmlNulByte, ZeroBytesWithinTheLength) {
    using namespace std::string_literals;
    const NulCase cases[] = {
        {"<FINGERPRINT>\0</FINGERPRINT>"s, kXmlOk, nullptr, nullptr, 0},
        {"<a>AB\0CD</a>"s, kXmlOk, "AB", nullptr, 0},
        {"<a>\0\0\0</a>"s, kXmlOk, nullptr, nullptr, 0},
        // The same zero by reference is refused: it would cut the text behind it.
        {"<a>x&#0;y</a>"s, kXmlMalformed, nullptr, nullptr, 0},
        {"<a k=\"x&#x0;y\"/>"s, kXmlMalformed, nullptr, nullptr, 0},
        // The element holds no text after the zero run, so a later run is its first text.
        {"<a>\0<b/>t</a>"s, kXmlOk, "t", nullptr, 1},
        {"<a k=\"1\" k=\"\0x\"/>"s, kXmlOk, nullptr, nullptr, 0},  // an empty value removes
        {"<a k=\"v\0w\"/>"s, kXmlOk, nullptr, "v", 0},
        {"<?xml \0 ?><a>t</a>"s, kXmlOk, "t", nullptr, 0},  // declaration content is not read
        {"<a>t</a>\0junk"s, kXmlOk, "t", nullptr, 0},       // nor is anything after the root
        {"\0<a/>"s, kXmlMalformed, nullptr, nullptr, 0},
        {"<a\0/>"s, kXmlBadCharacter, nullptr, nullptr, 0},
        {"<a k=\0\"v\"/>"s, kXmlBadCharacter, nullptr, nullptr, 0},
        {"<a>t</a\0>"s, kXmlBadCharacter, nullptr, nullptr, 0},
        {"<a><\0b/></a>"s, kXmlBadCharacter, nullptr, nullptr, 0},
    };
    for (const NulCase& c : cases) {
        // A block of exactly the document's size, so a read past it is caught.
        std::unique_ptr<char[]> block(new char[c.doc.size()]);
        c.doc.copy(block.get(), c.doc.size());
        XmlTree root;
        const uint32_t rc =
            uXMLParseBuf(block.get(), static_cast<uint32_t>(c.doc.size()), root.out());
        const std::string shown = "case of " + std::to_string(c.doc.size()) +
                                  " bytes: " + std::string(c.doc.c_str()) + "...";
        EXPECT_CODE(rc, c.code) << shown;
        if (rc != 0) {
            EXPECT_EQ(root.get(), nullptr) << shown;
            continue;
        }
        ASSERT_NE(root.get(), nullptr) << shown;
        EXPECT_STREQ(uXMLGetText(root.get()), c.text) << shown;
        EXPECT_STREQ(uXMLGetAttr(root.get(), "k"), c.attr_k) << shown;
        EXPECT_EQ(uXMLGetAttrCount(root.get()), c.attr_k ? 1u : 0u) << shown;
        EXPECT_EQ(uXMLGetChildCount(root.get()), c.children) << shown;
    }
}

// What such a parse gives renders and parses back to the same tree: no zero survives into a
// rendering.
TEST_F(XmlNulByte, TheParsedTreeRendersWithoutZeros) {
    using namespace std::string_literals;
    const std::string doc = "<R k=\"a\0b\"><F>\0</F><G>x\0y</G></R>"s;
    XmlTree root;
    ASSERT_CODE(uXMLParseBuf(doc.data(), static_cast<uint32_t>(doc.size()), root.out()), kXmlOk);
    const PlatPtr<char> text(uXMLRenderToStrEx(root.get(), false, false, false));
    ASSERT_NE(text.get(), nullptr);
    EXPECT_STREQ(text.get(), "<R k=\"a\"><F></F><G>x</G></R>");
    XmlTree again;
    EXPECT_CODE(uXMLParseStr(text.get(), again.out()), kXmlOk);
    EXPECT_TRUE(uXMLElementsEqual(root.get(), again.get()));
}

}  // namespace
