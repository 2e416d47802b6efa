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
    void TearDown() override;

    void StartWorker() { ASSERT_TRUE(queue_start_worker(queue_.get(), log_.get())); }
    // Stop and signal, then wait for every worker to end; false after timeout_ms.
    bool StopWorker(int timeout_ms = 70000);
    // Pushes the job and signals; the queue owns the job once it is taken.
    void PushAndSignal(std::unique_ptr<TrackSubmit> job);

    std::unique_ptr<SubmissionQueue> queue_;
};

// Waits for queue_running_workers() to reach 0; false after timeout_ms.
bool AwaitNoWorkers(int timeout_ms);

}  // namespace queuetest
