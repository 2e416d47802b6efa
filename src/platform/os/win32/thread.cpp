#include "platform/os/thread.h"

#include <windows.h>

#include <process.h>

#include <new>

#include "platform/os/test_faults.h"

namespace {

struct Start {
    OsThreadEntry entry;
    void* argument;
};

unsigned __stdcall run(void* raw) {
    Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    start.entry(start.argument);
    return 0;
}

}  // namespace

bool os_thread_start(OsThreadEntry entry, void* argument) {
    if (entry == nullptr || os_test_take_fault(OsTestFault::kThreadStart)) {
        return false;
    }
    auto* start = new (std::nothrow) Start{entry, argument};
    if (start == nullptr) {
        return false;
    }
    // The run-time's own start, so the thread's run-time data is set up and released with it.
    const uintptr_t thread = _beginthreadex(nullptr, 0, run, start, 0, nullptr);
    if (thread == 0) {
        delete start;
        return false;
    }
    // Nobody joins the worker: the handle goes now, the thread ends by itself.
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}
