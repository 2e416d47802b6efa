// Music-like test audio: a chord progression with bass, a melody and off-beat noise bursts,
// the voices panned apart so the downmix matters. Deterministic for a seed; tempo, key and
// progression vary with it. 16-bit stereo at 44,100 Hz, interleaved little-endian bytes, the
// form the manager feeds.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kMusicRate = 44100;
inline constexpr int32_t kMusicFrameBytes = 4;

std::string make_music(int64_t frames, uint32_t seed);
/* frames (not negative) frames of the music for seed, kMusicFrameBytes each. */
// make_music of seconds, rounded down to whole frames.
inline std::string make_music_seconds(double seconds, uint32_t seed) {
    return make_music(static_cast<int64_t>(seconds * kMusicRate), seed);
}

std::string wav_file(const std::string& pcm);
/* The same PCM (16-bit stereo at kMusicRate) as a canonical 44-byte-header WAV file's bytes. */
