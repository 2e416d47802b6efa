// Synchronisation: auto-reset event, lock, atomic counter, sleep and tick count (CreateEventA,
// critical sections, Interlocked*, Sleep, GetTickCount).
#pragma once

#include <atomic>
#include <cstdint>

struct OsEventTag;
using OsEvent = OsEventTag*;
struct OsLockTag;
using OsLock = OsLockTag*;

inline constexpr uint32_t kOsWaitInfinite = 0xFFFFFFFF;  // INFINITE

enum class OsWaitResult { kSignaled, kTimeout, kFailed };

OsEvent os_event_create();
/* Auto-reset, created not signalled, the caller's to free with os_event_destroy; null when it
   cannot be made. */
bool os_event_set(OsEvent event);
/* One waiter (or the next wait) is released and the event resets itself; false for null. */
OsWaitResult os_event_wait(OsEvent event, uint32_t timeout_ms);
/* Waits at most timeout_ms (kOsWaitInfinite: no limit); kFailed for a null event. */
void os_event_destroy(OsEvent event);
/* Null is ignored. */

OsLock os_lock_create();
/* A non-recursive mutual-exclusion lock, the caller's to free with os_lock_destroy; null when it
   cannot be made. */
void os_lock_enter(OsLock lock);
/* Blocks until the calling thread holds the lock; must not be held by it already. */
void os_lock_leave(OsLock lock);
/* Releases a lock the calling thread holds. */
void os_lock_destroy(OsLock lock);
/* Null is ignored; the lock must not be held. */

// Holds a lock for one scope.
class OsLockGuard {
  public:
    explicit OsLockGuard(OsLock lock) : lock_(lock) { os_lock_enter(lock_); }
    ~OsLockGuard() { os_lock_leave(lock_); }
    OsLockGuard(const OsLockGuard&) = delete;
    OsLockGuard& operator=(const OsLockGuard&) = delete;

  private:
    OsLock lock_;
};

// A 32-bit counter changed atomically; increment and decrement give the new value and wrap
// like InterlockedIncrement. Constant-initialised, so it may be a process-wide static.
class OsAtomicCounter {
  public:
    constexpr OsAtomicCounter() = default;
    constexpr explicit OsAtomicCounter(int32_t value) : value_(value) {}
    OsAtomicCounter(const OsAtomicCounter&) = delete;
    OsAtomicCounter& operator=(const OsAtomicCounter&) = delete;

    // The new value is worked out unsigned: fetch_add wraps, a plain int32 + 1 must not.
    int32_t increment() {
        return static_cast<int32_t>(static_cast<uint32_t>(value_.fetch_add(1)) + 1u);
    }
    int32_t decrement() {
        return static_cast<int32_t>(static_cast<uint32_t>(value_.fetch_sub(1)) - 1u);
    }
    int32_t load() const { return value_.load(); }
    void store(int32_t value) { value_.store(value); }

  private:
    std::atomic<int32_t> value_{0};
};

void os_sleep_ms(uint32_t milliseconds);
/* Suspends the calling thread for at least milliseconds. */
uint32_t os_tick_count_ms();
/* Milliseconds from a steady clock, wrapping at 2^32 like GetTickCount. */

#ifdef WOM_TEST_HOOKS
// The creations a test can make fail.
enum class OsTestFault { kThreadStart, kEventCreate, kLockCreate };
void os_test_fail_next(OsTestFault fault, uint32_t count);
/* Failure injection for tests: the next count creations of the kind fail. */
#endif
