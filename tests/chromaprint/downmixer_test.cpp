// The plug-in's resampling front end driven directly: it gives, sample for sample, what the
// fingerprinting tool's own stereo resampler gives, whether the sides are equal, differ, or
// part ways after a stretch where they were equal; and what it holds when its buffer cannot be
// made.
#include <gtest/gtest.h>
#include <malloc.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdint>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "downmixer.h"
#include "support/failing_allocations.h"

namespace {

constexpr int32_t kFingerprintRate = 11025;
constexpr int32_t kMaxFrames = 4096;

// The tool's resampler as the tool makes it: stereo in, mono out, in one context.
std::vector<int16_t> tool_downmix(const std::vector<int16_t>& frames, int32_t output_rate) {
    SwrContext* swr = swr_alloc();
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_opt_set_int(swr, "resampler", SWR_ENGINE_SWR, 0);
    av_opt_set_int(swr, "filter_size", 16, 0);
    av_opt_set_int(swr, "phase_shift", 8, 0);
    av_opt_set_int(swr, "linear_interp", 1, 0);
    av_opt_set_sample_fmt(swr, "internal_sample_fmt", AV_SAMPLE_FMT_S16P, 0);
    av_opt_set_double(swr, "cutoff", 0.8, 0);
    av_opt_set_chlayout(swr, "in_chlayout", &stereo, 0);
    av_opt_set_sample_fmt(swr, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0);
    av_opt_set_int(swr, "in_sample_rate", kFeedSampleRate, 0);
    av_opt_set_chlayout(swr, "out_chlayout", &mono, 0);
    av_opt_set_sample_fmt(swr, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0);
    av_opt_set_int(swr, "out_sample_rate", output_rate, 0);
    std::vector<int16_t> out;
    if (swr_init(swr) < 0) {
        swr_free(&swr);
        return out;
    }
    const auto count = static_cast<int>(frames.size() / 2);
    out.resize(static_cast<size_t>(swr_get_out_samples(swr, count)));
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(frames.data())};
    const int made = swr_convert(swr, to, static_cast<int>(out.size()), from, count);
    out.resize(static_cast<size_t>(std::max(made, 0)));
    swr_free(&swr);
    return out;
}

// Ours, fed in pieces of the given sizes in turn.
std::vector<int16_t> our_downmix(const std::vector<int16_t>& frames, int32_t output_rate,
                                 const std::vector<int32_t>& pieces) {
    Downmixer mixer;
    std::vector<int16_t> out;
    if (mixer.Open(output_rate, kMaxFrames) != kDownmixOk) {
        return out;
    }
    const auto total = static_cast<int32_t>(frames.size() / 2);
    size_t turn = 0;
    for (int32_t at = 0; at < total;) {
        const int32_t count = std::min(pieces[turn++ % pieces.size()], total - at);
        const int16_t* samples = nullptr;
        int32_t made = 0;
        if (mixer.Convert(frames.data() + 2 * static_cast<size_t>(at), count, &samples, &made) !=
            kDownmixOk) {
            return {};
        }
        out.insert(out.end(), samples, samples + made);
        at += count;
    }
    return out;
}

struct SidesCase {
    const char* name;
    int32_t frames;
    int32_t equal_until;  // frames whose sides are equal, from the start
    int32_t output_rate;
    std::vector<int32_t> pieces;
};

void PrintTo(const SidesCase& c, std::ostream* out) {
    *out << c.name;
}

const SidesCase kSides[] = {
    {"SidesDifferThroughout", 100000, 0, kFingerprintRate, {4096}},
    {"SidesEqualThroughout", 100000, 100000, kFingerprintRate, {4096}},
    {"PartWaysInTheFirstPiece", 50000, 7, kFingerprintRate, {4096}},
    {"PartWaysBeforeTheKeptStretchFills", 50000, 101, kFingerprintRate, {50, 4096}},
    {"PartWaysOffThePhase", 80000, 40001, kFingerprintRate, {4096, 1, 333}},
    {"PartWaysAtAPieceStart", 80000, 8192, kFingerprintRate, {4096}},
    {"PartWaysInSmallPieces", 30000, 12345, kFingerprintRate, {1, 2, 3, 7}},
    // A rate the input is no whole multiple of: the right side runs from the start.
    {"AnotherRatePartingWays", 60000, 20000, 8000, {4096, 17}},
    {"HalfTheRatePartingWays", 60000, 20003, 22050, {4096}},
};

class DownmixerSides : public ::testing::TestWithParam<SidesCase> {};

// Full-scale noise, so rounding and clipping anywhere would show; the right side a copy of the
// left until the case's frame, independent noise after it.
TEST_P(DownmixerSides, GiveTheToolsStereoResamplersSamples) {
    const SidesCase& c = GetParam();
    std::mt19937 random(static_cast<uint32_t>(c.frames + c.equal_until));
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<int16_t> frames(2 * static_cast<size_t>(c.frames));
    for (int32_t i = 0; i < c.frames; ++i) {
        const auto left = static_cast<int16_t>(sample(random));
        frames[2 * static_cast<size_t>(i)] = left;
        frames[2 * static_cast<size_t>(i) + 1] =
            i < c.equal_until ? left : static_cast<int16_t>(sample(random));
    }
    const std::vector<int16_t> expected = tool_downmix(frames, c.output_rate);
    ASSERT_GT(expected.size(), 1000u);
    const std::vector<int16_t> ours = our_downmix(frames, c.output_rate, c.pieces);
    ASSERT_EQ(ours.size(), expected.size());
    const auto first = std::mismatch(ours.begin(), ours.end(), expected.begin());
    EXPECT_TRUE(first.first == ours.end()) << "sample " << (first.first - ours.begin()) << ": "
                                           << *first.first << " against " << *first.second;
}

INSTANTIATE_TEST_SUITE_P(Cases, DownmixerSides, ::testing::ValuesIn(kSides),
                         [](const auto& info) { return std::string(info.param.name); });

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

// Memory that runs out for the output buffer must not take the resampler with it: a player
// that goes on after a failed track would lose one on every such track.
TEST(Downmixer, ABufferThatCannotBeMadeLeavesNoResamplerBehind) {
    {
        // The library's own first-use allocations are not what is measured.
        Downmixer warm;
        ASSERT_EQ(warm.Open(kFingerprintRate, kMaxFrames), kDownmixOk);
    }
    const size_t before = heap_in_use();
    size_t opened_holds = 0;
    {
        Downmixer opened;
        ASSERT_EQ(opened.Open(kFingerprintRate, kMaxFrames), kDownmixOk);
        opened_holds = heap_in_use() - before;
    }
    if (opened_holds == 0) {
        // A sanitizer's allocator keeps the C library's figures at zero; its leak check at the
        // end of the run is the measure there.
        GTEST_SKIP() << "the C library's heap figures are not kept by this allocator";
    }
    constexpr int kTries = 20;
    for (int i = 0; i < kTries; ++i) {
        Downmixer mixer;
        {
            FailingAllocations failing(1);
            EXPECT_THROW((void)mixer.Open(kFingerprintRate, kMaxFrames), std::bad_alloc);
            ASSERT_TRUE(failing.failed());
        }
        // Not open after the failure.
        const int16_t frames[2] = {0, 0};
        const int16_t* samples = nullptr;
        int32_t count = 0;
        EXPECT_EQ(mixer.Convert(frames, 1, &samples, &count), kDownmixFailed);
    }
    const size_t after = heap_in_use();
    EXPECT_LT(after > before ? after - before : 0, opened_holds)
        << kTries << " failed opens kept " << (after - before) << " bytes; one open holds "
        << opened_holds;
}

}  // namespace
