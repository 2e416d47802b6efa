#include "platform/os/interrupt.h"

#include <windows.h>

#include <atomic>

namespace {

OsInterruptHandler watch_handler = nullptr;
void* watch_context = nullptr;
std::atomic<uint32_t> interrupts{0};

// The system calls this on a thread it starts for each event.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    watch_handler(watch_context, interrupts.fetch_add(1) + 1);
    return TRUE;
}

}  // namespace

bool os_watch_interrupts(OsInterruptHandler handler, void* context) {
    if (handler == nullptr) {
        return false;
    }
    watch_handler = handler;
    watch_context = context;
    return SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}
