// Where the service runs its connections: each on a thread of its own, so that a few hundred
// idle or slow connections cannot hold up a good client the way a small fixed pool would.
// Threads are made as connections need them, up to a bound, and end after a while with nothing
// to do, giving back what they hold (the memory layer's block cache ends with its thread).
// try_enqueue refuses a connection past the bound at once; enqueue (the HTTP library's queue)
// lets it wait in arrival order for the first thread to come free.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// How many connections a queue serves and holds, kept up to date for readers on other threads
// (the metrics), who read them without the queue's lock.
struct ConnectionGauges {
    std::atomic<uint64_t> running{0};
    std::atomic<uint64_t> queued{0};
};

class ConnectionQueue : public httplib::TaskQueue {
  public:
    // max_threads of at least 1; an idle_limit of zero keeps idle threads until shut-down;
    // gauges, when not null, must outlive the queue.
    explicit ConnectionQueue(size_t max_threads,
                             std::chrono::milliseconds idle_limit = std::chrono::milliseconds{0},
                             ConnectionGauges* gauges = nullptr)
        : max_threads_(max_threads ? max_threads : 1), idle_limit_(idle_limit), gauges_(gauges) {}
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
    // Adds job and a thread for it when no idle one will take it; under the lock, and the
    // caller wakes a thread once it has let the lock go.
    void add(std::function<void()> job);
    // Publishes the counts; called under the lock.
    void publish();

    const size_t max_threads_;
    const std::chrono::milliseconds idle_limit_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::vector<std::thread> ended_;  // idle threads that ended, not yet joined
    ConnectionGauges* gauges_;
    size_t idle_ = 0;
    size_t running_ = 0;
    bool stopping_ = false;
};
