#include "platform/os/interrupt.h"

#include <pthread.h>
#include <signal.h>

#include "platform/os/thread.h"

namespace {

struct Watch {
    OsInterruptHandler handler;
    void* context;
    sigset_t signals;
};

Watch watch;

void wait_for_signals(void*) {
    for (uint32_t count = 1;; ++count) {
        int signal = 0;
        if (sigwait(&watch.signals, &signal) != 0) {
            return;  // only for a set it cannot wait on, which this one is not
        }
        watch.handler(watch.context, count);
    }
}

}  // namespace

bool os_watch_interrupts(OsInterruptHandler handler, void* context) {
    if (handler == nullptr) {
        return false;
    }
    watch.handler = handler;
    watch.context = context;
    sigemptyset(&watch.signals);
    sigaddset(&watch.signals, SIGINT);
    // Blocked here, the signal stays blocked in every thread started from now on and waits for
    // sigwait on the watcher.
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &watch.signals, &previous) != 0) {
        return false;
    }
    if (!os_thread_start(wait_for_signals, nullptr)) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    return true;
}
