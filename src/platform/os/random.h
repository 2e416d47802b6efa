// The operating system's secure random generator.
#pragma once

#include <cstdint>

bool os_random_fill(uint8_t* out, uint32_t count);
/* Fills count bytes; false when the system cannot deliver them (out is then undefined). */

#ifdef WOM_TEST_HOOKS
void os_test_fail_random(bool fail);
/* While set, os_random_fill fails, so tests reach the callers' failure paths. */
#endif
