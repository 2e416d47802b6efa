// Fixed values of the manager: its name towards the host and the service, the audio form its
// generators get, and its limits.
#pragma once

#include <cstdint>

inline constexpr char16_t kManagerNameVersion[] = u"ZeltWOManager 2.6.205.200";
inline constexpr char16_t kManagerClientVersion[] = u"1";
inline constexpr char kTrackSubmitVersion[] = "1.0";
inline constexpr char kFingerprintDataKind[] = "CDDA";

// Every generator gets CD audio: 16-bit stereo at 44,100 Hz.
inline constexpr int32_t kAudioChannels = 2;
inline constexpr int32_t kAudioSampleRate = 44100;
inline constexpr int32_t kAudioBitsPerSample = 16;

// Requests of one track that take part in the choice by priority; later ones are dropped.
inline constexpr uint32_t kMaxCandidates = 10;
// Above this host count the manager makes no work.
inline constexpr int32_t kCounterNoWorkAbove = 1000000;

// How long destruction waits for the upload worker, and how often it looks.
inline constexpr uint32_t kWorkerStopWaitMs = 60000;
inline constexpr uint32_t kWorkerPollMs = 100;

// The registry value that replaces the service address, and the room it is read into.
inline constexpr char kOverrideUrlValue[] = "opaque_override_url";
inline constexpr uint32_t kOverrideUrlBytes = 260;

// Results of SetPluginAlways.
inline constexpr int32_t kPluginAlwaysSet = 0;
inline constexpr int32_t kPluginAlwaysNoSuchPath = 7;
inline constexpr int32_t kPluginAlwaysNoPlugins = 9;

// Results of producing one track's submission.
inline constexpr int32_t kProduceDone = 0;
inline constexpr int32_t kProduceNoGenerator = -1;
