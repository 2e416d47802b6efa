// Which failed uploads the worker tries again, how often and after what waits.
#pragma once

#include <cstdint>

// Attempts per job in all, and the waits before the second and the third.
inline constexpr uint32_t kQueueUploadAttempts = 3;
inline constexpr uint32_t kQueueFirstBackoffMs = 2000;
inline constexpr uint32_t kQueueSecondBackoffMs = 10000;

bool queue_upload_got_no_answer(uint32_t code);
/* True when an upload failed with code because no answer came from the service: any code of
   the network area 0x9008xxxx (no connection, refused, time-out, closed before the answer's
   head, a proxy's 5xx) or one whose low word is the time-out's 0x0127. Everything else is an
   answer (a refused command, an error document, a container that does not open) or a local
   failure, and trying again would only repeat it. */
