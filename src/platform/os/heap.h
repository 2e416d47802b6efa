// The C library's heap, for a long-running process whose memory should come back to the system
// after a burst: large blocks taken from and given back to the system directly, few arenas, and
// the free memory the allocator still holds handed back on request.
#pragma once

void os_heap_limit_caching();
/* Blocks of 256 KiB and more are mapped for themselves and unmapped when freed (the allocator's
   own rule would raise that bound after the first large block freed and keep later ones), and
   threads share at most a few arenas. Call it once, before other threads start. */
void os_heap_release_free();
/* Gives the free memory at the top and inside every arena back to the system; safe at any time
   from any thread. Nothing on Windows, whose heap gives back decommitted pages by itself. */
