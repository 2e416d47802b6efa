#include "queue/submission_worker.h"

#include <atomic>
#include <new>

#include "log/diagnostics_log.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "queue/submission_outcome.h"
#include "queue/submission_queue.h"
#include "queue/upload_retry.h"
#include "submit/submit_log.h"
#include "submit/track_submit.h"
#include "submit/upload_streams.h"

namespace {

OsAtomicCounter g_running_workers;

#ifdef WOM_TEST_HOOKS
// Atomic because tests change these values while a worker thread may be reading them.
std::atomic<uint32_t> g_test_backoff[2] = {kQueueFirstBackoffMs, kQueueSecondBackoffMs};
std::atomic<QueueTestRunner> g_test_runner{nullptr};
std::atomic<void*> g_test_context{nullptr};
#endif

// One failed attempt selects the first wait; any other count selects the second.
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
                queue_->Finish(*job, Upload(job));
                delete job;
            }
            if (queue_->stopping()) {
                // Dropped here rather than by the owner, so that their reports, like every
                // report but QUEUED, come from this thread.
                queue_destroy_queued_jobs(queue_, log_);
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
    // stay in push order. The job's last event, for the caller to finish it with.
    SubmissionOutcome Upload(TrackSubmit* job) {
        SubmissionOutcome outcome;
        for (uint32_t attempt = 1;; ++attempt) {
            outcome.attempt = static_cast<int32_t>(attempt);
            const int32_t result = Attempt(job);
            outcome.code = result == kSubmitUploadFailed ? job->upload_error() : 0;
            if (result == kSubmitOk) {
                outcome.state = ZELT_SUBMISSION_UPLOADED;
                return outcome;
            }
            const UploadFailure failure = result == kSubmitUploadFailed
                                              ? queue_classify_upload_failure(outcome.code)
                                              : UploadFailure::kLocal;
            if (failure != UploadFailure::kNoAnswer) {
                outcome.state = failure == UploadFailure::kAnswered ? ZELT_SUBMISSION_REFUSED
                                                                    : ZELT_SUBMISSION_FAILED;
                outcome.with_answer = failure == UploadFailure::kAnswered;
                return outcome;
            }
            SubmitLogText ident(job->submit_ident());
            if (attempt >= kQueueUploadAttempts) {
                submit_log(log_, kLogWarning,
                           u"No answer for track submit %ws in %u attempts; it is dropped.",
                           ident.get(), attempt);
                outcome.state = ZELT_SUBMISSION_FAILED;
                return outcome;
            }
            const uint32_t wait_ms = backoff_ms(attempt);
            submit_log(log_, kLogWarning,
                       u"No answer for track submit %ws (0x%08x); trying again in %u ms.",
                       ident.get(), job->upload_error(), wait_ms);
            SubmissionOutcome retrying = outcome;
            retrying.state = ZELT_SUBMISSION_RETRYING;
            retrying.next_wait_ms = static_cast<int32_t>(wait_ms);
            queue_->Report(*job, retrying);
            if (!WaitUnlessStopped(wait_ms)) {
                submit_log(log_, kLogWarning,
                           u"Stopping: track submit %ws is dropped before its next attempt.",
                           ident.get());
                outcome.state = ZELT_SUBMISSION_DROPPED;
                return outcome;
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
            // Unsigned subtraction stays right when the tick count wraps: started at 4294967000
            // and now at 704, it gives 1000 ms.
            const uint32_t waited = os_tick_count_ms() - started;
            if (waited >= wait_ms) {
                return true;
            }
            // A wake-up before the time is over only leads to another check, and the next wait
            // covers just the remainder. If waiting fails, the back-off is cut short and the next
            // attempt follows at once unless the queue is stopping.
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
    // Counted before the thread starts, so the owner cannot read 0 while a worker is coming up,
    // and a thread that ends quickly has a count to take back.
    g_running_workers.increment();
    SubmissionWorker* worker = new (std::nothrow) SubmissionWorker(queue, log);
    if (worker == nullptr || !os_thread_start(&SubmissionWorker::Main, worker)) {
        // Main never ran in this case, so the worker object is still owned here.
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
    SubmissionOutcome dropped;
    dropped.state = ZELT_SUBMISSION_DROPPED;
    while (queue->Drain(&job) == kQueueOk) {
        SubmitLogText ident(job->submit_ident());
        submit_log(log, kLogWarning, u"Shutting down: track submit %ws is dropped unuploaded.",
                   ident.get());
        queue->Finish(*job, dropped);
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
    // The context is stored first, so a worker that sees the new runner does not call it with the
    // context from before.
    g_test_context.store(context);
    g_test_runner.store(runner);
}
#endif
