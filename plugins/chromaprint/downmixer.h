// The feed's 16-bit stereo at 44,100 Hz turned into 16-bit mono at the fingerprinter's rate,
// with the resampler set up exactly as chromaprint's own command-line tool sets it, so a
// fingerprint made here equals the one that tool makes from the same audio.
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
    /* Frees the resampler. */
    Downmixer(const Downmixer&) = delete;
    Downmixer& operator=(const Downmixer&) = delete;

    WOM_WUR int32_t Open(int32_t output_rate, int32_t max_frames);
    /* Sets the resampler up for the feed's stereo in and output_rate mono out, dropping one
       opened before; max_frames is the most Convert is given at once, so its output buffer is
       made once here. kDownmixOk, or kDownmixFailed for a rate or max_frames not above 0 or
       when the library refuses (nothing is held then). Throws std::bad_alloc when the buffer
       cannot be made, holding no resampler then either. */

    WOM_WUR int32_t Convert(const int16_t* frames, int32_t count, const int16_t** samples,
                            int32_t* sample_count);
    /* Converts count interleaved stereo frames (0 to max_frames; frames, samples and
       sample_count not null). kDownmixOk with *samples pointing at *sample_count mono samples,
       the filter's held-back ones from earlier calls included, owned here and valid until the
       next call; kDownmixFailed, the outputs untouched, when the resampler fails or was never
       opened, frames is null or count is out of range. Throws std::bad_alloc when the buffer
       must grow and cannot. */

  private:
    SwrContext* swr_ = nullptr;
    int32_t max_frames_ = 0;
    std::vector<int16_t> output_;
};
