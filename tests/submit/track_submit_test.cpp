#include "submit/track_submit.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/log_fixture.h"
#include "support/submit_fixture.h"

namespace {

using submittest::SubmitTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Kept as an array, not a pointer, because the full document test takes its length with sizeof.
// One is subtracted there for the terminating zero, which is not part of the data handed over.
constexpr char kOneFingerprint[] =
    "<FINGERPRINT ALGORITHM=\"chroma\" VERSION=\"1.4\">AQAAE0mUaEkSRZEGAAAA"
    "<GENERATOR NAME=\"zeltchromaprint\"><BUILD>2.6</BUILD></GENERATOR></FINGERPRINT>";

// Joins the attributes as name=value with single spaces, in the order the element stores them, for
// example "VERSION=1.0 CLIENT_ID=id-1". Comparing with this string therefore also checks order and
// catches duplicates. Values come out unescaped, as stored rather than as rendered.
std::string Attributes(const uXMLElement* element) {
    std::string out;
    for (uint32_t i = 0; i < uXMLGetAttrCount(element); ++i) {
        out += std::string(i ? " " : "") + uXMLGetAttrNameAt(element, i) + "=" +
               uXMLGetAttrValueAt(element, i);
    }
    return out;
}

class TrackSubmitTest : public SubmitTest {};

// --- the whole document, as the manager builds it ----------------------------------------

TEST_F(TrackSubmitTest, FullDocumentRendersByteForByte) {
    TrackSubmit submit(log_.get());
    // Has to come before the client info, identifiers and fingerprints below, which give
    // kSubmitWrongState without a document.
    ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
    ASSERT_EQ(submit.SetUserValidation(u"user-77", u"tag-77"), kSubmitOk);
    ASSERT_EQ(submit.SetClientInfo(u"3141592-ABCDEF", u"client-tag",
                                   u"Player & Friends 11 : ZeltWOManager 2.6.205.200", u"1"),
              kSubmitOk);
    ASSERT_EQ(submit.SetProxyInfo(u"proxy.local", 3128, u"alice", u"s3cret!"), kSubmitOk);
    ASSERT_EQ(submit.SetOverrideUrl("http://127.0.0.1:8080/vrsp/1.0"), kSubmitOk);
    // The absent first identifier, the TOC, leaves no element and no log line; the other two are
    // added in parameter order.
    ASSERT_EQ(submit.AddMediaIdentifiers(nullptr, u"10247718", u"4D0F2E13"), kSubmitOk);
    ASSERT_EQ(AddFingerprints(submit, 7, kOneFingerprint), kSubmitOk);
    ASSERT_EQ(submit.SetSubmitIdent(u"woid_42:12/22/26 14:31:11"), kSubmitOk);

    // A byte comparison, so indentation, attribute order and the escaping of the ampersand in the
    // client name all count. A change to the renderer or to the order of elements needs a matching
    // change in the fixture.
    EXPECT_EQ(Render(submit), read_fixture("submit/full_document.xml"));

    // ElementsAre wants exactly these lines in call order, so it also proves that the user
    // validation, client info and override URL calls above log nothing. The proxy line ends with
    // the user name, and the byte count is that of the fingerprint XML as passed in.
    EXPECT_THAT(LogLines(), ElementsAre("INFO - Creating new TrackSubmit 1.0",
                                        "INFO - Setting proxy info: proxy.local:3128:alice",
                                        "INFO - Adding MUI", "INFO - Adding Media ID",
                                        "INFO - Added FP/DSP data (" +
                                            std::to_string(sizeof(kOneFingerprint) - 1) +
                                            " bytes) (1 fingerprint(s))",
                                        "INFO - Setting submit ident: woid_42:12/22/26 14:31:11"));
    // Searches for the password without its last character, so a shortened copy in the log would
    // be found too.
    EXPECT_EQ(LogText().find("s3cret"), std::string::npos);

    // Everything the upload reads, in UTF-8.
    EXPECT_STREQ(submit.user_ident(), "user-77");
    EXPECT_STREQ(submit.user_ident_tag(), "tag-77");
    EXPECT_STREQ(submit.client_ident(), "3141592-ABCDEF");
    EXPECT_STREQ(submit.client_ident_tag(), "client-tag");
    EXPECT_STREQ(submit.client_version(), "1");
    EXPECT_STREQ(submit.proxy_host(), "proxy.local");
    EXPECT_EQ(submit.proxy_port(), 3128);
    EXPECT_STREQ(submit.proxy_user(), "alice");
    EXPECT_STREQ(submit.proxy_password(), "s3cret!");
    EXPECT_STREQ(submit.override_url(), "http://127.0.0.1:8080/vrsp/1.0");
    EXPECT_STREQ(submit.submit_ident(), "woid_42:12/22/26 14:31:11");
}

// --- state -------------------------------------------------------------------------------

TEST_F(TrackSubmitTest, EveryBuildingStepWithoutDocumentIsWrongState) {
    // The checks sit in a lambda because they run twice: on a fresh object and again after
    // ReleaseDocument, which must behave the same.
    TrackSubmit submit(log_.get());
    const std::string xml = kOneFingerprint;
    auto check_all = [&] {
        EXPECT_EQ(submit.SetClientInfo(u"id", u"tag", u"name", u"1"), kSubmitWrongState);
        EXPECT_EQ(submit.AddMediaIdentifiers(u"toc", u"mui", u"media"), kSubmitWrongState);
        EXPECT_EQ(AddFingerprints(submit, 1, xml), kSubmitWrongState);
        // Wrong kind or not: the missing document is found first.
        EXPECT_EQ(submit.AddFingerprintData(1, "MP3", xml.data(), 3), kSubmitWrongState);
        EXPECT_EQ(submit.document(), nullptr);
    };
    check_all();
    // A call refused for lack of a document leaves no trace in the log; the result code is the
    // sole sign.
    EXPECT_THAT(LogLines(), IsEmpty());

    ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
    // A second Create is refused and leaves the existing document alone: the rendering below still
    // says 1.0, not 2.0.
    EXPECT_EQ(submit.Create("2.0"), kSubmitWrongState);
    EXPECT_EQ(Render(submit), "<TRACK_SUBMIT VERSION=\"1.0\"></TRACK_SUBMIT>\n");

    submit.ReleaseDocument();
    check_all();
    // The fields outside the document stay usable without one.
    EXPECT_EQ(submit.SetUserValidation(u"u", u"t"), kSubmitOk);
    EXPECT_EQ(submit.SetSubmitIdent(u"ident"), kSubmitOk);
    EXPECT_EQ(submit.SetProxyInfo(u"h", 1, u"u", u"p"), kSubmitOk);
    EXPECT_EQ(submit.SetOverrideUrl("http://x"), kSubmitOk);

    // After a release the same object can start a new document. A null version is accepted: the
    // root gets no VERSION attribute and the log shows "(null)" in its place.
    EXPECT_EQ(submit.Create(nullptr), kSubmitOk);
    EXPECT_EQ(Render(submit), "<TRACK_SUBMIT></TRACK_SUBMIT>\n");
    EXPECT_EQ(LogLines().back(), "INFO - Creating new TrackSubmit (null)");
}

#ifdef WOM_TEST_HOOKS
TEST_F(TrackSubmitTest, CreateWithoutMemoryLeavesNoDocument) {
    TrackSubmit submit(log_.get());
    plat_test_fail_allocation(1, true);
    EXPECT_EQ(submit.Create("1.0"), kSubmitNoMemory);
    // Cleared straight after the call, so that the checks and the next Create can allocate
    // normally.
    plat_test_clear_allocation_failure();
    EXPECT_EQ(submit.document(), nullptr);

    // Every later failure, in the root or in its VERSION, leaves no document behind.
    plat_test_reset_allocation_count();
    // One successful Create after the counter reset measures how many allocations it takes, which
    // bounds the loop below.
    ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
    uint32_t allocations = plat_test_allocation_count();
    // Without this the first Create in the loop would find a document and return
    // kSubmitWrongState.
    submit.ReleaseDocument();
    bool attribute_failed = false;
    // Starts at 2 because the first allocation was failed above. With a count of 5, say, n runs
    // from 2 to 5, each time breaking Create one step later. The loop releases nothing itself: a
    // document left behind by a failed Create would show up as a wrong state in the next round.
    for (uint32_t n = 2; n <= allocations; ++n) {
        plat_test_fail_allocation(n, false);
        int32_t result = submit.Create("1.0");
        plat_test_clear_allocation_failure();
        // Which of the two results comes back depends on where the failure hits, so both are
        // accepted. An unexpected kSubmitOk stops the test, since it would mean a failed
        // allocation went unnoticed.
        ASSERT_TRUE(result == kSubmitNoMemory || result == kSubmitDocumentFailed)
            << "failing allocation " << n << " gave " << result;
        EXPECT_EQ(submit.document(), nullptr);
        EXPECT_EQ(submit.AddMediaIdentifiers(nullptr, u"m", nullptr), kSubmitWrongState);
        if (result == kSubmitDocumentFailed) {
            attribute_failed = true;
            // Still the last line, because the refused AddMediaIdentifiers call just above logs
            // nothing.
            EXPECT_EQ(LogLines().back(),
                      "ERROR - Failed to add attribute TRACK_SUBMIT VERSION = 1.0");
        }
    }
    // Guards the loop itself: without it the test would pass even if no failure ever reached the
    // VERSION attribute.
    EXPECT_TRUE(attribute_failed);
}
#endif

// --- client info -------------------------------------------------------------------------

struct ClientCase {
    // Also used as the test's name suffix, so it must be unique and hold just letters, digits and
    // underscores, as googletest demands.
    const char* label;
    const char16_t* ident;
    const char16_t* name;
    const char16_t* version;
    int32_t result;
    // The root's attributes after the call, as Attributes joins them: VERSION from Create, then
    // whatever was written before the call stopped.
    const char* attributes;
};

// googletest finds this overload through the type's namespace and prints the label in failure
// messages; otherwise it would dump the raw bytes of the struct.
void PrintTo(const ClientCase& c, std::ostream* out) {
    *out << c.label;
}

class ClientInfoTest : public SubmitTest, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(ClientInfoTest, StopsAtTheFirstMissingValue) {
    const ClientCase& c = GetParam();
    TrackSubmit submit(log_.get());
    ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
    EXPECT_EQ(submit.SetClientInfo(c.ident, u"tag", c.name, c.version), c.result);
    EXPECT_EQ(Attributes(submit.document()), c.attributes);
    EXPECT_STREQ(submit.client_ident_tag(), "tag");  // stored before anything is checked
}

// The values are checked and written in the order ident, version, name, which differs from the
// parameter order. Nothing is undone on a stop: NoVersion keeps CLIENT_ID, and NoName keeps
// CLIENT_ID and CLIENT_VERSION. An empty ident or version counts as missing, just like null. In
// Utf8Name the single UTF-16 unit 00F4 becomes the two bytes C3 B4.
INSTANTIATE_TEST_SUITE_P(
    Table, ClientInfoTest,
    ::testing::Values(ClientCase{"All", u"id-1", u"Host", u"1", kSubmitOk,
                                 "VERSION=1.0 CLIENT_ID=id-1 CLIENT_VERSION=1 CLIENT_NAME=Host"},
                      ClientCase{"NoIdent", nullptr, u"Host", u"1", kSubmitMissing, "VERSION=1.0"},
                      ClientCase{"EmptyIdent", u"", u"Host", u"1", kSubmitMissing, "VERSION=1.0"},
                      ClientCase{"NoVersion", u"id-1", u"Host", nullptr, kSubmitMissing,
                                 "VERSION=1.0 CLIENT_ID=id-1"},
                      ClientCase{"EmptyVersion", u"id-1", u"Host", u"", kSubmitMissing,
                                 "VERSION=1.0 CLIENT_ID=id-1"},
                      ClientCase{"NoName", u"id-1", nullptr, u"1", kSubmitMissing,
                                 "VERSION=1.0 CLIENT_ID=id-1 CLIENT_VERSION=1"},
                      ClientCase{
                          "Utf8Name", u"id-1", u"H\u00f4te", u"1", kSubmitOk,
                          "VERSION=1.0 CLIENT_ID=id-1 CLIENT_VERSION=1 CLIENT_NAME=H\xC3\xB4te"}),
    [](const ::testing::TestParamInfo<ClientCase>& info) { return info.param.label; });

TEST_F(TrackSubmitTest, ClientInfoAgainReplacesTheValues) {
    TrackSubmit submit(log_.get());
    ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
    ASSERT_EQ(submit.SetClientInfo(u"old", u"t", u"Old", u"1"), kSubmitOk);
    ASSERT_EQ(submit.SetClientInfo(u"new", u"t", u"New", u"2"), kSubmitOk);
    // The second call overwrites the attributes in place: no duplicates appear and the order stays
    // the same.
    EXPECT_EQ(Attributes(submit.document()),
              "VERSION=1.0 CLIENT_ID=new CLIENT_VERSION=2 CLIENT_NAME=New");
    EXPECT_STREQ(submit.client_ident(), "new");
}

// --- media identifiers -------------------------------------------------------------------

struct IdentifierCase {
    const char* label;
    const char16_t* toc;
    const char16_t* mui;
    const char16_t* media_id;
    int32_t result;
    const char* rendered;  // the document's MEDIA_IDENTIFIERS, or "" when there is none
    // The lines expected from AddMediaIdentifiers alone; the test drops the line written by Create
    // before comparing.
    std::vector<std::string> log;
};

void PrintTo(const IdentifierCase& c, std::ostream* out) {
    *out << c.label;
}

class MediaIdentifierTest : public SubmitTest,
                            public ::testing::WithParamInterface<IdentifierCase> {};

TEST_P(MediaIdentifierTest, AddsEachGivenIdentifierInOrder) {
    const IdentifierCase& c = GetParam();
    TrackSubmit submit(log_.get());
    ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
    EXPECT_EQ(submit.AddMediaIdentifiers(c.toc, c.mui, c.media_id), c.result);
    const uXMLElement* media = uXMLFindChild(submit.document(), "MEDIA_IDENTIFIERS");
    // A missing holder is mapped to an empty string, which keeps it distinct from a holder that
    // exists but has no children.
    EXPECT_EQ(media != nullptr ? Render(media) : std::string(), c.rendered);
    std::vector<std::string> lines = LogLines();
    lines.erase(lines.begin());  // the Create line
    EXPECT_EQ(lines, c.log);
}

// Each non-empty identifier gets an ALBUM_IDENTIFIER of its own, in the order TOC, MUI, media ID,
// and one is enough for kSubmitOk. AllAbsent and AllEmpty both give kSubmitMissing but differ in
// the document: three nulls add nothing, while three empty strings still leave an empty
// MEDIA_IDENTIFIERS behind. Escaped shows that markup characters, quotes included, are replaced in
// element text.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaIdentifierTest,
    ::testing::Values(
        IdentifierCase{"AllAbsent", nullptr, nullptr, nullptr, kSubmitMissing, "", {}},
        IdentifierCase{"AllEmpty",
                       u"",
                       u"",
                       u"",
                       kSubmitMissing,
                       "<MEDIA_IDENTIFIERS></MEDIA_IDENTIFIERS>\n",
                       {}},
        IdentifierCase{"MediaIdOnly",
                       nullptr,
                       nullptr,
                       u"4D0F2E13",
                       kSubmitOk,
                       "<MEDIA_IDENTIFIERS>\n"
                       "  <ALBUM_IDENTIFIER>\n"
                       "    <ID SOURCE=\"Murlowick\" NAME=\"MEDIA_ID\">4D0F2E13</ID>\n"
                       "  </ALBUM_IDENTIFIER>\n"
                       "</MEDIA_IDENTIFIERS>\n",
                       {"INFO - Adding Media ID"}},
        IdentifierCase{"EmptyMuiSkipped",
                       nullptr,
                       u"",
                       u"M1",
                       kSubmitOk,
                       "<MEDIA_IDENTIFIERS>\n"
                       "  <ALBUM_IDENTIFIER>\n"
                       "    <ID SOURCE=\"Murlowick\" NAME=\"MEDIA_ID\">M1</ID>\n"
                       "  </ALBUM_IDENTIFIER>\n"
                       "</MEDIA_IDENTIFIERS>\n",
                       {"INFO - Adding Media ID"}},
        IdentifierCase{"TocOnly",
                       u"1 2 150 300",
                       nullptr,
                       nullptr,
                       kSubmitOk,
                       "<MEDIA_IDENTIFIERS>\n"
                       "  <ALBUM_IDENTIFIER>\n"
                       "    <TOC>1 2 150 300</TOC>\n"
                       "  </ALBUM_IDENTIFIER>\n"
                       "</MEDIA_IDENTIFIERS>\n",
                       {"INFO - Adding TOC"}},
        IdentifierCase{"AllThreeInOrder",
                       u"T",
                       u"U",
                       u"M",
                       kSubmitOk,
                       "<MEDIA_IDENTIFIERS>\n"
                       "  <ALBUM_IDENTIFIER>\n"
                       "    <TOC>T</TOC>\n"
                       "  </ALBUM_IDENTIFIER>\n"
                       "  <ALBUM_IDENTIFIER>\n"
                       "    <ID SOURCE=\"Murlowick\" NAME=\"MUI\">U</ID>\n"
                       "  </ALBUM_IDENTIFIER>\n"
                       "  <ALBUM_IDENTIFIER>\n"
                       "    <ID SOURCE=\"Murlowick\" NAME=\"MEDIA_ID\">M</ID>\n"
                       "  </ALBUM_IDENTIFIER>\n"
                       "</MEDIA_IDENTIFIERS>\n",
                       {"INFO - Adding TOC", "INFO - Adding MUI", "INFO - Adding Media ID"}},
        IdentifierCase{"Escaped",
                       nullptr,
                       u"a<b&\"c\"",
                       nullptr,
                       kSubmitOk,
                       "<MEDIA_IDENTIFIERS>\n"
                       "  <ALBUM_IDENTIFIER>\n"
                       "    <ID SOURCE=\"Murlowick\" NAME=\"MUI\">a&lt;b&amp;&quot;c&quot;</ID>\n"
                       "  </ALBUM_IDENTIFIER>\n"
                       "</MEDIA_IDENTIFIERS>\n",
                       {"INFO - Adding MUI"}}),
    [](const ::testing::TestParamInfo<IdentifierCase>& info) { return info.param.label; });

TEST_F(TrackSubmitTest, IdentifiersAddedTwiceShareOneHolder) {
    TrackSubmit submit(log_.get());
    ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
    ASSERT_EQ(submit.AddMediaIdentifiers(nullptr, u"U1", nullptr), kSubmitOk);
    ASSERT_EQ(submit.AddMediaIdentifiers(nullptr, nullptr, u"M1"), kSubmitOk);
    const uXMLElement* root = submit.document();
    // The second call finds the holder made by the first, so the root has one child, and that
    // child has two: one for U1 and one for M1.
    ASSERT_EQ(uXMLGetChildCount(root), 1u);
    EXPECT_EQ(uXMLGetChildCount(uXMLGetChildAt(root, 0)), 2u);
}

// --- the other setters -------------------------------------------------------------------

TEST_F(TrackSubmitTest, OverrideUrlIsKeptTo259Characters) {
    // No Create here: these setters need no document.
    TrackSubmit submit(log_.get());
    EXPECT_EQ(submit.SetOverrideUrl("http://first/"), kSubmitOk);
    EXPECT_STREQ(submit.override_url(), "http://first/");
    EXPECT_EQ(submit.SetOverrideUrl(""), kSubmitOk);
    EXPECT_EQ(submit.override_url(), nullptr);
    // Set again so that the null below has a value to clear; the empty string already cleared the
    // first one.
    EXPECT_EQ(submit.SetOverrideUrl("http://second/"), kSubmitOk);
    EXPECT_EQ(submit.SetOverrideUrl(nullptr), kSubmitOk);
    EXPECT_EQ(submit.override_url(), nullptr);

    // The URL is 7 + 400 = 407 characters long. The first 259 are kept, the prefix and 252 times
    // 'h', and the cut is silent: the result is still kSubmitOk and nothing is logged.
    std::string long_url = "http://" + std::string(400, 'h');
    EXPECT_EQ(submit.SetOverrideUrl(long_url.c_str()), kSubmitOk);
    EXPECT_EQ(std::string(submit.override_url()), long_url.substr(0, 259));
    EXPECT_THAT(LogLines(), IsEmpty());
}

TEST_F(TrackSubmitTest, ProxyInfoNeverLogsThePassword) {
    TrackSubmit submit(log_.get());
    EXPECT_EQ(submit.SetProxyInfo(u"pr\u00f6xy", 8080, u"b\u00f6b", u"pa\u00dfword"), kSubmitOk);
    EXPECT_STREQ(submit.proxy_host(), "pr\xC3\xB6xy");
    EXPECT_STREQ(submit.proxy_user(),
                 "b\xC3\xB6"
                 "b");
    EXPECT_STREQ(submit.proxy_password(), "pa\xC3\x9Fword");

    // Without a host nothing is logged and the host goes, but port and credentials are taken.
    EXPECT_EQ(submit.SetProxyInfo(u"", 3128, u"carol", nullptr), kSubmitOk);
    EXPECT_EQ(submit.proxy_host(), nullptr);
    EXPECT_EQ(submit.proxy_port(), 3128);
    EXPECT_STREQ(submit.proxy_user(), "carol");
    EXPECT_EQ(submit.proxy_password(), nullptr);
    EXPECT_EQ(submit.SetProxyInfo(nullptr, -1, nullptr, u""), kSubmitOk);
    EXPECT_EQ(submit.proxy_user(), nullptr);
    EXPECT_EQ(submit.proxy_port(), -1);

    // No user is an empty one in the line too.
    EXPECT_EQ(submit.SetProxyInfo(u"h", 80, nullptr, u"x"), kSubmitOk);
    EXPECT_THAT(LogLines(), ElementsAre("INFO - Setting proxy info: pr\xC3\xB6xy:8080:b\xC3\xB6"
                                        "b",
                                        "INFO - Setting proxy info: h:80:"));
    EXPECT_EQ(LogText().find("pa\xC3\x9F"), std::string::npos);
}

TEST_F(TrackSubmitTest, SubmitIdentAndUserValidation) {
    TrackSubmit submit(log_.get());
    EXPECT_EQ(submit.SetSubmitIdent(u"no_woid:01/02/03 04:05:06"), kSubmitOk);
    EXPECT_STREQ(submit.submit_ident(), "no_woid:01/02/03 04:05:06");
    // An empty ident clears the stored one without a log line, so three calls leave two lines
    // below.
    EXPECT_EQ(submit.SetSubmitIdent(u""), kSubmitOk);
    EXPECT_EQ(submit.submit_ident(), nullptr);
    // The percent sign must reach the log unchanged, which shows that the ident is logged as data
    // and not used as a format string.
    EXPECT_EQ(submit.SetSubmitIdent(u"100%d"), kSubmitOk);
    EXPECT_THAT(LogLines(), ElementsAre("INFO - Setting submit ident: no_woid:01/02/03 04:05:06",
                                        "INFO - Setting submit ident: 100%d"));

    // Ident and tag are stored independently: a missing one is cleared while the other is taken,
    // and the call succeeds either way.
    EXPECT_EQ(submit.SetUserValidation(u"uid", nullptr), kSubmitOk);
    EXPECT_STREQ(submit.user_ident(), "uid");
    EXPECT_EQ(submit.user_ident_tag(), nullptr);
    EXPECT_EQ(submit.SetUserValidation(u"", u"tag"), kSubmitOk);
    EXPECT_EQ(submit.user_ident(), nullptr);
    EXPECT_STREQ(submit.user_ident_tag(), "tag");
}

TEST_F(TrackSubmitTest, WorksWithoutALog) {
    // Repeats calls that log something in the tests above, now with a null log: each must do its
    // work and skip the logging. The fixture's log exists but is not handed over, so its file
    // stays empty.
    TrackSubmit submit(nullptr);
    ASSERT_EQ(submit.Create("1.0"), kSubmitOk);
    EXPECT_EQ(submit.AddMediaIdentifiers(nullptr, u"U", u"M"), kSubmitOk);
    EXPECT_EQ(AddFingerprints(submit, 3, kOneFingerprint), kSubmitOk);
    EXPECT_EQ(submit.SetProxyInfo(u"h", 1, u"u", u"p"), kSubmitOk);
    EXPECT_EQ(submit.SetSubmitIdent(u"i"), kSubmitOk);
    EXPECT_THAT(LogLines(), IsEmpty());
}

}  // namespace
