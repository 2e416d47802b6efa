/*
 * Pins down how TrackSubmit takes fingerprint XML into its document: which input it accepts, what
 * it adds to each FINGERPRINT, what it logs, and that bad bytes or failed allocations leave a tree
 * that still renders. The fixture creates a new submission for each test and offers helpers to
 * look at the FINGERPRINTS holder and the log. Tests use the AddFingerprints helper for ordinary
 * input and call AddFingerprintData directly where the kind, the pointer or the length is the
 * point. The allocation tests need WOM_TEST_HOOKS and build submissions of their own, one for each
 * allocation they make fail.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "submit/track_submit.h"
#include "support/submit_fixture.h"

namespace {

using submittest::SubmitTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The exact rendering of a SOURCE_FILE element on its own, indents and last newline included.
// Tests compare the whole text, so a change of value, order or spacing shows. The bit rate is that
// of CD audio: 44100 samples x 16 bits x 2 channels = 1411200.
constexpr char kSourceFile[] =
    "<SOURCE_FILE>\n"
    "  <ENCODING_TYPE>CDDA</ENCODING_TYPE>\n"
    "  <ENCODING_DETAIL>CD Audio</ENCODING_DETAIL>\n"
    "  <BITRATE UNITS=\"bps\" TYPE=\"CONSTANT\">1411200</BITRATE>\n"
    "  <FILENAME>CD Track</FILENAME>\n"
    "</SOURCE_FILE>\n";

// The same element with no UNITS attribute, which the allocation walk accepts as the one tolerated
// loss.
constexpr char kSourceFileWithoutUnits[] =
    "<SOURCE_FILE>\n"
    "  <ENCODING_TYPE>CDDA</ENCODING_TYPE>\n"
    "  <ENCODING_DETAIL>CD Audio</ENCODING_DETAIL>\n"
    "  <BITRATE TYPE=\"CONSTANT\">1411200</BITRATE>\n"
    "  <FILENAME>CD Track</FILENAME>\n"
    "</SOURCE_FILE>\n";

class FingerprintDataTest : public SubmitTest {
  protected:
    void SetUp() override {
        SubmitTest::SetUp();
        submit_ = std::make_unique<TrackSubmit>(log_.get());
        // Logs one line, which NewLogLines leaves out.
        ASSERT_EQ(submit_->Create("1.0"), kSubmitOk);
    }
    void TearDown() override {
        // The submission uses the base fixture's log and memory, so it has to go before the base
        // is torn down.
        submit_.reset();
        SubmitTest::TearDown();
    }
    // Null as long as the document has no FINGERPRINTS element, as after a call refused for its
    // kind.
    const uXMLElement* Fingerprints() const {
        return uXMLFindChild(submit_->document(), "FINGERPRINTS");
    }
    // The log lines after the Create line.
    std::vector<std::string> NewLogLines() const {
        std::vector<std::string> lines = LogLines();
        // Relies on the line that Create logged in SetUp: erasing from an empty vector is
        // undefined.
        lines.erase(lines.begin());
        return lines;
    }
    // bytes is the length of the XML text handed in, not of what was kept. count is the number the
    // log gives, which includes children that are not fingerprints.
    std::string Added(size_t bytes, int count) const {
        return "INFO - Added FP/DSP data (" + std::to_string(bytes) + " bytes) (" +
               std::to_string(count) + " fingerprint(s))";
    }
    // Every FINGERPRINT ends with the manager's ordinal and a complete source description.
    void ExpectDecorated(const uXMLElement* fingerprint, const char* ordinal) {
        uint32_t attrs = uXMLGetAttrCount(fingerprint);
        // Guards the index below: with no attributes, the unsigned attrs - 1 would wrap round to
        // 4294967295. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_GT(attrs, 0u);
        EXPECT_STREQ(uXMLGetAttrNameAt(fingerprint, attrs - 1), "TRACK_ORDINAL");
        EXPECT_STREQ(uXMLGetAttrValueAt(fingerprint, attrs - 1), ordinal);
        uint32_t children = uXMLGetChildCount(fingerprint);
        ASSERT_GT(children, 0u);
        // The description must be the last child, after whatever content the fingerprint brought
        // along.
        EXPECT_EQ(Render(uXMLGetChildAt(fingerprint, children - 1)), kSourceFile);
    }

    std::unique_ptr<TrackSubmit> submit_;
};

// The ordinal in the input comes first and holds 99. The expected text has a single ordinal, 5,
// after ALGORITHM and VERSION, so the old attribute must be removed and a new one appended;
// overwriting it in place would leave it first.
TEST_F(FingerprintDataTest, SingleRootWithItsOwnOrdinalGetsTheManagersLast) {
    const std::string xml =
        "<FINGERPRINT TRACK_ORDINAL=\"99\" ALGORITHM=\"a\" VERSION=\"2\">"
        "<DATA>xyz</DATA></FINGERPRINT>";
    ASSERT_EQ(AddFingerprints(*submit_, 5, xml), kSubmitOk);
    EXPECT_EQ(Render(Fingerprints()),
              std::string("<FINGERPRINTS>\n"
                          "  <FINGERPRINT ALGORITHM=\"a\" VERSION=\"2\" TRACK_ORDINAL=\"5\">\n"
                          "    <DATA>xyz</DATA>\n"
                          "    <SOURCE_FILE>\n"
                          "      <ENCODING_TYPE>CDDA</ENCODING_TYPE>\n"
                          "      <ENCODING_DETAIL>CD Audio</ENCODING_DETAIL>\n"
                          "      <BITRATE UNITS=\"bps\" TYPE=\"CONSTANT\">1411200</BITRATE>\n"
                          "      <FILENAME>CD Track</FILENAME>\n"
                          "    </SOURCE_FILE>\n"
                          "  </FINGERPRINT>\n"
                          "</FINGERPRINTS>\n"));
    // A lone FINGERPRINT as the root counts as one, with no list around it.
    EXPECT_THAT(NewLogLines(), ElementsAre(Added(xml.size(), 1)));
}

TEST_F(FingerprintDataTest, TrackOrdinalIsWrittenUnsigned) {
    ASSERT_EQ(AddFingerprints(*submit_, -1, "<FINGERPRINT/>"), kSubmitOk);
    // The int -1 read as an unsigned 32-bit number is 2^32 - 1 = 4294967295.
    ExpectDecorated(uXMLGetChildAt(Fingerprints(), 0), "4294967295");
}

// Two numbers differ on purpose here. The COMMENT child is not copied, so the holder has three
// children, while the log counts all four children of the list.
TEST_F(FingerprintDataTest, ThreeFingerprintsAndAStrangerCountFour) {
    const std::string xml =
        "<FINGERPRINTS>"
        "<FINGERPRINT N=\"1\">one</FINGERPRINT>"
        "<COMMENT>not a fingerprint</COMMENT>"
        "<FINGERPRINT N=\"2\"><X/></FINGERPRINT>"
        "<FINGERPRINT N=\"3\" TRACK_ORDINAL=\"1\"/>"
        "</FINGERPRINTS>";
    ASSERT_EQ(AddFingerprints(*submit_, 12, xml), kSubmitOk);
    const uXMLElement* fingerprints = Fingerprints();
    ASSERT_EQ(uXMLGetChildCount(fingerprints), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const uXMLElement* fp = uXMLGetChildAt(fingerprints, i);
        EXPECT_STREQ(uXMLGetName(fp), "FINGERPRINT");
        // N runs 1, 2, 3 in the result, so the input order is kept with the stranger taken out
        // from between. The third brought an ordinal of 1, which must give way to 12.
        EXPECT_STREQ(uXMLGetAttr(fp, "N"), std::to_string(i + 1).c_str());
        ExpectDecorated(fp, "12");
    }
    EXPECT_STREQ(uXMLGetText(uXMLGetChildAt(fingerprints, 0)), "one");
    EXPECT_THAT(NewLogLines(), ElementsAre(Added(xml.size(), 4)));
}

// The second call brings a list of its own, whose children must join the existing holder and not
// arrive as a second or nested FINGERPRINTS. Child 0 comes from the first call and children 1 and
// 2 from the second.
TEST_F(FingerprintDataTest, TwoCallsShareOneFingerprintsElement) {
    ASSERT_EQ(AddFingerprints(*submit_, 1, "<FINGERPRINT A=\"first\"/>"), kSubmitOk);
    ASSERT_EQ(AddFingerprints(*submit_, 2,
                              "<FINGERPRINTS><FINGERPRINT A=\"second\"/>"
                              "<FINGERPRINT A=\"third\"/></FINGERPRINTS>"),
              kSubmitOk);
    ASSERT_EQ(uXMLCountChildren(submit_->document(), "FINGERPRINTS"), 1u);
    const uXMLElement* fingerprints = Fingerprints();
    ASSERT_EQ(uXMLGetChildCount(fingerprints), 3u);
    EXPECT_STREQ(uXMLGetAttr(uXMLGetChildAt(fingerprints, 0), "A"), "first");
    // The first fingerprint keeps ordinal 1 after the call made with 2: a call decorates only what
    // it adds.
    ExpectDecorated(uXMLGetChildAt(fingerprints, 0), "1");
    EXPECT_STREQ(uXMLGetAttr(uXMLGetChildAt(fingerprints, 2), "A"), "third");
    ExpectDecorated(uXMLGetChildAt(fingerprints, 2), "2");
}

TEST_F(FingerprintDataTest, FingerprintsFollowTheIdentifiers) {
    ASSERT_EQ(AddFingerprints(*submit_, 1, "<FINGERPRINT/>"), kSubmitOk);
    ASSERT_EQ(submit_->AddMediaIdentifiers(nullptr, u"U", nullptr), kSubmitOk);
    // Whatever the call order, each holder is found again and not duplicated.
    ASSERT_EQ(AddFingerprints(*submit_, 1, "<FINGERPRINT/>"), kSubmitOk);
    // Three calls leave two children in the document: one holder for the identifiers and one for
    // the fingerprints, the latter with one entry from each of its two calls.
    EXPECT_EQ(uXMLGetChildCount(submit_->document()), 2u);
    EXPECT_EQ(uXMLGetChildCount(Fingerprints()), 2u);
}

TEST_F(FingerprintDataTest, OnlyTheKindCddaIsTaken) {
    const std::string xml = "<FINGERPRINT/>";
    // The near misses rule out looser comparisons: "CDDA2" and "CDD" a prefix match in either
    // direction, "cdda" one that ignores case, " CDDA" one that trims spaces.
    for (const char* kind : {"CDDA2", "cdda", "CDD", "", " CDDA", "MP3"}) {
        EXPECT_EQ(submit_->AddFingerprintData(1, kind, xml.data(), xml.size()), kSubmitMissing)
            << kind;
    }
    EXPECT_EQ(submit_->AddFingerprintData(1, nullptr, xml.data(), xml.size()), kSubmitMissing);
    // A refused kind must not even create the empty holder.
    EXPECT_EQ(Fingerprints(), nullptr);
    EXPECT_THAT(NewLogLines(), IsEmpty());
    // The same bytes pass under the right kind, so the refusals above were due to the kind alone.
    EXPECT_EQ(submit_->AddFingerprintData(1, "CDDA", xml.data(), xml.size()), kSubmitOk);
}

// A list with children but no FINGERPRINT gives kSubmitMissing, whereas a list with no children at
// all is a document failure (EmptyFingerprints below). The log line is still written, counting the
// two strangers.
TEST_F(FingerprintDataTest, OnlyStrangersAddNothing) {
    const std::string xml = "<FINGERPRINTS><A/><B/></FINGERPRINTS>";
    EXPECT_EQ(AddFingerprints(*submit_, 1, xml), kSubmitMissing);
    EXPECT_EQ(uXMLGetChildCount(Fingerprints()), 0u);
    EXPECT_THAT(NewLogLines(), ElementsAre(Added(xml.size(), 2)));
}

// --- what a generator may hand over ------------------------------------------------------

struct BadDataCase {
    // Becomes part of the gtest case name, so it must be unique in the table and hold only
    // characters gtest allows there.
    const char* label;
    // A std::string and not a C string, because the Garbage case contains a zero byte.
    std::string bytes;
};
void PrintTo(const BadDataCase& c, std::ostream* out) {
    *out << c.label;
}

// Gives depth + 1 levels, counting the outer element: Nested("A", 2) is <A><n><n></n></n></A>.
std::string Nested(const char* outer, int depth) {
    std::string text = std::string("<") + outer + ">";
    for (int i = 0; i < depth; ++i) text += "<n>";
    for (int i = 0; i < depth; ++i) text += "</n>";
    return text + "</" + outer + ">";
}

class BadFingerprintDataTest : public FingerprintDataTest,
                               public ::testing::WithParamInterface<BadDataCase> {};

// The missing log line matters as much as the code: these inputs must be turned down before the
// "Added" line is written, unlike a list of strangers, which is logged and then reported as
// missing.
TEST_P(BadFingerprintDataTest, IsADocumentFailureWithoutALogLine) {
    const std::string& bytes = GetParam().bytes;
    EXPECT_EQ(submit_->AddFingerprintData(3, "CDDA", bytes.data(), bytes.size()),
              kSubmitDocumentFailed);
    EXPECT_EQ(uXMLGetChildCount(Fingerprints()), 0u);
    EXPECT_THAT(NewLogLines(), IsEmpty());
}

// Some cases are well formed and fail for another reason. OtherRoot begins with the name
// FINGERPRINT and PrefixRoot is the beginning of it, so the root's name must match in full. The
// TooDeep cases fail for their nesting alone, once for each accepted root. Garbage passes its
// length of 12 explicitly, since the zero byte would otherwise cut it to two bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, BadFingerprintDataTest,
    ::testing::Values(BadDataCase{"Empty", ""},
                      BadDataCase{"EmptyFingerprints", "<FINGERPRINTS></FINGERPRINTS>"},
                      BadDataCase{"OtherRoot", "<FINGERPRINT_SET><FINGERPRINT/></FINGERPRINT_SET>"},
                      BadDataCase{"PrefixRoot", "<FINGER/>"},
                      BadDataCase{"Truncated", "<FINGERPRINT A=\"1\"><DATA>abc</DA"},
                      BadDataCase{"TruncatedAttribute", "<FINGERPRINT A=\"1"},
                      BadDataCase{"Mismatched", "<FINGERPRINT></FINGERPRINTS>"},
                      BadDataCase{"Garbage", std::string("\xFF\xFE\x00\x01<<>>&&\x80\x81", 12)},
                      BadDataCase{"PlainText", "just some words"},
                      BadDataCase{"TooDeep", Nested("FINGERPRINT", 5000)},
                      BadDataCase{"TooDeepInList", Nested("FINGERPRINTS", 100000)}),
    [](const ::testing::TestParamInfo<BadDataCase>& info) { return info.param.label; });

TEST_F(FingerprintDataTest, NullDataIsADocumentFailure) {
    // A null pointer is refused whatever length comes with it, including 0.
    EXPECT_EQ(submit_->AddFingerprintData(3, "CDDA", nullptr, 10), kSubmitDocumentFailed);
    EXPECT_EQ(submit_->AddFingerprintData(3, "CDDA", nullptr, 0), kSubmitDocumentFailed);
}

TEST_F(FingerprintDataTest, LengthIsHonouredNotTheTerminator) {
    // Only the first fingerprint lies within the given length.
    const char text[] = "<FINGERPRINT A=\"in\"/><trailing garbage";
    // The first element is exactly 21 characters: 12 for <FINGERPRINT, 1 for the space, 6 for
    // A="in" and 2 for />. One more would take in the "<" of the garbage.
    EXPECT_EQ(submit_->AddFingerprintData(3, "CDDA", text, 21), kSubmitOk);
    EXPECT_STREQ(uXMLGetAttr(uXMLGetChildAt(Fingerprints(), 0), "A"), "in");
}

TEST_F(FingerprintDataTest, DeepButAcceptedNestingIsCopiedWhole) {
    // The outer element adds one level, so this text has kXmlMaxDepth levels in all. Its copy sits
    // below the document's root and the FINGERPRINTS holder, two levels deeper than in the input,
    // and copying and rendering must cope with that.
    const std::string xml = Nested("FINGERPRINT", static_cast<int>(kXmlMaxDepth) - 1);
    ASSERT_EQ(AddFingerprints(*submit_, 1, xml), kSubmitOk);
    const PlatPtr<char> rendered(uXMLRenderToStr(submit_->document(), false));
    ASSERT_NE(rendered.get(), nullptr);
}

TEST_F(FingerprintDataTest, RandomBytesNeverHarm) {
    // Fragments of the expected shape, shuffled with noise, so the parser gets past its
    // first byte often enough to matter.
    const std::vector<std::string> pieces = {"<FINGERPRINTS>",
                                             "</FINGERPRINTS>",
                                             "<FINGERPRINT",
                                             ">",
                                             "</FINGERPRINT>",
                                             " A=\"",
                                             "\"",
                                             "/>",
                                             "&amp;",
                                             "&#",
                                             "x;",
                                             "<?xml version=\"1.0\"?>",
                                             "<",
                                             "&",
                                             "\x00",
                                             "\xC3",
                                             "text",
                                             "<!--",
                                             "]]>",
                                             "=",
                                             "'"};
    // The seed is fixed and std::mt19937 gives the same sequence everywhere, so a round that fails
    // can be repeated.
    std::mt19937 random(20061222);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        // From 0 to 11 parts, so empty input comes up as well.
        int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            // About one part in four is a single random byte; the others come from the list.
            if (random() % 4 == 0) {
                bytes += static_cast<char>(random() & 0xFF);
            } else {
                bytes += pieces[random() % pieces.size()];
            }
        }
        // All rounds feed the same submission, so whatever is accepted piles up in one tree, and
        // the rendering after the loop covers all of it.
        int32_t result = submit_->AddFingerprintData(1, "CDDA", bytes.data(), bytes.size());
        // Any of the three results will do, as random input may happen to be valid. The check is
        // that nothing else comes back and nothing crashes.
        ASSERT_TRUE(result == kSubmitOk || result == kSubmitMissing ||
                    result == kSubmitDocumentFailed)
            << result;
    }
    // Whatever went in is still a sound tree.
    const PlatPtr<char> rendered(uXMLRenderToStr(submit_->document(), false));
    ASSERT_NE(rendered.get(), nullptr);
}

// --- AddSourceInfo on its own ------------------------------------------------------------

TEST_F(FingerprintDataTest, SourceInfoTakesItsValues) {
    // An element outside the submission's document, owned by this test: AddSourceInfo works on
    // whatever element it is given.
    const XmlTree element(uXMLCreateElement("FINGERPRINT", nullptr));
    ASSERT_NE(element.get(), nullptr);
    EXPECT_EQ(
        submit_->AddSourceInfo(element.get(), u"track01.wav", u"PCM", u"W\u00e4ve", -5, u"VBR"),
        kSubmitOk);
    // The arguments come as file name, type, detail, rate and rate type, but the file name is
    // written last. The rate is signed, so -5 stays -5, unlike the track ordinal. U+00E4 becomes
    // the two UTF-8 bytes C3 A4.
    EXPECT_EQ(Render(element.get()),
              "<FINGERPRINT>\n"
              "  <SOURCE_FILE>\n"
              "    <ENCODING_TYPE>PCM</ENCODING_TYPE>\n"
              "    <ENCODING_DETAIL>W\xC3\xA4ve</ENCODING_DETAIL>\n"
              "    <BITRATE UNITS=\"bps\" TYPE=\"VBR\">-5</BITRATE>\n"
              "    <FILENAME>track01.wav</FILENAME>\n"
              "  </SOURCE_FILE>\n"
              "</FINGERPRINT>\n");
    EXPECT_EQ(submit_->AddSourceInfo(nullptr, u"f", u"t", u"d", 1, u"CONSTANT"), kSubmitMissing);
}

// --- running out of memory ---------------------------------------------------------------

#ifdef WOM_TEST_HOOKS
// Fails each allocation of one call in turn (and, with every_after, all that follow it): each
// gives one of the call's results, the tree stays sound, and MemSession finds no leak.
class AllocationWalkTest : public FingerprintDataTest,
                           public ::testing::WithParamInterface<bool> {};

// Runs the same call again and again, with the n-th allocation failing in round n, until a round
// needs fewer than n allocations. That last round ran undisturbed and must match the reference;
// the earlier ones may lose content but must not leave a half-made fingerprint behind.
TEST_P(AllocationWalkTest, AddFingerprintDataFailsCleanly) {
    const bool every_after = GetParam();
    const std::string xml =
        "<FINGERPRINTS>"
        "<FINGERPRINT ALGORITHM=\"a\" TRACK_ORDINAL=\"0\">AQAB<D K=\"v\">x</D></FINGERPRINT>"
        "<OTHER>o</OTHER>"
        "<FINGERPRINT ALGORITHM=\"b\"/>"
        "</FINGERPRINTS>";
    std::string reference;
    {
        // Has no log, so the shared log holds only what the rounds below write. The block destroys
        // this submission before the walk starts.
        TrackSubmit clean(nullptr);
        ASSERT_EQ(clean.Create("1.0"), kSubmitOk);
        ASSERT_EQ(AddFingerprints(clean, 9, xml), kSubmitOk);
        reference = Render(clean);
    }

    bool reached_end = false;
    // The limit only stops a walk that would never finish; the check of reached_end after the loop
    // then fails.
    for (uint32_t n = 1; n < 10000 && !reached_end; ++n) {
        // A new submission for each round, so damage from one failure cannot carry over into the
        // next.
        TrackSubmit submit(log_.get());
        ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
        // Counting starts after Create, so allocation 1 is the first one made by the call under
        // test.
        plat_test_reset_allocation_count();
        plat_test_fail_allocation(n, every_after);
        int32_t result = AddFingerprints(submit, 9, xml);
        // Fewer than n allocations means the failure never struck. If the call needs 40, round 41
        // counts 40 < 41 and ends the walk.
        reached_end = plat_test_allocation_count() < n;
        // Must come before the rendering below, which needs memory of its own and would otherwise
        // be hit by the failure.
        plat_test_clear_allocation_failure();

        if (reached_end) {
            ASSERT_EQ(result, kSubmitOk);
            EXPECT_EQ(Render(submit), reference);
            break;
        }
        // kSubmitOk is possible although an allocation failed, since the loss of UNITS is not
        // reported.
        ASSERT_TRUE(result == kSubmitOk || result == kSubmitMissing ||
                    result == kSubmitDocumentFailed)
            << "allocation " << n << " gave " << result;
        // What did go in is whole: an ordinal last, and a source description complete or absent.
        const uXMLElement* fingerprints = uXMLFindChild(submit.document(), "FINGERPRINTS");
        for (uint32_t i = 0; i < uXMLGetChildCount(fingerprints); ++i) {
            const uXMLElement* fp = uXMLGetChildAt(fingerprints, i);
            uint32_t attrs = uXMLGetAttrCount(fp);
            // A fingerprint found in the tree must already have its ordinal; one that could not
            // get it must not have been attached. A missing source description is allowed, a
            // partial one is not.
            ASSERT_GT(attrs, 0u);
            EXPECT_STREQ(uXMLGetAttrNameAt(fp, attrs - 1), "TRACK_ORDINAL");
            const uXMLElement* source = uXMLFindChild(fp, "SOURCE_FILE");
            if (source != nullptr) {
                // UNITS is the one part whose failure goes unchecked, as the service expects
                // a fingerprint rather than none for the want of it.
                std::string rendered = Render(source);
                EXPECT_TRUE(rendered == kSourceFile || rendered == kSourceFileWithoutUnits)
                    << "allocation " << n << ":\n"
                    << rendered;
            }
        }
        EXPECT_NE(Render(submit), "<render failed>");
    }
    // Fails when the loop ran into its limit, in which case the comparison with the reference
    // never took place.
    EXPECT_TRUE(reached_end);
    // The source description's own failures were reached and logged on the way.
    std::string log = LogText();
    // The log is shared by all rounds, so each message needs to have come up only once during the
    // walk.
    EXPECT_NE(log.find("ERROR - Adding source info to track submit: Out of memory!"),
              std::string::npos);
    EXPECT_NE(log.find("ERROR - Adding source info to track submit: failed to add type CDDA"),
              std::string::npos);
    EXPECT_NE(log.find("ERROR - Adding source info to track submit: failed to add filename "
                       "CD Track"),
              std::string::npos);
    // These two messages are asked for only when a single allocation fails and later ones succeed.
    if (!every_after) {
        EXPECT_NE(log.find("failed to add format CD Audio"), std::string::npos);
        EXPECT_NE(log.find("failed to add bitrate 1411200"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Walk, AllocationWalkTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // false fails just the n-th allocation, so the code must recover with
                             // memory available again; true keeps memory exhausted until the
                             // failure is cleared, so error handling has to manage without any.
                             return info.param ? "EveryAfter" : "OneOnly";
                         });

// The same walk over two calls that share one allocation count. Small values of n strike in
// AddMediaIdentifiers and larger ones in SetClientInfo, so one loop covers both.
TEST_F(FingerprintDataTest, IdentifiersAndClientInfoFailCleanly) {
    for (uint32_t n = 1; n < 1000; ++n) {
        TrackSubmit submit(log_.get());
        ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
        plat_test_reset_allocation_count();
        plat_test_fail_allocation(n, false);
        int32_t ids = submit.AddMediaIdentifiers(u"T", u"U", u"M");
        // Runs whether or not the call before it failed: a submission that lost its identifiers
        // must still take the client information.
        int32_t client = submit.SetClientInfo(u"id", u"tag", u"name", u"1");
        // Read after both calls, so the walk ends only when neither of them reached the n-th
        // allocation; both must then succeed.
        bool reached_end = plat_test_allocation_count() < n;
        plat_test_clear_allocation_failure();
        if (reached_end) {
            EXPECT_EQ(ids, kSubmitOk);
            EXPECT_EQ(client, kSubmitOk);
            break;
        }
        // The two calls report a failed allocation differently: kSubmitMissing from the first,
        // kSubmitDocumentFailed from the second.
        EXPECT_TRUE(ids == kSubmitOk || ids == kSubmitMissing) << n;
        EXPECT_TRUE(client == kSubmitOk || client == kSubmitDocumentFailed) << n;
        EXPECT_NE(Render(submit), "<render failed>");
    }
}
#endif

}  // namespace
