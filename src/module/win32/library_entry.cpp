// The library's entry point on Windows: the loader calls DllMain when it maps the DLL into a
// process and when it unmaps it. POSIX builds use constructor and destructor functions instead.
#include <windows.h>

#include "module/library_attach.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;  // Process end and FreeLibrary detach alike.
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            // No thread attach and detach calls: the library needs none.
            DisableThreadLibraryCalls(instance);
            library_process_attach();
            break;
        case DLL_PROCESS_DETACH:
            library_process_detach();
            break;
        default:
            break;
    }
    return TRUE;
}
