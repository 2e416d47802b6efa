#include "queue/submission_queue.h"

#include <new>

#include "queue/queue_errors.h"

std::unique_ptr<SubmissionQueue> SubmissionQueue::Create(int32_t room) {
    // room + 1 slots must still be a positive 32-bit count.
    if (room < 0 || room == INT32_MAX) {
        return nullptr;
    }
    std::unique_ptr<SubmissionQueue> queue(new (std::nothrow) SubmissionQueue);
    if (queue == nullptr) {
        return nullptr;
    }
    queue->slot_count_ = room + 1;
    queue->slots_ = new (std::nothrow) TrackSubmit*[static_cast<size_t>(queue->slot_count_)]();
    queue->lock_ = os_lock_create();
    queue->wake_ = os_event_create();
    queue->idle_ = os_event_create();
    queue->report_lock_ = os_lock_create();
    if (queue->slots_ == nullptr || queue->lock_ == nullptr || queue->wake_ == nullptr ||
        queue->idle_ == nullptr || queue->report_lock_ == nullptr) {
        return nullptr;
    }
    return queue;
}

SubmissionQueue::~SubmissionQueue() {
    delete[] slots_;
    os_event_destroy(wake_);
    os_event_destroy(idle_);
    os_lock_destroy(lock_);
    os_lock_destroy(report_lock_);
}

int32_t SubmissionQueue::Push(TrackSubmit* job) {
    if (job == nullptr) {
        return kQueueOk;
    }
    // Held from the store to the report: the worker may take the job at once, but its first
    // report about it waits for this one; and since the worker destroys a job only after its
    // last report, the job is still there to be read here.
    OsLockGuard reporting(report_lock_);
    SubmissionOutcome outcome;
    outcome.code = stopping() ? kQueueStopping : kQueueFull;
    const int32_t stored = Store(job);
    outcome.state = stored == kQueueOk ? ZELT_SUBMISSION_QUEUED : ZELT_SUBMISSION_FAILED;
    if (stored == kQueueOk) {
        outcome.code = 0;
    }
    Call(*job, outcome);
    return stored;
}

int32_t SubmissionQueue::Store(TrackSubmit* job) {
    // A stopping queue refuses like a full one, so the caller keeps (and frees) the job; taking
    // it with nothing to store it in would lose it unseen.
    if (stopping()) {
        return kQueueRefused;
    }
    OsLockGuard guard(lock_);
    const int32_t next = (tail_ + 1) % slot_count_;
    if (next == head_) {
        return kQueueRefused;
    }
    slots_[tail_] = job;
    tail_ = next;
    return kQueueOk;
}

int32_t SubmissionQueue::Pop(TrackSubmit** job) {
    return Take(job, true);
}

int32_t SubmissionQueue::Drain(TrackSubmit** job) {
    return Take(job, false);
}

int32_t SubmissionQueue::Take(TrackSubmit** job, bool heed_stop) {
    if (job == nullptr || *job != nullptr || (heed_stop && stopping())) {
        return kQueueRefused;
    }
    OsLockGuard guard(lock_);
    if (head_ == tail_) {
        return kQueueRefused;
    }
    *job = slots_[head_];
    slots_[head_] = nullptr;
    head_ = (head_ + 1) % slot_count_;
    // In the same step as the take, so a waiter never sees the queue empty and nothing under
    // way in between.
    if (heed_stop) {
        under_way_ = *job;
    }
    return kQueueOk;
}

int32_t SubmissionQueue::Signal() {
    return os_event_set(wake_) ? kQueueOk : kQueueRefused;
}

void SubmissionQueue::Stop() {
    stop_.store(1);
}

bool SubmissionQueue::stopping() const {
    return stop_.load() != 0;
}

OsWaitResult SubmissionQueue::WaitForWork(uint32_t timeout_ms) {
    return os_event_wait(wake_, timeout_ms);
}

void SubmissionQueue::SetObserver(ZeltSubmissionObserverFn observer, void* context) {
    OsLockGuard reporting(report_lock_);
    observer_ = observer;
    observer_context_ = context;
}

void SubmissionQueue::Report(const TrackSubmit& job, const SubmissionOutcome& outcome) {
    OsLockGuard reporting(report_lock_);
    Call(job, outcome);
}

void SubmissionQueue::Finish(const TrackSubmit& job, const SubmissionOutcome& outcome) {
    {
        // One step with the report: Abandon, which holds the report lock, finds the job either
        // still under way and unreported, or reported and gone.
        OsLockGuard reporting(report_lock_);
        Call(job, outcome);
        OsLockGuard guard(lock_);
        if (under_way_ == &job) {
            under_way_ = nullptr;
        }
    }
    // A waiter that misses this looks again when its wait is up.
    (void)os_event_set(idle_);
}

bool SubmissionQueue::WaitUntilIdle(uint32_t timeout_ms) {
    const uint32_t started = os_tick_count_ms();
    for (;;) {
        {
            OsLockGuard guard(lock_);
            if (head_ == tail_ && under_way_ == nullptr) {
                return true;
            }
        }
        const uint32_t waited = os_tick_count_ms() - started;
        if (waited >= timeout_ms) {
            return false;
        }
        // Whatever ends the wait, the state is looked at again; a set left over from an
        // earlier job only makes it look once more.
        (void)os_event_wait(idle_, timeout_ms - waited);
    }
}

void SubmissionQueue::Abandon() {
    OsLockGuard reporting(report_lock_);
    {
        OsLockGuard guard(lock_);
        SubmissionOutcome dropped;
        dropped.state = ZELT_SUBMISSION_DROPPED;
        if (under_way_ != nullptr) {
            Call(*under_way_, dropped);
        }
        for (int32_t i = head_; i != tail_; i = (i + 1) % slot_count_) {
            Call(*slots_[i], dropped);
        }
    }
    observer_ = nullptr;
    observer_context_ = nullptr;
}

void SubmissionQueue::Call(const TrackSubmit& job, const SubmissionOutcome& outcome) {
    if (observer_ == nullptr) {
        return;
    }
    const ZeltSubmissionEvent event = submission_event(job, outcome);
    observer_(observer_context_, &event);
}
