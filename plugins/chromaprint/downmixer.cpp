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

// The right side is left out while the sides are equal only for a whole number of input
// samples per output sample up to this: then the resampler's phase repeats every that many
// samples and a new one started on a sample where it repeats runs in step with the old one.
constexpr int32_t kMostSkippableStep = 16;
// Output samples' worth of input kept to start the right side on: its filter reaches about
// 10 output samples back (16 taps over the 0.8 cutoff), so its first few, made from a start
// it mirrors, are all among those already out.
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

// One side's resampler: mono at the feed's rate in, mono at output_rate out; null when the
// library refuses.
SwrContext* make_side_resampler(int32_t output_rate) {
    SwrContext* swr = swr_alloc();
    if (swr == nullptr) {
        return nullptr;
    }
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    const bool set = set_tool_options(swr) &&
                     av_opt_set_chlayout(swr, "in_chlayout", &mono, 0) >= 0 &&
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

// Drops count samples from the front of the held ones.
void drop_front(std::vector<int16_t>* samples, int32_t* held, int32_t count) {
    std::memmove(samples->data(), samples->data() + count,
                 static_cast<size_t>(*held - count) * sizeof(int16_t));
    *held -= count;
}

}  // namespace

Downmixer::~Downmixer() {
    Close();
}

void Downmixer::Close() {
    swr_free(&left_);
    swr_free(&right_);
    max_frames_ = 0;
    consumed_ = 0;
    left_made_ = 0;
    right_skip_ = 0;
    left_held_ = 0;
    right_held_ = 0;
    kept_.clear();
}

int32_t Downmixer::Open(int32_t output_rate, int32_t max_frames) {
    Close();
    if (output_rate <= 0 || max_frames <= 0) {
        return kDownmixFailed;
    }
    left_ = make_side_resampler(output_rate);
    if (left_ == nullptr) {
        return kDownmixFailed;
    }
    const int bound = swr_get_out_samples(left_, max_frames);
    step_ = kFeedSampleRate % output_rate == 0 ? kFeedSampleRate / output_rate : 0;
    if (step_ > kMostSkippableStep) {
        step_ = 0;
    }
    // Without a repeating phase the right side cannot be started late: it runs from the start.
    if (bound <= 0 || (step_ == 0 && (right_ = make_side_resampler(output_rate)) == nullptr)) {
        Close();
        return kDownmixFailed;
    }
    try {
        const auto frames = static_cast<size_t>(max_frames);
        left_in_.resize(frames);
        right_in_.resize(frames);
        left_out_.resize(static_cast<size_t>(bound));
        right_out_.resize(static_cast<size_t>(bound));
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

int32_t Downmixer::Resample(SwrContext* swr, const int16_t* in, int32_t count,
                            std::vector<int16_t>* out, int32_t* held) {
    // Asked each time: what the filter holds back from earlier calls comes out too, and all of
    // it must fit, or the resampler would keep a growing backlog.
    const int room = swr_get_out_samples(swr, count);
    if (room < 0) {
        return -1;
    }
    const size_t needed = static_cast<size_t>(*held) + static_cast<size_t>(room);
    if (needed > out->size()) {
        out->resize(needed);
    }
    uint8_t* to[1] = {reinterpret_cast<uint8_t*>(out->data() + *held)};
    const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(in)};
    const int made = swr_convert(swr, to, room, from, count);
    if (made < 0) {
        return -1;
    }
    *held += made;
    return made;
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

bool Downmixer::StartRight() {
    right_ = make_side_resampler(output_rate_);
    if (right_ == nullptr) {
        return false;
    }
    // Started on a sample where the phase repeats, as far back as the kept input reaches, the
    // new resampler makes output sample start / step_ first; all before left_made_ is out.
    const auto kept = static_cast<int64_t>(kept_.size());
    const int64_t earliest = consumed_ - kept;
    const int64_t start = (earliest + step_ - 1) / step_ * step_;
    right_skip_ = left_made_ - start / step_;
    const int16_t* from = kept_.data() + (start - earliest);
    const auto count = static_cast<int32_t>(consumed_ - start);
    if (count > 0 && Resample(right_, from, count, &right_out_, &right_held_) < 0) {
        return false;
    }
    kept_.clear();
    return true;
}

int32_t Downmixer::Convert(const int16_t* frames, int32_t count, const int16_t** samples,
                           int32_t* sample_count) {
    if (left_ == nullptr || frames == nullptr || count < 0 || count > max_frames_) {
        return kDownmixFailed;
    }
    int16_t* left = left_in_.data();
    int16_t* right = right_in_.data();
    int differ = 0;
    for (int32_t i = 0; i < count; ++i) {
        left[i] = frames[2 * i];
        right[i] = frames[2 * i + 1];
        differ |= left[i] ^ right[i];
    }
    try {
        if (right_ == nullptr && differ != 0 && !StartRight()) {
            Close();
            return kDownmixFailed;
        }
        const int32_t made = Resample(left_, left, count, &left_out_, &left_held_);
        if (made < 0 ||
            (right_ != nullptr && Resample(right_, right, count, &right_out_, &right_held_) < 0)) {
            Close();
            return kDownmixFailed;
        }
        left_made_ += made;
        consumed_ += count;
        if (right_ == nullptr) {
            // Both sides equal: their average is the left side's samples themselves.
            Keep(left, count);
            *samples = left_out_.data();
            *sample_count = left_held_;
            left_held_ = 0;
            return kDownmixOk;
        }
        const auto skip = static_cast<int32_t>(std::min<int64_t>(right_skip_, right_held_));
        if (skip > 0) {
            drop_front(&right_out_, &right_held_, skip);
            right_skip_ -= skip;
        }
        // The tool's downmix: each side filtered, then the two averaged, rounding half up.
        const int32_t mixed = std::min(left_held_, right_held_);
        const int16_t* l = left_out_.data();
        const int16_t* r = right_out_.data();
        int16_t* out = output_.data();
        if (static_cast<size_t>(mixed) > output_.size()) {
            output_.resize(static_cast<size_t>(mixed));
            out = output_.data();
        }
        for (int32_t i = 0; i < mixed; ++i) {
            out[i] = static_cast<int16_t>((l[i] + r[i] + 1) >> 1);
        }
        drop_front(&left_out_, &left_held_, mixed);
        drop_front(&right_out_, &right_held_, mixed);
        *samples = output_.data();
        *sample_count = mixed;
        return kDownmixOk;
    } catch (...) {
        // Half done: nothing can go on from here.
        Close();
        throw;
    }
}
