// One audio file read as a CD track: 16-bit stereo PCM at 44,100 Hz, the form the module feeds
// its generators, decoded piece by piece and only as far as it is asked for. FFmpeg's demuxers
// and decoders read it, libswresample converts it, so whatever fpcalc reads is read here too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

inline constexpr int32_t kTrackRate = 44100;
inline constexpr int32_t kTrackChannels = 2;
// Rates outside these are not audio a fingerprint can be made of; the upper one also bounds
// the resampler's filter, which grows with the ratio.
inline constexpr int32_t kLowestRate = 4000;
inline constexpr int32_t kHighestRate = 768000;

enum class DecodeResult { kMore, kEnd, kFailed };

class AudioDecoder {
  public:
    // Opens the file and its decoder without decoding any audio; null with a one-line reason
    // in *error when the file cannot be opened, holds no audio stream this build decodes, or
    // states a rate outside kLowestRate..kHighestRate.
    static std::unique_ptr<AudioDecoder> Open(const std::string& path, std::string* error);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // The next frames (left, right interleaved): 1 to max_frames of them at *pcm, *frames
    // set, valid until the next call. kMore: frames were given and more may follow; kEnd: the
    // file is over (*frames may still be nonzero: the last of it); kFailed: the file cannot be
    // read on, with the reason in *error (*frames is 0). Memory held stays bounded by
    // max_frames and one decoded packet, whatever the file's length or rate.
    DecodeResult Read(size_t max_frames, const int16_t** pcm, size_t* frames, std::string* error);

    // The length the container states, in seconds; 0 when it states none. A file may hold
    // less (or more) than it states.
    double stated_seconds() const { return stated_seconds_; }

  private:
    struct Parts;
    AudioDecoder();

    // 1 a frame was decoded, 0 the decoder is drained, -1 failed (*error set).
    int DecodeFrame(std::string* error);
    // Converts the next piece of the decoded frame into pending_; false with *error when the
    // frame's form cannot be converted.
    bool ConvertPiece(std::string* error);
    // Flushes what the resampler still holds into pending_ and drops it.
    bool DrainConverter(std::string* error);
    bool MakeConverter(std::string* error);
    // True when the decoded frame is already the track's form, so it is handed out as it is.
    bool FrameIsTrackForm() const;

    std::unique_ptr<Parts> parts_;
    double stated_seconds_ = 0;
    // Converted frames, interleaved, in a buffer that is never cleared before it is written;
    // those before head were handed out. Counts are in samples.
    struct Pending {
        std::unique_ptr<int16_t[]> data;
        size_t capacity = 0;
        size_t size = 0;
        size_t head = 0;
        // Room for samples more after size; what is held stays.
        int16_t* Room(size_t samples);
    };
    Pending pending_;
    bool ended_ = false;        // the converter is drained too: nothing more will come
    int frame_offset_ = 0;      // frames of the decoded frame converted so far
    bool input_ended_ = false;  // the demuxer has no more packets; the decoder is draining
    bool decoder_drained_ = false;
};
