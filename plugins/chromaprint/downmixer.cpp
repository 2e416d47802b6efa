#include "downmixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// The command-line tool's "compatible mode": the plain swresample engine with a short filter,
// so its fingerprints stay the same across FFmpeg builds. Ours must equal its output sample
// for sample, so these are its values, not tuning of our own.
bool set_tool_options(SwrContext* swr) {
    return av_opt_set_int(swr, "resampler", SWR_ENGINE_SWR, 0) >= 0 &&
           av_opt_set_int(swr, "filter_size", 16, 0) >= 0 &&
           av_opt_set_int(swr, "phase_shift", 8, 0) >= 0 &&
           av_opt_set_int(swr, "linear_interp", 1, 0) >= 0 &&
           av_opt_set_sample_fmt(swr, "internal_sample_fmt", AV_SAMPLE_FMT_S16P, 0) >= 0 &&
           av_opt_set_double(swr, "cutoff", 0.8, 0) >= 0;
}

}  // namespace

Downmixer::~Downmixer() {
    swr_free(&swr_);
}

int32_t Downmixer::Open(int32_t output_rate, int32_t max_frames) {
    swr_free(&swr_);
    if (output_rate <= 0 || max_frames <= 0) {
        return kDownmixFailed;
    }
    SwrContext* swr = swr_alloc();
    if (swr == nullptr) {
        return kDownmixFailed;
    }
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    bool set = set_tool_options(swr) && av_opt_set_chlayout(swr, "in_chlayout", &stereo, 0) >= 0 &&
               av_opt_set_sample_fmt(swr, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0) >= 0 &&
               av_opt_set_int(swr, "in_sample_rate", kFeedSampleRate, 0) >= 0 &&
               av_opt_set_chlayout(swr, "out_chlayout", &mono, 0) >= 0 &&
               av_opt_set_sample_fmt(swr, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0) >= 0 &&
               av_opt_set_int(swr, "out_sample_rate", output_rate, 0) >= 0;
    if (!set || swr_init(swr) < 0) {
        swr_free(&swr);
        return kDownmixFailed;
    }
    int bound = swr_get_out_samples(swr, max_frames);
    if (bound <= 0) {
        swr_free(&swr);
        return kDownmixFailed;
    }
    try {
        output_.resize(static_cast<size_t>(bound));
    } catch (...) {
        // Not held yet, so nobody else would free it.
        swr_free(&swr);
        throw;
    }
    swr_ = swr;
    max_frames_ = max_frames;
    return kDownmixOk;
}

int32_t Downmixer::Convert(const int16_t* frames, int32_t count, const int16_t** samples,
                           int32_t* sample_count) {
    if (swr_ == nullptr || frames == nullptr || count < 0 || count > max_frames_) {
        return kDownmixFailed;
    }
    // Asked each time: what the filter holds back from earlier calls comes out too, and all of
    // it must fit, or the resampler would keep a growing backlog.
    int bound = swr_get_out_samples(swr_, count);
    if (bound < 0) {
        return kDownmixFailed;
    }
    if (static_cast<size_t>(bound) > output_.size()) {
        output_.resize(static_cast<size_t>(bound));
    }
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(output_.data())};
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(frames)};
    int made = swr_convert(swr_, out, static_cast<int>(output_.size()), in, count);
    if (made < 0) {
        return kDownmixFailed;
    }
    *samples = output_.data();
    *sample_count = made;
    return kDownmixOk;
}
