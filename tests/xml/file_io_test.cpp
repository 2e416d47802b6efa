// Saving and loading documents through the real file layer, on files in a fresh temporary
// directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/errors.h"
#include "platform/file_layer.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "xml/support/xml_test_util.h"
#include "xml/xml_errors.h"

namespace {

// Saves trees to real files and loads them back, checking the bytes written, the tree read and the
// code reported for each failure. The fixture starts the file layer and makes a temporary
// directory for each test, and path gives the names inside it. The loading cases begin with a
// pointer that is not null, so a null after a failure shows that the call itself cleared it.
class XmlFiles : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        ASSERT_CODE(file_layer_init(), kPlatOk);
        dir_.emplace("wom_xml_files");
        ASSERT_FALSE(dir_->path().empty());
    }
    void TearDown() override {
        // The case may have stopped it already; the fixture only makes sure.
        (void)file_layer_shutdown();
        // The directory goes only after the file layer has stopped, and the base class comes last,
        // the reverse of SetUp.
        dir_.reset();
        MemSession::TearDown();
    }
    std::string path(const char* name) const { return dir_->file(name); }
    // Optional so that the directory is made in SetUp and removed in TearDown, not along with the
    // fixture object.
    std::optional<TempDir> dir_;
};

Tree sample() {
    // Ampersand, quotes, an angle bracket and a two-byte UTF-8 character have to survive the way
    // to the file and back.
    Tree root = make("DOC");
    // Set-up: the assertions below check the tree it builds.
    (void)uXMLSetAttr(root.get(), "v", "1 & \"2\"");
    uXMLElement* a = add(root.get(), "A", "caf\xC3\xA9 <x>");
    (void)uXMLSetAttr(a, "k", "v");
    add(add(root.get(), "B"), "C");
    return root;
}

TEST_F(XmlFiles, SaveWritesTheFullRenderingAndLoadReadsItBack) {
    Tree root = sample();
    const std::string file = path("doc.xml");
    write_file(file, std::string(5000, 'z'));  // an older, longer file is truncated
    ASSERT_CODE(uXMLSaveToFile(root.get(), file.c_str()), kXmlOk);
    // Saving uses the rendering with all three options on, so the comparison asks for the same.
    EXPECT_EQ(read_file(file), render(root.get(), true, true, true));

    uXMLElement* loaded = reinterpret_cast<uXMLElement*>(1);
    ASSERT_CODE(uXMLLoadFromFile(&loaded, file.c_str()), kXmlOk);
    // Takes over the loaded tree so that it is freed when the test ends.
    Tree owned(loaded);
    EXPECT_TRUE(uXMLElementsEqual(owned.get(), root.get()));
}

TEST_F(XmlFiles, LoadParsesUpToTheFirstZeroByte) {
    struct Case {
        // The cases with a zero byte give their length, since a plain literal would end at the
        // zero. The first is 8 bytes of document, the zero and 9 bytes of junk, 18 in all, and
        // loads; the second is cut to "<a>x" and so lacks its end tag.
        std::string bytes;
        uint32_t code;
    } cases[] = {
        {std::string("<a>x</a>\0<<garbage", 18), kXmlOk},
        {std::string("<a>x\0</a>", 9), kXmlTruncated},
        {"", kXmlBadArgument},  // nothing to parse
        {"<a></b>", kXmlMalformed},
    };
    for (const Case& c : cases) {
        const std::string file = path("in.xml");
        write_file(file, c.bytes);
        uXMLElement* loaded = reinterpret_cast<uXMLElement*>(1);
        EXPECT_CODE(uXMLLoadFromFile(&loaded, file.c_str()), c.code) << c.bytes;
        Tree owned(loaded);
        // The pointer is null exactly when the load fails.
        EXPECT_EQ(loaded == nullptr, c.code != 0);
    }
}

TEST_F(XmlFiles, FailuresCarryTheFileLayersCode) {
    Tree root = sample();
    uXMLElement* loaded = reinterpret_cast<uXMLElement*>(1);
    EXPECT_CODE(uXMLLoadFromFile(&loaded, path("missing.xml").c_str()), kFileNotFound);
    EXPECT_EQ(loaded, nullptr);
    // A missing directory gives the same code as a missing file.
    EXPECT_CODE(uXMLSaveToFile(root.get(), path("no/such/dir.xml").c_str()), kFileNotFound);

    EXPECT_CODE(uXMLSaveToFile(nullptr, path("x.xml").c_str()), kXmlFileBadArgument);
    EXPECT_CODE(uXMLSaveToFile(root.get(), nullptr), kXmlFileBadArgument);
    EXPECT_CODE(uXMLLoadFromFile(nullptr, path("x.xml").c_str()), kXmlFileBadArgument);
    EXPECT_CODE(uXMLLoadFromFile(&loaded, nullptr), kXmlFileBadArgument);

    // A tree that cannot be rendered is reported as such and creates no file.
    Tree nameless(uXMLCreateEmptyElement());
    // Reported under the no-memory code, as the rendering yields no text; the check below shows
    // that this happens before the file is created.
    EXPECT_CODE(uXMLSaveToFile(nameless.get(), path("never.xml").c_str()), kXmlFileNoMemory);
    EXPECT_FALSE(std::filesystem::exists(path("never.xml")));

    // The caller starts the file layer; without it both refuse.
    ASSERT_CODE(file_layer_shutdown(), kPlatOk);
    EXPECT_CODE(uXMLSaveToFile(root.get(), path("x.xml").c_str()), kFileNotStarted);
    EXPECT_CODE(uXMLLoadFromFile(&loaded, path("x.xml").c_str()), kFileNotStarted);
    ASSERT_CODE(file_layer_init(), kPlatOk);
}

#ifdef WOM_TEST_HOOKS
TEST_F(XmlFiles, AllocationFailureWhileSavingOrLoading) {
    Tree root = sample();
    const std::string file = path("walk.xml");
    // Saved once with no failure armed.
    ASSERT_CODE(uXMLSaveToFile(root.get(), file.c_str()), kXmlOk);
    for (bool every_after : {false, true}) {
        // Saving goes first: its loop ends with a successful save, so the loads below find a whole
        // document.
        for (uint32_t n = 1;; ++n) {
            ASSERT_LT(n, 1000u);
            const int32_t live = plat_test_live_blocks();
            plat_test_reset_allocation_count();
            plat_test_fail_allocation(n, every_after);
            uint32_t rc = uXMLSaveToFile(root.get(), file.c_str());
            // Taken before the checks, so that it counts the save's allocations alone.
            uint32_t attempts = plat_test_allocation_count();
            plat_test_clear_allocation_failure();
            EXPECT_EQ(plat_test_live_blocks(), live);
            // Fewer attempts than n means the failure was never reached, so this save must have
            // worked.
            if (attempts < n) {
                EXPECT_CODE(rc, kXmlOk);
                break;
            }
            // Whichever allocation fails, saving reports the same code, unlike loading below.
            EXPECT_CODE(rc, kXmlFileNoMemory) << n;
        }
        for (uint32_t n = 1;; ++n) {
            ASSERT_LT(n, 1000u);
            const int32_t live = plat_test_live_blocks();
            plat_test_reset_allocation_count();
            plat_test_fail_allocation(n, every_after);
            uXMLElement* loaded = reinterpret_cast<uXMLElement*>(1);
            uint32_t rc = uXMLLoadFromFile(&loaded, file.c_str());
            uint32_t attempts = plat_test_allocation_count();
            plat_test_clear_allocation_failure();
            // Holds the tree from here on, so a successful run frees it when the break leaves the
            // loop body.
            Tree owned(loaded);
            if (attempts < n) {
                EXPECT_CODE(rc, kXmlOk);
                EXPECT_TRUE(uXMLElementsEqual(owned.get(), root.get()));
                break;
            }
            // The first allocation is the file's block; later ones belong to the parse.
            EXPECT_CODE(rc, n == 1 ? kXmlFileNoMemory : kXmlNoMemory) << n;
            EXPECT_EQ(loaded, nullptr);
            // Lets go of a tree returned against expectation before the count, so that the check
            // on the next line reports only blocks the load itself lost.
            owned.reset();
            EXPECT_EQ(plat_test_live_blocks(), live);
        }
    }
}
#endif

}  // namespace
