// The host state file: what a document reads as, that the written document reads back the
// same, and which documents are refused.
#include <gtest/gtest.h>

#include <string>

#include "hostkit/host_kit.h"
#include "hostkit/hostkit_errors.h"
#include "hostkit/support/hostkit_fixture.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/os/time.h"
#include "support/codes.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "xml/xml_errors.h"

namespace {

using hostkit::HostState;
using hostkit_test::sample_state;

// The expected values are those of the two_discs.xml fixture, not of sample_state: the counter is
// 7 here and 42 there, so the two have to be kept up separately.
TEST(HostStateFile, ReadsEveryField) {
    HostState state;
    ASSERT_EQ(hostkit::host_state_parse(read_fixture("hostkit/two_discs.xml").c_str(), &state), 0u);
    EXPECT_EQ(state.client_name, u"Player 11.0");
    EXPECT_EQ(state.client_ident, u"client-ident");
    EXPECT_EQ(state.client_tag, u"client-tag");
    EXPECT_EQ(state.client_extra, u"unused");
    EXPECT_EQ(state.user_ident, u"user-ident");
    EXPECT_EQ(state.user_tag, u"user-tag");
    EXPECT_EQ(state.proxy_host, u"127.0.0.1");
    EXPECT_EQ(state.proxy_port, 3128);
    EXPECT_EQ(state.proxy_user, u"proxy-user");
    // An ampersand cannot stand bare in XML, so this value also shows that the reader decodes
    // references.
    EXPECT_EQ(state.proxy_password, u"pa&ss \"word\"");
    EXPECT_EQ(state.local_cache_flags, 0x10u);
    EXPECT_EQ(state.counter, 7);
    // ASSERT rather than EXPECT, because the checks below index discs[0] and discs[1].
    ASSERT_EQ(state.discs.size(), 2u);

    const hostkit::Disc& first = state.discs[0];
    EXPECT_EQ(first.key, u"disc-1");
    EXPECT_EQ(first.media_id, u"media-1");
    EXPECT_EQ(first.mui, u"mui-1");
    EXPECT_EQ(first.skip, 0);
    // The list is optional and is dereferenced in the next checks, so the test has to stop here if
    // it is absent.
    ASSERT_TRUE(first.cache);
    EXPECT_EQ(first.cache->date, u"12/01/2026");
    ASSERT_EQ(first.cache->entries.size(), 2u);
    // The braces fill the entry by position, so the expected values depend on the order of the
    // entry's members.
    EXPECT_EQ(first.cache->entries[0], (hostkit::CacheEntry{u"wo-1", 1, 5, 2, u"WEEKS", u"TestGen",
                                                            u"1.0", u"complete_after=3"}));
    // This entry covers what the first does not: a negative number, a zero and an empty last text.
    EXPECT_EQ(first.cache->entries[1],
              (hostkit::CacheEntry{u"wo-2", 2, -1, 0, u"DAYS", u"OtherGen", u"1.0", u""}));

    const hostkit::Disc& second = state.discs[1];
    EXPECT_EQ(second.key, u"disc-2");
    // Text outside ASCII has to arrive as UTF-16, here with one unit for each of the two
    // characters written as escapes.
    EXPECT_EQ(second.media_id, u"Zo\u00EB \u97F3");
    EXPECT_EQ(second.mui, u"");
    EXPECT_EQ(second.skip, 1);
    // No list at all is a different state from a list without entries; the round trip below keeps
    // the two apart.
    EXPECT_FALSE(second.cache);
}

// Through text and through a file, with the cases a careless writer loses: empty texts, an
// empty list against no list, negative and extreme numbers, markup characters, text outside
// ASCII and beyond the basic plane.
TEST(HostStateFile, WrittenStateReadsBackTheSame) {
    HostState state = sample_state();
    // Emptied so that the search for EXTRA below can show that the writer drops the attribute;
    // read back, the missing text is an empty one again.
    state.client_extra.clear();
    // Holds the characters that markup gives a meaning, then one beyond the basic plane, which
    // takes two UTF-16 units and must not be split or lost.
    state.proxy_password = u"<&>\"' \u00E9\U0001F3B5";
    // The numbers sit on the limits of their types. INT32_MIN has no positive counterpart in 32
    // bits, so digits read first and negated afterwards would overflow, and 0xFFFFFFFF does not
    // fit a signed number.
    state.proxy_port = INT32_MIN;
    state.counter = INT32_MAX;
    state.local_cache_flags = 0xFFFFFFFFu;
    // A list without entries, next to a disc with none below; a writer that skipped the empty one
    // would make them read back alike.
    state.discs.push_back({u"disc-3", u"", u"", -5, hostkit::CacheList{}});
    // Only one disc may go without a key: two empty keys count as duplicates and the document
    // would be refused on reading.
    state.discs.push_back({u"", u"no key", u"", 0, std::nullopt});

    std::string text;
    ASSERT_EQ(hostkit::host_state_render(state, &text), 0u);
    // A fresh object, so a field the reader failed to set shows up as a difference instead of
    // keeping the right value by chance.
    HostState again;
    ASSERT_EQ(hostkit::host_state_parse(text.c_str(), &again), 0u) << text;
    EXPECT_EQ(again, state) << text;
    EXPECT_EQ(text.find("EXTRA"), std::string::npos);  // an empty text is left out

    TempDir dir("wom_hostkit_state");
    const std::string path = dir.file("state.xml");
    ASSERT_CODE(hostkit::host_state_save(state, path.c_str()), hostkit::kHostKitOk);
    // Saving has to put down the rendered text byte for byte, with nothing added before or after
    // it.
    EXPECT_EQ(read_file(path), text);
    HostState loaded;
    ASSERT_CODE(hostkit::host_state_load(path.c_str(), &loaded), hostkit::kHostKitOk);
    EXPECT_EQ(loaded, state);
}

TEST(HostStateFile, RefusesWhatIsNotAHostState) {
    // Pairs a document with the code it must give, 0 meaning accepted. The number cases sit on
    // both sides of a limit: 2147483648 is one above INT32_MAX and refused while -2147483648 is
    // still read; flags go up to 4294967295, and 0x100000000 is one too many. Unknown or repeated
    // elements and unknown attributes are refused, not skipped.
    struct Case {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"<HOST_STATE/>", 0},
        {"<STATE/>", hostkit::kHostStateMalformed},
        {"<HOST_STATE A=\"1\"/>", hostkit::kHostStateMalformed},
        {"<HOST_STATE><CLIENTS/></HOST_STATE>", hostkit::kHostStateMalformed},
        {"<HOST_STATE><CLIENT NAME=\"a\" NAMES=\"b\"/></HOST_STATE>", hostkit::kHostStateMalformed},
        {"<HOST_STATE><USER/><USER/></HOST_STATE>", hostkit::kHostStateMalformed},
        {"<HOST_STATE><OPTIONS><X/></OPTIONS></HOST_STATE>", hostkit::kHostStateMalformed},
        {"<HOST_STATE><DISC><CACHE/><CACHE/></DISC></HOST_STATE>", hostkit::kHostStateMalformed},
        {"<HOST_STATE><DISC><ENTRY/></DISC></HOST_STATE>", hostkit::kHostStateMalformed},
        {"<HOST_STATE><DISC><CACHE><ENTRY TRAK=\"1\"/></CACHE></DISC></HOST_STATE>",
         hostkit::kHostStateMalformed},
        {"<HOST_STATE><DISC><CACHE><ENTRY><X/></ENTRY></CACHE></DISC></HOST_STATE>",
         hostkit::kHostStateMalformed},
        {"<HOST_STATE><COUNTER VALUE=\"12a\"/></HOST_STATE>", hostkit::kHostStateBadNumber},
        {"<HOST_STATE><COUNTER VALUE=\"2147483648\"/></HOST_STATE>", hostkit::kHostStateBadNumber},
        {"<HOST_STATE><COUNTER VALUE=\"-2147483648\"/></HOST_STATE>", 0},
        {"<HOST_STATE><COUNTER VALUE=\"-\"/></HOST_STATE>", hostkit::kHostStateBadNumber},
        {"<HOST_STATE><COUNTER VALUE=\" 1\"/></HOST_STATE>", hostkit::kHostStateBadNumber},
        {"<HOST_STATE><OPTIONS LOCAL_CACHE_FLAGS=\"-1\"/></HOST_STATE>",
         hostkit::kHostStateBadNumber},
        {"<HOST_STATE><OPTIONS LOCAL_CACHE_FLAGS=\"4294967295\"/></HOST_STATE>", 0},
        {"<HOST_STATE><OPTIONS LOCAL_CACHE_FLAGS=\"0x100000000\"/></HOST_STATE>",
         hostkit::kHostStateBadNumber},
        {"<HOST_STATE><OPTIONS LOCAL_CACHE_FLAGS=\"0xg\"/></HOST_STATE>",
         hostkit::kHostStateBadNumber},
        {"<HOST_STATE><DISC SKIP=\"yes\"/></HOST_STATE>", hostkit::kHostStateBadNumber},
        {"<HOST_STATE><DISC><CACHE><ENTRY PRIORITY=\"1.5\"/></CACHE></DISC></HOST_STATE>",
         hostkit::kHostStateBadNumber},
        {"<HOST_STATE><DISC KEY=\"k\"/><DISC KEY=\"k\"/></HOST_STATE>",
         hostkit::kHostStateDuplicateDisc},
        {"<HOST_STATE><DISC/><DISC/></HOST_STATE>", hostkit::kHostStateDuplicateDisc},
        {"<HOST_STATE>", kXmlTruncated},  // the XML library's own code
    };
    for (const Case& c : cases) {
        // Filled anew for each case, so a refused document that changed even one field differs
        // from the sample afterwards.
        HostState state = sample_state();
        EXPECT_EQ(hostkit::host_state_parse(c.text, &state), c.code) << c.text;
        if (c.code != 0) {
            EXPECT_EQ(state, sample_state()) << c.text;  // left as it was
        }
    }
    HostState state;
    // Either pointer being null is answered with a code of its own, apart from the codes for a
    // malformed document.
    EXPECT_CODE(hostkit::host_state_parse(nullptr, &state), hostkit::kHostKitBadArgument);
    EXPECT_CODE(hostkit::host_state_parse("<HOST_STATE/>", nullptr), hostkit::kHostKitBadArgument);
}

TEST(HostStateFile, FileFailuresCarryTheFileLayersCode) {
    TempDir dir("wom_hostkit_state");
    hostkit::Host host(sample_state());
    EXPECT_CODE(host.Load(dir.file("missing.xml").c_str()), kFileNotFound);
    EXPECT_EQ(host.state(), sample_state());
    // Saving does not create missing folders; it fails with the same code as loading a missing
    // file.
    EXPECT_CODE(host.Save(dir.file("no/such/folder.xml").c_str()), kFileNotFound);

    // This file can be opened and read, so the failure comes from the parser. Assigning fields as
    // they are read would already have changed the host by then.
    const std::string bad = dir.write("bad.xml", "<HOST_STATE><DISC SKIP=\"x\"/></HOST_STATE>");
    EXPECT_CODE(host.Load(bad.c_str()), hostkit::kHostStateBadNumber);
    EXPECT_EQ(host.state(), sample_state());

    const std::string path = dir.file("saved.xml");
    ASSERT_EQ(host.Save(path.c_str()), 0u);
    // Starts without the sample state, so the equality below can only come from the file.
    hostkit::Host other;
    ASSERT_EQ(other.Load(path.c_str()), 0u);
    EXPECT_EQ(other.state(), sample_state());
}

// A host in the module's process finds the memory layer started and must leave it so, with
// nothing of its own left allocated; a host on its own starts and stops it around each call.
TEST(HostStateFile, LeavesTheMemoryLayerAsItFoundIt) {
    // The first half needs the layer stopped at the start, so a test that ran earlier in the same
    // process must have shut it down.
    ASSERT_FALSE(plat_mem_started());
    HostState state;
    ASSERT_EQ(hostkit::host_state_parse("<HOST_STATE><COUNTER VALUE=\"1\"/></HOST_STATE>", &state),
              0u);
    EXPECT_FALSE(plat_mem_started());

    ASSERT_CODE(plat_mem_init(), kPlatOk);
    // Counted after the start, so that blocks the layer itself may hold do not disturb the
    // comparison.
    const int32_t blocks = plat_test_live_blocks();
    std::string text;
    EXPECT_EQ(hostkit::host_state_render(sample_state(), &text), 0u);
    EXPECT_EQ(hostkit::host_state_parse(text.c_str(), &state), 0u);
    EXPECT_TRUE(plat_mem_started());
    // The text and the state are still alive here, so an equal count also means that their storage
    // does not come from this layer.
    EXPECT_EQ(plat_test_live_blocks(), blocks);
    EXPECT_EQ(state, sample_state());
    EXPECT_CODE(plat_mem_shutdown(), kPlatOk);
}

// Every allocation of the XML library failing in turn: each reading or writing fails cleanly
// (a code, the state untouched, nothing left allocated) until there is memory enough.
TEST(HostStateFile, ExhaustedMemoryFailsCleanly) {
    ASSERT_CODE(plat_mem_init(), kPlatOk);
    std::string text;
    // Rendered before a failure is set up: this text is both the input for parsing and the
    // expected result of rendering.
    ASSERT_EQ(hostkit::host_state_render(sample_state(), &text), 0u);
    const int32_t blocks = plat_test_live_blocks();
    bool parsed = false;
    bool rendered = false;
    // The loop fails the first allocation, then the second, and so on. If a call made 40 of them,
    // rounds 1 to 40 would fail and round 41 would succeed. The upper limit ends the loop for a
    // call that never succeeds, which the check after it then reports.
    for (uint32_t failing = 1; failing < 10000 && !(parsed && rendered); ++failing) {
        if (!parsed) {
            HostState state;
            plat_test_fail_allocation(failing, false);
            const uint32_t rc = hostkit::host_state_parse(text.c_str(), &state);
            // Cleared straight after the call: if the call made fewer allocations than the chosen
            // number, the failure would still be waiting and could hit something else.
            plat_test_clear_allocation_failure();
            parsed = rc == 0;
            // The state started out as a default one, so that is what an untouched state has to
            // equal after a failure.
            EXPECT_EQ(state, parsed ? sample_state() : HostState()) << failing;
            EXPECT_EQ(plat_test_live_blocks(), blocks) << failing;
        }
        if (!rendered) {
            // Old content, so that an output cleared or half written by a failed call can be told
            // from one left alone.
            std::string out = "old";
            plat_test_fail_allocation(failing, false);
            const uint32_t rc = hostkit::host_state_render(sample_state(), &out);
            plat_test_clear_allocation_failure();
            rendered = rc == 0;
            EXPECT_EQ(out, rendered ? text : "old") << failing;
            EXPECT_EQ(plat_test_live_blocks(), blocks) << failing;
        }
    }
    EXPECT_TRUE(parsed && rendered);
    EXPECT_CODE(plat_mem_shutdown(), kPlatOk);
}

TEST(HostStateFile, CacheDates) {
    EXPECT_EQ(hostkit::cache_date(1, 5, 2007), u"01/05/2007");
    // The year is filled up to four digits, as month and day are to two.
    EXPECT_EQ(hostkit::cache_date(12, 31, 999), u"12/31/0999");
    // Mostly turns of month and year. One day before 1 March is the 29th in 2024 and 2000 but the
    // 28th in 2023 and 2100, since a century year is a leap year only if 400 divides it. 400 years
    // have 400 * 365 + 97 = 146097 days, which leads from 2000 to the same day in 2400.
    struct Case {
        int32_t month, day, year, days;
        const char16_t* expected;
    } cases[] = {
        {12, 1, 2006, 14, u"12/15/2006"},    {12, 31, 2026, 1, u"01/01/2027"},
        {3, 1, 2024, -1, u"02/29/2024"},     {3, 1, 2023, -1, u"02/28/2023"},
        {3, 1, 2100, -1, u"02/28/2100"},     {3, 1, 2000, -1, u"02/29/2000"},
        {1, 1, 2000, 146097, u"01/01/2400"}, {5, 17, 2026, 0, u"05/17/2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostkit::cache_date_after(c.month, c.day, c.year, c.days), c.expected);
    }
    // Midnight may pass between the readings.
    auto today = [] {
        const OsSystemTime now = os_local_time();
        return hostkit::cache_date(now.month, now.day, now.year);
    };
    // Read before and after the call under test: if the date changes in between, the result still
    // has to equal one of the two readings.
    const std::u16string before = today();
    const std::u16string from_today = hostkit::cache_date_from_today(0);
    const std::u16string after = today();
    EXPECT_TRUE(from_today == before || from_today == after);
}

}  // namespace
