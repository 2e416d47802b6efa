// Codes of the submission queue (area 0x18), for the outcome of a submission it could not take.
#pragma once

#include <cstdint>

// Every slot was taken: the submission was not queued (the shared "room too small").
inline constexpr uint32_t kQueueFull = 0x9018000A;
// The queue was stopping at shut-down and took nothing more.
inline constexpr uint32_t kQueueStopping = 0x90180006;
