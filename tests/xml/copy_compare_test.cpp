// Copying, comparing and assigning trees, including trees far deeper than the call stack
// could bear if any of them recursed.
#include <gtest/gtest.h>

#include <functional>

#include "support/codes.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_errors.h"

namespace {

// Checks copying, comparing and assigning against each other: a copy must equal its source, a copy
// with one change must not, and an assigned target must equal what it was assigned from. Most
// cases start from the small tree of sample, whose child positions they rely on, and the last one
// uses a chain of 100000 elements. Renderings serve as a second witness where the comparison alone
// could hide a mistake.
class XmlCopyCompare : public MemSession {};

Tree sample() {
    // The cases below pick children by position: X is child 0, Y is child 1, and Y holds two Z
    // elements.
    Tree root = make("ROOT");
    // Set-up: the assertions below check the tree it builds.
    (void)uXMLSetAttr(root.get(), "a", "1");
    (void)uXMLSetAttr(root.get(), "b", "2");
    uXMLElement* x = add(root.get(), "X", "x-text");
    (void)uXMLSetAttr(x, "k", "v");
    uXMLElement* y = add(root.get(), "Y");
    add(y, "Z", "z1");
    add(y, "Z", "z2");
    return root;
}

// A chain of single children, depth elements long.
Tree chain(uint32_t depth) {
    // The root counts as the first element, and the text is set after the loop, so even a chain of
    // depth 1 has its text.
    Tree root = make("d");
    uXMLElement* at = root.get();
    for (uint32_t i = 1; i < depth; ++i) {
        at = add(at, "d");
    }
    // Set-up: the assertions below check the tree it builds.
    (void)uXMLSetText(at, "bottom");
    return root;
}

TEST_F(XmlCopyCompare, DeepAndShallowCopies) {
    Tree root = sample();
    Tree deep(uXMLCopyElement(root.get(), true));
    ASSERT_TRUE(deep);
    EXPECT_NE(deep.get(), root.get());
    EXPECT_TRUE(uXMLElementsEqual(deep.get(), root.get()));
    EXPECT_EQ(render(deep.get()), render(root.get()));

    // A shallow copy keeps the name and attributes but takes no children.
    Tree shallow(uXMLCopyElement(root.get(), false));
    EXPECT_EQ(render(shallow.get()), "<ROOT a=\"1\" b=\"2\"></ROOT>");

    // A child's copy stops at the child: its siblings are not part of it.
    uXMLElement* x = uXMLGetChildAt(root.get(), 0);
    Tree x_copy(uXMLCopyElement(x, true));
    EXPECT_EQ(uXMLGetNextSibling(x_copy.get()), nullptr);
    EXPECT_EQ(render(x_copy.get()), "<X k=\"v\">x-text</X>");

    // An element without a name cannot be copied; the result is null, as it is for a null source.
    Tree nameless(uXMLCreateEmptyElement());
    EXPECT_EQ(uXMLCopyElement(nameless.get(), true), nullptr);
    EXPECT_EQ(uXMLCopyElement(nullptr, true), nullptr);
}

TEST_F(XmlCopyCompare, EqualityLooksAtEveryPart) {
    Tree base = sample();
    struct Case {
        const char* what;
        // Receives a fresh deep copy of base and changes one thing in it. The "attribute order"
        // case sets a to the value it already has: the replaced attribute goes behind b, so the
        // order becomes b, a and the trees differ.
        std::function<void(uXMLElement*)> change;
    } cases[] = {
        // Each change is judged by the comparison, not by its own code.
        {"name", [](uXMLElement* r) { (void)uXMLSetName(r, "OTHER"); }},
        {"text added", [](uXMLElement* r) { (void)uXMLSetText(r, "t"); }},
        {"child text changed",
         [](uXMLElement* r) { (void)uXMLSetText(uXMLGetChildAt(r, 0), "x2"); }},
        {"child text removed", [](uXMLElement* r) { (void)uXMLSetText(uXMLGetChildAt(r, 0), ""); }},
        {"attribute value", [](uXMLElement* r) { (void)uXMLSetAttr(r, "b", "3"); }},
        {"attribute order", [](uXMLElement* r) { (void)uXMLSetAttr(r, "a", "1"); }},
        {"attribute removed", [](uXMLElement* r) { (void)uXMLSetAttr(r, "a", nullptr); }},
        {"attribute added", [](uXMLElement* r) { (void)uXMLSetAttr(r, "c", "3"); }},
        {"child added", [](uXMLElement* r) { add(r, "W"); }},
        {"grandchild added", [](uXMLElement* r) { add(uXMLGetChildAt(r, 0), "W"); }},
        {"grandchild removed",
         [](uXMLElement* r) {
             // Takes away the second Z, so one list of children is just the beginning of the
             // other.
             uXMLElement* y = uXMLGetChildAt(r, 1);
             uXMLRemoveChild(y, uXMLGetChildAt(y, 1), true);
         }},
        {"deep text",
         [](uXMLElement* r) { (void)uXMLSetText(uXMLGetChildAt(uXMLGetChildAt(r, 1), 1), "zz"); }},
    };
    for (const Case& c : cases) {
        Tree changed(uXMLCopyElement(base.get(), true));
        c.change(changed.get());
        // Asked both ways round, since a comparison that stops at the end of the first tree's list
        // would miss what the second has in addition.
        EXPECT_FALSE(uXMLElementsEqual(base.get(), changed.get())) << c.what;
        EXPECT_FALSE(uXMLElementsEqual(changed.get(), base.get())) << c.what;
    }
    EXPECT_TRUE(uXMLElementsEqual(nullptr, nullptr));
    EXPECT_FALSE(uXMLElementsEqual(base.get(), nullptr));
    EXPECT_FALSE(uXMLElementsEqual(nullptr, base.get()));
    EXPECT_TRUE(uXMLElementsEqual(base.get(), base.get()));
}

TEST_F(XmlCopyCompare, EqualityIgnoresTheRootsSiblings) {
    Tree p = make("P");
    Tree q = make("Q");
    // This A is followed by B while the other A stands alone; only what lies below the two
    // elements may count.
    uXMLElement* a = add(p.get(), "A");
    add(p.get(), "B");
    uXMLElement* a2 = add(q.get(), "A");
    EXPECT_TRUE(uXMLElementsEqual(a, a2));
}

TEST_F(XmlCopyCompare, AssignReplacesEverythingButTheSiblingLink) {
    Tree parent = make("P");
    uXMLElement* target = add(parent.get(), "T", "old");
    // Set-up: the assertions below check the tree it builds.
    (void)uXMLSetAttr(target, "old", "1");
    add(target, "OLDCHILD");
    // Follows the target, so losing the target's sibling link would cut this element off the
    // parent's list.
    uXMLElement* after = add(parent.get(), "AFTER");

    Tree source = sample();
    EXPECT_CODE(uXMLAssignElement(target, source.get()), kXmlOk);
    EXPECT_TRUE(uXMLElementsEqual(target, source.get()));
    EXPECT_EQ(uXMLGetNextSibling(target), after);

    EXPECT_CODE(uXMLAssignElement(nullptr, source.get()), kXmlBadArgument);
    EXPECT_CODE(uXMLAssignElement(target, nullptr), kXmlBadArgument);
}

TEST_F(XmlCopyCompare, AssignFromItselfOrItsOwnDescendant) {
    Tree root = sample();
    // Copied beforehand, because after a self-assignment there is nothing else left to compare
    // with.
    Tree expected(uXMLCopyElement(root.get(), true));
    EXPECT_CODE(uXMLAssignElement(root.get(), root.get()), kXmlOk);
    EXPECT_TRUE(uXMLElementsEqual(root.get(), expected.get()));

    // Y's subtree replaces the root that holds it.
    uXMLElement* y = uXMLGetChildAt(root.get(), 1);
    // The copy has to be made before the assignment, which replaces the root's children, y among
    // them; y must not be used afterwards.
    Tree y_copy(uXMLCopyElement(y, true));
    EXPECT_CODE(uXMLAssignElement(root.get(), y), kXmlOk);
    EXPECT_TRUE(uXMLElementsEqual(root.get(), y_copy.get()));
}

TEST_F(XmlCopyCompare, VeryDeepTreesNeedNoRecursion) {
    constexpr uint32_t kDepth = 100000;
    Tree deep = chain(kDepth);
    Tree copy(uXMLCopyElement(deep.get(), true));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(uXMLElementsEqual(deep.get(), copy.get()));
    uXMLElement* bottom = copy.get();
    // Follows the links in a loop, as a recursive descent would use up the stack here.
    while (bottom->first_child) {
        bottom = bottom->first_child;
    }
    // Only the deepest text changes, so the comparison has to go all the way down to find the
    // difference.
    ASSERT_CODE(uXMLSetText(bottom, "changed"), kXmlOk);
    EXPECT_FALSE(uXMLElementsEqual(deep.get(), copy.get()));

    const std::string flat = render(deep.get());
    // Each element gives the 7 bytes of "<d></d>" and the text "bottom" adds 6, so 700006 bytes in
    // all.
    ASSERT_EQ(flat.size(), kDepth * std::string("<d></d>").size() + 6);
    EXPECT_EQ(flat.substr(0, 6), "<d><d>");
    EXPECT_EQ(flat.substr(flat.size() - 12), "</d></d></d>");
    // Our own parser refuses such a document as too deep rather than descending into it.
    Tree parsed;
    EXPECT_CODE(parse_exact(flat, &parsed), kXmlMalformed);

    Tree target = make("T");
    EXPECT_CODE(uXMLAssignElement(target.get(), deep.get()), kXmlOk);
    EXPECT_TRUE(uXMLElementsEqual(target.get(), deep.get()));
}

}  // namespace
