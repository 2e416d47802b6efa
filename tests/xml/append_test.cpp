// Appending a child takes constant time, since the element keeps the tail of its child list;
// every operation that changes a child list keeps that tail right, so the next append still
// lands last.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "support/codes.h"
#include "xml/support/xml_test_util.h"

namespace {

class XmlAppend : public MemSession {};

std::vector<std::string> child_names(const uXMLElement* e) {
    std::vector<std::string> names;
    for (const uXMLElement* c = uXMLGetChildAt(e, 0); c; c = uXMLGetNextSibling(c)) {
        names.emplace_back(uXMLGetName(c));
    }
    return names;
}

// Processor seconds to build a parent of n children, the best of a few runs: processor time,
// so that other work on a busy machine does not count.
double build_seconds(uint32_t n) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Builds are repeated until the clock has moved well past its step (whole milliseconds
        // or coarser on some systems, longer than a small build takes), then one build's share
        // is taken.
        int builds = 0;
        const std::clock_t start = std::clock();
        std::clock_t now = start;
        do {
            Tree parent = make("R");
            for (uint32_t i = 0; i < n; ++i) {
                uXMLAddChild(parent.get(), uXMLCreateElement("C", nullptr));
            }
            EXPECT_EQ(uXMLGetChildCount(parent.get()), n);
            ++builds;
            now = std::clock();
        } while (now - start < CLOCKS_PER_SEC / 50);
        best = std::min(best, static_cast<double>(now - start) / CLOCKS_PER_SEC / builds);
    }
    return best;
}

TEST_F(XmlAppend, AppendingTakesConstantTime) {
    // Sixteen times the children: about sixteen times the time when appending is constant,
    // 256 when each append walks the list; the bound between leaves room for a noisy machine.
    const double small = build_seconds(4000);
    const double large = build_seconds(64000);
    EXPECT_LT(large / small, 64.0) << "4000 children: " << small << " s, 64000: " << large << " s";
}

struct Change {
    const char* what;
    std::function<void(uXMLElement* root)> apply;
    std::vector<std::string> names;  // the children after the change and one append of "Z"
};

TEST_F(XmlAppend, EveryChangeOfTheListKeepsItsTail) {
    const auto three = [](uXMLElement* root) {
        add(root, "A");
        add(root, "B");
        add(root, "C");
    };
    const Change changes[] = {
        {"appends", three, {"A", "B", "C", "Z"}},
        {"last removed",
         [&](uXMLElement* root) {
             three(root);
             uXMLRemoveChild(root, uXMLGetChildAt(root, 2), true);
         },
         {"A", "B", "Z"}},
        {"middle removed",
         [&](uXMLElement* root) {
             three(root);
             uXMLRemoveChild(root, uXMLGetChildAt(root, 1), true);
         },
         {"A", "C", "Z"}},
        {"first removed",
         [&](uXMLElement* root) {
             three(root);
             uXMLRemoveChild(root, uXMLGetChildAt(root, 0), true);
         },
         {"B", "C", "Z"}},
        {"all removed from the back",
         [&](uXMLElement* root) {
             three(root);
             for (int i = 2; i >= 0; --i) uXMLRemoveChild(root, uXMLGetChildAt(root, i), true);
         },
         {"Z"}},
        {"last detached and appended again",
         [&](uXMLElement* root) {
             three(root);
             uXMLElement* c = uXMLGetChildAt(root, 2);
             uXMLRemoveChild(root, c, false);
             add(root, "D");
             uXMLAddChild(root, c);
         },
         {"A", "B", "D", "C", "Z"}},
        {"a stranger removed",
         [&](uXMLElement* root) {
             three(root);
             Tree stranger = make("C");
             uXMLRemoveChild(root, stranger.get(), false);
         },
         {"A", "B", "C", "Z"}},
        {"assigned from a tree of two",
         [&](uXMLElement* root) {
             three(root);
             Tree source = make("S");
             add(source.get(), "X");
             add(source.get(), "Y");
             // Each shape is judged by the children it leaves, not by its own code.
             (void)uXMLAssignElement(root, source.get());
         },
         {"X", "Y", "Z"}},
        {"assigned from a childless tree",
         [&](uXMLElement* root) {
             three(root);
             Tree source = make("S");
             // Each shape is judged by the children it leaves, not by its own code.
             (void)uXMLAssignElement(root, source.get());
         },
         {"Z"}},
        {"assigned from its own last child",
         [&](uXMLElement* root) {
             three(root);
             add(uXMLGetChildAt(root, 2), "C1");
             // Each shape is judged by the children it leaves, not by its own code.
             (void)uXMLAssignElement(root, uXMLGetChildAt(root, 2));
         },
         {"C1", "Z"}},
        {"created by path",
         [&](uXMLElement* root) {
             three(root);
             // Each shape is judged by the children it leaves, not by its own code.
             (void)uXMLSetTextByPath(root, "N/M", "t", true);
         },
         {"A", "B", "C", "N", "Z"}},
    };
    for (const Change& c : changes) {
        Tree root = make("R");
        c.apply(root.get());
        add(root.get(), "Z");
        EXPECT_EQ(child_names(root.get()), c.names) << c.what;
        EXPECT_EQ(uXMLGetChildCount(root.get()), c.names.size()) << c.what;
    }
}

// Trees that come from a copy or a parse are appended to like any other.
TEST_F(XmlAppend, CopiedAndParsedTreesAppendLast) {
    Tree source = make("R");
    add(add(source.get(), "A"), "A1");
    add(source.get(), "B");

    Tree copy(uXMLCopyElement(source.get(), true));
    ASSERT_TRUE(copy);
    add(copy.get(), "Z");
    add(uXMLGetChildAt(copy.get(), 0), "A2");
    EXPECT_EQ(render(copy.get()), "<R><A><A1></A1><A2></A2></A><B></B><Z></Z></R>");

    Tree shallow(uXMLCopyElement(source.get(), false));
    add(shallow.get(), "Z");
    EXPECT_EQ(render(shallow.get()), "<R><Z></Z></R>");

    Tree parsed;
    ASSERT_CODE(parse_exact("<R><A><A1/></A><B/></R>", &parsed), kXmlOk);
    add(parsed.get(), "Z");
    add(uXMLGetChildAt(parsed.get(), 0), "A2");
    EXPECT_EQ(render(parsed.get()), "<R><A><A1></A1><A2></A2></A><B></B><Z></Z></R>");
}

}  // namespace
