// Ctrl-C at the console, handed to the program as a call on a thread of its own rather than as
// a signal, so what the program does about it may take locks, write files and print.
#pragma once

#include <cstdint>

using OsInterruptHandler = void (*)(void* context, uint32_t count);

bool os_watch_interrupts(OsInterruptHandler handler, void* context);
/* From now on each Ctrl-C calls handler(context, count) on one watching thread, count being 1
   for the first, 2 for the second and so on; the program is not stopped by it. Call it once,
   before any other thread is started, so that every thread leaves Ctrl-C to the watcher. False
   when the watcher cannot be set up; Ctrl-C then keeps its usual effect. */
