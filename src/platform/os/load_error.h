// The reason of the calling thread's last failed library load, kept for os_library_load_error by
// both systems' loaders.
#pragma once

void os_load_error_set(const char* reason);
/* Keeps reason (UTF-8; null or "" for none) as the calling thread's, cut to 511 bytes. */
const char* os_load_error_get();
/* The calling thread's kept reason; "" when none. Valid until the thread's next set. */
