// Child lookup by name, the cursor iteration and the three kinds of path.
#include <gtest/gtest.h>

#include "support/codes.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_errors.h"

namespace {

// Runs name and path lookups against one small tree, which SetUp rebuilds for each test so that
// changes in one test do not reach the next. Text and find paths start below the element they are
// given, while value paths begin with that element's own name and may end in an attribute. The two
// A elements, each with a B, show that lookups take the first match and that the cursor goes on to
// the second. Writing tests compare renderings from before and after to show that a refused call
// changed nothing.
class XmlSearch : public MemSession {
  protected:
    // ROOT(id=7, C=attr) "r"
    //   A(k=v) { B "b1" }   A { B "b2" }   C "c"   FINGERPRINTS "fp"
    void SetUp() override {
        MemSession::SetUp();
        root_ = make("ROOT", "r");
        ASSERT_CODE(uXMLSetAttr(root_.get(), "id", "7"), kXmlOk);
        a1_ = add(root_.get(), "A");
        ASSERT_CODE(uXMLSetAttr(a1_, "k", "v"), kXmlOk);
        b1_ = add(a1_, "B", "b1");
        a2_ = add(root_.get(), "A");
        add(a2_, "B", "b2");
        add(root_.get(), "C", "c");
        add(root_.get(), "FINGERPRINTS", "fp");
    }
    void TearDown() override {
        // The fixture's members are destroyed only after TearDown has returned, so without this
        // reset the elements would still be alive when the session closes.
        root_.reset();
        MemSession::TearDown();
    }
    Tree root_;
    // These three are borrowed: root_ owns the elements and frees them, so the pointers are good
    // only until TearDown resets it.
    uXMLElement* a1_ = nullptr;
    uXMLElement* a2_ = nullptr;
    uXMLElement* b1_ = nullptr;
};

struct PathCase {
    const char* path;
    const char* expected;  // null: none
};

// An empty or null path means the start element itself, and one trailing slash is ignored. A
// leading or doubled slash makes an empty step, which matches nothing. Null also comes back for an
// element that exists without text, as for "A".
TEST_F(XmlSearch, GetTextByPath) {
    const PathCase cases[] = {
        {nullptr, "r"},   {"", "r"},        {"A/B", "b1"},      {"A/B/", "b1"},  {"A//B", nullptr},
        {"C", "c"},       {"C/", "c"},      {"X", nullptr},     {"/A", nullptr}, {"A", nullptr},
        {"A/X", nullptr}, {"a/b", nullptr}, {"A/B/C", nullptr},
    };
    for (const PathCase& c : cases) {
        const char* got = uXMLGetTextByPath(root_.get(), c.path);
        // EXPECT_STREQ takes two nulls as equal and a null as different from any string, so one
        // check serves both kinds of row.
        EXPECT_STREQ(got, c.expected) << (c.path ? c.path : "(null)");
    }
    EXPECT_EQ(uXMLGetTextByPath(nullptr, "A"), nullptr);
}

// "A/" uses up A and stops there with nothing left, while "A//B" leaves "/B", whose first step is
// empty and finds no child. Unlike the text lookup, this one returns A although it has no text.
TEST_F(XmlSearch, FindByPathStopsAtAnEmptyRemainder) {
    EXPECT_EQ(uXMLFindByPath(root_.get(), ""), root_.get());
    EXPECT_EQ(uXMLFindByPath(root_.get(), "A"), a1_);
    EXPECT_EQ(uXMLFindByPath(root_.get(), "A/"), a1_);
    EXPECT_EQ(uXMLFindByPath(root_.get(), "A/B"), b1_);
    EXPECT_EQ(uXMLFindByPath(root_.get(), "A//B"), nullptr);
    EXPECT_EQ(uXMLFindByPath(root_.get(), "Q"), nullptr);
    EXPECT_EQ(uXMLFindByPath(nullptr, "A"), nullptr);
}

// In "ROOT/A/k" the first step must equal the start element's name, A is then looked up as a
// child, and k is read as an attribute of A, giving "v". Slashes before the first name are
// skipped, but a doubled slash further on still fails.
TEST_F(XmlSearch, GetValueByPathStartsAtTheRootsOwnName) {
    const PathCase cases[] = {
        {"ROOT", "r"},        {"/ROOT", "r"},      {"//ROOT/", "r"},
        {"ROOT/id", "7"},     {"ROOT/C", "c"},     {"ROOT/A/k", "v"},
        {"ROOT/A/B", "b1"},   {"ROOT/A/B/", "b1"}, {"OTHER/C", nullptr},
        {"ROO/C", nullptr},   {"ROOT/Z", nullptr}, {"ROOT/Z/B", nullptr},
        {"ROOT//B", nullptr}, {"", nullptr},       {"/", nullptr},
        {"ROOT/A", nullptr},  // A has neither such an attribute nor text
    };
    for (const PathCase& c : cases) {
        EXPECT_STREQ(uXMLGetValueByPath(root_.get(), c.path), c.expected) << c.path;
    }
    EXPECT_EQ(uXMLGetValueByPath(root_.get(), nullptr), nullptr);
    // The attribute wins over a child of the same name.
    ASSERT_CODE(uXMLSetAttr(root_.get(), "C", "attr"), kXmlOk);
    // The table above got "c" for this same path, so it has to run before the attribute is set.
    EXPECT_STREQ(uXMLGetValueByPath(root_.get(), "ROOT/C"), "attr");
}

TEST_F(XmlSearch, FindChildMatchesWholeNamesOnly) {
    EXPECT_EQ(uXMLFindChild(root_.get(), "FINGERPRINT"), nullptr);
    EXPECT_STREQ(uXMLGetText(uXMLFindChild(root_.get(), "FINGERPRINTS")), "fp");
    EXPECT_EQ(uXMLFindChild(root_.get(), "FINGERPRINTSX"), nullptr);
    EXPECT_EQ(uXMLFindChild(root_.get(), "a"), nullptr);
    EXPECT_EQ(uXMLFindChild(root_.get(), "A"), a1_);  // the first of two
    EXPECT_EQ(uXMLFindChild(root_.get(), ""), nullptr);
    EXPECT_EQ(uXMLFindChild(root_.get(), nullptr), nullptr);
    EXPECT_EQ(uXMLFindChild(nullptr, "A"), nullptr);
}

// The cursor has three states: the start value, the sibling to look at next, and null for the end.
// Because the end differs from the start value, a finished loop cannot begin again by accident.
TEST_F(XmlSearch, FindNextChildIteratesAndClearsTheCursor) {
    uXMLElement* cursor = kXmlCursorStart;
    EXPECT_EQ(uXMLFindNextChild(root_.get(), "A", &cursor), a1_);
    EXPECT_EQ(cursor, a1_->next_sibling);
    EXPECT_EQ(uXMLFindNextChild(root_.get(), "A", &cursor), a2_);
    EXPECT_EQ(uXMLFindNextChild(root_.get(), "A", &cursor), nullptr);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(uXMLFindNextChild(root_.get(), "A", &cursor), nullptr);  // stays at the end

    // A name without a match still walks the whole list, so the cursor ends at null and not at its
    // start value.
    cursor = kXmlCursorStart;
    EXPECT_EQ(uXMLFindNextChild(root_.get(), "Q", &cursor), nullptr);
    EXPECT_EQ(cursor, nullptr);
    cursor = kXmlCursorStart;
    EXPECT_EQ(uXMLFindNextChild(root_.get(), "", &cursor), nullptr);
    EXPECT_EQ(uXMLFindNextChild(nullptr, "A", &cursor), nullptr);
    EXPECT_EQ(uXMLFindNextChild(root_.get(), "A", nullptr), nullptr);
    EXPECT_EQ(cursor, kXmlCursorStart);  // refused calls leave it alone

    EXPECT_EQ(uXMLCountChildren(root_.get(), "A"), 2u);
    EXPECT_EQ(uXMLCountChildren(root_.get(), "C"), 1u);
    EXPECT_EQ(uXMLCountChildren(root_.get(), "FINGERPRINT"), 0u);
    EXPECT_EQ(uXMLCountChildren(nullptr, "A"), 0u);
}

TEST_F(XmlSearch, SetTextByPathFindsOrCreates) {
    EXPECT_CODE(uXMLSetTextByPath(root_.get(), "A/B", "new", false), kXmlOk);
    EXPECT_STREQ(uXMLGetText(b1_), "new");
    EXPECT_CODE(uXMLSetTextByPath(root_.get(), "A/B/", "again", false), kXmlOk);
    EXPECT_STREQ(uXMLGetText(b1_), "again");

    // A exists but X does not, so the walk fails midway; equal renderings show that it left no
    // partly built path behind.
    const std::string before = render(root_.get());
    EXPECT_CODE(uXMLSetTextByPath(root_.get(), "A/X/Y", "t", false), kXmlNotFound);
    EXPECT_EQ(render(root_.get()), before);

    EXPECT_CODE(uXMLSetTextByPath(root_.get(), "N/M", "t", true), kXmlOk);
    EXPECT_STREQ(uXMLGetTextByPath(root_.get(), "N/M"), "t");
    EXPECT_EQ(uXMLGetChildNameAt(root_.get(), uXMLGetChildCount(root_.get()) - 1),
              std::string("N"));
    // The largest 32-bit value would come out as -1 if it were formatted as signed.
    EXPECT_CODE(uXMLSetUIntByPath(root_.get(), "N/M", 4294967295u, true), kXmlOk);
    EXPECT_STREQ(uXMLGetTextByPath(root_.get(), "N/M"), "4294967295");
    // Empty text clears the text but keeps the element: with creation off, the call could not
    // succeed if N/M were missing.
    EXPECT_CODE(uXMLSetTextByPath(root_.get(), "N/M", "", false), kXmlOk);
    EXPECT_EQ(uXMLGetTextByPath(root_.get(), "N/M"), nullptr);

    const std::string after = render(root_.get());
    // The cast gives the list a single element type; a bare nullptr beside string literals would
    // not compile here. Creation is on, so the refusals come from the path's form and not from a
    // missing element.
    for (const char* bad : {"", "/A", "A//B", static_cast<const char*>(nullptr)}) {
        EXPECT_CODE(uXMLSetTextByPath(root_.get(), bad, "t", true), kXmlBadArgument)
            << (bad ? bad : "(null)");
    }
    EXPECT_CODE(uXMLSetTextByPath(nullptr, "A", "t", true), kXmlBadArgument);
    EXPECT_EQ(render(root_.get()), after);
}

}  // namespace
