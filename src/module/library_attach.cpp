#include "module/library_attach.h"

#include "net/socket_layer.h"
#include "platform/memory.h"
#include "queue/submission_worker.h"

void library_process_attach() {
    // A layer that fails to start answers every later call with its own "not started" code,
    // which reaches the host as the entry's failure; there is no one to tell at this point.
    (void)plat_mem_init();
    (void)net_start();
}

void library_process_detach() {
    // An upload thread that outlived a shut-down may still run here (the library stays mapped
    // for it): its layers stay up under it, and the end of the process takes them. Reading the
    // count also orders everything an ended thread did before what follows.
    if (queue_running_workers() != 0) {
        return;
    }
    // The process is letting the library go; a layer that was never started has nothing to stop.
    (void)net_stop();
    (void)plat_mem_shutdown();
}
