// The library's entry point on Windows: the loader calls DllMain when it maps the DLL into a
// process and when it unmaps it; thread attach and detach need nothing. POSIX builds use
// constructor and destructor functions instead. Declared with the system's own types spelled
// out, so no system header comes into the module's layer.
#include "module/library_attach.h"

namespace {

// DLL_PROCESS_DETACH and DLL_PROCESS_ATTACH.
constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;

}  // namespace

// BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID).
extern "C" int __stdcall DllMain(void* instance, unsigned long reason, void* reserved) {
    (void)instance;
    (void)reserved;  // process end and FreeLibrary detach alike
    if (reason == kProcessAttach) {
        library_process_attach();
    } else if (reason == kProcessDetach) {
        library_process_detach();
    }
    return 1;
}
