#include "queue/support/queue_fixture.h"

#include <chrono>
#include <thread>

namespace queuetest {

bool AwaitNoWorkers(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (queue_running_workers() != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void QueueTest::SetUp() {
    UploadTest::SetUp();
    ASSERT_EQ(queue_running_workers(), 0) << "a worker of an earlier test still runs";
    queue_ = SubmissionQueue::Create(kManagerQueueRoom);
    ASSERT_NE(queue_, nullptr);
}

void QueueTest::TearDown() {
    if (queue_) {
        // A worker that does not end would use the queue after it is gone: leave both then.
        if (StopWorker()) {
            queue_destroy_queued_jobs(queue_.get(), log_.get());
        } else {
            ADD_FAILURE() << "the worker did not end";
            (void)queue_.release();
        }
        queue_.reset();
    }
#ifdef WOM_TEST_HOOKS
    queue_test_clear_backoff();
    queue_test_set_runner(nullptr, nullptr);
#endif
    UploadTest::TearDown();
}

bool QueueTest::StopWorker(int timeout_ms) {
    queue_->Stop();
    EXPECT_EQ(queue_->Signal(), kQueueOk);
    return AwaitNoWorkers(timeout_ms);
}

void QueueTest::PushAndSignal(std::unique_ptr<TrackSubmit> job) {
    ASSERT_EQ(queue_->Push(job.get()), kQueueOk);
    (void)job.release();  // the queue owns it now
    ASSERT_EQ(queue_->Signal(), kQueueOk);
}

}  // namespace queuetest
