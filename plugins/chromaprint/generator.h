// One chromaprint fingerprint of one track: the feed's PCM in, downmixed and resampled, into
// the library until the configured length is covered or the track ends, then the fingerprint
// XML out. One thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "checked.h"
#include "downmixer.h"
#include "parameters.h"

struct ChromaprintContextPrivate;

int32_t generator_algorithm();
/* The algorithm the generator uses, as the library numbers it (its default one). */

class ChromaprintGenerator {
  public:
    static std::unique_ptr<ChromaprintGenerator> Create(const GeneratorParameters& parameters);
    /* A generator started for parameters.length_seconds of audio. Null when the library's
       context or the resampler cannot be made; throws std::bad_alloc when memory runs out. */
    ~ChromaprintGenerator();
    /* Frees the library's context, if still held. */
    ChromaprintGenerator(const ChromaprintGenerator&) = delete;
    ChromaprintGenerator& operator=(const ChromaprintGenerator&) = delete;

    WOM_WUR int32_t Process(const void* data, int32_t size) noexcept;
    /* size bytes of interleaved 16-bit stereo; a frame may be split across calls, down to one
       byte a call. size 0 ends the track. At the end the resampler still holds its filter's
       look-ahead, a few milliseconds: chromaprint's command-line tool stops at the end of a
       file without draining it, and the fingerprints must agree with that tool's, so those
       samples stay out here too, as do the bytes of a frame the track ends inside.
       ZELT_PROCESS_COMPLETE once the fingerprint is made (the rest of that call's audio and
       every later call's is ignored), ZELT_PROCESS_MORE while it wants audio,
       ZELT_RESULT_FAILED for a negative size, null data with a size, a library failure, memory
       running out, or a track that ended too short to give any fingerprint (every later call
       fails too). A failed argument check changes nothing. */

    bool complete() const { return state_ == State::kComplete; }
    // The fingerprint XML; empty until complete.
    const std::string& xml() const { return xml_; }

  private:
    enum class State { kCollecting, kComplete, kFailed };
    // Enough for a CD sector run per conversion and small enough to stay in cache.
    static constexpr int32_t kBlockFrames = 4096;
    static constexpr int32_t kBlockBytes = kBlockFrames * kFeedFrameBytes;

    ChromaprintGenerator(const GeneratorParameters& parameters);
    /* Not started: Create opens it. */
    WOM_WUR int32_t Open();
    /* Makes the library's context and the resampler for its rate, mono, and starts the
       library. ZELT_RESULT_OK, else ZELT_RESULT_FAILED (what was made is freed with the
       generator). Throws std::bad_alloc. */
    WOM_WUR int32_t Take(const unsigned char* bytes, int32_t size);
    /* Converts the bytes' whole frames where they are when the block holds nothing and they
       are aligned, else adds them to the block a piece at a time, converting its whole frames
       after each. ZELT_PROCESS_MORE; else the first other result of ConvertFrames, the bytes
       after it ignored. */
    WOM_WUR int32_t ConvertBlock();
    /* Converts and fingerprints the whole frames held in block_, keeping a split one at the
       front: ConvertFrames's result. */
    WOM_WUR int32_t ConvertFrames(const int16_t* frames, int32_t count);
    /* Converts and fingerprints count (1 to kBlockFrames) interleaved frames.
       ZELT_PROCESS_MORE, Finish's result once the length is covered, or ZELT_RESULT_FAILED
       (failed from then on) when the resampler or the library fails. */
    WOM_WUR int32_t Fingerprint(const int16_t* samples, int32_t count);
    /* Hands resampled audio to the library, never past the length: ZELT_RESULT_OK (also with
       nothing left to take), ZELT_RESULT_FAILED when the library refuses it. */
    WOM_WUR int32_t Finish();
    /* Ends the library's run and makes the XML: ZELT_PROCESS_COMPLETE, the context freed; else
       ZELT_RESULT_FAILED (failed from then on) when the library fails or gave no fingerprint
       item. Throws std::bad_alloc for the XML. */
    int32_t Fail();
    /* Enters the failed state: ZELT_RESULT_FAILED. */

    State state_ = State::kCollecting;
    int32_t rate_ = 0;  // the fingerprinter's, mono
    int64_t sample_limit_;
    int64_t samples_fed_ = 0;
    ChromaprintContextPrivate* context_ = nullptr;
    Downmixer downmixer_;
    std::array<int16_t, kBlockFrames * kFeedChannels> block_{};
    int32_t block_bytes_ = 0;
    std::string xml_;
};
