#include "platform/os/thread.h"

#include <windows.h>

#include <process.h>

#include <new>

#include "platform/os/test_faults.h"

namespace {

struct Start {
    OsThreadEntry entry;
    void* argument;
    HMODULE library;  // the reference the thread holds on the library its code is in
};

unsigned __stdcall run(void* raw) {
    Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    start.entry(start.argument);
    if (start.library != nullptr) {
        // The reference goes with the thread's end, so the host may unload the library at any
        // time: never while this thread still has an instruction of it to run.
        FreeLibraryAndExitThread(start.library, 0);
    }
    return 0;
}

// A reference on the library (or program) that holds this code; null when none was had.
HMODULE reference_own_library() {
    HMODULE library = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&reference_own_library), &library)) {
        return nullptr;
    }
    return library;
}

}  // namespace

bool os_thread_start(OsThreadEntry entry, void* argument) {
    if (entry == nullptr || os_test_take_fault(OsTestFault::kThreadStart)) {
        return false;
    }
    auto* start = new (std::nothrow) Start{entry, argument, nullptr};
    if (start == nullptr) {
        return false;
    }
    // Taken here, before the thread exists, so no unload can come between its start and its
    // first instruction.
    start->library = reference_own_library();
    // The run-time's own start, so the thread's run-time data is set up and released with it
    // (the run-time DLL frees it when the thread ends, however it ends).
    const uintptr_t thread = _beginthreadex(nullptr, 0, run, start, 0, nullptr);
    if (thread == 0) {
        if (start->library != nullptr) {
            FreeLibrary(start->library);
        }
        delete start;
        return false;
    }
    // Nobody joins the worker: the handle goes now, the thread ends by itself.
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}
