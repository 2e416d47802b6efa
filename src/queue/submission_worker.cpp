#include "queue/submission_worker.h"

#include <atomic>
#include <new>

#include "log/diagnostics_log.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "queue/submission_queue.h"
#include "queue/upload_retry.h"
#include "submit/submit_log.h"
#include "submit/track_submit.h"
#include "submit/upload_streams.h"

namespace {

OsAtomicCounter g_running_workers;

#ifdef WOM_TEST_HOOKS
std::atomic<uint32_t> g_test_backoff[2] = {kQueueFirstBackoffMs, kQueueSecondBackoffMs};
std::atomic<QueueTestRunner> g_test_runner{nullptr};
std::atomic<void*> g_test_context{nullptr};
#endif

uint32_t backoff_ms(uint32_t failed_attempts) {
#ifdef WOM_TEST_HOOKS
    return g_test_backoff[failed_attempts == 1 ? 0 : 1].load();
#else
    return failed_attempts == 1 ? kQueueFirstBackoffMs : kQueueSecondBackoffMs;
#endif
}

}  // namespace

// The worker's own state, with access to the queue's event.
class SubmissionWorker {
  public:
    SubmissionWorker(SubmissionQueue* queue, DiagnosticsLog* log) : queue_(queue), log_(log) {}

    static void Main(void* raw) {
        SubmissionWorker* worker = static_cast<SubmissionWorker*>(raw);
        worker->Run();
        delete worker;
        // The last thing this thread does: from here on the owner may destroy queue and log.
        g_running_workers.decrement();
    }

  private:
    void Run() {
        for (;;) {
            if (queue_->WaitForWork(kOsWaitInfinite) == OsWaitResult::kFailed) {
                return;
            }
            // The event resets itself on waking, so one pass empties the queue whatever number
            // of signals came before it.
            while (!queue_->stopping()) {
                TrackSubmit* job = nullptr;
                if (queue_->Pop(&job) != kQueueOk) {
                    break;
                }
                Upload(job);
                delete job;
            }
            if (queue_->stopping()) {
                return;
            }
        }
    }

    int32_t Attempt(TrackSubmit* job) {
#ifdef WOM_TEST_HOOKS
        if (QueueTestRunner runner = g_test_runner.load()) {
            return runner(job, g_test_context.load());
        }
#endif
        return job->Submit(0, &streams_);
    }

    // Up to kQueueUploadAttempts while no answer comes; the next job waits meanwhile, so uploads
    // stay in push order.
    void Upload(TrackSubmit* job) {
        for (uint32_t attempt = 1;; ++attempt) {
            if (Attempt(job) != kSubmitUploadFailed ||
                !queue_upload_got_no_answer(job->upload_error())) {
                return;
            }
            SubmitLogText ident(job->submit_ident());
            if (attempt >= kQueueUploadAttempts) {
                submit_log(log_, kLogWarning,
                           u"No answer for track submit %ws in %u attempts; it is dropped.",
                           ident.get(), attempt);
                return;
            }
            const uint32_t wait_ms = backoff_ms(attempt);
            submit_log(log_, kLogWarning,
                       u"No answer for track submit %ws (0x%08x); trying again in %u ms.",
                       ident.get(), job->upload_error(), wait_ms);
            if (!WaitUnlessStopped(wait_ms)) {
                submit_log(log_, kLogWarning,
                           u"Stopping: track submit %ws is dropped before its next attempt.",
                           ident.get());
                return;
            }
        }
    }

    // Waits on the wake-up event, so a stop ends the wait at once; false when stopping. A push
    // signalled meanwhile is not lost: this pass pops it after the current job.
    bool WaitUnlessStopped(uint32_t wait_ms) {
        const uint32_t started = os_tick_count_ms();
        for (;;) {
            if (queue_->stopping()) {
                return false;
            }
            const uint32_t waited = os_tick_count_ms() - started;
            if (waited >= wait_ms) {
                return true;
            }
            if (queue_->WaitForWork(wait_ms - waited) == OsWaitResult::kFailed) {
                return !queue_->stopping();
            }
        }
    }

    SubmissionQueue* queue_;
    DiagnosticsLog* log_;
    // zlib's state for every upload of this worker, so no request sets it up afresh.
    UploadStreams streams_;
};

bool queue_start_worker(SubmissionQueue* queue, DiagnosticsLog* log) {
    if (queue == nullptr) {
        return false;
    }
    g_running_workers.increment();
    SubmissionWorker* worker = new (std::nothrow) SubmissionWorker(queue, log);
    if (worker == nullptr || !os_thread_start(&SubmissionWorker::Main, worker)) {
        delete worker;
        g_running_workers.decrement();
        return false;
    }
    return true;
}

int32_t queue_running_workers() {
    return g_running_workers.load();
}

void queue_destroy_queued_jobs(SubmissionQueue* queue, DiagnosticsLog* log) {
    if (queue == nullptr) {
        return;
    }
    TrackSubmit* job = nullptr;
    while (queue->Drain(&job) == kQueueOk) {
        SubmitLogText ident(job->submit_ident());
        submit_log(log, kLogWarning, u"Shutting down: track submit %ws is dropped unuploaded.",
                   ident.get());
        delete job;
        job = nullptr;
    }
}

#ifdef WOM_TEST_HOOKS
void queue_test_set_backoff_ms(uint32_t first_ms, uint32_t second_ms) {
    g_test_backoff[0].store(first_ms);
    g_test_backoff[1].store(second_ms);
}

void queue_test_clear_backoff() {
    queue_test_set_backoff_ms(kQueueFirstBackoffMs, kQueueSecondBackoffMs);
}

void queue_test_set_runner(QueueTestRunner runner, void* context) {
    g_test_context.store(context);
    g_test_runner.store(runner);
}
#endif
