#include "downmixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace {

// The mono resampler stands in while the sides are equal only for a whole number of input
// samples per output sample up to this: then the phase repeats every that many samples, and a
// stereo one started on a sample where it repeats runs in step with the mono one.
constexpr int32_t kMostSkippableStep = 16;
// Output samples' worth of input kept to start the stereo resampler on: its filter reaches
// about 10 output samples back (16 taps over the 0.8 cutoff), so its first few, made from a
// start it mirrors, are all among those already out.
constexpr int32_t kKeptOutputSamples = 64;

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

// The tool's resampler for the given input channels (1 or 2), mono at output_rate out; null
// when the library refuses.
SwrContext* make_resampler(int channels, int32_t output_rate) {
    SwrContext* swr = swr_alloc();
    if (swr == nullptr) {
        return nullptr;
    }
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    const bool set =
        set_tool_options(swr) &&
        av_opt_set_chlayout(swr, "in_chlayout", channels == 2 ? &stereo : &mono, 0) >= 0 &&
        av_opt_set_sample_fmt(swr, "in_sample_fmt", AV_SAMPLE_FMT_S16, 0) >= 0 &&
        av_opt_set_int(swr, "in_sample_rate", kFeedSampleRate, 0) >= 0 &&
        av_opt_set_chlayout(swr, "out_chlayout", &mono, 0) >= 0 &&
        av_opt_set_sample_fmt(swr, "out_sample_fmt", AV_SAMPLE_FMT_S16, 0) >= 0 &&
        av_opt_set_int(swr, "out_sample_rate", output_rate, 0) >= 0;
    if (!set || swr_init(swr) < 0) {
        swr_free(&swr);
    }
    return swr;
}

}  // namespace

Downmixer::~Downmixer() {
    Close();
}

void Downmixer::Close() {
    swr_free(&mono_);
    swr_free(&stereo_);
    max_frames_ = 0;
    consumed_ = 0;
    made_ = 0;
    skip_ = 0;
    held_ = 0;
    kept_.clear();
}

int32_t Downmixer::Open(int32_t output_rate, int32_t max_frames) {
    Close();
    if (output_rate <= 0 || max_frames <= 0) {
        return kDownmixFailed;
    }
    step_ = kFeedSampleRate % output_rate == 0 ? kFeedSampleRate / output_rate : 0;
    if (step_ > kMostSkippableStep) {
        step_ = 0;
    }
    // Without a repeating phase a stereo resampler cannot be started late: it runs from the
    // start.
    SwrContext* swr = make_resampler(step_ == 0 ? 2 : 1, output_rate);
    if (swr == nullptr) {
        return kDownmixFailed;
    }
    (step_ == 0 ? stereo_ : mono_) = swr;
    const int bound = swr_get_out_samples(swr, max_frames);
    if (bound <= 0) {
        Close();
        return kDownmixFailed;
    }
    try {
        left_.resize(static_cast<size_t>(max_frames));
        output_.resize(static_cast<size_t>(bound));
        kept_.reserve(2 * static_cast<size_t>(kKeptOutputSamples + 1) * static_cast<size_t>(step_));
    } catch (...) {
        // Not usable yet, so nobody would free them later.
        Close();
        throw;
    }
    output_rate_ = output_rate;
    max_frames_ = max_frames;
    return kDownmixOk;
}

bool Downmixer::Resample(SwrContext* swr, const int16_t* in, int32_t count) {
    // Asked each time: what the filter holds back from earlier calls comes out too, and all of
    // it must fit, or the resampler would keep a growing backlog.
    const int room = swr_get_out_samples(swr, count);
    if (room < 0) {
        return false;
    }
    const size_t needed = static_cast<size_t>(held_) + static_cast<size_t>(room);
    if (needed > output_.size()) {
        output_.resize(needed);
    }
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(output_.data() + held_)};
    const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(in)};
    const int made = swr_convert(swr, to, room, from, count);
    if (made < 0) {
        return false;
    }
    held_ += made;
    return true;
}

void Downmixer::Keep(const int16_t* in, int32_t count) {
    const size_t most = static_cast<size_t>(kKeptOutputSamples + 1) * static_cast<size_t>(step_);
    const auto given = static_cast<size_t>(count);
    if (given >= most) {
        kept_.assign(in + (given - most), in + given);
        return;
    }
    kept_.insert(kept_.end(), in, in + given);
    if (kept_.size() > most) {
        kept_.erase(kept_.begin(),
                    kept_.begin() + static_cast<std::ptrdiff_t>(kept_.size() - most));
    }
}

bool Downmixer::StartStereo() {
    stereo_ = make_resampler(2, output_rate_);
    if (stereo_ == nullptr) {
        return false;
    }
    // Started on a sample where the phase repeats, as far back as the kept input reaches, the
    // new resampler makes output sample start / step_ first; all before made_ are out.
    const auto kept = static_cast<int64_t>(kept_.size());
    const int64_t earliest = consumed_ - kept;
    const int64_t start = (earliest + step_ - 1) / step_ * step_;
    skip_ = made_ - start / step_;
    std::vector<int16_t> both(2 * static_cast<size_t>(consumed_ - start));
    for (size_t i = 0; i < both.size() / 2; ++i) {
        both[2 * i] = both[2 * i + 1] = kept_[static_cast<size_t>(start - earliest) + i];
    }
    swr_free(&mono_);
    kept_.clear();
    return both.empty() || Resample(stereo_, both.data(), static_cast<int32_t>(both.size() / 2));
}

int32_t Downmixer::Convert(const int16_t* frames, int32_t count, const int16_t** samples,
                           int32_t* sample_count) {
    if ((mono_ == nullptr && stereo_ == nullptr) || frames == nullptr || count < 0 ||
        count > max_frames_) {
        return kDownmixFailed;
    }
    try {
        bool ok = true;
        if (mono_ != nullptr) {
            int16_t* left = left_.data();
            int differ = 0;
            for (int32_t i = 0; i < count; ++i) {
                left[i] = frames[2 * i];
                differ |= frames[2 * i] ^ frames[2 * i + 1];
            }
            if (differ == 0) {
                // Both sides equal: their average is the left side's samples themselves.
                ok = Resample(mono_, left, count);
                Keep(left, count);
            } else {
                ok = StartStereo() && Resample(stereo_, frames, count);
            }
        } else {
            ok = Resample(stereo_, frames, count);
        }
        if (!ok) {
            Close();
            return kDownmixFailed;
        }
        consumed_ += count;
        const auto skip = static_cast<int32_t>(std::min<int64_t>(skip_, held_));
        if (skip > 0) {
            std::memmove(output_.data(), output_.data() + skip,
                         static_cast<size_t>(held_ - skip) * sizeof(int16_t));
            held_ -= skip;
            skip_ -= skip;
        }
        *samples = output_.data();
        *sample_count = held_;
        made_ += held_;
        held_ = 0;
        return kDownmixOk;
    } catch (...) {
        // Half done: nothing can go on from here.
        Close();
        throw;
    }
}
