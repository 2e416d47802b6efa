// A queue of the manager's room with its worker, over the upload fixture: TearDown stops the
// worker as the manager does (stop, signal, wait for the count) and destroys what is left.
#pragma once

#include <memory>
#include <string>

#include "queue/submission_queue.h"
#include "queue/submission_worker.h"
#include "support/upload_fixture.h"

namespace queuetest {

class QueueTest : public submittest::UploadTest {
  protected:
    void SetUp() override;
    /* The upload fixture, then a queue of kManagerQueueRoom; no worker of an earlier test may
       still run. */
    void TearDown() override;
    /* Stops the worker and destroys the jobs left; a worker that does not end fails the test
       and leaves the queue allocated rather than freed under it. The test hooks are cleared. */

    // Starts the worker on the queue with the fixture's log; a test failure when it cannot.
    void StartWorker() { ASSERT_TRUE(queue_start_worker(queue_.get(), log_.get())); }
    bool StopWorker(int timeout_ms = 70000);
    /* Stop and signal, then wait for every worker to end; false after timeout_ms. */
    void PushAndSignal(std::unique_ptr<TrackSubmit> job);
    /* Pushes the job and signals; the queue owns the job once it is taken. A refused push
       fails the test (fatally) and the job is destroyed. */

    std::unique_ptr<SubmissionQueue> queue_;
};

bool AwaitNoWorkers(int timeout_ms);
/* Waits for queue_running_workers() to reach 0; false after timeout_ms. */

}  // namespace queuetest
