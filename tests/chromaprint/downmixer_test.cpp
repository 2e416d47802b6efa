// The plug-in's resampling front end driven directly: what it holds when its buffer cannot be
// made.
#include <gtest/gtest.h>

#include <malloc.h>

#include <new>

#include "downmixer.h"
#include "support/failing_allocations.h"

namespace {

constexpr int32_t kFingerprintRate = 11025;
constexpr int32_t kMaxFrames = 4096;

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
