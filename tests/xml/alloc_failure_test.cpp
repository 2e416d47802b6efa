// Allocation failure at every single allocation of building, copying, assigning, rendering,
// comparing and parsing: the documented result, no half-linked record, no leaked block.
#include <gtest/gtest.h>

#ifdef WOM_TEST_HOOKS

#include <functional>

#include "support/codes.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_errors.h"

namespace {

// Repeats each tree operation with its first allocation failing, then its second and so on, until
// a run gets through without reaching the failure. walk drives that loop and checks the outcome
// and the number of live blocks, while the lambda handed to it runs the operation, calls disarm,
// checks the result and cleans up. The allocation count travels from disarm to walk through
// g_attempts, so a lambda has to call disarm on each path before it returns. Elements that outlive
// a single run have to be put back as they were, because the next run starts from them.
class XmlAllocFailure : public MemSession {};

// Allocations attempted up to the latest disarm; walk compares it with n to tell whether the armed
// failure was reached.
uint32_t g_attempts = 0;

// Called by an operation right after the part under test, before it checks and cleans up.
void disarm() {
    // Read before the lambda's checks run, since their own allocations would push the count up to
    // n and make an untouched run look like one that met the failure.
    g_attempts = plat_test_allocation_count();
    plat_test_clear_allocation_failure();
}

// Fails allocation n (and, with every_after, all later ones) for n = 1, 2, ... until the
// operation runs through without meeting the failure. run() returns whether it succeeded.
void walk(const char* what, const std::function<bool()>& run) {
    // With false only allocation n fails and later ones succeed, so an error that gets overwritten
    // on the way shows up; with true the error path has to manage without any further memory.
    for (bool every_after : {false, true}) {
        uint32_t n = 1;
        for (;; ++n) {
            ASSERT_LT(n, 100000u) << what;
            // Blocks held by the test's own trees are in this number too, so a run must end with
            // as many blocks as it began with.
            const int32_t live = plat_test_live_blocks();
            plat_test_reset_allocation_count();
            plat_test_fail_allocation(n, every_after);
            bool ok = run();
            plat_test_clear_allocation_failure();
            EXPECT_EQ(plat_test_live_blocks(), live) << what << ": leak at allocation " << n;
            // An operation that makes three allocations meets the failure for n = 1, 2 and 3 and
            // must report it each time; at n = 4 the count stays at 3, so the run must succeed and
            // ends the loop.
            if (g_attempts < n) {
                EXPECT_TRUE(ok) << what << ": fails without an allocation failure";
                break;
            }
            EXPECT_FALSE(ok) << what << ": allocation " << n << " failed unnoticed";
        }
        // If n is still 1, the very first run met no allocation and nothing was tested.
        EXPECT_GT(n, 1u) << what << " never allocated";
    }
}

Tree sample() {
    // The values with & and < need escaping when rendered, and the tree has a long text, a nested
    // child and an empty leaf beside it.
    Tree root = make("ROOT", "top");
    // Set-up: the assertions below check the tree it builds.
    (void)uXMLSetAttr(root.get(), "a", "x&y");
    (void)uXMLSetAttr(root.get(), "b", "2");
    uXMLElement* x = add(root.get(), "X", std::string(300, 'x').c_str());
    (void)uXMLSetAttr(x, "k", "<v>");
    uXMLElement* y = add(root.get(), "Y");
    add(y, "Z", "z1");
    add(y, "Z");
    return root;
}

// Deep enough that walking it outgrows the walkers' first stack segment.
Tree chain(uint32_t depth) {
    Tree root = make("d");
    uXMLElement* at = root.get();
    // The root counts towards depth: chain(100) adds 99 children, and the one added at i = 99 gets
    // the text. With a depth of 1 the loop does not run and the root stays without text.
    for (uint32_t i = 1; i < depth; ++i) {
        at = add(at, "d", i + 1 == depth ? "bottom" : nullptr);
    }
    return root;
}

TEST_F(XmlAllocFailure, Building) {
    walk("build", [] {
        const Tree tree(uXMLCreateElement("ROOT", "text"));
        uXMLElement* root = tree.get();
        if (!root) {
            disarm();
            return false;
        }
        uXMLElement* client = nullptr;
        uint32_t rc = 0;
        rc = uXMLSetAttrIfOk(root, rc, "version", "1");
        rc = uXMLSetULongAttrIfOk(root, rc, "count", 42);
        rc = uXMLAddNewChildIfOk(root, rc, "CLIENT", nullptr, &client);
        // client may still be null here when the call before failed; rc is then nonzero, and the
        // call has to pass it on without touching the parent.
        rc = uXMLAddNewChildIfOk(client, rc, "ID", "abc", nullptr);
        rc = uXMLAddNewLongChildIfOk(root, rc, "N", -5, nullptr);
        if (rc == 0) {
            rc = uXMLSetTextByPath(root, "A/B/C", "deep", true);
        }
        if (rc == 0) {
            rc = uXMLSetLongAttr(client, "n", -1);
        }
        if (rc == 0) {
            rc = uXMLSetAttr(root, "version", "2");  // replaces: a new record first
        }
        if (rc == 0) {
            rc = uXMLSetTextN(client, "payload-bytes", 7);
        }
        disarm();
        // After a failure the tree is only partly built, yet running out of memory is the one
        // error allowed. The rendering below needs memory itself, so it can only be checked once
        // the failure is disarmed.
        EXPECT_TRUE(rc == 0 || rc == kXmlNoMemory) << code_text(rc).text;
        // Whatever was built is whole: it renders and copies like any tree.
        EXPECT_NE(PlatPtr<char>(uXMLRenderToStrEx(root, false, false, false)).get(), nullptr);
        if (rc == 0) {
            // Reading names the root as the first step of the path, whereas the path given to
            // uXMLSetTextByPath above starts below it.
            EXPECT_STREQ(uXMLGetValueByPath(root, "ROOT/A/B/C"), "deep");
            EXPECT_STREQ(uXMLGetAttr(root, "version"), "2");
        }
        return rc == 0;
    });
}

TEST_F(XmlAllocFailure, SettersKeepWhatTheyPromise) {
    // One element serves all the runs of the first three walks, so each lambda restores the old
    // attribute, name or text before it returns.
    Tree e = make("E", "t");
    // Set-up: the assertions below check the tree it builds.
    (void)uXMLSetAttr(e.get(), "a", "old");
    walk("set attribute", [&] {
        uint32_t rc = uXMLSetAttr(e.get(), "a", "new");
        disarm();
        if (rc != 0) {
            EXPECT_CODE(rc, kXmlNoMemory);
            EXPECT_STREQ(uXMLGetAttr(e.get(), "a"), "old");  // the old attribute stays
            return false;
        }
        // Without this the next run would start from "new", and its check for "old" after a
        // failure would be wrong.
        EXPECT_CODE(uXMLSetAttr(e.get(), "a", "old"), kXmlOk);
        return true;
    });
    walk("set name", [&] {
        uint32_t rc = uXMLSetName(e.get(), "F");
        disarm();
        bool ok = rc == 0;
        if (!ok) {
            EXPECT_CODE(rc, kXmlNoMemory);
            EXPECT_EQ(uXMLGetName(e.get()), nullptr);  // the old name is gone either way
        }
        // Done on both paths, because a failed run leaves the element without a name, and both the
        // next run and the block count in walk rely on the earlier state.
        EXPECT_CODE(uXMLSetName(e.get(), "E"), kXmlOk);
        return ok;
    });
    walk("set text", [&] {
        uint32_t rc = uXMLSetText(e.get(), "words");
        disarm();
        bool ok = rc == 0;
        if (!ok) {
            EXPECT_CODE(rc, kXmlNoMemory);
            // Unlike an attribute, a text is not kept when its replacement fails: the element ends
            // up with none.
            EXPECT_EQ(uXMLGetText(e.get()), nullptr);
        }
        EXPECT_CODE(uXMLSetText(e.get(), "t"), kXmlOk);
        return ok;
    });
    walk("create", [] {
        const Tree created(uXMLCreateElement("N", "text"));
        disarm();
        return created.get() != nullptr;
    });
}

TEST_F(XmlAllocFailure, Copying) {
    // One tree with branches and attributes, and one that goes deep.
    Tree sources[] = {sample(), chain(100)};
    for (const Tree& source : sources) {
        walk("copy", [&] {
            const Tree copy(uXMLCopyElement(source.get(), true));
            disarm();
            bool ok = copy.get() != nullptr;
            if (ok) {
                EXPECT_TRUE(uXMLElementsEqual(copy.get(), source.get()));
            }
            return ok;
        });
    }
}

TEST_F(XmlAllocFailure, AssigningLeavesTheTargetAsItWas) {
    Tree source = sample();
    Tree target = make("T", "old");
    add(target.get(), "OLD");
    // Serves twice: as the yardstick for an untouched target after a failure, and as the source
    // that restores the target after a success.
    Tree before(uXMLCopyElement(target.get(), true));
    walk("assign", [&] {
        uint32_t rc = uXMLAssignElement(target.get(), source.get());
        disarm();
        if (rc != 0) {
            EXPECT_CODE(rc, kXmlNoMemory);
            EXPECT_TRUE(uXMLElementsEqual(target.get(), before.get()));
            return false;
        }
        EXPECT_TRUE(uXMLElementsEqual(target.get(), source.get()));
        EXPECT_CODE(uXMLAssignElement(target.get(), before.get()), kXmlOk);
        return true;
    });
}

TEST_F(XmlAllocFailure, Rendering) {
    Tree trees[] = {sample(), chain(100)};
    for (const Tree& tree : trees) {
        // Rendered before any failure is armed, so it is a complete text to compare with.
        const std::string expected = render(tree.get(), true, true, true);
        walk("render", [&] {
            const PlatPtr<char> text(uXMLRenderToStrEx(tree.get(), true, true, true));
            disarm();
            if (!text) {
                return false;
            }
            EXPECT_EQ(expected, text.get());
            return true;
        });
    }
}

TEST_F(XmlAllocFailure, ComparingDeepTrees) {
    Tree a = chain(100);
    Tree b = chain(100);
    // The comparison has no error code: when it runs out of memory it answers false even for equal
    // trees. The chains are deep because walk insists on at least one allocation.
    walk("compare", [&] {
        bool equal = uXMLElementsEqual(a.get(), b.get());
        disarm();
        return equal;
    });
}

TEST_F(XmlAllocFailure, Parsing) {
    std::string many = "<M";  // enough attributes, some repeated, for the table of names
    // The 40 attributes share 25 names, so a0 to a14 come twice, and each seventh value is empty.
    // For instance a3 is set to "v" at i = 3 and comes again with an empty value at i = 28, which
    // removes it.
    for (int i = 0; i < 40; ++i) {
        many += " a" + std::to_string(i % 25) + "=\"" + (i % 7 ? "v" : "") + "\"";
    }
    many += "/>";
    const std::string docs[] = {
        "<?xml version=\"1.0\"?>\n<ROOT a=\"1&amp;2\" b=\"\" c=v>\n"
        "  <X k=\"&#x41;\">text &lt;here&gt;</X>\n  <Y><Z>z</Z><Z/></Y>\n  tail\n</ROOT>",
        many,
    };
    for (const std::string& doc : docs) {
        Tree expected;
        ASSERT_CODE(parse_exact(doc, &expected), kXmlOk);
        walk("parse", [&] {
            // A pointer that is not null beforehand, so the null expected after a failure must
            // have been written by the parser.
            uXMLElement* root = reinterpret_cast<uXMLElement*>(1);
            uint32_t rc = uXMLParseBuf(doc.data(), static_cast<uint32_t>(doc.size()), &root);
            disarm();
            if (rc != 0) {
                EXPECT_CODE(rc, kXmlNoMemory);
                EXPECT_EQ(root, nullptr);
                return false;
            }
            EXPECT_TRUE(uXMLElementsEqual(root, expected.get()));
            // No holder owns this tree, so it is freed by hand before walk counts the blocks.
            uXMLFreeElement(root);
            return true;
        });
    }
}

}  // namespace

#endif  // WOM_TEST_HOOKS
