// A parsed element keeps its name, its first text and its attributes inside its own block.
// Every change, copy and release must treat those parts as the element's, never as blocks of
// their own; the sanitizer tree catches any that is freed or read after its block went.
#include <gtest/gtest.h>

#include <string>

#include "xml/support/xml_test_util.h"

namespace {

class XmlParsedTree : public MemSession {};

constexpr char kDoc[] =
    "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">top text"
    "<CHILD k=\"v\" k=\"w\">child &lt;text&gt;</CHILD>"
    "<LEAF/>"
    "<MIXED m=\"1\"><X></X>later text</MIXED>"
    "</ROOT>";

Tree parsed() {
    Tree root;
    EXPECT_EQ(parse_exact(kDoc, &root), 0u);
    return root;
}

TEST_F(XmlParsedTree, ReadsBackWhatWasParsed) {
    Tree root = parsed();
    EXPECT_EQ(
        render(root.get()),
        "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">top text<CHILD k=\"w\">child &lt;text&gt;</CHILD>"
        "<LEAF></LEAF><MIXED m=\"1\">later text<X></X></MIXED></ROOT>");
    EXPECT_EQ(uXMLGetAttrCount(root.get()), 3u);
    EXPECT_STREQ(uXMLGetAttrNameAt(root.get(), 1), "b");
    EXPECT_STREQ(uXMLGetAttrValueAt(root.get(), 1), "x&y");
}

// Each change replaces or removes a part that lives in the element's block; the rest of the
// tree must be untouched and everything must still be freed exactly once.
TEST_F(XmlParsedTree, ChangingPartsThatShareTheBlock) {
    struct Case {
        const char* what;
        void (*change)(uXMLElement* root);
        const char* expected;
    } cases[] = {
        {"rename root", [](uXMLElement* r) { EXPECT_EQ(uXMLSetName(r, "NEW"), 0u); },
         "<NEW a=\"1\" b=\"x&amp;y\" c=\"3\">top text"},
        {"rename to itself", [](uXMLElement* r) { EXPECT_EQ(uXMLSetName(r, uXMLGetName(r)), 0u); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">top text"},
        {"new text", [](uXMLElement* r) { EXPECT_EQ(uXMLSetText(r, "other"), 0u); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">other"},
        {"text removed", [](uXMLElement* r) { EXPECT_EQ(uXMLSetText(r, nullptr), 0u); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\"><CHILD"},
        {"attribute replaced", [](uXMLElement* r) { EXPECT_EQ(uXMLSetAttr(r, "a", "9"), 0u); },
         "<ROOT b=\"x&amp;y\" c=\"3\" a=\"9\">top text"},
        {"attribute removed", [](uXMLElement* r) { EXPECT_EQ(uXMLSetAttr(r, "b", ""), 0u); },
         "<ROOT a=\"1\" c=\"3\">top text"},
        {"attribute added", [](uXMLElement* r) { EXPECT_EQ(uXMLSetAttr(r, "d", "4"), 0u); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\" d=\"4\">top text"},
        {"child freed",
         [](uXMLElement* r) { EXPECT_EQ(uXMLRemoveChild(r, uXMLFindChild(r, "CHILD"), true), 0u); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">top text<LEAF>"},
        {"child renamed and retexted",
         [](uXMLElement* r) {
             uXMLElement* child = uXMLFindChild(r, "CHILD");
             EXPECT_EQ(uXMLSetName(child, "C2"), 0u);
             EXPECT_EQ(uXMLSetText(child, "t2"), 0u);
             EXPECT_EQ(uXMLSetAttr(child, "k", ""), 0u);
         },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">top text<C2>t2</C2>"},
        {"assigned a built tree",
         [](uXMLElement* r) {
             Tree built = make("B", "bt");
             EXPECT_EQ(uXMLSetAttr(built.get(), "q", "1"), 0u);
             EXPECT_EQ(uXMLAssignElement(r, built.get()), 0u);
         },
         "<B q=\"1\">bt</B>"},
        {"assigned its own child",
         [](uXMLElement* r) { EXPECT_EQ(uXMLAssignElement(r, uXMLFindChild(r, "CHILD")), 0u); },
         "<CHILD k=\"w\">child &lt;text&gt;</CHILD>"},
    };
    for (const Case& c : cases) {
        Tree root = parsed();
        c.change(root.get());
        const std::string out = render(root.get());
        EXPECT_EQ(out.substr(0, std::string(c.expected).size()), c.expected) << c.what;
        // A copy of the changed tree is equal to it and outlives it.
        Tree copy(uXMLCopyElement(root.get(), true));
        ASSERT_TRUE(copy) << c.what;
        EXPECT_TRUE(uXMLElementsEqual(copy.get(), root.get())) << c.what;
        root.reset();
        EXPECT_EQ(render(copy.get()), out) << c.what;
    }
}

TEST_F(XmlParsedTree, BuiltTreeAssignedFromAParsedOneOwnsItsParts) {
    Tree target = make("T", "old");
    {
        Tree source = parsed();
        ASSERT_EQ(uXMLAssignElement(target.get(), source.get()), 0u);
    }
    // The source and its blocks are gone; the target's name, text and attributes are its own.
    EXPECT_STREQ(uXMLGetName(target.get()), "ROOT");
    EXPECT_STREQ(uXMLGetText(target.get()), "top text");
    EXPECT_STREQ(uXMLGetAttr(target.get(), "b"), "x&y");
    EXPECT_STREQ(uXMLGetValueByPath(target.get(), "ROOT/CHILD"), "child <text>");
    EXPECT_EQ(uXMLSetName(target.get(), "T2"), 0u);
    EXPECT_EQ(uXMLSetText(target.get(), "new"), 0u);
}

// Runs of white space of every length between 0 and 19, mixed with tabs, line ends and
// carriage returns, skip the same as none at all, across every alignment of the bytes.
TEST_F(XmlParsedTree, IndentationOfEveryLengthIsSkipped) {
    Tree compact;
    ASSERT_EQ(parse_exact("<a x=\"1\"><b>t</b><c y=\"2\"/></a>", &compact), 0u);
    for (int run = 0; run < 20; ++run) {
        for (const char* filler : {" ", "\t", "\n", "\r\n", " \t"}) {
            std::string space;
            while (static_cast<int>(space.size()) < run) {
                space += filler;
            }
            space.resize(static_cast<size_t>(run));
            const std::string doc = space + "<a" + space + " x" + space + "=" + space + "\"1\"" +
                                    space + ">" + space + "<b>t</b>" + space + "<c y=\"2\"" +
                                    space + "/>" + space + "</a" + space + ">";
            Tree root;
            ASSERT_EQ(parse_exact(doc, &root), 0u) << run << " " << static_cast<int>(filler[0]);
            EXPECT_TRUE(uXMLElementsEqual(root.get(), compact.get()))
                << run << " " << static_cast<int>(filler[0]);
        }
    }
}

}  // namespace
