#include "audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// Input frames converted per resampler call: with the rate bounded, the output of one call is
// bounded too (at most kPieceFrames * 44100 / kLowestRate frames).
constexpr int kPieceFrames = 4096;
// The most channels the resampler mixes (its own limit).
constexpr int kMaxChannels = 64;
// Taps per phase of the resampler's filter for other rates (its default is 32). It is
// stretched by the cutoff and the ratio: 7 gives 48 kHz a filter of 8 taps, one vector of
// floats, where 8 gave 9, which the vectorised loop pads to 16 at twice the cost.
constexpr int kResampleFilterSize = 7;
// Damaged packets in a row that are skipped before the file counts as unreadable.
constexpr int kMaxDamagedInARow = 64;

std::string words(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

std::string rate_text(int rate) {
    return std::to_string(rate) + " Hz";
}

bool rate_usable(int rate) {
    return rate >= kLowestRate && rate <= kHighestRate;
}

std::string rate_refused(int rate) {
    return "its rate of " + rate_text(rate) + " is outside " + rate_text(kLowestRate) + " to " +
           rate_text(kHighestRate);
}

}  // namespace

struct AudioDecoder::Parts {
    ~Parts() {
        swr_free(&converter);
        av_channel_layout_uninit(&converter_layout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int damaged_in_a_row = 0;
    // The converter and the decoded form it was made for; a stream may change form midway.
    SwrContext* converter = nullptr;
    int converter_format = -1;
    int converter_rate = 0;
    AVChannelLayout converter_layout{};
};

AudioDecoder::AudioDecoder() : parts_(std::make_unique<Parts>()) {}

AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::Open(const std::string& path, std::string* error) {
    // wom-host says what went wrong in one line of its own; FFmpeg's lines would come on top.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    std::unique_ptr<AudioDecoder> decoder(new AudioDecoder());
    Parts& parts = *decoder->parts_;
    // A file name is a file: "file:" keeps a name like "http://..." or "pipe:1" from naming
    // another protocol, and the white list keeps a playlist-like file from opening any.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    int rc = avformat_open_input(&parts.format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        *error = "cannot open it: " + words(rc);
        return nullptr;
    }
    rc = avformat_find_stream_info(parts.format, nullptr);
    if (rc < 0) {
        *error = "cannot read it as audio: " + words(rc);
        return nullptr;
    }
    const AVCodec* codec = nullptr;
    rc = av_find_best_stream(parts.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (rc == AVERROR_STREAM_NOT_FOUND) {
        *error = "it holds no audio";
        return nullptr;
    }
    if (rc < 0) {
        *error = rc == AVERROR_DECODER_NOT_FOUND ? "no decoder for its audio"
                                                 : "cannot read it as audio: " + words(rc);
        return nullptr;
    }
    parts.stream = rc;
    for (unsigned i = 0; i < parts.format->nb_streams; ++i) {
        parts.format->streams[i]->discard =
            static_cast<int>(i) == parts.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    AVStream* stream = parts.format->streams[parts.stream];
    const AVCodecParameters* stated = stream->codecpar;
    if (!rate_usable(stated->sample_rate)) {
        *error = rate_refused(stated->sample_rate);
        return nullptr;
    }
    if (stated->ch_layout.nb_channels <= 0) {
        *error = "its audio has no channels";
        return nullptr;
    }
    if (stated->ch_layout.nb_channels > kMaxChannels) {
        *error = "its " + std::to_string(stated->ch_layout.nb_channels) +
                 " channels are more than the " + std::to_string(kMaxChannels) +
                 " the resampler mixes";
        return nullptr;
    }
    parts.codec = avcodec_alloc_context3(codec);
    parts.packet = av_packet_alloc();
    parts.frame = av_frame_alloc();
    if (parts.codec == nullptr || parts.packet == nullptr || parts.frame == nullptr) {
        *error = "no memory for its decoder";
        return nullptr;
    }
    rc = avcodec_parameters_to_context(parts.codec, stated);
    if (rc >= 0) {
        parts.codec->pkt_timebase = stream->time_base;
        rc = avcodec_open2(parts.codec, codec, nullptr);
    }
    if (rc < 0) {
        *error = std::string("cannot open its ") + codec->name + " decoder: " + words(rc);
        return nullptr;
    }

    if (parts.format->duration != AV_NOPTS_VALUE && parts.format->duration > 0) {
        decoder->stated_seconds_ = static_cast<double>(parts.format->duration) / AV_TIME_BASE;
    } else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        decoder->stated_seconds_ =
            static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    return decoder;
}

int AudioDecoder::DecodeFrame(std::string* error) {
    Parts& parts = *parts_;
    for (;;) {
        int rc = avcodec_receive_frame(parts.codec, parts.frame);
        if (rc == 0) {
            frame_offset_ = 0;
            parts.damaged_in_a_row = 0;
            return 1;
        }
        if (rc == AVERROR_EOF) {
            decoder_drained_ = true;
            return 0;
        }
        if (rc == AVERROR_INVALIDDATA) {
            if (++parts.damaged_in_a_row > kMaxDamagedInARow) {
                *error = "its audio is damaged: " + words(rc);
                return -1;
            }
            continue;
        }
        if (rc != AVERROR(EAGAIN)) {
            *error = "decoding it failed: " + words(rc);
            return -1;
        }
        if (input_ended_) {
            // The decoder asks for input after it was told there is none: it is done.
            decoder_drained_ = true;
            return 0;
        }
        rc = av_read_frame(parts.format, parts.packet);
        if (rc == AVERROR_EOF) {
            input_ended_ = true;
            rc = avcodec_send_packet(parts.codec, nullptr);  // drain what the decoder holds
            if (rc < 0 && rc != AVERROR_EOF) {
                *error = "decoding it failed: " + words(rc);
                return -1;
            }
            continue;
        }
        if (rc == AVERROR_INVALIDDATA) {
            // A demuxer finds its way back to the next packet after a damaged stretch.
            if (++parts.damaged_in_a_row > kMaxDamagedInARow) {
                *error = "it is damaged: " + words(rc);
                return -1;
            }
            continue;
        }
        if (rc < 0) {
            *error = "reading it failed: " + words(rc);
            return -1;
        }
        if (parts.packet->stream_index != parts.stream) {
            av_packet_unref(parts.packet);
            continue;
        }
        rc = avcodec_send_packet(parts.codec, parts.packet);
        av_packet_unref(parts.packet);
        if (rc == AVERROR_INVALIDDATA) {
            if (++parts.damaged_in_a_row > kMaxDamagedInARow) {
                *error = "its audio is damaged: " + words(rc);
                return -1;
            }
        } else if (rc < 0 && rc != AVERROR(EAGAIN)) {
            *error = "decoding it failed: " + words(rc);
            return -1;
        }
    }
}

bool AudioDecoder::MakeConverter(std::string* error) {
    Parts& parts = *parts_;
    const AVFrame& frame = *parts.frame;
    const int channels = frame.ch_layout.nb_channels;
    if (channels <= 0 || channels > kMaxChannels) {
        *error = "its audio has " + std::to_string(channels) + " channels";
        return false;
    }
    if (!rate_usable(frame.sample_rate)) {
        *error = rate_refused(frame.sample_rate);
        return false;
    }
    AVChannelLayout in_layout{};
    int rc = frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                 ? (av_channel_layout_default(&in_layout, channels), 0)
                 : av_channel_layout_copy(&in_layout, &frame.ch_layout);
    AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* converter = nullptr;
    if (rc >= 0) {
        rc = swr_alloc_set_opts2(&converter, &out_layout, AV_SAMPLE_FMT_S16, kTrackRate, &in_layout,
                                 static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                 nullptr);
    }
    // Mono goes to both sides at full level, as fpcalc hears it (the resampler's own matrix
    // would lower it by 3 dB); two channels of any name go straight through; more are mixed
    // down by the resampler's own matrix, which is what fpcalc's reading makes of them too.
    static constexpr double kMonoToBoth[] = {1.0, 1.0};
    static constexpr double kStraight[] = {1.0, 0.0, 0.0, 1.0};
    if (rc >= 0 && channels == 1) {
        rc = swr_set_matrix(converter, kMonoToBoth, 1);
    } else if (rc >= 0 && channels == 2 && av_channel_layout_compare(&in_layout, &stereo) != 0) {
        rc = swr_set_matrix(converter, kStraight, 2);
    }
    // Another rate is resampled to 44,100 Hz, and the plug-in resamples that again to its own
    // rate far below, keeping nothing above 4.4 kHz: a short filter in floating point
    // (vectorised) does as well there at less than half the cost of the resampler's default.
    if (rc >= 0 && frame.sample_rate != kTrackRate) {
        rc = av_opt_set_int(converter, "filter_size", kResampleFilterSize, 0);
        if (rc >= 0) {
            rc = av_opt_set_sample_fmt(converter, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
        }
    }
    if (rc >= 0) {
        rc = swr_init(converter);
    }
    av_channel_layout_uninit(&in_layout);
    if (rc < 0) {
        swr_free(&converter);
        *error = "cannot convert its " + std::to_string(channels) + " channel(s) at " +
                 rate_text(frame.sample_rate) + " to 44100 Hz stereo: " + words(rc);
        return false;
    }
    parts.converter = converter;
    parts.converter_format = frame.format;
    parts.converter_rate = frame.sample_rate;
    av_channel_layout_uninit(&parts.converter_layout);
    if (av_channel_layout_copy(&parts.converter_layout, &frame.ch_layout) < 0) {
        *error = "no memory for its converter";
        return false;
    }
    return true;
}

int16_t* AudioDecoder::Pending::Room(size_t samples) {
    if (size + samples > capacity) {
        const size_t grown = std::max(size + samples, capacity * 2);
        auto bigger = std::make_unique_for_overwrite<int16_t[]>(grown);
        std::copy(data.get(), data.get() + size, bigger.get());
        data = std::move(bigger);
        capacity = grown;
    }
    return data.get() + size;
}

bool AudioDecoder::DrainConverter(std::string* error) {
    Parts& parts = *parts_;
    if (parts.converter == nullptr) {
        return true;
    }
    const int room = swr_get_out_samples(parts.converter, 0);
    bool ok = room >= 0;
    if (ok && room > 0) {
        auto* out =
            reinterpret_cast<uint8_t*>(pending_.Room(static_cast<size_t>(room) * kTrackChannels));
        const int done = swr_convert(parts.converter, &out, room, nullptr, 0);
        ok = done >= 0;
        pending_.size += static_cast<size_t>(std::max(done, 0)) * kTrackChannels;
    }
    swr_free(&parts.converter);
    if (!ok) {
        *error = "the conversion to 44100 Hz stereo failed";
    }
    return ok;
}

bool AudioDecoder::ConvertPiece(std::string* error) {
    Parts& parts = *parts_;
    const AVFrame& frame = *parts.frame;
    if (parts.converter == nullptr || frame.format != parts.converter_format ||
        frame.sample_rate != parts.converter_rate ||
        av_channel_layout_compare(&frame.ch_layout, &parts.converter_layout) != 0) {
        if (!DrainConverter(error) || !MakeConverter(error)) {
            return false;
        }
    }
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int piece = std::min(kPieceFrames, frame.nb_samples - frame_offset_);
    const size_t step = static_cast<size_t>(av_get_bytes_per_sample(format)) *
                        static_cast<size_t>(planar ? 1 : channels);
    std::array<const uint8_t*, kMaxChannels> in{};
    for (size_t plane = 0; plane < static_cast<size_t>(planar ? channels : 1); ++plane) {
        in[plane] = frame.extended_data[plane] + static_cast<size_t>(frame_offset_) * step;
    }
    const int room = swr_get_out_samples(parts.converter, piece);
    if (room < 0) {
        *error = "the conversion to 44100 Hz stereo failed";
        return false;
    }
    auto* out =
        reinterpret_cast<uint8_t*>(pending_.Room(static_cast<size_t>(room) * kTrackChannels));
    const int done = swr_convert(parts.converter, &out, room, in.data(), piece);
    if (done < 0) {
        *error = "the conversion to 44100 Hz stereo failed: " + words(done);
        return false;
    }
    pending_.size += static_cast<size_t>(done) * kTrackChannels;
    frame_offset_ += piece;
    return true;
}

bool AudioDecoder::FrameIsTrackForm() const {
    // Two channels of any name go straight through the converter (its matrix is the identity),
    // so they are the track's form as they are.
    const AVFrame& frame = *parts_->frame;
    return frame.format == AV_SAMPLE_FMT_S16 && frame.sample_rate == kTrackRate &&
           frame.ch_layout.nb_channels == kTrackChannels;
}

bool AudioDecoder::CopyPiece() {
    // The converter's results for these forms are the samples themselves (mono at full level
    // on both sides, planes interleaved), so a copy gives the same at a fraction of its cost.
    const AVFrame& frame = *parts_->frame;
    const int channels = frame.ch_layout.nb_channels;
    const bool mono =
        channels == 1 && (frame.format == AV_SAMPLE_FMT_S16 || frame.format == AV_SAMPLE_FMT_S16P);
    const bool planes = channels == kTrackChannels && frame.format == AV_SAMPLE_FMT_S16P;
    if (frame.sample_rate != kTrackRate || !(mono || planes)) {
        return false;
    }
    const int piece = std::min(kPieceFrames, frame.nb_samples - frame_offset_);
    const auto* left = reinterpret_cast<const int16_t*>(frame.extended_data[0]) + frame_offset_;
    const auto* right =
        mono ? left : reinterpret_cast<const int16_t*>(frame.extended_data[1]) + frame_offset_;
    int16_t* out = pending_.Room(static_cast<size_t>(piece) * kTrackChannels);
    for (int i = 0; i < piece; ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    pending_.size += static_cast<size_t>(piece) * kTrackChannels;
    frame_offset_ += piece;
    return true;
}

DecodeResult AudioDecoder::Read(size_t max_frames, const int16_t** pcm, size_t* frames,
                                std::string* error) {
    *pcm = nullptr;
    *frames = 0;
    // Converted frames are handed out as they come, one piece's worth at most: nothing is
    // moved, and the buffer never holds more than a piece.
    for (;;) {
        if (pending_.head < pending_.size) {
            *frames = std::min(max_frames, (pending_.size - pending_.head) / kTrackChannels);
            *pcm = pending_.data.get() + pending_.head;
            pending_.head += *frames * kTrackChannels;
            return ended_ && pending_.head == pending_.size ? DecodeResult::kEnd
                                                            : DecodeResult::kMore;
        }
        pending_.head = 0;
        pending_.size = 0;
        if (ended_) {
            return DecodeResult::kEnd;
        }
        const int left = parts_->frame->nb_samples - frame_offset_;
        if (left > 0 && parts_->converter == nullptr && FrameIsTrackForm()) {
            // 16-bit stereo at 44,100 Hz: handed out from the decoder's own buffer, uncopied.
            *frames = std::min(max_frames, static_cast<size_t>(left));
            *pcm = reinterpret_cast<const int16_t*>(parts_->frame->data[0]) +
                   static_cast<size_t>(frame_offset_) * kTrackChannels;
            frame_offset_ += static_cast<int>(*frames);
            return DecodeResult::kMore;
        }
        if (left > 0) {
            const bool copied = parts_->converter == nullptr && CopyPiece();
            if (!copied && !ConvertPiece(error)) {
                return DecodeResult::kFailed;
            }
        } else if (decoder_drained_) {
            if (!DrainConverter(error)) {
                return DecodeResult::kFailed;
            }
            ended_ = true;
        } else if (DecodeFrame(error) < 0) {
            return DecodeResult::kFailed;
        }
    }
}
