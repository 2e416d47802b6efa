// The bounded queue between production on the host's thread and the upload worker: a ring of
// TrackSubmit pointers allocated once, a lock around head and tail, an auto-reset wake-up event
// and an atomic stop flag. Push and pop never allocate and never wait for an upload. The queue
// also holds the host's observer of what becomes of each submission, and knows which job the
// worker has under way, so a host can wait for the uploads to be through.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/checked.h"
#include "platform/os/sync.h"
#include "queue/submission_outcome.h"
#include "zelt/module.h"

class TrackSubmit;

inline constexpr int32_t kQueueOk = 0;
inline constexpr int32_t kQueueRefused = 1;  // full (push), or nothing taken (pop, drain)
inline constexpr int32_t kManagerQueueRoom = 24;

class SubmissionQueue {
  public:
    static std::unique_ptr<SubmissionQueue> Create(int32_t room);
    /* A queue that holds at most room jobs (room + 1 slots, one always free). Null when room is
       negative or too large, or the slots, the locks or the events cannot be made. */
    ~SubmissionQueue();
    /* Frees the slots, the events and the locks. Jobs still queued are not destroyed: the owner
       drains them first (queue_destroy_queued_jobs) once no worker runs. */
    SubmissionQueue(const SubmissionQueue&) = delete;
    SubmissionQueue& operator=(const SubmissionQueue&) = delete;

    WOM_WUR int32_t Push(TrackSubmit* job);
    /* kQueueOk: the job is stored, the queue owns it and it is reported QUEUED. kQueueRefused:
       the queue is full or stopping; nothing was stored, the job is reported FAILED (kQueueFull
       or kQueueStopping) and the caller keeps it. A null job stores nothing and gives kQueueOk.
       The report is made before any report of the worker about the same job. */
    WOM_WUR int32_t Pop(TrackSubmit** job);
    /* Takes the oldest job into *job, which must hold null; the caller owns it then, and it is
       the job under way until Finish. kQueueRefused when job is null, *job is not null, the
       queue is stopping or it is empty (*job is left as it was). */
    WOM_WUR int32_t Drain(TrackSubmit** job);
    /* Pop without regard to the stop flag, for emptying the queue once it is stopping; a job
       drained is not under way. The codes of Pop, the stop flag aside. */
    WOM_WUR int32_t Signal();
    /* Sets the wake-up event without taking the lock. kQueueRefused when setting it failed. */
    void Stop();
    /* Sets the stop flag: pushes and pops refuse from now on. Does not wake the worker; the
       owner signals after stopping. */
    bool stopping() const;
    /* True once Stop has been called. */

    void SetObserver(ZeltSubmissionObserverFn observer, void* context);
    /* From now on observer (null: none) is called with context for every report. Waits for a
       report in progress, so the observer replaced is never called once this has returned. */
    void Report(const TrackSubmit& job, const SubmissionOutcome& outcome);
    /* Calls the observer, if any, with job's event; reports never overlap. */
    void Finish(const TrackSubmit& job, const SubmissionOutcome& outcome);
    /* Report of job's last event: the job is no longer under way afterwards (a waiter in
       WaitUntilIdle looks again). The caller destroys the job after this. */
    bool WaitUntilIdle(uint32_t timeout_ms);
    /* Waits at most timeout_ms until no job is queued and none is under way; true then, false
       when the time was up first. */
    void Abandon();
    /* For an owner that gave up waiting for the worker: reports the job under way and the jobs
       queued DROPPED (the worker's later reports go nowhere) and removes the observer. */

  private:
    friend class SubmissionWorker;

    SubmissionQueue() = default;
    WOM_WUR int32_t Store(TrackSubmit* job);
    /* Push without the report. The codes of Push. */
    WOM_WUR int32_t Take(TrackSubmit** job, bool heed_stop);
    /* Pop and Drain: heed_stop refuses a stopping queue and marks the job under way. The codes
       of Pop. */
    void Call(const TrackSubmit& job, const SubmissionOutcome& outcome);
    /* The observer's call; report_lock_ is held. */
    OsWaitResult WaitForWork(uint32_t timeout_ms);
    /* For the worker: waits at most timeout_ms (kOsWaitInfinite: no limit) for the event. */

    TrackSubmit** slots_ = nullptr;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    int32_t slot_count_ = 0;
    const TrackSubmit* under_way_ = nullptr;  // the worker's job, guarded by lock_
    OsLock lock_ = nullptr;
    OsEvent wake_ = nullptr;
    OsEvent idle_ = nullptr;  // set whenever a job stops being under way
    std::atomic<int32_t> stop_{0};

    // Taken before lock_ whenever both are held.
    OsLock report_lock_ = nullptr;
    ZeltSubmissionObserverFn observer_ = nullptr;
    void* observer_context_ = nullptr;
};
