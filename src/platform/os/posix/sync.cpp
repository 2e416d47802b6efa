/*
 * Builds the auto-reset event and the lock on pthread primitives, and adds sleeping and a
 * millisecond tick count. An event is a flag guarded by a mutex, with a condition variable to wake
 * a waiter. Setting it raises the flag and signals; waiting blocks until the flag is up or the
 * deadline passes, then lowers it. Both handles are heap objects that their destroy functions
 * free.
 */
#include "platform/os/sync.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <new>

#include "platform/os/test_faults.h"

struct OsEventTag {
    pthread_mutex_t mutex;
    pthread_cond_t signal;
    bool set;
};

struct OsLockTag {
    pthread_mutex_t mutex;
};

namespace {

// Turns a relative time-out into the absolute time pthread_cond_timedwait expects, carrying
// surplus nanoseconds into seconds. At 10 s 900000000 ns, 1250 ms gives 1150000000 ns, so the
// result is 12 s 150000000 ns.
timespec deadline_after(uint32_t timeout_ms) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long nanoseconds = now.tv_nsec + static_cast<long long>(timeout_ms % 1000) * 1000000;
    now.tv_sec += static_cast<time_t>(timeout_ms / 1000 + nanoseconds / 1000000000);
    now.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return now;
}

}  // namespace

OsEvent os_event_create() {
    if (os_test_take_fault(OsTestFault::kEventCreate)) {
        return nullptr;
    }
    auto* event = new (std::nothrow) OsEventTag;
    if (event == nullptr) {
        return nullptr;
    }
    event->set = false;
    // A monotonic clock, so a change of the wall clock neither shortens nor stretches a wait.
    pthread_condattr_t attributes;
    bool made = pthread_condattr_init(&attributes) == 0;
    if (made) {
        made = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
               pthread_cond_init(&event->signal, &attributes) == 0;
        pthread_condattr_destroy(&attributes);
    }
    if (!made) {
        delete event;
        return nullptr;
    }
    // The condition variable already exists here, so a failed mutex has to undo it before the
    // memory goes.
    if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
        pthread_cond_destroy(&event->signal);
        delete event;
        return nullptr;
    }
    return event;
}

bool os_event_set(OsEvent event) {
    if (event == nullptr) {
        return false;
    }
    pthread_mutex_lock(&event->mutex);
    // The flag is not a count: two sets before a wait release only one wait.
    event->set = true;
    pthread_cond_signal(&event->signal);
    pthread_mutex_unlock(&event->mutex);
    return true;
}

OsWaitResult os_event_wait(OsEvent event, uint32_t timeout_ms) {
    if (event == nullptr) {
        return OsWaitResult::kFailed;
    }
    // Fixed once before the loop, so spurious wake-ups do not extend the total wait. A time-out of
    // 0 polls: the flag is still examined.
    timespec deadline = deadline_after(timeout_ms == kOsWaitInfinite ? 0 : timeout_ms);
    pthread_mutex_lock(&event->mutex);
    int status = 0;
    // The flag decides, not the wake-up, since a condition wait may return without a signal or
    // after another waiter took the event.
    while (!event->set && status == 0) {
        if (timeout_ms == kOsWaitInfinite) {
            pthread_cond_wait(&event->signal, &event->mutex);
        } else {
            status = pthread_cond_timedwait(&event->signal, &event->mutex, &deadline);
        }
    }
    // A set that raced with the time-out still counts, and is consumed like any other.
    bool signaled = event->set;
    event->set = false;
    pthread_mutex_unlock(&event->mutex);
    return signaled ? OsWaitResult::kSignaled : OsWaitResult::kTimeout;
}

void os_event_destroy(OsEvent event) {
    if (event == nullptr) {
        return;
    }
    // No thread may still be waiting on the event, as destroying a condition variable in use is
    // undefined.
    pthread_cond_destroy(&event->signal);
    pthread_mutex_destroy(&event->mutex);
    delete event;
}

OsLock os_lock_create() {
    if (os_test_take_fault(OsTestFault::kLockCreate)) {
        return nullptr;
    }
    auto* lock = new (std::nothrow) OsLockTag;
    if (lock == nullptr) {
        return nullptr;
    }
    if (pthread_mutex_init(&lock->mutex, nullptr) != 0) {
        delete lock;
        return nullptr;
    }
    return lock;
}

void os_lock_enter(OsLock lock) {
    pthread_mutex_lock(&lock->mutex);
}

void os_lock_leave(OsLock lock) {
    pthread_mutex_unlock(&lock->mutex);
}

void os_lock_destroy(OsLock lock) {
    if (lock == nullptr) {
        return;
    }
    pthread_mutex_destroy(&lock->mutex);
    delete lock;
}

void os_sleep_ms(uint32_t milliseconds) {
    timespec rest{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000};
    // A signal cuts nanosleep short; sleep out the remainder.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

uint32_t os_tick_count_ms() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Keeps the low 32 bits, which wrap after about 49.7 days; unsigned subtraction of two
    // readings still gives the elapsed time across one wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}
