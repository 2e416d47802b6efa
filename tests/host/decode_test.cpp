// wom-host reads audio files as fpcalc reads them: the same music in every container and sample
// format fpcalc reads, made with ffmpeg from one WAV file, fed by wom-host through the module
// and the chromaprint plug-in to a wom-service, and what the service stored compared with
// fpcalc's raw fingerprint of the same file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/support/run_fixture.h"
#include "support/files.h"
#include "support/fpcalc.h"
#include "support/music.h"
#include "support/plugin_harness.h"

namespace {

// Enough fingerprint items (about eight a second) for a bit error rate to mean something.
constexpr double kSeconds = 15;

// Bounds on the bit error rate against fpcalc, where equality cannot hold. A file read wrongly
// is far outside them: floats read as near-silence gave 0.53, mono at -3 dB 0.009. Measured on
// this music (mostly 0) and on sox-made plucked strings near full scale:
//
// fpcalc converts samples wider than 16 bits to its 11,025 Hz mono in floating point, while
// the module is fed 16-bit PCM and the plug-in converts that in 16-bit arithmetic: one
// rounding of each sample flips a few bits (up to 0.0006 measured).
constexpr double kWideSamples = 0.005;
// fpcalc resamples once from the file's rate; wom-host resamples to 44,100 Hz and the plug-in
// from there (up to 0.0008 measured, 5.1 downmixed 0).
constexpr double kResampled = 0.008;
// A lossy decoder's floating-point output rounded to 16 bits before the plug-in's conversion,
// where fpcalc converts the floats; clipped peaks cost most (up to 0.0074 measured, MP3).
constexpr double kLossy = 0.02;

struct FormatCase {
    const char* file;
    const char* ffmpeg_arguments;
    double bound;  // 0: equal, raw values and compressed text
};

// The music is 16-bit stereo at 44,100 Hz; a volume change in floating point first gives the
// wide formats sample values 16 bits cannot hold.
const FormatCase kFormats[] = {
    {"s16.wav", "-c:a pcm_s16le", 0},
    {"u8.wav", "-c:a pcm_u8", 0},
    {"lossless.flac", "-c:a flac", 0},
    {"s16be.aiff", "-c:a pcm_s16be", 0},
    {"alac.m4a", "-c:a alac", 0},
    {"wavpack.wv", "-c:a wavpack", 0},
    {"mono.wav", "-ac 1 -c:a pcm_s16le", 0},
    {"mono.flac", "-ac 1 -c:a flac", 0},
    {"s24.wav", "-af volume=0.9 -c:a pcm_s24le", kWideSamples},
    {"s32.wav", "-af volume=0.9 -c:a pcm_s32le", kWideSamples},
    {"f32.wav", "-af volume=0.9 -c:a pcm_f32le", kWideSamples},
    {"f64.wav", "-af volume=0.9 -c:a pcm_f64le", kWideSamples},
    {"s24.flac", "-af volume=0.9 -c:a flac -sample_fmt s32", kWideSamples},
    {"s24.aiff", "-af volume=0.9 -c:a pcm_s24be", kWideSamples},
    {"s24.wv", "-af volume=0.9 -c:a wavpack -sample_fmt s32p", kWideSamples},
    {"surround.wav",
     "-af 'pan=5.1|FL=c0|FR=c1|FC=0.5*c0+0.5*c1|LFE=0.2*c0|BL=0.6*c1|BR=0.6*c0' -c:a pcm_s16le",
     kResampled},
    {"r48000.wav", "-ar 48000 -c:a pcm_s16le", kResampled},
    {"r22050-mono.flac", "-ar 22050 -ac 1 -c:a flac", kResampled},
    {"r96000-s24.flac", "-ar 96000 -c:a flac -sample_fmt s32", kResampled},
    {"lame.mp3", "-c:a libmp3lame -b:a 192k", kLossy},
    {"vorbis.ogg", "-c:a libvorbis -q:a 6", kLossy},
    {"opus.opus", "-c:a libopus -b:a 128k", kLossy},
    {"aac.m4a", "-c:a aac -b:a 192k", kLossy},
};

class Decode : public HostRunTest {};

TEST_F(Decode, SlowEveryFormatGivesFpcalcsFingerprintOrOneWithinItsBound) {
    const std::string source = music_track("source.wav", 61, kSeconds);
    std::vector<std::string> files;
    for (const FormatCase& format : kFormats) {
        files.push_back(convert(source, format.file, format.ffmpeg_arguments));
        ASSERT_FALSE(files.back().empty()) << format.file;
    }
    init(files);
    std::string errors;
    HostRun ran = run_host(files, "", &errors);
    ASSERT_EQ(ran.status, 0) << ran.output << errors;
    std::map<int, std::string> by_track = stored_by_track();

    for (size_t i = 0; i < files.size(); ++i) {
        const FormatCase& format = kFormats[i];
        SCOPED_TRACE(format.file);
        const FpcalcOutput raw = run_fpcalc(files[i], 120, true);
        ASSERT_TRUE(raw.status == 0 || raw.status == kFpcalcEndedEarlyStatus) << raw.status;
        const std::vector<uint32_t> expected = parse_raw_fingerprint(raw.fingerprint);
        ASSERT_GT(expected.size(), 50u) << raw.fingerprint;
        const std::string& text = by_track[static_cast<int>(i + 1)];
        DecodedFingerprint ours = decode_fingerprint(text);
        ASSERT_TRUE(ours.decoded) << "nothing stored for track " << i + 1;
        const double rate = bit_error_rate(ours.raw, expected);
        if (format.bound == 0) {
            EXPECT_EQ(ours.raw, expected) << "bit error rate " << rate;
            EXPECT_EQ(text, run_fpcalc(files[i], 120, false).fingerprint);
        } else {
            EXPECT_EQ(ours.raw.size(), expected.size());
            EXPECT_LE(rate, format.bound);
        }
        std::printf("  %-18s %s %.4f\n", format.file,
                    ours.raw == expected ? "equal, bit error rate" : "bit error rate", rate);
    }
}

// The STREAMINFO total of a FLAC file set to 2^36 - 1 samples, the most its 36 bits hold.
std::string claim_endless_flac(const std::string& flac) {
    std::string bytes = flac;
    // "fLaC", the block header, then STREAMINFO: the 64 bits at byte 10 end with the total.
    constexpr size_t kRateAndTotal = 4 + 4 + 10;
    if (bytes.size() < kRateAndTotal + 8 || bytes.compare(0, 4, "fLaC") != 0) {
        return {};
    }
    bytes[kRateAndTotal + 3] = static_cast<char>(bytes[kRateAndTotal + 3] | 0x0F);
    for (size_t i = kRateAndTotal + 4; i < kRateAndTotal + 8; ++i) {
        bytes[i] = static_cast<char>(0xFF);
    }
    return bytes;
}

// A mono 16-bit WAV header declaring the rate, followed by that many bytes of silence.
std::string wav_declaring(uint32_t rate, uint32_t data_bytes) {
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto le16 = [](uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    return "RIFF" + le32(36 + data_bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data_bytes) +
           std::string(data_bytes, '\0');
}

TEST_F(Decode, HostileFilesAreFedWithinBoundsOrNamedOnceAndTheNextTrackGoesOn) {
    // A FLAC file holding 4 s whose header claims 2^36 samples (18 days): fed as what it holds.
    const std::string short_wav = music_track("short.wav", 71, 4);
    const std::string flac = convert(short_wav, "short.flac", "-c:a flac");
    ASSERT_FALSE(flac.empty());
    const std::string endless = claim_endless_flac(read_file(flac));
    ASSERT_FALSE(endless.empty());
    const std::string claims = dir_.write("claims-18-days.flac", endless);
    // A WAV file declaring 1 Hz: 44,000 bytes would be six hours at that rate.
    const std::string slow = dir_.write("one-hertz.wav", wav_declaring(1, 44000));
    const std::string next = music_track("next.wav", 72, 12);
    init({claims, slow, next});

    std::string errors;
    HostRun ran = run_host({claims, slow, next}, "", &errors);
    EXPECT_EQ(ran.status, 1) << ran.output << errors;
    const std::vector<std::string> lines = lines_of(errors);
    ASSERT_EQ(lines.size(), 1u) << errors;
    EXPECT_EQ(lines[0], "wom-host: " + slow + ": its rate of 1 Hz is outside 4000 Hz to 768000 Hz");

    std::map<int, std::string> by_track = stored_by_track();
    EXPECT_EQ(by_track.size(), 2u);
    EXPECT_EQ(by_track[1], plugin_fingerprint("short.wav"));
    EXPECT_EQ(by_track[3], plugin_fingerprint("next.wav"));
}

}  // namespace
