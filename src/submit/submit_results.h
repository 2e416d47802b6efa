// Results of the TrackSubmit operations: small integers, as the manager and the worker expect.
#pragma once

#include <cstdint>

inline constexpr int32_t kSubmitOk = 0;
inline constexpr int32_t kSubmitUploadFailed = 1;  // the opaque submit interface failed
inline constexpr int32_t kSubmitMissing = 2;       // missing input, or nothing could be added
inline constexpr int32_t kSubmitNoMemory = 3;
inline constexpr int32_t kSubmitDocumentFailed = 4;  // a document operation failed
inline constexpr int32_t kSubmitWrongState = 5;      // no document yet, or one already exists
