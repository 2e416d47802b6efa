// A parsed element keeps its name, its first text and its attributes inside its own block.
// Every change, copy and release must treat those parts as the element's, never as blocks of
// their own; the sanitizer tree catches any that is freed or read after its block went.
#include <gtest/gtest.h>

#include <string>

#include "support/codes.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_errors.h"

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
    EXPECT_CODE(parse_exact(kDoc, &root), kXmlOk);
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
        {"rename root", [](uXMLElement* r) { EXPECT_CODE(uXMLSetName(r, "NEW"), kXmlOk); },
         "<NEW a=\"1\" b=\"x&amp;y\" c=\"3\">top text"},
        {"rename to itself",
         [](uXMLElement* r) { EXPECT_CODE(uXMLSetName(r, uXMLGetName(r)), kXmlOk); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">top text"},
        {"new text", [](uXMLElement* r) { EXPECT_CODE(uXMLSetText(r, "other"), kXmlOk); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">other"},
        {"text removed", [](uXMLElement* r) { EXPECT_CODE(uXMLSetText(r, nullptr), kXmlOk); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\"><CHILD"},
        {"attribute replaced",
         [](uXMLElement* r) { EXPECT_CODE(uXMLSetAttr(r, "a", "9"), kXmlOk); },
         "<ROOT b=\"x&amp;y\" c=\"3\" a=\"9\">top text"},
        {"attribute removed", [](uXMLElement* r) { EXPECT_CODE(uXMLSetAttr(r, "b", ""), kXmlOk); },
         "<ROOT a=\"1\" c=\"3\">top text"},
        {"attribute added", [](uXMLElement* r) { EXPECT_CODE(uXMLSetAttr(r, "d", "4"), kXmlOk); },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\" d=\"4\">top text"},
        {"child freed",
         [](uXMLElement* r) {
             EXPECT_CODE(uXMLRemoveChild(r, uXMLFindChild(r, "CHILD"), true), kXmlOk);
         },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">top text<LEAF>"},
        {"child renamed and retexted",
         [](uXMLElement* r) {
             uXMLElement* child = uXMLFindChild(r, "CHILD");
             EXPECT_CODE(uXMLSetName(child, "C2"), kXmlOk);
             EXPECT_CODE(uXMLSetText(child, "t2"), kXmlOk);
             EXPECT_CODE(uXMLSetAttr(child, "k", ""), kXmlOk);
         },
         "<ROOT a=\"1\" b=\"x&amp;y\" c=\"3\">top text<C2>t2</C2>"},
        {"assigned a built tree",
         [](uXMLElement* r) {
             Tree built = make("B", "bt");
             EXPECT_CODE(uXMLSetAttr(built.get(), "q", "1"), kXmlOk);
             EXPECT_CODE(uXMLAssignElement(r, built.get()), kXmlOk);
         },
         "<B q=\"1\">bt</B>"},
        {"assigned its own child",
         [](uXMLElement* r) {
             EXPECT_CODE(uXMLAssignElement(r, uXMLFindChild(r, "CHILD")), kXmlOk);
         },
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
        ASSERT_CODE(uXMLAssignElement(target.get(), source.get()), kXmlOk);
    }
    // The source and its blocks are gone; the target's name, text and attributes are its own.
    EXPECT_STREQ(uXMLGetName(target.get()), "ROOT");
    EXPECT_STREQ(uXMLGetText(target.get()), "top text");
    EXPECT_STREQ(uXMLGetAttr(target.get(), "b"), "x&y");
    EXPECT_STREQ(uXMLGetValueByPath(target.get(), "ROOT/CHILD"), "child <text>");
    EXPECT_CODE(uXMLSetName(target.get(), "T2"), kXmlOk);
    EXPECT_CODE(uXMLSetText(target.get(), "new"), kXmlOk);
}

// Runs of white space of every length between 0 and 19, mixed with tabs, line ends and
// carriage returns, skip the same as none at all, across every alignment of the bytes.
TEST_F(XmlParsedTree, IndentationOfEveryLengthIsSkipped) {
    Tree compact;
    ASSERT_CODE(parse_exact("<a x=\"1\"><b>t</b><c y=\"2\"/></a>", &compact), kXmlOk);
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
            ASSERT_CODE(parse_exact(doc, &root), kXmlOk)
                << run << " " << static_cast<int>(filler[0]);
            EXPECT_TRUE(uXMLElementsEqual(root.get(), compact.get()))
                << run << " " << static_cast<int>(filler[0]);
        }
    }
}

}  // namespace
