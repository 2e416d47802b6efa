// Trees built through the API survive render and parse unchanged, and what we write is XML
// that a real, independent parser (xmllint) accepts and reads back to the same texts.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "support/codes.h"
#include "support/command.h"
#include "support/native_process.h"
#include "support/temp_dir.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_errors.h"

namespace {

class XmlRoundTrip : public MemSession {};

// Texts may hold any byte but zero; leading white space is the one thing the parser does not
// keep (it skips it before a text), so generated texts never start with it.
std::string random_text(std::mt19937& rng, bool for_text) {
    static const std::string pool = "abcXYZ019 _<>&'\"\t\n\r;#x\x01\x7f\xc3\xa9\xff=/?!-.";
    std::uniform_int_distribution<size_t> len(1, 12), pick(0, pool.size() - 1);
    std::string s;
    for (size_t n = len(rng); s.size() < n;) {
        char c = pool[pick(rng)];
        if (for_text && s.empty() && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            continue;
        }
        s += c;
    }
    if (rng() % 4 == 0) {
        s += "&amp;&#65;";  // looks like references; must come back literally
    }
    return s;
}

std::string random_name(std::mt19937& rng) {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::uniform_int_distribution<size_t> len(1, 8), pick(0, sizeof chars - 2);
    std::string s;
    for (size_t n = len(rng); s.size() < n;) {
        s += chars[pick(rng)];
    }
    return s;
}

// No element gets both a text and children: that form does not survive indentation.
void grow(std::mt19937& rng, uXMLElement* e, int depth) {
    for (int a = static_cast<int>(rng() % 4); a > 0; --a) {
        ASSERT_CODE(uXMLSetAttr(e, random_name(rng).c_str(), random_text(rng, false).c_str()),
                    kXmlOk);
    }
    const int children = depth < 5 ? static_cast<int>(rng() % 5) : 0;
    if (children == 0) {
        if (rng() % 3 != 0) {
            ASSERT_CODE(uXMLSetText(e, random_text(rng, true).c_str()), kXmlOk);
        }
        return;
    }
    for (int i = 0; i < children; ++i) {
        grow(rng, add(e, random_name(rng).c_str()), depth + 1);
    }
}

TEST_F(XmlRoundTrip, RandomTreesUnderEveryLayout) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 200; ++round) {
        Tree built = make(random_name(rng).c_str());
        grow(rng, built.get(), 0);
        for (int flags = 0; flags < 8; ++flags) {
            const PlatPtr<char> text(
                uXMLRenderToStrEx(built.get(), flags & 1, flags & 2, flags & 4));
            ASSERT_NE(text.get(), nullptr);
            Tree parsed;
            ASSERT_CODE(parse_exact(text.get(), &parsed), kXmlOk) << text.get();
            EXPECT_TRUE(uXMLElementsEqual(built.get(), parsed.get()))
                << "layout " << flags << ":\n"
                << text.get() << "\nparsed back as\n"
                << render(parsed.get());
        }
    }
}

// --- xmllint ---------------------------------------------------------------------------

class XmlLint : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        int status = 0;
        run_command("xmllint --version 2>&1", &status);
        if (status != 0) {
            GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
        }
        dir_.emplace("wom_xml_lint");
        ASSERT_FALSE(dir_->path().empty());
        path_ = dir_->file("doc.xml");
    }
    void TearDown() override {
        dir_.reset();
        MemSession::TearDown();
    }
    std::string xpath(const std::string& expr) {
        int status = 0;
        std::string out = run_command(
            "xmllint --xpath '" + expr + "' '" + native_path(path_) + "' 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << expr;
        // xmllint ends its answer with a line feed of its own.
        if (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }
    std::optional<TempDir> dir_;
    std::string path_;
};

TEST_F(XmlLint, AcceptsOurRenderingAndReadsTheSameTexts) {
    // Every escaped character in texts and values, UTF-8 beyond ASCII, nesting, text and
    // children side by side, empty elements. Tabs and line feeds stay out of attribute values:
    // a conforming parser normalises them to spaces there.
    const std::string special = "<tag> & 'single' \"double\" caf\xC3\xA9 \xE2\x82\xAC &amp; &#65;";
    Tree root = make("DOC");
    ASSERT_CODE(uXMLSetAttr(root.get(), "all", special.c_str()), kXmlOk);
    ASSERT_CODE(uXMLSetAttr(root.get(), "id", "1"), kXmlOk);
    uXMLElement* group = add(root.get(), "GROUP");
    ASSERT_CODE(uXMLSetAttr(group, "q", "\"'\"'"), kXmlOk);
    uXMLElement* leaf = add(group, "LEAF", special.c_str());
    ASSERT_CODE(uXMLSetAttr(leaf, "lt", "<<>>"), kXmlOk);
    add(group, "EMPTY");
    uXMLElement* deep = add(add(add(group, "L1"), "L2"), "L3", "line one\nline two\tend");
    ASSERT_CODE(uXMLSetAttr(deep, "amp", "&&"), kXmlOk);

    for (bool indent : {true, false}) {
        PlatPtr<char> text(uXMLRenderToStrEx(root.get(), true, indent, indent));
        ASSERT_NE(text.get(), nullptr);
        { std::ofstream(path_, std::ios::binary) << text.get(); }
        text.reset();

        int status = 0;
        std::string diagnostics =
            run_command("xmllint --noout '" + native_path(path_) + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << diagnostics;
        EXPECT_EQ(diagnostics, "");

        EXPECT_EQ(xpath("string(/DOC/@all)"), special);
        EXPECT_EQ(xpath("string(/DOC/@id)"), "1");
        EXPECT_EQ(xpath("string(/DOC/GROUP/@q)"), "\"'\"'");
        EXPECT_EQ(xpath("string(/DOC/GROUP/LEAF)"), special);
        EXPECT_EQ(xpath("string(/DOC/GROUP/LEAF/@lt)"), "<<>>");
        EXPECT_EQ(xpath("count(/DOC/GROUP/EMPTY/node())"), "0");
        EXPECT_EQ(xpath("string(/DOC/GROUP/L1/L2/L3)"), "line one\nline two\tend");
        EXPECT_EQ(xpath("string(/DOC/GROUP/L1/L2/L3/@amp)"), "&&");
        EXPECT_EQ(xpath("count(//*)"), "7");
    }
}

TEST_F(XmlLint, TheDeclaredEncodingIsChecked) {
    // Bytes that are not UTF-8 are copied as they are; xmllint then refuses the document,
    // which shows it really reads what we declare.
    Tree root = make("DOC", "bad \xFF byte");
    PlatPtr<char> text(uXMLRenderToStr(root.get(), true));
    ASSERT_NE(text.get(), nullptr);
    { std::ofstream(path_, std::ios::binary) << text.get(); }
    text.reset();
    int status = 0;
    run_command("xmllint --noout '" + native_path(path_) + "' 2>&1", &status);
    EXPECT_NE(status, 0);
}

}  // namespace
