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
    static std::unique_ptr<AudioDecoder> Open(const std::string& path, std::string* error);
    /* Opens the file (a local file only, whatever its name looks like) and its decoder
       without decoding any audio. Null with a one-line reason in *error when the file cannot
       be opened or read as a container, holds no audio stream or none this build decodes,
       states a rate outside kLowestRate..kHighestRate, no channel or more than the resampler
       mixes, or its decoder cannot be made. */
    ~AudioDecoder();
    /* Closes the file and frees the decoder and the converter. */
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    DecodeResult Read(size_t max_frames, const int16_t** pcm, size_t* frames, std::string* error);
    /* The next frames (left, right interleaved), max_frames above 0: 1 to max_frames of them
       at *pcm, *frames set, owned here and valid until the next call. kMore: frames were given
       and more may follow; kEnd: the file is over (*frames may still be nonzero: the last of
       it), and every later call gives kEnd with none; kFailed: the file cannot be read on,
       with the reason in *error (*frames is 0, *pcm null). Damaged packets are skipped, up to
       64 in a row. Memory held stays bounded by max_frames and one decoded packet, whatever
       the file's length or rate. Throws std::bad_alloc when memory runs out. */

    // The length the container states, in seconds; 0 when it states none. A file may hold
    // less (or more) than it states.
    double stated_seconds() const { return stated_seconds_; }

  private:
    struct Parts;
    AudioDecoder();

    int DecodeFrame(std::string* error);
    /* Reads packets of the stream into the decoder until it gives a frame: 1 a frame was
       decoded (from its start), 0 the decoder is drained, -1 failed (*error set). */
    bool ConvertPiece(std::string* error);
    /* Converts the next piece of the decoded frame into pending_, draining the converter and
       making a new one first when the frame's form is not the converter's; false with *error
       when the frame's form cannot be converted or the conversion fails. */
    bool DrainConverter(std::string* error);
    /* Flushes what the resampler still holds into pending_ and drops it; true too when there
       is none. False with *error when the flush failed (it is dropped all the same). */
    bool MakeConverter(std::string* error);
    /* A converter from the decoded frame's form to the track's, none being held; false, the
       reason in *error, for a channel count or rate out of bounds or a form the resampler
       refuses. */
    bool FrameIsTrackForm() const;
    /* True when the decoded frame is already the track's form (16-bit interleaved, 44,100 Hz,
       two channels of any name), so it is handed out as it is. */
    bool CopyPiece();
    /* Copies the next piece of a 16-bit frame at 44,100 Hz that needs no arithmetic to become
       the track's form (mono, or two planes) into pending_, interleaving it; false, nothing
       done, for any other form. Throws std::bad_alloc. */

    std::unique_ptr<Parts> parts_;
    double stated_seconds_ = 0;
    // Converted frames, interleaved, in a buffer that is never cleared before it is written;
    // those before head were handed out. Counts are in samples.
    struct Pending {
        std::unique_ptr<int16_t[]> data;
        size_t capacity = 0;
        size_t size = 0;
        size_t head = 0;
        int16_t* Room(size_t samples);
        /* Where samples more go after size, growing the buffer when needed; what is held
           stays. Throws std::bad_alloc. */
    };
    Pending pending_;
    bool ended_ = false;        // the converter is drained too: nothing more will come
    int frame_offset_ = 0;      // frames of the decoded frame converted so far
    bool input_ended_ = false;  // the demuxer has no more packets; the decoder is draining
    bool decoder_drained_ = false;
};
