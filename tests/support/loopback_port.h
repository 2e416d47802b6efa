// Free loopback ports for tests that name a port before anything listens on it.
#pragma once

#include <cstdint>

// A loopback port nobody listens on right now; 0 when none could be had.
uint16_t free_loopback_port();
