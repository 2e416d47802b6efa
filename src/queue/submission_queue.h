// The bounded queue between production on the host's thread and the upload worker: a ring of
// TrackSubmit pointers allocated once, a lock around head and tail, an auto-reset wake-up event
// and an atomic stop flag. Push and pop never allocate and never wait for an upload.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/checked.h"
#include "platform/os/sync.h"

class TrackSubmit;

inline constexpr int32_t kQueueOk = 0;
inline constexpr int32_t kQueueRefused = 1;  // full (push), or nothing taken (pop, drain)
inline constexpr int32_t kManagerQueueRoom = 24;

class SubmissionQueue {
  public:
    static std::unique_ptr<SubmissionQueue> Create(int32_t room);
    /* A queue that holds at most room jobs (room + 1 slots, one always free). Null when room is
       negative or too large, or the slots, the lock or the event cannot be made. */
    ~SubmissionQueue();
    /* Frees the slots, the event and the lock. Jobs still queued are not destroyed: the owner
       drains them first (queue_destroy_queued_jobs) once no worker runs. */
    SubmissionQueue(const SubmissionQueue&) = delete;
    SubmissionQueue& operator=(const SubmissionQueue&) = delete;

    WOM_WUR int32_t Push(TrackSubmit* job);
    /* kQueueOk: the job is stored and the queue owns it. kQueueRefused: the queue is full or
       stopping; nothing was stored and the caller keeps the job. A null job stores nothing and
       gives kQueueOk. */
    WOM_WUR int32_t Pop(TrackSubmit** job);
    /* Takes the oldest job into *job, which must hold null; the caller owns it then.
       kQueueRefused when job is null, *job is not null, the queue is stopping or it is empty
       (*job is left as it was). */
    WOM_WUR int32_t Drain(TrackSubmit** job);
    /* Pop without regard to the stop flag, for emptying the queue after the worker has ended. The
       codes of Pop, the stop flag aside. */
    WOM_WUR int32_t Signal();
    /* Sets the wake-up event without taking the lock. kQueueRefused when setting it failed. */
    void Stop();
    /* Sets the stop flag: pushes and pops refuse from now on. Does not wake the worker; the
       owner signals after stopping. */
    bool stopping() const;
    /* True once Stop has been called. */

  private:
    friend class SubmissionWorker;

    SubmissionQueue() = default;
    WOM_WUR int32_t Take(TrackSubmit** job, bool heed_stop);
    /* Pop and Drain: heed_stop refuses a stopping queue. The codes of Pop. */
    OsWaitResult WaitForWork(uint32_t timeout_ms);
    /* For the worker: waits at most timeout_ms (kOsWaitInfinite: no limit) for the event. */

    TrackSubmit** slots_ = nullptr;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    int32_t slot_count_ = 0;
    OsLock lock_ = nullptr;
    OsEvent wake_ = nullptr;
    std::atomic<int32_t> stop_{0};
};
