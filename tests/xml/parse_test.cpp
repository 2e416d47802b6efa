// Parsing: accepted documents, rejected ones with their codes, entities, the nesting bound
// and truncated input. Every document is parsed from a block of exactly its own size.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "support/codes.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_errors.h"

namespace {

class XmlParse : public MemSession {};

struct Accepted {
    const char* doc;
    const char* compact;  // the parsed tree rendered with every switch off
};

TEST_F(XmlParse, AcceptedDocuments) {
    const Accepted cases[] = {
        {"<a/>", "<a></a>"},
        {"<a></a>", "<a></a>"},
        {"<a>x</a>", "<a>x</a>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?><a>x</a>", "<a>x</a>"},
        {" \r\n\t<?xml?>\n\n<a>x</a>", "<a>x</a>"},
        {"<?xml anything at all <> ?><a/>", "<a></a>"},
        {"<a b=\"1\" c=\"2\"/>", "<a b=\"1\" c=\"2\"></a>"},
        {"<a b=\"1\" c=\"2\" b=\"3\"/>", "<a c=\"2\" b=\"3\"></a>"},  // later one wins, moves last
        {"<a b=\"1\" b=\"\"/>", "<a></a>"},                           // empty value sets nothing
        {"<a b=c/>", "<a b=\"c\"></a>"},                              // a bare name as value
        {"<a  b = \"1\"\n/>", "<a b=\"1\"></a>"},
        {"<a x=\"<>'/\"/>", "<a x=\"&lt;&gt;&apos;/\"></a>"},
        {"<a>  hello  world \n</a>", "<a>hello  world \n</a>"},  // leading space only is dropped
        {"<a>   </a>", "<a></a>"},                               // space alone is no text
        {"<a><b>1</b><b>2</b><c/></a>", "<a><b>1</b><b>2</b><c></c></a>"},
        {"<a><b/>tail</a>", "<a>tail<b></b></a>"},  // a name after "/>" is taken as text
        {"<a><b></b>tail</a>", "<a>tail<b></b></a>"},
        {"<a>&amp;</a>trailing <<< junk", "<a>&amp;</a>"},  // nothing after the root is read
        {"<a></a >", "<a></a>"},
        {"<a>< b/></a>", "<a><b></b></a>"},  // the tokenizer skips space after "<"
        {"<_1 x_2=\"y\"/>", "<_1 x_2=\"y\"></_1>"},
        {"<9/>", "<9></9>"},
        {"<a>x>y</a>", "<a>x&gt;y</a>"},
        {"<a>\"quoted\"</a>", "<a>&quot;quoted&quot;</a>"},
    };
    for (const Accepted& c : cases) {
        Tree root;
        ASSERT_CODE(parse_exact(c.doc, &root), kXmlOk) << c.doc;
        EXPECT_EQ(render(root.get()), c.compact) << c.doc;
    }
}

TEST_F(XmlParse, WithAndWithoutDeclarationParseTheSame) {
    Tree plain, declared;
    ASSERT_CODE(parse_exact("<a k=\"v\"><b>t</b></a>", &plain), kXmlOk);
    ASSERT_CODE(parse_exact("<?xml version=\"1.0\"?>\n<a k=\"v\"><b>t</b></a>", &declared), kXmlOk);
    EXPECT_TRUE(uXMLElementsEqual(plain.get(), declared.get()));
}

TEST_F(XmlParse, EntitiesAndCharacterReferences) {
    struct Case {
        const char* encoded;
        std::string decoded;
    } cases[] = {
        {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
        {"&#x41;&#65;", "AA"},
        {"&#x4a;&#x4A;", "JJ"},
        {"&#xE9;", "\xC3\xA9"},
        {"&#8364;", "\xE2\x82\xAC"},
        {"&#x10000;", "\xF0\x90\x80\x80"},
        // The last characters before and after the surrogates, and the very last one.
        {"&#xD7FF;&#xE000;", "\xED\x9F\xBF\xEE\x80\x80"},
        {"&#1114111;", "\xF4\x8F\xBF\xBF"},
        {"&#;&#x;&#X41;&foo;&LT;", "&#;&#x;&#X41;&foo;&LT;"},  // not references: kept as written
        {"x&amp", "x&amp"},                                    // cut short at the end
        {"&#65", "&#65"},
        {"&#6;5",
         "\x06"
         "5"},
        {"&#x41x;", "&#x41x;"},
        {"&&amp;&", "&&&"},
        {"&#00000065;", "A"},
    };
    for (const Case& c : cases) {
        const std::string doc = std::string("<e v=\"") + c.encoded + "\">" + c.encoded + "</e>";
        Tree root;
        ASSERT_CODE(parse_exact(doc, &root), kXmlOk) << doc;
        EXPECT_EQ(uXMLGetText(root.get()), c.decoded) << c.encoded;
        EXPECT_EQ(uXMLGetAttr(root.get(), "v"), c.decoded) << c.encoded;
    }
    // References that name no character: a zero would cut the text where it is read as a C
    // string, the others have no UTF-8 form. Refused in a text and in a value alike.
    for (const char* bad : {"&#0;", "&#x0000;", "&#xD800;", "&#xDBFF;", "&#xDC00;", "&#57343;",
                            "&#x110000;", "&#1114112;", "&#x80000000;", "&#99999999999;"}) {
        for (const std::string& doc :
             {std::string("<e>a") + bad + "b</e>", std::string("<e v=\"a") + bad + "b\"/>"}) {
            Tree root;
            EXPECT_CODE(parse_exact(doc, &root), kXmlMalformed) << doc;
            EXPECT_EQ(root.get(), nullptr) << doc;
        }
    }
}

struct Rejected {
    const char* doc;
    uint32_t code;
};

TEST_F(XmlParse, RejectedDocuments) {
    const Rejected cases[] = {
        {"   ", kXmlTruncated},
        {"x<a/>", kXmlMalformed},
        {"<?xml version=\"1.0\"? ><a/>", kXmlMalformed},  // first "?" not followed by ">"
        {"<?XML?><a/>", kXmlMalformed},
        {"<?xm", kXmlTruncated},
        {"<?xml version", kXmlTruncated},
        {"<?xml?>text<a/>", kXmlMalformed},
        {"<?xml?><?xml?><a/>", kXmlBadCharacter},  // only one declaration
        {"<a b='1'/>", kXmlBadCharacter},          // single quotes
        {"<a></b>", kXmlMalformed},
        {"<a></aa>", kXmlMalformed},
        {"<aa></a>", kXmlMalformed},
        {"<a-b/>", kXmlBadCharacter},
        {"<a.b/>", kXmlBadCharacter},
        {"<a>x<b/>y</a>", kXmlMalformed},     // a second text
        {"<a>x<b></b>y</a>", kXmlMalformed},  // a second text after a closing tag
        {"<!-- c --><a/>", kXmlBadCharacter},
        {"<!DOCTYPE a><a/>", kXmlBadCharacter},
        {"<a><!-- c --></a>", kXmlBadCharacter},
        {"<a><?pi?></a>", kXmlBadCharacter},
        {"<a><![CDATA[x]]></a>", kXmlBadCharacter},
        {"<a>text", kXmlTruncated},
        {"<a><b></b>", kXmlTruncated},
        {"<a", kXmlTruncated},
        {"<", kXmlTruncated},
        {"<a b=\"1/>", kXmlTruncated},  // the quote never closes
        {"<a b/>", kXmlMalformed},      // attribute without a value
        {"<a b=/>", kXmlMalformed},
        {"<a =\"1\"/>", kXmlMalformed},
        {"</a>", kXmlMalformed},
        {"<a/ >", kXmlMalformed},
        {"<a><b/>\"\"</a>", kXmlMalformed},  // an empty text
        {"<\"a\"/>", kXmlMalformed},         // a quoted string is no name
        {"<a \"b\"=\"1\"/>", kXmlMalformed},
        {"<a></\"a\">", kXmlMalformed},
        {"<a><b>x</a></b>", kXmlMalformed},
        {"<a>x</a", kXmlTruncated},
        {"<a></a/>", kXmlMalformed},
        {"<a b=\"1\"=\"2\"/>", kXmlMalformed},
        {"<a>\x01</a>", 0},  // control bytes are just text
        {"<a \x01/>", kXmlBadCharacter},
        {"<\xC3\xA9/>", kXmlBadCharacter},  // names are ASCII letters, digits and "_" only
    };
    for (const Rejected& c : cases) {
        Tree root;
        EXPECT_CODE(parse_exact(c.doc, &root), c.code) << c.doc;
        EXPECT_EQ(root.get() == nullptr, c.code != 0) << c.doc;
    }
}

TEST_F(XmlParse, ArgumentsAreChecked) {
    uXMLElement* root = reinterpret_cast<uXMLElement*>(1);
    EXPECT_CODE(uXMLParseBuf("<a/>", 0, &root), kXmlBadArgument);
    EXPECT_EQ(root, nullptr);
    EXPECT_CODE(uXMLParseBuf(nullptr, 4, &root), kXmlBadArgument);
    EXPECT_CODE(uXMLParseBuf("<a/>", 4, nullptr), kXmlBadArgument);
    EXPECT_CODE(uXMLParseStr(nullptr, &root), kXmlBadArgument);
    EXPECT_CODE(uXMLParseStr("", &root), kXmlBadArgument);
    ASSERT_CODE(uXMLParseStr("<a>t</a>", &root), kXmlOk);
    EXPECT_STREQ(uXMLGetText(root), "t");
    uXMLReleaseElement(&root);
    // The length is obeyed even when the bytes go on.
    ASSERT_CODE(uXMLParseBuf("<a/>garbage", 4, &root), kXmlOk);
    uXMLReleaseElement(&root);
    EXPECT_CODE(uXMLParseBuf("<a></a>", 6, &root), kXmlTruncated);
}

TEST_F(XmlParse, EveryProperPrefixIsTruncated) {
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<r a=\"1&amp;\" b=c>\n  <x>t&#65;</x>\n  <y/>\n  tail\n</r>";
    Tree whole;
    ASSERT_CODE(parse_exact(doc, &whole), kXmlOk);
    for (size_t n = 1; n < doc.size(); ++n) {
        Tree root;
        EXPECT_CODE(parse_exact(doc.substr(0, n), &root), kXmlTruncated)
            << n << ": " << doc.substr(0, n);
    }
}

TEST_F(XmlParse, NestingIsBounded) {
    auto nested = [](uint32_t depth) {
        std::string doc;
        for (uint32_t i = 0; i < depth; ++i) {
            doc += "<e>";
        }
        doc += "x";
        for (uint32_t i = 0; i < depth; ++i) {
            doc += "</e>";
        }
        return doc;
    };
    Tree root;
    ASSERT_CODE(parse_exact(nested(kXmlMaxDepth), &root), kXmlOk);
    EXPECT_EQ(kXmlMaxDepth, 512u);
    uint32_t levels = 1;
    for (uXMLElement* e = root.get(); e->first_child; e = e->first_child) {
        ++levels;
    }
    EXPECT_EQ(levels, kXmlMaxDepth);
    EXPECT_CODE(parse_exact(nested(kXmlMaxDepth + 1), &root), kXmlMalformed);
    // An empty-element tag one level too deep counts as well.
    std::string doc;
    for (uint32_t i = 0; i < kXmlMaxDepth; ++i) {
        doc += "<e>";
    }
    EXPECT_CODE(parse_exact(doc + "<e/>", &root), kXmlMalformed);
    // Far deeper hostile input is refused the same way, early.
    std::string hostile;
    for (int i = 0; i < 1000000; ++i) {
        hostile += "<e>";
    }
    EXPECT_CODE(parse_exact(hostile, &root), kXmlMalformed);
}

TEST_F(XmlParse, ManyChildrenAndAttributes) {
    std::string doc = "<r>";
    for (int i = 0; i < 20000; ++i) {
        doc += "<c n=\"" + std::to_string(i) + "\"/>";
    }
    doc += "</r>";
    Tree root;
    ASSERT_CODE(parse_exact(doc, &root), kXmlOk);
    EXPECT_EQ(uXMLGetChildCount(root.get()), 20000u);
    EXPECT_STREQ(uXMLGetAttr(uXMLGetChildAt(root.get(), 19999), "n"), "19999");
}

// Repeated names and empty values resolve exactly as the same calls to uXMLSetAttr would,
// for small tags and for tags too large to compare attributes pairwise.
TEST_F(XmlParse, RepeatedAttributesResolveLikeSetAttr) {
    std::mt19937 rng(7);
    for (uint32_t count : {3u, 16u, 17u, 200u, 5000u}) {
        for (uint32_t names : {2u, count / 2 + 1, count}) {
            Tree expected = make("e");
            std::string doc = "<e";
            for (uint32_t i = 0; i < count; ++i) {
                char name[16], value[16] = "";
                std::snprintf(name, sizeof name, "n%u", static_cast<unsigned>(rng() % names));
                if (rng() % 5 != 0) {
                    std::snprintf(value, sizeof value, "v%u", i);
                }
                doc += ' ';
                doc += name;
                doc += "=\"";
                doc += value;
                doc += '"';
                ASSERT_CODE(uXMLSetAttr(expected.get(), name, value), kXmlOk);
            }
            doc += "/>";
            Tree root;
            ASSERT_CODE(parse_exact(doc, &root), kXmlOk);
            EXPECT_TRUE(uXMLElementsEqual(root.get(), expected.get()))
                << count << " attributes over " << names << " names";
        }
    }
    // Many distinct names in one tag stay cheap.
    std::string wide = "<e";
    for (int i = 0; i < 200000; ++i) {
        wide += " a" + std::to_string(i) + "=\"1\"";
    }
    Tree root;
    ASSERT_CODE(parse_exact(wide + "/>", &root), kXmlOk);
    EXPECT_EQ(uXMLGetAttrCount(root.get()), 200000u);
}

TEST_F(XmlParse, TextBeforeChildrenKeepsItsLineBreakAndIndentation) {
    Tree built = make("R", "words");
    add(built.get(), "C", "c");
    PlatPtr<char> text(uXMLRenderToStr(built.get(), false));
    ASSERT_NE(text.get(), nullptr);
    Tree root;
    ASSERT_CODE(parse_exact(text.get(), &root), kXmlOk);
    text.reset();
    EXPECT_STREQ(uXMLGetText(root.get()), "words\n  ");
    EXPECT_STREQ(uXMLGetTextByPath(root.get(), "C"), "c");
}

}  // namespace
