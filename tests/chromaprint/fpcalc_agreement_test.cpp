// The plug-in's fingerprint of generated music equals fpcalc's for the same audio in a WAV
// file: the raw values, the compressed text and the algorithm, both when the track ends before
// the length and when the length cuts it.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fpcalc.h"
#include "support/mem_session.h"
#include "support/music.h"
#include "support/plugin_harness.h"
#include "support/temp_dir.h"

namespace {

constexpr int64_t kFingerprintRate = 11025;
// The resampler's filter looks this far ahead at most, in fingerprinter samples; what it
// holds when a track ends stays out of the fingerprint, as with fpcalc.
constexpr int64_t kMaxLookAhead = 32;

struct AgreementCase {
    const char* name;
    int64_t frames;
    uint32_t seed;
    const char* parameters;
    int32_t length_seconds;
};

const AgreementCase kCases[] = {
    {"EndsBeforeTheDefaultLength", 25 * kMusicRate + 12345, 1, nullptr, 120},
    {"CutAtTheDefaultLength", 150 * kMusicRate, 2, nullptr, 120},
    {"CutAtAConfiguredLength", 45 * kMusicRate, 3, "length=30", 30},
    // Not a whole number of fingerprinter samples: the resampler's phase runs on.
    {"OddFrameCountEndsBeforeTheLength", 17 * kMusicRate + 3, 4, "length=60", 60},
    // The resampler's tail at the end would complete one more fingerprint frame (4096
    // samples, a new one every 1365): fpcalc leaves the tail out, and so must we.
    {"EndsWhereTheResamplerTailWouldAddAnItem", 4 * (4096 + 1365 * 100 + 4), 5, nullptr, 120},
};

void PrintTo(const AgreementCase& c, std::ostream* out) {
    *out << c.name;
}

::testing::AssertionResult same_raw(const std::vector<uint32_t>& ours,
                                    const std::vector<uint32_t>& theirs) {
    if (ours.size() != theirs.size()) {
        return ::testing::AssertionFailure()
               << ours.size() << " items against fpcalc's " << theirs.size();
    }
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] != theirs[i]) {
            return ::testing::AssertionFailure()
                   << "item " << i << ": " << ours[i] << " against fpcalc's " << theirs[i];
        }
    }
    return ::testing::AssertionSuccess();
}

class FpcalcAgreement : public MemSession, public ::testing::WithParamInterface<AgreementCase> {};

TEST_P(FpcalcAgreement, SameFingerprintAsFpcalc) {
    const AgreementCase& c = GetParam();
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.ok());
    const std::string pcm = make_music(c.frames, c.seed);
    TempDir dir("wom-chromaprint");
    const std::string wav = dir.write("track.wav", wav_file(pcm));

    const GeneratorRun run = run_generator(*plugin.siggen, c.parameters, pcm, kSectorPieces);
    ASSERT_EQ(run.result, ZELT_PROCESS_COMPLETE);
    const bool ends_early = c.frames < int64_t{c.length_seconds} * kMusicRate;
    EXPECT_EQ(run.ended_track, ends_early);

    const FingerprintElement element = parse_fingerprint(run.xml);
    ASSERT_TRUE(element.parsed) << run.xml;
    EXPECT_EQ(element.name, "FINGERPRINT");
    EXPECT_EQ(element.children, 0u);
    ASSERT_EQ(element.attributes.size(), 3u) << run.xml;
    EXPECT_EQ(element.attributes[0].first, "ALGORITHM");
    EXPECT_EQ(element.attributes[1].first, "DURATION");
    EXPECT_EQ(element.attributes[2].first, "SAMPLES");
    const int64_t samples = std::stoll(element.attribute("SAMPLES"));
    if (ends_early) {
        EXPECT_LE(samples, c.frames / 4);
        EXPECT_GE(samples, c.frames / 4 - kMaxLookAhead);
    } else {
        EXPECT_EQ(samples, c.length_seconds * kFingerprintRate);
    }
    EXPECT_EQ(element.attribute("DURATION"), std::to_string(samples / kFingerprintRate));

    const FpcalcOutput raw = run_fpcalc(wav, c.length_seconds, true);
    EXPECT_EQ(raw.status, ends_early ? kFpcalcEndedEarlyStatus : 0);
    const std::vector<uint32_t> expected = parse_raw_fingerprint(raw.fingerprint);
    ASSERT_FALSE(expected.empty()) << "fpcalc gave no raw fingerprint";

    const DecodedFingerprint decoded = decode_fingerprint(element.text);
    ASSERT_TRUE(decoded.decoded) << element.text;
    EXPECT_TRUE(same_raw(decoded.raw, expected));
    EXPECT_EQ(std::to_string(decoded.algorithm), element.attribute("ALGORITHM"));

    const FpcalcOutput compressed = run_fpcalc(wav, c.length_seconds, false);
    EXPECT_EQ(element.text, compressed.fingerprint);
}

INSTANTIATE_TEST_SUITE_P(GeneratedMusic, FpcalcAgreement, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AgreementCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
