// The upload worker: one detached thread per queue that uploads queued jobs one at a time in
// push order, reporting each one's outcome through the queue, and the process-wide count of
// running workers the owner waits on at shut-down.
#pragma once

#include <cstdint>

class DiagnosticsLog;
class SubmissionQueue;
class TrackSubmit;

bool queue_start_worker(SubmissionQueue* queue, DiagnosticsLog* log);
/* Increments the process-wide running-worker count and starts the detached worker thread on the
   queue with the log (may be null) for its lines; false (count back) when no thread could start
   or the queue is null. Queue and log must outlive the worker: the owner stops the queue,
   signals it and waits for queue_running_workers() to reach 0 before destroying either. */

int32_t queue_running_workers();
/* Workers started and not yet ended, in the whole process. */

void queue_destroy_queued_jobs(SubmissionQueue* queue, DiagnosticsLog* log);
/* Destroys every job still queued, each logged at level 2 with its submit ident and reported
   DROPPED. The worker does this itself when it stops; the owner calls it once
   queue_running_workers() is 0 for what a worker that never ran left. A null queue or log is
   allowed. */

#ifdef WOM_TEST_HOOKS
void queue_test_set_backoff_ms(uint32_t first_ms, uint32_t second_ms);
/* Replaces the waits before the second and third attempt of a job that got no answer, until
   cleared, so tests need not sit through the full back-off. */
void queue_test_clear_backoff();
/* Gives the jobs the full back-off again. */

// Runs in place of each job's upload, on the worker thread, until cleared (null); its result
// is taken as the upload's. The worker still destroys the job afterwards.
using QueueTestRunner = int32_t (*)(TrackSubmit* job, void* context);
void queue_test_set_runner(QueueTestRunner runner, void* context);
/* Installs runner (with its context) in place of each job's upload; null clears it. */
#endif
