// The library's entry point on POSIX systems: the loader runs these when it maps and unmaps the
// library. The Windows build has DllMain in its place.
#include "module/library_attach.h"

namespace {

__attribute__((constructor)) void on_library_load() {
    library_process_attach();
}

__attribute__((destructor)) void on_library_unload() {
    library_process_detach();
}

}  // namespace
