/*
 * Starts a detached thread that runs a caller's entry function with one argument. Both travel in a
 * small heap record, which the new thread frees once it runs and the starter frees if creation
 * fails.
 */
#include "platform/os/thread.h"

#include <pthread.h>

#include <new>

#include "platform/os/test_faults.h"

namespace {

struct Start {
    OsThreadEntry entry;
    void* argument;
};

void* run(void* raw) {
    // Copied out and freed before the entry is called, so the record is not held for the thread's
    // lifetime.
    Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    start.entry(start.argument);
    return nullptr;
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
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete start;
        return false;
    }
    // Detached: nobody joins the worker; it ends by itself and its resources go with it.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int status = pthread_create(&thread, &attributes, run, start);
    pthread_attr_destroy(&attributes);
    if (status != 0) {
        // No thread took ownership of the record, so it is still ours.
        delete start;
        return false;
    }
    return true;
}
