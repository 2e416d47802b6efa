// Thread start (the C run-time's thread start with the default stack size).
#pragma once

using OsThreadEntry = void (*)(void* argument);

bool os_thread_start(OsThreadEntry entry, void* argument);
/* Runs entry(argument) on a new detached thread; false when no thread could be started. */
