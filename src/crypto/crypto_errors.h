// Result codes of the cipher library (area 0x07) and the random source (area 0x21).
#pragma once

#include <cstdint>

inline constexpr uint32_t kCryptOk = 0;
inline constexpr uint32_t kCryptNoMemory = 0x90070001;
// Null pointer, zero length, key text that is short or fails its check, wrong magic, a body
// length of 0 or one larger than the room offered.
inline constexpr uint32_t kCryptBadArgument = 0x90070004;
// A wrapped-key record that carries fewer than 16 key bytes.
inline constexpr uint32_t kCryptShortKey = 0x9007000a;
// A header field with the wrong value, a container shorter than it announces, a digest mismatch.
inline constexpr uint32_t kCryptMalformed = 0x9007000b;
inline constexpr uint32_t kCryptUnsupportedSuite = 0x90070161;
// Every key-making and key-agreement failure reaches the caller as this bare value.
inline constexpr uint32_t kCryptKeyAgreementFailed = 1;

inline constexpr uint32_t kRandBadArgument = 0x90210004;
// The operating system's generator gave no bytes.
inline constexpr uint32_t kRandSystemFailure = 0x90210009;

// Causes inside the key-agreement operations. They never cross the library's boundary, where
// each becomes kCryptKeyAgreementFailed; they exist so tests and the fuzzers can tell them apart.
inline constexpr uint32_t kDhBufferTooSmall = 0x90070201;
inline constexpr uint32_t kDhInvalidPacket = 0x90070202;
inline constexpr uint32_t kDhNoMemory = 0x90070203;
inline constexpr uint32_t kDhInvalidType = 0x90070204;
inline constexpr uint32_t kDhNotPrivate = 0x90070205;
inline constexpr uint32_t kDhMathFailure = 0x90070206;
inline constexpr uint32_t kDhRandomFailure = 0x90070207;
// A public value outside 2..p-2: it would pin the shared secret to a value anyone knows.
inline constexpr uint32_t kDhInvalidKey = 0x90070208;
inline constexpr uint32_t kDhBadArgument = 0x90070209;
