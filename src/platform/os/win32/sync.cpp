/*
 * Events, locks, sleeping and a millisecond clock over the Win32 primitives. Creating an event or
 * a lock can return null, also on demand from a test fault. The event functions and lock
 * destruction accept null, while entering and leaving a lock need a real one.
 */
#include "platform/os/sync.h"

#include <windows.h>

#include <new>

#include "platform/os/test_faults.h"

struct OsLockTag {
    // Lives on the heap behind a pointer because an initialized critical section must not be
    // copied or moved.
    CRITICAL_SECTION section;
};

namespace {

HANDLE handle_of(OsEvent event) {
    return reinterpret_cast<HANDLE>(event);
}

}  // namespace

OsEvent os_event_create() {
    if (os_test_take_fault(OsTestFault::kEventCreate)) {
        return nullptr;
    }
    // Auto-reset, not signalled, unnamed.
    return reinterpret_cast<OsEvent>(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

bool os_event_set(OsEvent event) {
    if (event == nullptr) {
        return false;
    }
    // Signals do not add up: two sets before a wait release one wait only.
    return SetEvent(handle_of(event)) != 0;
}

OsWaitResult os_event_wait(OsEvent event, uint32_t timeout_ms) {
    if (event == nullptr) {
        return OsWaitResult::kFailed;
    }
    // A wait that succeeds also resets the event, so one set wakes one waiter. A timeout of 0 just
    // polls.
    switch (WaitForSingleObject(handle_of(event), timeout_ms)) {
        case WAIT_OBJECT_0:
            return OsWaitResult::kSignaled;
        case WAIT_TIMEOUT:
            return OsWaitResult::kTimeout;
        default:
            return OsWaitResult::kFailed;
    }
}

void os_event_destroy(OsEvent event) {
    if (event != nullptr) {
        CloseHandle(handle_of(event));
    }
}

OsLock os_lock_create() {
    if (os_test_take_fault(OsTestFault::kLockCreate)) {
        return nullptr;
    }
    auto* lock = new (std::nothrow) OsLockTag;
    if (lock == nullptr) {
        return nullptr;
    }
    InitializeCriticalSection(&lock->section);
    return lock;
}

void os_lock_enter(OsLock lock) {
    // The owning thread may enter again, but must then leave as many times.
    EnterCriticalSection(&lock->section);
}

void os_lock_leave(OsLock lock) {
    LeaveCriticalSection(&lock->section);
}

void os_lock_destroy(OsLock lock) {
    if (lock == nullptr) {
        return;
    }
    // Must come before the memory is freed, and no thread may hold or await the lock any more.
    DeleteCriticalSection(&lock->section);
    delete lock;
}

void os_sleep_ms(uint32_t milliseconds) {
    Sleep(milliseconds);
}

uint32_t os_tick_count_ms() {
    // Wraps to 0 after about 49.7 days. Unsigned subtraction still gives the time passed: from
    // 0xFFFFFFF0 to 0x10 is 32 ms.
    return GetTickCount();
}
