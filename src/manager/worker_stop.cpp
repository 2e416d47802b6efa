// Stopping the upload worker at destruction, and what is left to a worker that will not stop:
// its queue, its log and the library its code is in.
#include <atomic>

#include "log/diagnostics_log.h"
#include "manager/manager_constants.h"
#include "manager/work_order_manager.h"
#include "platform/os/dynlib.h"
#include "platform/os/sync.h"
#include "queue/submission_queue.h"
#include "queue/submission_worker.h"

namespace {

// A worker that outlives its manager still uses the queue and the log; they stay allocated and
// are kept here so the process can still account for them.
struct KeptForWorker {
    SubmissionQueue* queue;
    DiagnosticsLog* log;
};
constexpr uint32_t kKeptForWorkers = 16;
KeptForWorker g_kept[kKeptForWorkers];
uint32_t g_kept_count = 0;  // only the host's thread destroys managers

void keep_for_worker(SubmissionQueue* queue, DiagnosticsLog* log) {
    if (g_kept_count < kKeptForWorkers) {
        g_kept[g_kept_count++] = KeptForWorker{queue, log};
    }
}

#ifdef WOM_TEST_HOOKS
std::atomic<uint32_t> g_test_stop_wait_ms{kWorkerStopWaitMs};
#endif

uint32_t stop_wait_ms() {
#ifdef WOM_TEST_HOOKS
    return g_test_stop_wait_ms.load();
#else
    return kWorkerStopWaitMs;
#endif
}

bool wait_for_workers() {
    uint32_t start = os_tick_count_ms();
    const uint32_t limit = stop_wait_ms();
    while (queue_running_workers() != 0) {
        if (os_tick_count_ms() - start >= limit) {
            return false;
        }
        os_sleep_ms(kWorkerPollMs);
    }
    return true;
}

}  // namespace

#ifdef WOM_TEST_HOOKS
void manager_test_set_stop_wait_ms(uint32_t milliseconds) {
    g_test_stop_wait_ms.store(milliseconds);
}

uint32_t manager_test_release_kept() {
    if (queue_running_workers() != 0) {
        return 0;
    }
    const uint32_t released = g_kept_count;
    for (uint32_t i = 0; i < g_kept_count; ++i) {
        queue_destroy_queued_jobs(g_kept[i].queue, g_kept[i].log);
        delete g_kept[i].queue;
        delete g_kept[i].log;
        g_kept[i] = KeptForWorker{};
    }
    g_kept_count = 0;
    return released;
}
#endif

bool CWorkOrderManager::StopWorker() {
    if (queue_ == nullptr) {
        return true;
    }
    queue_->Stop();
    // A worker that misses the wake-up still sees the stop flag after its current upload, and
    // the wait below bounds what that costs.
    (void)queue_->Signal();
    if (!wait_for_workers()) {
        if (log_ != nullptr) {
            log_->Write(kLogWarning, u"Submission thread did not shut down in %d ms.",
                        static_cast<int32_t>(stop_wait_ms()));
        }
        // The host hears the last of these submissions now; nothing reaches it afterwards.
        queue_->Abandon();
        // The host may unload the library as soon as this returns, while the worker still runs
        // its code. Should pinning fail, there is nothing better to do than go on.
        (void)os_library_pin_self();
        // The destructor closes the log but leaves it allocated.
        keep_for_worker(queue_, log_);
        queue_ = nullptr;
        return false;
    }
    // The worker dropped what was queued as it ended; this is for a worker that never ran.
    queue_destroy_queued_jobs(queue_, log_);
    delete queue_;
    queue_ = nullptr;
    return true;
}

void CWorkOrderManager::SetSubmissionObserver(ZeltSubmissionObserverFn observer, void* context) {
    if (queue_ != nullptr) {
        queue_->SetObserver(observer, context);
    }
}

bool CWorkOrderManager::WaitForUploads(uint32_t timeout_ms) {
    return queue_ == nullptr || queue_->WaitUntilIdle(timeout_ms);
}
