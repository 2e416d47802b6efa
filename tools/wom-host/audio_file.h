// One audio file as a CD track: every frame of it as 16-bit stereo PCM at 44,100 Hz, the form
// the module feeds its generators. Files of another rate or channel count are converted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kTrackRate = 44100;
inline constexpr int32_t kTrackChannels = 2;

struct TrackAudio {
    std::vector<int16_t> samples;  // interleaved left, right
    double seconds = 0;
};

// Reads and converts the whole file (WAV, FLAC, Ogg and whatever else libsndfile reads). False
// with a one-line reason in *error when the file cannot be read or converted.
bool read_track_audio(const std::string& path, TrackAudio* audio, std::string* error);
