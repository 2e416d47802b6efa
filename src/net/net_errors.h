// Error codes of the network area (0x08: sockets and HTTP) and of the Base64 codec (0x0C).
#pragma once

#include <cstdint>

inline constexpr uint32_t kNetOk = 0;

inline constexpr uint32_t kNetNoMemory = 0x90080001;
inline constexpr uint32_t kNetConnectionFailure = 0x90080003;
inline constexpr uint32_t kNetBadArgument = 0x90080004;
inline constexpr uint32_t kNetAlreadyStarted = 0x90080005;
inline constexpr uint32_t kNetNotStarted = 0x90080006;
inline constexpr uint32_t kNetSocketFailure = 0x90080009;
inline constexpr uint32_t kNetStartFailed = 0x90080121;
inline constexpr uint32_t kNetStopFailed = 0x90080122;
inline constexpr uint32_t kNetTooManySockets = 0x90080123;
inline constexpr uint32_t kNetHostNotResolved = 0x90080124;
inline constexpr uint32_t kNetAddressInUse = 0x90080125;
inline constexpr uint32_t kNetNotSupported = 0x90080126;
// The submission job retries anything with this low word (src/submit/submit_upload.cpp).
inline constexpr uint32_t kNetTimeout = 0x90080127;
inline constexpr uint32_t kNetHttpClientError = 0x90080128;
// Also the socket layer's code for a close before the end of the headers or a bad header line.
inline constexpr uint32_t kNetHttpServerError = 0x90080129;
inline constexpr uint32_t kNetHandlerRefused = 0x9008012A;
inline constexpr uint32_t kNetConnectionRefused = 0x9008012B;
// Our own: a chain of Location answers longer than we follow.
inline constexpr uint32_t kNetTooManyRedirects = 0x9008012C;
// Our own: a Location that names a port outside 1..65535 or holds a space or control character.
inline constexpr uint32_t kNetBadLocation = 0x9008012D;

// The same socket, closed twice, reports "address in use; socket already closed".
inline constexpr uint32_t kNetSocketClosed = kNetAddressInUse;

inline constexpr uint32_t kBase64NoMemory = 0x900C0001;
inline constexpr uint32_t kBase64BadArgument = 0x900C0004;
