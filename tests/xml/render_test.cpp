// Rendering: layout under the three switches, escaping, and the growing buffer.
#include <gtest/gtest.h>

#include "support/codes.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_buffer.h"
#include "xml/xml_errors.h"

namespace {

class XmlRender : public MemSession {};

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

TEST_F(XmlRender, LayoutUnderEachSwitch) {
    Tree root = make("R");
    // Set-up: the assertions below check the tree it builds.
    (void)uXMLSetAttr(root.get(), "a", "1");
    add(root.get(), "C", "t");
    add(root.get(), "E");
    struct Case {
        bool declaration, indent, line_breaks;
        std::string expected;
    } cases[] = {
        {false, false, false, "<R a=\"1\"><C>t</C><E></E></R>"},
        {false, true, true, "<R a=\"1\">\n  <C>t</C>\n  <E></E>\n</R>\n"},
        {false, false, true, "<R a=\"1\">\n<C>t</C>\n<E></E>\n</R>\n"},
        {false, true, false, "<R a=\"1\">  <C>t</C>  <E></E></R>"},
        {true, false, false, std::string(kDeclaration) + "<R a=\"1\"><C>t</C><E></E></R>"},
        {true, true, true,
         std::string(kDeclaration) + "\n<R a=\"1\">\n  <C>t</C>\n  <E></E>\n</R>\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render(root.get(), c.declaration, c.indent, c.line_breaks), c.expected)
            << c.declaration << c.indent << c.line_breaks;
    }
    EXPECT_EQ(sizeof kDeclaration - 1, 39u);

    const PlatPtr<char> text(uXMLRenderToStr(root.get(), false));
    ASSERT_NE(text.get(), nullptr);
    EXPECT_STREQ(text.get(), "<R a=\"1\">\n  <C>t</C>\n  <E></E>\n</R>\n");
}

TEST_F(XmlRender, OneLeafChildGivesThreeLines) {
    Tree root = make("ROOT");
    add(root.get(), "LEAF", "v");
    EXPECT_EQ(render(root.get(), false, true, true), "<ROOT>\n  <LEAF>v</LEAF>\n</ROOT>\n");
}

TEST_F(XmlRender, TextOfAnElementWithChildrenGetsItsOwnLine) {
    Tree root = make("R", "top");
    uXMLElement* mid = add(root.get(), "M", "mid");
    add(mid, "L", "leaf");
    EXPECT_EQ(render(root.get(), false, true, true),
              "<R>\n  top\n  <M>\n    mid\n    <L>leaf</L>\n  </M>\n</R>\n");
    EXPECT_EQ(render(root.get()), "<R>top<M>mid<L>leaf</L></M></R>");
}

TEST_F(XmlRender, EscapingOfTextsAndValues) {
    struct Case {
        const char* raw;
        const char* escaped;
    } cases[] = {
        {"<", "&lt;"},
        {">", "&gt;"},
        {"&", "&amp;"},
        {"'", "&apos;"},
        {"\"", "&quot;"},
        {"a\"b&c", "a&quot;b&amp;c"},
        {"&amp;", "&amp;amp;"},                    // never treated as already escaped
        {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},  // high bytes unchanged, no references
        {"line\nbreak\ttab\x01", "line\nbreak\ttab\x01"},
    };
    for (const Case& c : cases) {
        Tree e = make("E", c.raw);
        // Set-up: the assertions below check the rendering.
        (void)uXMLSetAttr(e.get(), "v", c.raw);
        EXPECT_EQ(render(e.get()), std::string("<E v=\"") + c.escaped + "\">" + c.escaped + "</E>")
            << c.raw;
    }
    // Names are written as they are.
    Tree odd = make("a&b");
    // Set-up: the assertions below check the rendering.
    (void)uXMLSetAttr(odd.get(), "x<y", "1");
    EXPECT_EQ(render(odd.get()), "<a&b x<y=\"1\"></a&b>");
}

TEST_F(XmlRender, OnlyTheElementItselfIsRendered) {
    Tree root = make("R");
    uXMLElement* first = add(root.get(), "A", "1");
    add(root.get(), "B", "2");
    EXPECT_EQ(render(first), "<A>1</A>");
    EXPECT_EQ(render(nullptr), "<null>");
    // An element without a name cannot be written; nothing is handed out and nothing leaks.
    Tree nameless(uXMLCreateEmptyElement());
    EXPECT_EQ(render(nameless.get()), "<null>");
    uXMLAddChild(root.get(), uXMLCreateEmptyElement());
    EXPECT_EQ(render(root.get()), "<null>");
}

TEST_F(XmlRender, BufferGrowsByTheStepOrTheShortfall) {
    uXMLBuffer* b = uXMLBufferCreate(256, 128);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->used, 0u);
    EXPECT_EQ(b->capacity, 256u);
    const std::string block(1000, 'x');
    EXPECT_CODE(uXMLBufferAppend(b, block.data(), 250), kXmlOk);
    EXPECT_EQ(b->capacity, 256u);
    EXPECT_CODE(uXMLBufferAppend(b, block.data(), 10), kXmlOk);  // short by 4: grows by the step
    EXPECT_EQ(b->capacity, 384u);
    EXPECT_CODE(uXMLBufferAppend(b, block.data(), 500), kXmlOk);  // short by 376: grows by that
    EXPECT_EQ(b->capacity, 760u);
    EXPECT_EQ(b->used, 760u);
    EXPECT_CODE(uXMLBufferAppend(b, block.data(), 0), kXmlOk);
    EXPECT_CODE(uXMLBufferAppendStr(b, "end"), kXmlOk);
    EXPECT_EQ(b->capacity, 888u);
    EXPECT_EQ(std::string(b->data + 760, 3), "end");

    EXPECT_CODE(uXMLBufferAppend(nullptr, "x", 1), kXmlBufferBadArgument);
    EXPECT_CODE(uXMLBufferAppend(b, nullptr, 1), kXmlBufferBadArgument);
    EXPECT_CODE(uXMLBufferAppendStr(b, nullptr), kXmlBufferBadArgument);
    EXPECT_CODE(uXMLBufferAppendStr(nullptr, "x"), kXmlBufferBadArgument);
#ifdef WOM_TEST_HOOKS
    // A refused growth leaves the buffer as it was.
    const uint32_t used = b->used, capacity = b->capacity;
    char* data = b->data;
    plat_test_fail_allocation(1, false);
    EXPECT_CODE(uXMLBufferAppend(b, block.data(), 1000), kXmlBufferNoMemory);
    plat_test_clear_allocation_failure();
    EXPECT_EQ(b->used, used);
    EXPECT_EQ(b->capacity, capacity);
    EXPECT_EQ(b->data, data);
#endif
    const PlatPtr<char> out(uXMLBufferDetach(b));
    EXPECT_EQ(out.get()[0], 'x');
    uXMLBufferFree(nullptr);
}

// Reserving grows by half the capacity, at least the step, at least what is asked for, so a
// long rendering costs a logarithmic number of growths.
TEST_F(XmlRender, ReservingGrowsGeometrically) {
    uXMLBuffer* b = uXMLBufferCreate(256, 128);
    ASSERT_NE(b, nullptr);
    struct Step {
        uint32_t used, extra, capacity;
    } steps[] = {
        {0, 256, 256},      // fits: no growth
        {200, 57, 384},     // the step (128) beats half (128): equal
        {384, 1, 576},      // half of 384
        {576, 5000, 5576},  // what is asked for beats both
        {5576, 1, 8364},
    };
    for (const Step& s : steps) {
        b->used = s.used;
        EXPECT_CODE(uXMLBufferReserve(b, s.extra), kXmlOk) << s.used << "+" << s.extra;
        EXPECT_EQ(b->capacity, s.capacity) << s.used << "+" << s.extra;
    }
    b->used = b->capacity;
    EXPECT_CODE(uXMLBufferReserve(b, UINT32_MAX), kXmlBufferNoMemory);  // past 32 bits: refused
    EXPECT_EQ(b->capacity, 8364u);
    EXPECT_CODE(uXMLBufferReserve(nullptr, 1), kXmlBufferBadArgument);
#ifdef WOM_TEST_HOOKS
    const uint32_t capacity = b->capacity;
    char* data = b->data;
    plat_test_fail_allocation(1, false);
    EXPECT_CODE(uXMLBufferReserve(b, 1), kXmlBufferNoMemory);
    plat_test_clear_allocation_failure();
    EXPECT_EQ(b->capacity, capacity);
    EXPECT_EQ(b->data, data);
#endif
    uXMLBufferFree(b);
}

// A rendering far larger than the first block, with texts and values that need escaping at
// every offset, comes out whole.
TEST_F(XmlRender, LongRenderingsComeOutWhole) {
    Tree root = make("R");
    std::string expected = "<R>";
    for (int i = 0; i < 400; ++i) {
        const std::string text = std::string(static_cast<size_t>(i % 37), 'x') + "<&>" +
                                 std::string(static_cast<size_t>(i % 5), 'y') + "\"'";
        uXMLElement* child = add(root.get(), "CHILD", text.c_str());
        ASSERT_CODE(uXMLSetAttr(child, "v", text.c_str()), kXmlOk);
        const std::string escaped = std::string(static_cast<size_t>(i % 37), 'x') +
                                    "&lt;&amp;&gt;" + std::string(static_cast<size_t>(i % 5), 'y') +
                                    "&quot;&apos;";
        expected += "<CHILD v=\"" + escaped + "\">" + escaped + "</CHILD>";
    }
    expected += "</R>";
    EXPECT_EQ(render(root.get()), expected);
}

#ifdef WOM_TEST_HOOKS
TEST_F(XmlRender, BufferCreationFailureLeavesNothing) {
    for (uint32_t n = 1; n <= 2; ++n) {
        const int32_t live = plat_test_live_blocks();
        plat_test_fail_allocation(n, false);
        EXPECT_EQ(uXMLBufferCreate(256, 128), nullptr);
        plat_test_clear_allocation_failure();
        EXPECT_EQ(plat_test_live_blocks(), live);
    }
}
#endif

}  // namespace
