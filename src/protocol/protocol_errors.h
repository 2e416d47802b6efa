// Error codes of the service protocol and the opaque submit client (area 0x17), the qv-zip
// compression layer (area 0x15) and the check texts (area 0x16).
#pragma once

#include <cstdint>

inline constexpr uint32_t kSvcOk = 0;

// Service protocol, area 0x17.
inline constexpr uint32_t kSvcNoMemory = 0x90170001;
inline constexpr uint32_t kSvcNoMatchingResponse = 0x90170002;
inline constexpr uint32_t kSvcBadArgument = 0x90170004;
// An answer that is not a protocol answer: no protocol header and no 4xx/5xx status, no status
// line at all, or a header line that is neither a field nor the status line.
inline constexpr uint32_t kSvcNotProtocolAnswer = 0x9017012C;
inline constexpr uint32_t kSvcMalformedResponse = 0x90170281;
inline constexpr uint32_t kSvcNoServiceKey = 0x90170496;
inline constexpr uint32_t kSvcKeyRefused = 0x90170501;
inline constexpr uint32_t kSvcDecipheredCheckFailed = 0x90170542;
inline constexpr uint32_t kSvcDecompressedCheckFailed = 0x90170543;
inline constexpr uint32_t kSvcRequestRefused = 0x90170544;
inline constexpr uint32_t kSvcCommandRefused = 0x90170545;
inline constexpr uint32_t kSvcCommandFailed30001 = 0x90170547;
// Verdicts of an error envelope; only the key refusal reaches callers as itself.
inline constexpr uint32_t kSvcEnvelopeCompression = 0x90170548;
inline constexpr uint32_t kSvcEnvelopeEncryption = 0x90170549;
inline constexpr uint32_t kSvcErrorEnvelope = 0x9017054A;
// Refusals decided by the CODE of a RESPONSE alone.
inline constexpr uint32_t kSvcRefused150004 = 0x9017054B;
inline constexpr uint32_t kSvcRefused250011 = 0x9017054C;
inline constexpr uint32_t kSvcRefused250002 = 0x9017054D;
inline constexpr uint32_t kSvcRefused240000 = 0x9017054E;
inline constexpr uint32_t kSvcRefused250000 = 0x9017054F;
inline constexpr uint32_t kSvcRefused250008 = 0x90170550;
inline constexpr uint32_t kSvcRefused240009 = 0x90170551;
// The ERROR form of a response document.
inline constexpr uint32_t kSvcErrorDocument = 0x90170552;
inline constexpr uint32_t kSvcErrorDocument50010 = 0x90170553;
inline constexpr uint32_t kSvcErrorDocument40000 = 0x90170554;
inline constexpr uint32_t kSvcErrorDocument50002 = 0x90170555;
// Command-level failures with a result kind.
inline constexpr uint32_t kSvcCommandFailed50006 = 0x90170556;
inline constexpr uint32_t kSvcCommandFailed50005 = 0x90170557;
inline constexpr uint32_t kSvcCommandFailed50011 = 0x90170558;
inline constexpr uint32_t kSvcCommandFailed50002 = 0x90170559;
inline constexpr uint32_t kSvcCommandFailed50007 = 0x9017055A;

// qv-zip compression layer, area 0x15.
inline constexpr uint32_t kZipNoMemory = 0x90150001;
inline constexpr uint32_t kZipBadArgument = 0x90150004;
inline constexpr uint32_t kZipBufferError = 0x9015000A;
inline constexpr uint32_t kZipVersionError = 0x90150405;
inline constexpr uint32_t kZipDataError = 0x90150441;
inline constexpr uint32_t kZipUnknownCompression = 0x901505C1;

// Check texts, area 0x16.
inline constexpr uint32_t kCheckNoMemory = 0x90160001;
inline constexpr uint32_t kCheckBadArgument = 0x90160004;
