// The ring itself: room, order, refusals, the stop flag, creation failures, a worker that
// cannot start, and many producers against the worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/sync.h"
#include "queue/submission_queue.h"
#include "queue/submission_worker.h"
#include "queue/support/queue_fixture.h"
#include "submit/track_submit.h"
#include "support/mem_session.h"

namespace {

using queuetest::AwaitNoWorkers;

// Jobs without a document: the ring never looks inside them.
class Ring : public MemSession {
  protected:
    void SetUp() override {
        MemSession::SetUp();
        queue_ = SubmissionQueue::Create(kManagerQueueRoom);
        ASSERT_NE(queue_, nullptr);
    }
    void TearDown() override {
        queue_->Stop();
        EXPECT_EQ(queue_->Signal(), kQueueOk);
        ASSERT_TRUE(AwaitNoWorkers(10000)) << "a worker would outlive its queue";
        queue_destroy_queued_jobs(queue_.get(), nullptr);
        queue_.reset();
        MemSession::TearDown();
    }

    std::unique_ptr<SubmissionQueue> queue_;
};

// With a room of 24, round 0 pushes 24 + 1 jobs and pops 1 + 12, leaving 12. Round 1 pushes 12 + 1
// and pops 1 + 13, leaving 11 for the drain loop. That is 38 pushes and 27 pops, enough to carry
// both ends past the last slot.
TEST_F(Ring, HoldsItsRoomInPushOrderAndRefusesOneMore) {
    // Mirrors the ring, oldest job first. The pointers do not own: the queue owns a job from an
    // accepted push until Pop or Drain hands it out, and then the test deletes it.
    std::vector<TrackSubmit*> jobs;
    // Two rounds, so head and tail wrap around the ring.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        while (jobs.size() < static_cast<size_t>(kManagerQueueRoom)) {
            jobs.push_back(new TrackSubmit(nullptr));
            ASSERT_EQ(queue_->Push(jobs.back()), kQueueOk);
        }
        // Stays a unique_ptr until a push is accepted, since a refused push leaves the job with
        // the caller.
        auto extra = std::make_unique<TrackSubmit>(nullptr);
        EXPECT_EQ(queue_->Push(extra.get()), kQueueRefused) << "the 25th is the caller's";

        TrackSubmit* first = nullptr;
        ASSERT_EQ(queue_->Pop(&first), kQueueOk);
        EXPECT_EQ(first, jobs.front());
        delete first;
        jobs.erase(jobs.begin());
        ASSERT_EQ(queue_->Push(extra.get()), kQueueOk) << "one pop makes room for one";
        jobs.push_back(extra.release());
        EXPECT_EQ(queue_->Push(jobs.back()), kQueueRefused);

        // Half of them out again, oldest first.
        for (int i = 0; i < kManagerQueueRoom / 2 + round; ++i) {
            TrackSubmit* job = nullptr;
            ASSERT_EQ(queue_->Pop(&job), kQueueOk);
            EXPECT_EQ(job, jobs.front());
            delete job;
            jobs.erase(jobs.begin());
        }
    }
    for (TrackSubmit* expected : jobs) {
        TrackSubmit* job = nullptr;
        ASSERT_EQ(queue_->Drain(&job), kQueueOk);
        EXPECT_EQ(job, expected);
        delete job;
    }
    TrackSubmit* none = nullptr;
    EXPECT_EQ(queue_->Drain(&none), kQueueRefused);
}

TEST_F(Ring, PopAndDrainTakeNothingThatIsNotThere) {
    TrackSubmit* place = nullptr;
    EXPECT_EQ(queue_->Pop(&place), kQueueRefused);
    EXPECT_EQ(place, nullptr);
    EXPECT_EQ(queue_->Pop(nullptr), kQueueRefused);
    EXPECT_EQ(queue_->Drain(nullptr), kQueueRefused);

    // A null job is accepted and stores nothing.
    EXPECT_EQ(queue_->Push(nullptr), kQueueOk);
    EXPECT_EQ(queue_->Pop(&place), kQueueRefused);

    // A place that already holds a job is never overwritten.
    auto mine = std::make_unique<TrackSubmit>(nullptr);
    // A job is queued first, so the two refusals below can come only from the occupied place and
    // not from an empty ring.
    ASSERT_EQ(queue_->Push(new TrackSubmit(nullptr)), kQueueOk);
    place = mine.get();
    EXPECT_EQ(queue_->Pop(&place), kQueueRefused);
    EXPECT_EQ(queue_->Drain(&place), kQueueRefused);
    EXPECT_EQ(place, mine.get());
    place = nullptr;
    ASSERT_EQ(queue_->Pop(&place), kQueueOk) << "the queued job is still there";
    delete place;
}

TEST_F(Ring, StoppingQueueStoresAndHandsOutNothingButDrains) {
    TrackSubmit* queued = new TrackSubmit(nullptr);
    ASSERT_EQ(queue_->Push(queued), kQueueOk);
    EXPECT_FALSE(queue_->stopping());
    queue_->Stop();
    EXPECT_TRUE(queue_->stopping());

    // Refused, so the caller still owns it and can keep the request for later.
    auto late = std::make_unique<TrackSubmit>(nullptr);
    EXPECT_EQ(queue_->Push(late.get()), kQueueRefused);
    TrackSubmit* place = nullptr;
    EXPECT_EQ(queue_->Pop(&place), kQueueRefused);
    EXPECT_EQ(place, nullptr);

    // Drain ignores the stop flag, which is what lets jobs left behind be taken out and destroyed
    // once the worker has ended.
    ASSERT_EQ(queue_->Drain(&place), kQueueOk);
    EXPECT_EQ(place, queued);
    delete place;
    place = nullptr;
    EXPECT_EQ(queue_->Drain(&place), kQueueRefused) << "the late job was never stored";
}

TEST(RingCreate, RefusesWhatCannotBeMade) {
    EXPECT_EQ(SubmissionQueue::Create(-1), nullptr);
    EXPECT_EQ(SubmissionQueue::Create(INT32_MAX), nullptr);

    // Room 0: one slot, always empty and always full.
    std::unique_ptr<SubmissionQueue> none = SubmissionQueue::Create(0);
    ASSERT_NE(none, nullptr);
    TrackSubmit job(nullptr);
    EXPECT_EQ(none->Push(&job), kQueueRefused);

#ifdef WOM_TEST_HOOKS
    for (OsTestFault fault : {OsTestFault::kLockCreate, OsTestFault::kEventCreate}) {
        os_test_fail_next(fault, 1);
        EXPECT_EQ(SubmissionQueue::Create(kManagerQueueRoom), nullptr);
        os_test_fail_next(fault, 0);
    }
#endif
}

TEST(WorkerStart, NoThreadLeavesTheCountAtZero) {
    ASSERT_EQ(queue_running_workers(), 0);
    EXPECT_FALSE(queue_start_worker(nullptr, nullptr));
    EXPECT_EQ(queue_running_workers(), 0);
#ifdef WOM_TEST_HOOKS
    std::unique_ptr<SubmissionQueue> queue = SubmissionQueue::Create(kManagerQueueRoom);
    ASSERT_NE(queue, nullptr);
    os_test_fail_next(OsTestFault::kThreadStart, 1);
    EXPECT_FALSE(queue_start_worker(queue.get(), nullptr));
    EXPECT_EQ(queue_running_workers(), 0) << "so shut-down has nothing to wait for";
    os_test_fail_next(OsTestFault::kThreadStart, 0);
#endif
}

#ifdef WOM_TEST_HOOKS
// What the worker was handed, in order, recorded in place of the uploads.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> idents;
};

// Runs on the worker's thread in place of the upload. It answers kSubmitOk so that the job counts
// as done and is not tried again, which would record its ident twice.
int32_t record(TrackSubmit* job, void* context) {
    auto* seen = static_cast<Seen*>(context);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->idents.push_back(job->submit_ident());
    return kSubmitOk;
}

// 1800 jobs (6 x 300) go through a ring with room for 24, so producers can meet a full queue while
// the worker empties it.
TEST_F(Ring, ManyProducersNeitherLoseNorDuplicateJobs) {
    constexpr int kProducers = 6;
    constexpr int kJobsEach = 300;
    Seen seen;
    queue_test_set_runner(record, &seen);
    ASSERT_TRUE(queue_start_worker(queue_.get(), nullptr));

    std::atomic<int> refusals{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kJobsEach; ++i) {
                auto* job = new TrackSubmit(nullptr);
                // Formatted, not concatenated: g++ 12 misreads literal + string as overlapping.
                char narrow[32];
                std::snprintf(narrow, sizeof narrow, "p%d-%d", p, i);
                std::u16string ident(narrow, narrow + std::strlen(narrow));
                (void)job->SetSubmitIdent(ident.c_str());
                // A full queue refuses; this producer keeps its job and offers it again.
                while (queue_->Push(job) != kQueueOk) {
                    refusals.fetch_add(1);
                    std::this_thread::yield();
                }
                EXPECT_EQ(queue_->Signal(), kQueueOk);
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        {
            // The lock is held for the size check only, so the worker can go on recording while
            // this thread sleeps.
            std::lock_guard<std::mutex> lock(seen.mutex);
            if (seen.idents.size() >= static_cast<size_t>(kProducers * kJobsEach)) {
                break;
            }
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "jobs went missing";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only now, with every job recorded: a stopping queue hands out nothing, so an earlier stop
    // would strand jobs in the ring.
    queue_->Stop();
    ASSERT_EQ(queue_->Signal(), kQueueOk);
    ASSERT_TRUE(AwaitNoWorkers(10000));
    // The runner points at seen on this stack; it is cleared once no worker can call it.
    queue_test_set_runner(nullptr, nullptr);

    // The wait ended at 1800 or more, so the exact count is what catches a job handed out twice.
    // No lock is needed now that the worker has ended.
    ASSERT_EQ(seen.idents.size(), static_cast<size_t>(kProducers * kJobsEach));
    // Each job once, and each producer's jobs in the order it pushed them.
    std::map<std::string, int> next;
    // p2-17 splits into producer p2 and number 17. The map starts each producer at 0, so if p2-17
    // were lost, p2-18 would meet an expected 17 and fail; a repeat fails the same way.
    for (const std::string& ident : seen.idents) {
        std::string producer = ident.substr(0, ident.find('-'));
        EXPECT_EQ(std::stoi(ident.substr(ident.find('-') + 1)), next[producer]++) << ident;
    }
    EXPECT_EQ(next.size(), static_cast<size_t>(kProducers));
    RecordProperty("refused_pushes", refusals.load());
}
#endif

}  // namespace
