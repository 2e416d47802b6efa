// Where the service runs its connections: each on a thread of its own, so that a few hundred
// idle or slow connections cannot hold up a good client the way a small fixed pool would.
// Threads are made as connections need them, up to a bound, and end after a while with nothing
// to do, giving back what they hold (the memory layer's block cache ends with its thread).
// try_enqueue refuses a connection past the bound at once; enqueue (the HTTP library's queue)
// lets it wait in arrival order for the first thread to come free.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ConnectionQueue : public httplib::TaskQueue {
  public:
    // max_threads of at least 1; an idle_limit of zero keeps idle threads until shut-down.
    explicit ConnectionQueue(size_t max_threads,
                             std::chrono::milliseconds idle_limit = std::chrono::milliseconds{0})
        : max_threads_(max_threads ? max_threads : 1), idle_limit_(idle_limit) {}
    ~ConnectionQueue() override;
    ConnectionQueue(const ConnectionQueue&) = delete;
    ConnectionQueue& operator=(const ConnectionQueue&) = delete;

    void enqueue(std::function<void()> job) override;
    // Runs job on a thread at once; false (job dropped) when max_threads jobs are running or
    // waiting already.
    bool try_enqueue(std::function<void()> job);
    // Runs what is still queued, then joins every thread.
    void shutdown() override;
    // Joins the threads that ended for idleness since the last call (whose caches are gone
    // with them); how many.
    size_t reap();

    // For tests: threads that exist now.
    size_t threads() const;

  private:
    void work();
    // Adds job and a thread for it when no idle one will take it; under the lock.
    void add(std::function<void()> job);

    const size_t max_threads_;
    const std::chrono::milliseconds idle_limit_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::vector<std::thread> ended_;  // idle threads that ended, not yet joined
    size_t idle_ = 0;
    size_t running_ = 0;
    bool stopping_ = false;
};
