#include "queue/submission_queue.h"

#include <new>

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
    if (queue->slots_ == nullptr || queue->lock_ == nullptr || queue->wake_ == nullptr) {
        return nullptr;
    }
    return queue;
}

SubmissionQueue::~SubmissionQueue() {
    delete[] slots_;
    os_event_destroy(wake_);
    os_lock_destroy(lock_);
}

int32_t SubmissionQueue::Push(TrackSubmit* job) {
    if (job == nullptr) {
        return kQueueOk;
    }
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
