// Dynamic libraries (LoadLibraryW / GetProcAddress / FreeLibrary). The system counts loads: a
// library loaded twice stays mapped until it has been unloaded twice.
#pragma once

#include <cstdint>

struct OsLibraryTag;
// Opaque and pointer-sized, so it fits a table's module-handle slot.
using OsLibrary = OsLibraryTag*;

OsLibrary os_library_load(const char16_t* path);
/* One load of the library, the caller's to give back with os_library_unload; null when the path is
   null, not representable on this system, or the library does not load. */
void* os_library_symbol(OsLibrary library, const char* name);
/* The exported name's address, valid while the library stays loaded; null when the library is null
   or does not export the name. */
const char* os_library_load_error();
/* Why the calling thread's last os_library_load returned null, in the system's words (UTF-8);
   empty when that load succeeded or the system gave no reason. Valid until the thread's next
   load. */
bool os_library_unload(OsLibrary library);
/* Gives back one load; false for a null library or when the system refuses. */
bool os_library_is_loaded(const char16_t* path);
/* True when the library at this path is mapped now; takes no load of its own (GetModuleHandleW). */
bool os_library_pin_self();
/* Keeps the library this code is linked into mapped until the process ends, whatever unloads
   its host makes from now on, for a thread of it that may outlive the host's use of it. POSIX:
   a load of its own path with RTLD_NODELETE, taken once; true once pinned (also when the code
   is the program's own). Windows, where every thread os_thread_start makes holds a reference
   on the library until its last instruction: nothing to do, true. */

#ifdef WOM_TEST_HOOKS
uint32_t os_test_library_loads();
/* Successful loads since the process began, so tests can check that every load is given
   back. */
uint32_t os_test_library_unloads();
/* Successful unloads since the process began. */
#endif
