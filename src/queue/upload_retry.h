// Which failed uploads the worker tries again, how often and after what waits: an answer from
// the service is final, silence is tried again.
#pragma once

#include <cstdint>

// Attempts per job in all, and the waits before the second and the third.
inline constexpr uint32_t kQueueUploadAttempts = 3;
inline constexpr uint32_t kQueueFirstBackoffMs = 2000;
inline constexpr uint32_t kQueueSecondBackoffMs = 10000;

// What a failed upload's code says about the service.
enum class UploadFailure {
    kNoAnswer,  // no answer came: nothing listened, the connection broke or went silent, a 5xx
    kAnswered,  // the service (or what stands at its address) answered, and no
    kLocal,     // it failed here before an answer could count: memory, arguments, the set-up
};

UploadFailure queue_classify_upload_failure(uint32_t code);
/* The class of an upload that failed with code (a code of the opaque submit interface or one
   it passes on). kNoAnswer: a refused or broken connection, a socket failure, a name that does
   not resolve, a readiness or exchange time-out, an HTTP 5xx or a close before the end of the
   answer's head. kAnswered: an HTTP 4xx, an unusable Location, too many redirects, an answer
   larger than taken, a container that does not open, an ERROR document, a refusing answer
   code, any other answer of the protocol that is not what was asked, a body that does not
   inflate or parse. kLocal: exhausted memory or a bad argument in any area, and every code not
   named above; trying again would only repeat it. */
