// The feed's 16-bit stereo at 44,100 Hz turned into 16-bit mono at the fingerprinter's rate,
// with the resampler set up exactly as chromaprint's own command-line tool sets it, so a
// fingerprint made here equals the one that tool makes from the same audio.
//
// That tool's resampler filters each side on its own and then averages the two. While both
// sides have been equal (a mono file spread to both, or silence), that average is the left
// side filtered alone, so a mono resampler set up the same way makes it at half the cost; at
// the first frame that differs, a stereo one as the tool's is started on the last stretch of
// what the mono one was given, which brings it to the state it would have had from the start,
// and it runs from then on.
#pragma once

#include <cstdint>
#include <vector>

#include "checked.h"

struct SwrContext;

inline constexpr int32_t kDownmixOk = 0;
inline constexpr int32_t kDownmixFailed = -1;

inline constexpr int32_t kFeedChannels = 2;
inline constexpr int32_t kFeedSampleRate = 44100;
inline constexpr int32_t kFeedBitsPerSample = 16;
inline constexpr int32_t kFeedFrameBytes = kFeedChannels * (kFeedBitsPerSample / 8);

class Downmixer {
  public:
    Downmixer() = default;
    /* Not open: Convert fails until Open succeeds. */
    ~Downmixer();
    /* Frees the resamplers. */
    Downmixer(const Downmixer&) = delete;
    Downmixer& operator=(const Downmixer&) = delete;

    WOM_WUR int32_t Open(int32_t output_rate, int32_t max_frames);
    /* Sets the resampler up for the feed's stereo in and output_rate mono out, dropping one
       opened before; max_frames is the most Convert is given at once, so its buffers are made
       once here. kDownmixOk, or kDownmixFailed for a rate or max_frames not above 0 or when
       the library refuses (nothing is held then). Throws std::bad_alloc when the buffers
       cannot be made, holding no resampler then either. */

    WOM_WUR int32_t Convert(const int16_t* frames, int32_t count, const int16_t** samples,
                            int32_t* sample_count);
    /* Converts count interleaved stereo frames (0 to max_frames; frames, samples and
       sample_count not null). kDownmixOk with *samples pointing at *sample_count mono samples,
       the filter's held-back ones from earlier calls included, owned here and valid until the
       next call; kDownmixFailed, the outputs untouched, when a resampler fails or was never
       opened, frames is null or count is out of range (the downmixer is closed after a
       resampler failed). Throws std::bad_alloc when a buffer must grow and cannot, closed
       then too. */

  private:
    void Close();
    /* Frees the resamplers and forgets the stream: not open. */
    WOM_WUR bool StartStereo();
    /* Makes the stereo resampler and brings it up to the mono one's state from the kept
       stretch of input, setting how many of its first samples are already out; false when
       the library refuses. Throws std::bad_alloc. */
    WOM_WUR bool Resample(SwrContext* swr, const int16_t* in, int32_t count);
    /* Appends what swr makes of count frames of its input form to output_ after the held_
       samples, growing it when needed; false when the library fails. Throws std::bad_alloc. */
    void Keep(const int16_t* in, int32_t count);
    /* Adds the samples to the kept stretch of the mono resampler's input, dropping its
       oldest. */

    SwrContext* mono_ = nullptr;    // while every frame so far had both sides equal
    SwrContext* stereo_ = nullptr;  // from the first frame whose sides differ
    int32_t output_rate_ = 0;
    int32_t max_frames_ = 0;
    // Input samples per output sample when that is a whole number small enough to keep a
    // stretch of input for; 0 otherwise, and the stereo resampler then runs from the start.
    int32_t step_ = 0;
    int64_t consumed_ = 0;  // input frames given so far
    int64_t made_ = 0;      // output samples handed out so far
    int64_t skip_ = 0;      // the stereo resampler's next samples already handed out
    std::vector<int16_t> left_;
    std::vector<int16_t> output_;
    int32_t held_ = 0;  // samples at the front of output_ not handed out yet
    // The last of the mono resampler's input, oldest first, while it runs.
    std::vector<int16_t> kept_;
};
