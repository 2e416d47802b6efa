/*
 * Runs wom-host init and loads the state file it wrote with host_state_load, so the checks are on
 * what a later command would read, not only on what init prints. The generator of the requests
 * comes either from a plug-in that init is pointed at or from the --generator switches, and both
 * ways are covered. Each test works in a temporary folder of its own. The audio files named are
 * never created, so init has to do its work from their names alone.
 */
#include <gtest/gtest.h>

#include "host/support/host_test_support.h"
#include "hostkit/host_kit.h"
#include "hostkit/hostkit_errors.h"
#include "support/codes.h"
#include "support/plugin_paths.h"
#include "support/temp_dir.h"

namespace {

TEST(Init, WritesOneDiscWithARequestPerTrackInFileOrder) {
    TempDir dir("wom-host-init");
    const std::string state = dir.file("state.xml");
    HostRun run = run_wom_host("init " + state + " --plugin " + test_plugin_path("good") +
                               " --parameters complete_after=2 b.wav a.flac c.ogg");
    ASSERT_EQ(run.status, 0) << run.output;

    hostkit::HostState loaded;
    ASSERT_CODE(hostkit::host_state_load(state.c_str(), &loaded), hostkit::kHostKitOk);
    ASSERT_EQ(loaded.discs.size(), 1u);
    const hostkit::Disc& disc = loaded.discs[0];
    EXPECT_FALSE(disc.key.empty());
    EXPECT_FALSE(disc.media_id.empty());
    EXPECT_FALSE(disc.mui.empty());
    // The cache is optional, and the lines below dereference it, so the test has to stop here when
    // it is absent.
    ASSERT_TRUE(disc.cache.has_value());
    EXPECT_EQ(disc.cache->date, hostkit::cache_date_from_today(0));
    ASSERT_EQ(disc.cache->entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const hostkit::CacheEntry& entry = disc.cache->entries[i];
        // Tracks count from 1 and entries from 0: the entry at index 2 is track 3.
        EXPECT_EQ(entry.track, static_cast<int32_t>(i + 1));
        // The generator named as the plug-in names itself, so the manager matches it.
        EXPECT_EQ(entry.generator_name, u"TestGen");
        EXPECT_EQ(entry.generator_version, u"1.0");
        EXPECT_EQ(entry.parameters, u"complete_after=2");
        EXPECT_EQ(entry.lifetime_unit, u"WEEKS");
        EXPECT_GT(entry.lifetime_count, 0);
    }
    // Requests that differ only in their track still need work order ids of their own.
    EXPECT_NE(disc.cache->entries[0].work_order_id, disc.cache->entries[1].work_order_id);
    EXPECT_FALSE(loaded.client_ident.empty());
    EXPECT_FALSE(loaded.client_tag.empty());
}

// The disc's tag is the same on every build, so a state made by one build is recognised by
// another: the high half of the 64-bit FNV-1a hash of the names, each with a line feed,
// worked out here by hand.
TEST(Init, TheDiscTagIsAFixedHashOfTheFileNamesInOrder) {
    TempDir dir("wom-host-init");
    struct Case {
        // Pasted into the command line as it stands, so one string can hold several names, and a
        // name with an unusual byte brings its own shell quotes.
        std::string files;
        const char* tag;
    };
    const Case cases[] = {
        {"b.wav a.flac c.ogg", "d970c118"},
        {"/music/one/b.wav ../a.flac c.ogg", "d970c118"},  // folders play no part
        {"a.wav", "676ef31c"},
        {"'caf\xe9.wav'", "03f5fd32"},  // the name's bytes as they are
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        // A new state file for each case, so no case can load what an earlier one wrote.
        const std::string state = dir.file("state-" + std::to_string(++made) + ".xml");
        HostRun run =
            run_wom_host("init " + state + " --generator Gen --generator-version 1 " + c.files);
        ASSERT_EQ(run.status, 0) << run.output;
        hostkit::HostState loaded;
        ASSERT_CODE(hostkit::host_state_load(state.c_str(), &loaded), hostkit::kHostKitOk);
        // The tag is plain ASCII hex, so widening it byte by byte to UTF-16 keeps the text:
        // d970c118 gives the key disc-d970c118.
        const std::string tag = c.tag;
        EXPECT_EQ(loaded.discs.at(0).key, u"disc-" + std::u16string(tag.begin(), tag.end()));
        EXPECT_NE(run.output.find("disc disc-" + tag + ","), std::string::npos) << run.output;
    }
}

TEST(Init, ARefusedPluginStopsItUnlessTheGeneratorIsNamed) {
    TempDir dir("wom-host-init");
    const std::string state = dir.file("state.xml");
    HostRun refused =
        run_wom_host("init " + state + " --plugin " + test_plugin_path("noexport") + " a.wav");
    EXPECT_EQ(refused.status, 2) << refused.output;
    // The whole output is compared, so a second message or a missing hint about the switches fails
    // too.
    EXPECT_EQ(refused.output,
              "wom-host: " + test_plugin_path("noexport") +
                  " is not a usable plug-in: it failed the check \"exports "
                  "ZELTModuleQueryInterface\"; name the generator with --generator and "
                  "--generator-version\n");

    // The same state path as the refused run, now with no plug-in given: the two switches alone
    // are enough.
    HostRun named = run_wom_host("init " + state + " --generator Gen --generator-version 7 a.wav");
    EXPECT_EQ(named.status, 0) << named.output;
    hostkit::HostState loaded;
    ASSERT_CODE(hostkit::host_state_load(state.c_str(), &loaded), hostkit::kHostKitOk);
    EXPECT_EQ(loaded.discs.at(0).cache->entries.at(0).generator_name, u"Gen");
}

}  // namespace
