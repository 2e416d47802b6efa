/*
 * Synthesises repeatable stereo music from a seed and wraps such samples in a WAV header.
 * make_music first draws tempo, key, chords and melody from one generator, then computes each
 * frame from table-based sines shaped by decaying envelopes. The order of those draws is part of
 * the result: moving one changes the music for every seed. wav_file expects samples in the layout
 * make_music writes.
 */
#include "support/music.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kTableSize = 4096;

// Holds one entry more than a cycle needs, so that interpolating from the last index can still
// read its right-hand neighbour. Built on first use.
const std::array<float, kTableSize + 1>& sine_table() {
    static const std::array<float, kTableSize + 1> table = [] {
        std::array<float, kTableSize + 1> t{};
        for (int i = 0; i <= kTableSize; ++i) {
            t[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kTableSize));
        }
        return t;
    }();
    return table;
}

// Phase in cycles, any size.
float sine(double phase) {
    // Only the fraction of the cycle matters: phase 2.25 becomes 0.25, position 1024 in the table,
    // where the sine is 1.
    double cycles = phase - std::floor(phase);
    double position = cycles * kTableSize;
    int index = static_cast<int>(position);
    float fraction = static_cast<float>(position - index);
    const auto& table = sine_table();
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

double note_hz(int semitones_from_a4) {
    // Equal temperament around 440 Hz: 12 gives 880 Hz, -12 gives 220 Hz.
    return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0);
}

struct Lcg {
    uint32_t state;
    // The unsigned arithmetic wraps at 32 bits, which serves as the generator's modulus.
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    // -1 .. 1
    float noise() { return static_cast<float>(next() >> 8) / 8388608.0f - 1.0f; }
};

// A voice with a few harmonics, for a fuller timbre than a bare sine.
float tone(double hz, double t) {
    return 0.6f * sine(hz * t) + 0.25f * sine(2 * hz * t) + 0.1f * sine(3 * hz * t);
}

// A soft limit, so loud moments bend instead of wrapping.
int16_t clip(float value) {
    // An input of 1 becomes 0.5 and so 16000. The quotient stays within -1 to 1, so the result
    // fits 16 bits for any finite value.
    const float limited = value / (1.0f + std::fabs(value));
    return static_cast<int16_t>(std::lround(limited * 32000.0f));
}

}  // namespace

std::string make_music(int64_t frames, uint32_t seed) {
    Lcg random{seed * 2654435761u + 1};
    // 84 to 143 beats a minute; at 120 a beat lasts half a second of frames.
    const double bpm = 84 + random.next() % 60;
    const double beat_frames = kMusicRate * 60.0 / bpm;
    // From -9 to 2 semitones around A4, which is C4 up to B4.
    const int key = static_cast<int>(random.next() % 12) - 9;
    // Chord roots in semitones from the key, a chord to every two beats.
    const int degrees[] = {0, 5, 7, 9, 2, 4};
    // Runs parallel to degrees: index 3 is the chord 9 semitones up, with a minor third.
    const bool minor[] = {false, false, false, true, true, true};
    std::vector<int> progression;
    for (int i = 0; i < 64; ++i) {
        progression.push_back(static_cast<int>(random.next() % 6));
    }
    std::vector<int> melody;
    for (int i = 0; i < 512; ++i) {
        // The 8 matches the number of entries in scale below, just as the 6 above matches degrees.
        melody.push_back(static_cast<int>(random.next() % 8));
    }
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    // Per-sample decay factors of the envelopes: a beat's notes fade, the melody's faster.
    const float beat_decay = static_cast<float>(std::exp(-2.5 / beat_frames));
    // Applied once a frame, this takes the envelope down to exp(-8) over a beat, or about 0.018
    // over the half beat a melody note lasts.
    const float step_decay = static_cast<float>(std::exp(-8.0 / beat_frames));
    const float burst_decay = static_cast<float>(std::exp(-40.0 / beat_frames));

    std::string pcm;
    pcm.resize(static_cast<size_t>(frames) * kMusicFrameBytes);
    Lcg hat{seed ^ 0x9e3779b9u};
    // Starting at -1 makes frame 0 begin a beat and a step, which sets the pitches before they are
    // first used.
    int64_t beat_index = -1;
    int64_t step_index = -1;
    double pad_hz[3] = {};
    double bass_hz = 0;
    double lead_hz = 0;
    float beat_envelope = 0;
    float step_envelope = 0;
    float burst_envelope = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kMusicRate;
        const double beats = static_cast<double>(i) / beat_frames;
        if (static_cast<int64_t>(beats) != beat_index) {
            beat_index = static_cast<int64_t>(beats);
            // Beats 0 and 1 share the first chord, beats 2 and 3 the second; the 64 chords repeat
            // after 128 beats.
            const int chord = progression[static_cast<size_t>((beat_index / 2) % 64)];
            const int root = key + degrees[chord];
            pad_hz[0] = note_hz(root);
            pad_hz[1] = note_hz(root + (minor[chord] ? 3 : 4));
            pad_hz[2] = note_hz(root + 7);
            bass_hz = note_hz(root - 24);
            beat_envelope = 1;
        }
        if (static_cast<int64_t>(beats * 2) != step_index) {
            step_index = static_cast<int64_t>(beats * 2);
            lead_hz = note_hz(key + 12 + scale[melody[static_cast<size_t>(step_index % 512)]]);
            step_envelope = 1;
            // Every off-beat a short noise burst, like a hi-hat.
            burst_envelope = step_index % 2 == 1 ? 1.0f : 0.0f;
        }
        // The chord fades to 0.4 of its level instead of silence, so it sustains under the bass
        // and melody, which fade towards nothing.
        const float pad = 0.18f * (0.4f + 0.6f * beat_envelope) *
                          (tone(pad_hz[0], t) + tone(pad_hz[1], t) + tone(pad_hz[2], t));
        const float bass = 0.35f * beat_envelope * sine(bass_hz * t);
        const float lead = 0.22f * step_envelope * tone(lead_hz, t);
        const float burst = 0.12f * burst_envelope * hat.noise();
        beat_envelope *= beat_decay;
        step_envelope *= step_decay;
        burst_envelope *= burst_decay;

        // Slow swell over the whole piece, so loudness is not constant either.
        const float swell = 0.8f + 0.2f * sine(t / 23.0);
        const float left = swell * (pad + 0.9f * bass + 0.4f * lead + 0.7f * burst);
        const float right = swell * (0.8f * pad + 0.5f * bass + 1.0f * lead + 0.3f * burst);

        const int16_t samples[2] = {clip(left), clip(right)};
        for (int c = 0; c < 2; ++c) {
            const uint16_t bits = static_cast<uint16_t>(samples[c]);
            // Low byte first, whatever the machine's own order: -2 is 0xfffe and is stored as fe
            // ff. The 4 is two channels of two bytes and must agree with kMusicFrameBytes, which
            // sized the buffer.
            pcm[static_cast<size_t>(i) * 4 + c * 2] = static_cast<char>(bits & 0xff);
            pcm[static_cast<size_t>(i) * 4 + c * 2 + 1] = static_cast<char>(bits >> 8);
        }
    }
    return pcm;
}

namespace {

void put_u32(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

void put_u16(std::string* out, uint16_t value) {
    out->push_back(static_cast<char>(value & 0xff));
    out->push_back(static_cast<char>(value >> 8));
}

}  // namespace

std::string wav_file(const std::string& pcm) {
    std::string wav = "RIFF";
    // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count. The size
    // fields have 32 bits, which limits how long pcm may be.
    put_u32(&wav, static_cast<uint32_t>(36 + pcm.size()));
    wav += "WAVEfmt ";
    put_u32(&wav, 16);
    put_u16(&wav, 1);  // integer PCM
    put_u16(&wav, 2);
    put_u32(&wav, kMusicRate);
    // Bytes per second, followed by bytes per frame and bits per sample; the three must agree with
    // the two channels given above.
    put_u32(&wav, kMusicRate * kMusicFrameBytes);
    put_u16(&wav, kMusicFrameBytes);
    put_u16(&wav, 16);
    wav += "data";
    put_u32(&wav, static_cast<uint32_t>(pcm.size()));
    wav += pcm;
    return wav;
}
