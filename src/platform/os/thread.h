// Thread start (the C run-time's thread start with the default stack size).
#pragma once

using OsThreadEntry = void (*)(void* argument);

bool os_thread_start(OsThreadEntry entry, void* argument);
/* Runs entry(argument) on a new detached thread; false when no thread could be started. On
   Windows the thread holds a reference on the library its code is in from before it starts to
   its last instruction (FreeLibraryAndExitThread); on POSIX a library that may be unloaded
   under a running thread pins itself (os_library_pin_self). */
