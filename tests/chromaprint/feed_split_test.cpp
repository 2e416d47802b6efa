// However the feed cuts the audio, down to single bytes and frames split across calls, the
// fingerprint is the one a single call with all of it gives.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/music.h"
#include "support/plugin_harness.h"

namespace {

struct SplitCase {
    const char* name;
    std::vector<int32_t> pieces;
};

const SplitCase kSplits[] = {
    {"SingleBytes", {1}},
    {"ThreeBytes", {3}},
    {"MixedOddSizes", {1, 2, 5, 4093}},
    {"SectorLessOneThenOne", {2351, 1}},
    {"PastTheBlockSize", {16387, 3}},
    {"LargeOdd", {65537}},
    {"Sectors", {2352}},
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

// One length the audio outlasts, one it does not reach.
const char* const kParameters[] = {"length=5", "length=60"};

class SplitFeed : public ::testing::TestWithParam<SplitCase> {
  protected:
    static const std::string& Pcm() {
        static const std::string pcm = make_music_seconds(9.3, 11);
        return pcm;
    }
};

TEST_P(SplitFeed, SameFingerprintAsOneCall) {
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.ok());
    for (const char* parameters : kParameters) {
        SCOPED_TRACE(parameters);
        const GeneratorRun whole = run_generator(*plugin.siggen, parameters, Pcm(), {});
        ASSERT_EQ(whole.result, ZELT_PROCESS_COMPLETE);
        ASSERT_FALSE(whole.xml.empty());
        const GeneratorRun split =
            run_generator(*plugin.siggen, parameters, Pcm(), GetParam().pieces);
        EXPECT_EQ(split.result, ZELT_PROCESS_COMPLETE);
        EXPECT_EQ(split.ended_track, whole.ended_track);
        EXPECT_EQ(split.xml, whole.xml);
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, SplitFeed, ::testing::ValuesIn(kSplits),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
