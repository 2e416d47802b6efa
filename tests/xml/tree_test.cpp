// Element records: construction, names and texts, attributes and the child list.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "crypto/crypto_errors.h"
#include "platform/errors.h"
#include "support/codes.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_errors.h"

namespace {

// Exercises single element records and the links between them: creation, names, texts, attributes,
// and adding, removing and freeing children. A Tree frees its root with everything below it, so
// pointers to children are borrowed until a child is removed without being freed, when the test
// must take it over. Many tests follow a refused call with a read, to show that the old state
// survived. Inside this namespace XmlTree means the fixture, which hides the holder type of the
// same name, so owning handles are written Tree.
class XmlTree : public MemSession {};

// Collects the names by index, so one comparison covers count and order together. The loop must
// stop at the count, because the getter returns null past the end and a std::string cannot be
// built from null.
std::vector<std::string> attr_names(const uXMLElement* e) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < uXMLGetAttrCount(e); ++i) {
        names.emplace_back(uXMLGetAttrNameAt(e, i));
    }
    return names;
}

// Works only where each child has a name, since a nameless element would yield null here as well.
std::vector<std::string> child_names(const uXMLElement* e) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < uXMLGetChildCount(e); ++i) {
        names.emplace_back(uXMLGetChildNameAt(e, i));
    }
    return names;
}

TEST_F(XmlTree, CreateNeedsANameAndDropsAnEmptyText) {
    EXPECT_EQ(uXMLCreateElement(nullptr, "t"), nullptr);
    EXPECT_EQ(uXMLCreateElement("", "t"), nullptr);
    Tree a = make("A", "");
    ASSERT_TRUE(a);
    EXPECT_STREQ(uXMLGetName(a.get()), "A");
    // Empty text is stored as no text at all, so callers test for null and never see an empty
    // string.
    EXPECT_EQ(uXMLGetText(a.get()), nullptr);
    Tree b = make("B", "text");
    EXPECT_STREQ(uXMLGetText(b.get()), "text");

    // An element without a name can come only from this separate call, as the one that takes a
    // name refuses null and empty ones.
    Tree empty(uXMLCreateEmptyElement());
    ASSERT_TRUE(empty);
    EXPECT_EQ(uXMLGetName(empty.get()), nullptr);
    EXPECT_EQ(uXMLGetText(empty.get()), nullptr);
    EXPECT_EQ(uXMLGetAttrCount(empty.get()), 0u);
    EXPECT_EQ(uXMLGetChildCount(empty.get()), 0u);
}

// No element is made before the stop, so none can outlive the memory layer it was allocated from.
TEST_F(XmlTree, NothingIsAllocatedWhileTheMemoryLayerIsStopped) {
    // The case may have stopped it already; the fixture only makes sure.
    (void)plat_mem_shutdown();
    EXPECT_EQ(uXMLCreateElement("A", nullptr), nullptr);
    EXPECT_EQ(uXMLCreateEmptyElement(), nullptr);
    // The layer is started again so that the test does not hand a stopped one to the fixture's
    // teardown.
    ASSERT_CODE(plat_mem_init(), kPlatOk);
}

TEST_F(XmlTree, NameAndTextSetters) {
    Tree a = make("A", "old");
    EXPECT_CODE(uXMLSetName(a.get(), "B"), kXmlOk);
    EXPECT_STREQ(uXMLGetName(a.get()), "B");
    EXPECT_CODE(uXMLSetName(a.get(), ""), kXmlBadArgument);
    EXPECT_CODE(uXMLSetName(a.get(), nullptr), kXmlBadArgument);
    EXPECT_CODE(uXMLSetName(nullptr, "C"), kXmlBadArgument);
    EXPECT_STREQ(uXMLGetName(a.get()), "B");  // refused calls change nothing

    EXPECT_CODE(uXMLSetText(nullptr, "x"), kXmlBadArgument);
    EXPECT_CODE(uXMLSetTextN(nullptr, "x", 1), kXmlBadArgument);

    struct Case {
        const char* bytes;
        uint32_t length;
        const char* expected;  // null: no text
    } cases[] = {
        {"abcdef", 3, "abc"},   // exactly the given bytes, terminated
        {"abc", 0, nullptr},    // zero length
        {"\0abc", 4, nullptr},  // first byte zero
        {nullptr, 5, nullptr},  // absent bytes
        {"x\0y", 3, "x"},       // stored whole, read as a C string
    };
    for (const Case& c : cases) {
        // Each row starts with a text in place, so a null result proves that the call removed the
        // old text and not merely that none was ever set.
        ASSERT_CODE(uXMLSetText(a.get(), "previous"), kXmlOk);
        EXPECT_CODE(uXMLSetTextN(a.get(), c.bytes, c.length), kXmlOk);
        if (c.expected) {
            EXPECT_STREQ(uXMLGetText(a.get()), c.expected);
        } else {
            EXPECT_EQ(uXMLGetText(a.get()), nullptr) << "length " << c.length;
        }
    }
    // Both an empty string and null clear the text and count as success; only a null element is an
    // error.
    ASSERT_CODE(uXMLSetText(a.get(), "t"), kXmlOk);
    EXPECT_CODE(uXMLSetText(a.get(), ""), kXmlOk);
    EXPECT_EQ(uXMLGetText(a.get()), nullptr);
    ASSERT_CODE(uXMLSetText(a.get(), "t"), kXmlOk);
    EXPECT_CODE(uXMLSetText(a.get(), nullptr), kXmlOk);
    EXPECT_EQ(uXMLGetText(a.get()), nullptr);
}

// A setter handed the element's own string copies it before letting the old one go.
TEST_F(XmlTree, SettersTakeTheElementsOwnStrings) {
    // One element gets its strings from the create call and the other from the parser, so the
    // setters are tried on strings of both origins.
    Tree built = make("Name", "some text");
    Tree parsed;
    ASSERT_CODE(parse_exact("<Parsed>inner text</Parsed>", &parsed), kXmlOk);
    for (uXMLElement* e : {built.get(), parsed.get()}) {
        // These are copies because the pointers the getters return may no longer be valid once a
        // setter has replaced the string.
        const std::string name = uXMLGetName(e);
        const std::string text = uXMLGetText(e);
        EXPECT_CODE(uXMLSetName(e, uXMLGetName(e)), kXmlOk);
        EXPECT_CODE(uXMLSetText(e, uXMLGetText(e)), kXmlOk);
        EXPECT_EQ(uXMLGetName(e), name);
        EXPECT_EQ(uXMLGetText(e), text);
        // The source lies inside the string being replaced: "some text" must become "ome" and
        // "inner text" must become "nne". Freeing the old text before copying would read released
        // memory.
        EXPECT_CODE(uXMLSetTextN(e, uXMLGetText(e) + 1, 3), kXmlOk);  // a part of the old text
        EXPECT_EQ(uXMLGetText(e), text.substr(1, 3));
    }
}

// Setting A, B and then A again leaves B=2 at index 0 and A=3 at index 1. The count stays at two,
// but an index taken before the second set of A may now name another attribute.
TEST_F(XmlTree, ResettingAnAttributeMovesItLast) {
    Tree e = make("E");
    EXPECT_CODE(uXMLSetAttr(e.get(), "A", "1"), kXmlOk);
    EXPECT_CODE(uXMLSetAttr(e.get(), "B", "2"), kXmlOk);
    EXPECT_CODE(uXMLSetAttr(e.get(), "A", "3"), kXmlOk);
    EXPECT_EQ(attr_names(e.get()), (std::vector<std::string>{"B", "A"}));
    EXPECT_STREQ(uXMLGetAttr(e.get(), "A"), "3");
    EXPECT_STREQ(uXMLGetAttrValueAt(e.get(), 0), "2");
    EXPECT_STREQ(uXMLGetAttrValueAt(e.get(), 1), "3");
    EXPECT_EQ(uXMLGetAttrNameAt(e.get(), 2), nullptr);
    EXPECT_EQ(uXMLGetAttrValueAt(e.get(), 2), nullptr);
}

// Null and the empty string both mean removal, so an attribute can never be stored with an empty
// value through this setter.
TEST_F(XmlTree, AnEmptyValueRemovesTheAttribute) {
    Tree e = make("E");
    ASSERT_CODE(uXMLSetAttr(e.get(), "A", "1"), kXmlOk);
    ASSERT_CODE(uXMLSetAttr(e.get(), "B", "2"), kXmlOk);
    EXPECT_CODE(uXMLSetAttr(e.get(), "A", ""), kXmlOk);
    EXPECT_EQ(uXMLGetAttr(e.get(), "A"), nullptr);
    EXPECT_EQ(uXMLGetAttrCount(e.get()), 1u);
    EXPECT_CODE(uXMLSetAttr(e.get(), "B", nullptr), kXmlOk);
    EXPECT_EQ(uXMLGetAttrCount(e.get()), 0u);
    EXPECT_CODE(uXMLSetAttr(e.get(), "missing", nullptr), kXmlOk);  // nothing to remove is fine
}

TEST_F(XmlTree, AttributeArgumentsAreChecked) {
    Tree e = make("E");
    EXPECT_CODE(uXMLSetAttr(nullptr, "A", "1"), kXmlBadArgument);
    EXPECT_CODE(uXMLSetAttr(e.get(), "", "1"), kXmlBadArgument);
    EXPECT_CODE(uXMLSetAttr(e.get(), nullptr, "1"), kXmlBadArgument);
    EXPECT_EQ(uXMLGetAttr(nullptr, "A"), nullptr);
    EXPECT_EQ(uXMLGetAttr(e.get(), nullptr), nullptr);
    EXPECT_EQ(uXMLGetAttrCount(nullptr), 0u);
    EXPECT_EQ(uXMLGetAttrNameAt(nullptr, 0), nullptr);
    // Names match exactly and case-sensitively.
    ASSERT_CODE(uXMLSetAttr(e.get(), "Name", "v"), kXmlOk);
    EXPECT_EQ(uXMLGetAttr(e.get(), "name"), nullptr);
    // "Nam" is one letter short and "Names" one too long, so a comparison limited to the length of
    // either string would wrongly accept one of them.
    EXPECT_EQ(uXMLGetAttr(e.get(), "Nam"), nullptr);
    EXPECT_EQ(uXMLGetAttr(e.get(), "Names"), nullptr);
}

TEST_F(XmlTree, NumberAttributesAndChildren) {
    Tree e = make("E");
    EXPECT_CODE(uXMLSetULongAttrIfOk(e.get(), 0, "u", 4294967295u), kXmlOk);
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
    // and the minus sign is applied only after the literal has been given its type.
    EXPECT_CODE(uXMLSetLongAttr(e.get(), "l", -2147483647 - 1), kXmlOk);
    // Zero is stored as the text "0"; it must not be taken for an empty value, which would remove
    // the attribute.
    EXPECT_CODE(uXMLSetULongAttr(e.get(), "z", 0), kXmlOk);
    EXPECT_STREQ(uXMLGetAttr(e.get(), "u"), "4294967295");
    EXPECT_STREQ(uXMLGetAttr(e.get(), "l"), "-2147483648");
    EXPECT_STREQ(uXMLGetAttr(e.get(), "z"), "0");

    uXMLElement* child = nullptr;
    EXPECT_CODE(uXMLAddNewLongChildIfOk(e.get(), 0, "N", -42, &child), kXmlOk);
    EXPECT_STREQ(uXMLGetText(child), "-42");
    EXPECT_EQ(uXMLGetChildAt(e.get(), 0), child);
}

// Each call takes the code so far and does nothing if it is not zero, so a caller can write a run
// of calls and check only the last code.
TEST_F(XmlTree, IfOkChainStopsAtItsFirstFailure) {
    Tree root = make("ROOT");
    // A marker that is never dereferenced. Starting from null would not show whether a skipped
    // call had cleared the handle.
    uXMLElement* kept = reinterpret_cast<uXMLElement*>(0x10);
    uint32_t rc = 0;
    rc = uXMLAddNewChildIfOk(root.get(), rc, "A", "1", nullptr);
    rc = uXMLAddNewChildIfOk(root.get(), rc, "", "2", nullptr);  // fails: no name
    // The child adder reports the empty name as kXmlNoMemory, where the name and attribute setters
    // answer kXmlBadArgument for one.
    EXPECT_CODE(rc, kXmlNoMemory);
    rc = uXMLAddNewChildIfOk(root.get(), rc, "C", "3", &kept);
    rc = uXMLSetAttrIfOk(root.get(), rc, "x", "1");
    rc = uXMLSetULongAttrIfOk(root.get(), rc, "y", 7);
    rc = uXMLAddNewLongChildIfOk(root.get(), rc, "D", 4, &kept);
    EXPECT_CODE(rc, kXmlNoMemory);
    EXPECT_EQ(kept, reinterpret_cast<uXMLElement*>(0x10));  // handle untouched
    // C and D had valid arguments, so their absence shows that the calls were skipped and did not
    // fail by themselves.
    EXPECT_EQ(child_names(root.get()), (std::vector<std::string>{"A"}));
    EXPECT_EQ(uXMLGetAttrCount(root.get()), 0u);

    // Any earlier code passes through unchanged, not only ours.
    EXPECT_CODE(uXMLSetAttrIfOk(root.get(), kCryptBadArgument, "x", "1"), kCryptBadArgument);
    EXPECT_CODE(uXMLAddNewChildIfOk(root.get(), 0x12345678u, "A", nullptr, nullptr), 0x12345678u);
}

TEST_F(XmlTree, NewChildWithoutParentIsRefusedNotLeaked) {
    uXMLElement* child = nullptr;
    EXPECT_CODE(uXMLAddNewChildIfOk(nullptr, 0, "A", "t", &child), kXmlBadArgument);
    // The handle stays null, so the caller has nothing to free after the refusal.
    EXPECT_EQ(child, nullptr);
    EXPECT_CODE(uXMLAddNewLongChildIfOk(nullptr, 0, "A", 1, &child), kXmlBadArgument);
    // The session's leak check is the real assertion here.
}

// Children are appended, so index order is the order of adding, and the sibling links follow the
// same order.
TEST_F(XmlTree, ChildListOrderIndexAndSiblings) {
    Tree root = make("R");
    uXMLElement* a = add(root.get(), "A");
    uXMLElement* b = add(root.get(), "B");
    uXMLElement* c = add(root.get(), "C");
    EXPECT_EQ(child_names(root.get()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(uXMLGetChildAt(root.get(), 1), b);
    EXPECT_EQ(uXMLGetChildAt(root.get(), 3), nullptr);
    EXPECT_EQ(uXMLGetChildNameAt(root.get(), 3), nullptr);
    EXPECT_EQ(uXMLGetNextSibling(a), b);
    EXPECT_EQ(uXMLGetNextSibling(c), nullptr);
    EXPECT_EQ(uXMLGetNextSibling(nullptr), nullptr);
    EXPECT_EQ(uXMLGetChildAt(nullptr, 0), nullptr);
    EXPECT_EQ(uXMLGetChildCount(nullptr), 0u);

    // A null on either side is a successful no-op here, unlike the IfOk adders, which refuse a
    // null parent.
    EXPECT_CODE(uXMLAddChild(nullptr, a), kXmlOk);
    EXPECT_CODE(uXMLAddChild(root.get(), nullptr), kXmlOk);
    EXPECT_EQ(uXMLGetChildCount(root.get()), 3u);
}

// The last argument decides whether the removed child is also freed. The removals take the middle,
// the head and then the sole remaining child, since each relinks the list differently.
TEST_F(XmlTree, RemoveChildUnlinksByIdentity) {
    Tree root = make("R");
    uXMLElement* a = add(root.get(), "A");
    uXMLElement* b = add(root.get(), "B");
    uXMLElement* c = add(root.get(), "C");
    Tree stranger = make("B");

    // Freeing is requested, yet the stranger must survive because its own Tree still owns it;
    // matching by name would have removed b instead.
    EXPECT_CODE(uXMLRemoveChild(root.get(), stranger.get(), true),
                kXmlOk);  // same name, not a child
    EXPECT_EQ(child_names(root.get()), (std::vector<std::string>{"A", "B", "C"}));

    EXPECT_CODE(uXMLRemoveChild(root.get(), b, false), kXmlOk);
    // The root no longer frees b once it is unlinked, so a Tree takes it over at once. Its sibling
    // link must be cleared too, or b would still lead into the old list.
    Tree detached(b);
    EXPECT_EQ(uXMLGetNextSibling(b), nullptr);
    EXPECT_EQ(uXMLGetNextSibling(a), c);
    EXPECT_EQ(child_names(root.get()), (std::vector<std::string>{"A", "C"}));

    EXPECT_CODE(uXMLRemoveChild(root.get(), a, true), kXmlOk);  // the head, freed
    EXPECT_EQ(uXMLGetChildAt(root.get(), 0), c);
    EXPECT_CODE(uXMLRemoveChild(root.get(), c, true), kXmlOk);  // the last one
    EXPECT_EQ(uXMLGetChildCount(root.get()), 0u);
    EXPECT_CODE(uXMLRemoveChild(nullptr, c, true), kXmlOk);
}

TEST_F(XmlTree, FreeingAnElementSparesItsSiblings) {
    Tree root = make("R");
    uXMLElement* a = add(root.get(), "A");
    // Gives a something below it, so that freeing a has to go down to its children while leaving
    // its siblings alone.
    add(a, "A1");
    uXMLElement* b = add(root.get(), "B");
    ASSERT_CODE(uXMLRemoveChild(root.get(), a, false), kXmlOk);
    // Relink a in front of b by hand, as if a were still the head of a list.
    a->next_sibling = b;
    // With the list head cleared, the root's Tree cannot reach b and free it a second time; from
    // here the test owns both a and b.
    root.get()->first_child = nullptr;
    EXPECT_CODE(uXMLFreeElement(a), kXmlOk);
    // Reading b after a is gone would touch freed memory if the free had followed the sibling
    // link.
    EXPECT_STREQ(uXMLGetName(b), "B");
    uXMLFreeElement(b);
    EXPECT_CODE(uXMLFreeElement(nullptr), kXmlOk);
}

// The call takes the address of the pointer so that it can null it, which makes a second release
// harmless. A raw pointer is used because a Tree would free the element itself.
TEST_F(XmlTree, ReleaseClearsTheHandle) {
    uXMLElement* e = uXMLCreateElement("A", "t");
    add(e, "B", "u");
    EXPECT_CODE(uXMLReleaseElement(&e), kXmlOk);
    EXPECT_EQ(e, nullptr);
    EXPECT_CODE(uXMLReleaseElement(&e), kXmlOk);
    EXPECT_CODE(uXMLReleaseElement(nullptr), kXmlOk);
}

}  // namespace
