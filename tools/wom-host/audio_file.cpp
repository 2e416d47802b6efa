/*
 * Loads an audio file into memory as 16-bit samples through libsndfile and, when its rate or
 * channel count differs from the track's, runs the whole buffer through libswresample.
 * read_track_audio opens the file, checks its header, collects the samples with read_frames and
 * then either moves them out or hands them to convert. A step that fails leaves a reason in *error
 * and returns false, and the length in seconds is worked out last, from the finished samples.
 */
#include "audio_file.h"

#include <sndfile.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
struct SwrFree {
    // swr_free nulls the pointer it is given, which here is the parameter's own copy.
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// Frames read at a time: large enough to keep the calls few, small enough not to matter.
constexpr sf_count_t kChunkFrames = 1 << 16;

// Appends until libsndfile returns 0 frames, so the length comes from the data and not from the
// header's frame count.
bool read_frames(SNDFILE* file, int channels, std::vector<int16_t>* pcm) {
    std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * static_cast<size_t>(channels));
    for (;;) {
        sf_count_t got = sf_readf_short(file, chunk.data(), kChunkFrames);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        // got counts frames, so 1,000 stereo frames append 2,000 samples. A short read leaves
        // older data at the end of the chunk, which must not be copied.
        pcm->insert(pcm->end(), chunk.begin(), chunk.begin() + got * channels);
    }
}

// Channel count and rate to the track's form; mono is spread to both sides, more channels are
// mixed down the way the resampler's default matrix does.
bool convert(const std::vector<int16_t>& in, int channels, int rate, std::vector<int16_t>* out,
             std::string* error) {
    AVChannelLayout in_layout{};
    AVChannelLayout out_layout{};
    av_channel_layout_default(&in_layout, channels);
    av_channel_layout_default(&out_layout, kTrackChannels);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &out_layout, AV_SAMPLE_FMT_S16, kTrackRate, &in_layout,
                                 AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    // Ownership is taken before rc is tested, so both outcomes free the context.
    std::unique_ptr<SwrContext, SwrFree> context(raw);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (rc < 0 || swr_init(context.get()) < 0) {
        *error = "cannot set up the conversion to 44,100 Hz stereo";
        return false;
    }
    int64_t in_frames = static_cast<int64_t>(in.size()) / channels;
    // The resampler's upper bound for this input, in frames, plus 64 spare ones; the flush below
    // has to fit in what the first call leaves.
    int64_t room = swr_get_out_samples(context.get(), static_cast<int>(in_frames)) + 64;
    out->resize(static_cast<size_t>(room) * kTrackChannels);
    const uint8_t* in_data = reinterpret_cast<const uint8_t*>(in.data());
    uint8_t* out_data = reinterpret_cast<uint8_t*>(out->data());
    int done = swr_convert(context.get(), &out_data, static_cast<int>(room), &in_data,
                           static_cast<int>(in_frames));
    if (done < 0) {
        *error = "the conversion to 44,100 Hz stereo failed";
        return false;
    }
    // What the resampler still holds at the end of the input.
    uint8_t* tail = out_data + static_cast<size_t>(done) * kTrackChannels * sizeof(int16_t);
    // A null input asks for the samples still held back; they go right behind the first done
    // frames.
    int flushed = swr_convert(context.get(), &tail, static_cast<int>(room) - done, nullptr, 0);
    if (flushed < 0) {
        *error = "the conversion to 44,100 Hz stereo failed";
        return false;
    }
    // Cuts the buffer from its upper bound to what was written: 44,000 frames plus 100 flushed
    // keep 88,200 samples.
    out->resize(static_cast<size_t>(done + flushed) * kTrackChannels);
    return true;
}

}  // namespace

bool read_track_audio(const std::string& path, TrackAudio* audio, std::string* error) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndFileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        *error = sf_strerror(nullptr);
        return false;
    }
    // convert divides by the channel count, so zero must not get past here.
    if (info.channels <= 0 || info.samplerate <= 0) {
        *error = "no audio in the file";
        return false;
    }
    std::vector<int16_t> pcm;
    pcm.reserve(static_cast<size_t>(info.frames > 0 ? info.frames : 0) *
                static_cast<size_t>(info.channels));
    if (!read_frames(file.get(), info.channels, &pcm)) {
        *error = sf_strerror(file.get());
        return false;
    }
    if (info.channels == kTrackChannels && info.samplerate == kTrackRate) {
        audio->samples = std::move(pcm);
    } else if (!convert(pcm, info.channels, info.samplerate, &audio->samples, error)) {
        return false;
    }
    // The integer division gives whole frames first: 88,200 samples are 44,100 frames, hence 1.0
    // second.
    audio->seconds = static_cast<double>(audio->samples.size() / kTrackChannels) / kTrackRate;
    return true;
}
