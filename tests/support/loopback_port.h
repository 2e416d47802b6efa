// Free loopback ports for tests that name a port before anything listens on it.
#pragma once

#include <cstdint>

uint16_t free_loopback_port();
/* A loopback port nobody listens on right now (the system's pick, let go again at once, so
   another process may take it before the caller does); 0 when none could be had. */
